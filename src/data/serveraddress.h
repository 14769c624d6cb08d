#pragma once

#include <QString>

// Where a PostgreSQL server database is: everything libpq needs but the password, which is kept in the
// system's keyring (or read from a password file by the commands), never in the settings or a URI.
struct ServerAddress {
    QString host; // a name, an address, or the folder of a Unix socket (starting with "/")
    int port = 5432;
    QString database;
    QString user;
    QString sslMode = QStringLiteral("verify-full"); // disable, require or verify-full
    QString sslRootCert;                             // the CA file for verify-full

    bool isEmpty() const { return host.isEmpty() && database.isEmpty(); }
    // "服务器 host:port/dbname", as the login dialog and the About box name it.
    QString display() const { return QStringLiteral("服务器 %1:%2/%3").arg(host).arg(port).arg(database); }
    bool operator==(const ServerAddress& o) const
    {
        return host == o.host && port == o.port && database == o.database && user == o.user &&
               sslMode == o.sslMode && sslRootCert == o.sslRootCert;
    }
};

// A libpq URI (postgresql://user@host:port/dbname?sslmode=...&sslrootcert=...) read into an address. Throws
// UsageError, in Chinese, for anything else, and for a URI that carries a password.
ServerAddress parseServerUri(const QString& uri);
// The address written as such a URI.
QString serverUri(const ServerAddress& address);

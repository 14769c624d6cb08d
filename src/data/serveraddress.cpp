/*
 * Reads a PostgreSQL connection URI into a ServerAddress and writes an address back as such a URI.
 * Parsing cuts the text at its separators first and decodes the %XX escapes of a piece only
 * afterwards, so an escaped separator stays part of a name. The part before "?" is read first; the
 * parameters then fill the same fields, and flags shared by both passes refuse a part that is
 * given twice. Whatever does not fit ends in refuse(), which throws UsageError.
 */
#include "data/serveraddress.h"

#include "data/errors.h"

#include <QStringList>
#include <QUrl>

namespace {
const QString Form =
    QStringLiteral("postgresql://用户@主机:端口/数据库?sslmode=verify-full&sslrootcert=CA文件");
const QStringList SslModes = {QStringLiteral("disable"), QStringLiteral("require"),
                              QStringLiteral("verify-full")};

// Both texts go in with one arg() call: a "%1" inside the reason, which may quote the user's
// input, is then not taken for a place marker. As it never returns, callers need no return after
// it.
[[noreturn]] void refuse(const QString& reason)
{
    throw UsageError(QStringLiteral("服务器地址不对：%1（格式：%2）").arg(reason, Form));
}

// A part of the URI with its %XX escapes read; the bytes must be UTF-8 text.
QString decoded(const QString& part, const QString& what)
{
    const QByteArray bytes = part.toUtf8();
    // fromPercentEncoding() does not report a broken escape, so each "%" is checked beforehand. In
    // "a%4" the "%" is at 1 and 1 + 2 reaches the size 3, so it is refused.
    for (int i = bytes.indexOf('%'); i >= 0; i = bytes.indexOf('%', i + 1)) {
        if (i + 2 >= bytes.size() || !isxdigit(uchar(bytes.at(i + 1))) || !isxdigit(uchar(bytes.at(i + 2))))
            refuse(QStringLiteral("%1里的“%”后面要两位十六进制数").arg(what));
    }
    const QByteArray raw = QByteArray::fromPercentEncoding(bytes);
    const QString text = QString::fromUtf8(raw);
    // Bytes that are not UTF-8 become replacement characters, which encode to other bytes than
    // raw: "%FF" fails here. A zero character would end the text early in a C string.
    if (text.toUtf8() != raw || text.contains(QChar(0)))
        refuse(QStringLiteral("%1不是有效的文字").arg(what));
    return text;
}

int portOf(const QString& text)
{
    bool ok = false;
    const int port = text.toInt(&ok);
    // toInt() also takes a sign or spaces around the number ("+5432"), hence the test for bare
    // digits. A number too large for int leaves ok false.
    const bool digits = !text.isEmpty() &&
                        std::all_of(text.begin(), text.end(), [](QChar c) { return c >= u'0' && c <= u'9'; });
    if (!digits || !ok || port < 1 || port > 65535)
        refuse(QStringLiteral("端口“%1”不是 1 到 65535 之间的数").arg(text));
    return port;
}

// Sets a part once: given in the address and again as a parameter is a mistake.
void setOnce(QString& field, bool& given, const QString& value, const QString& what)
{
    // The flag is needed beside the field because an empty field is no proof: sslMode starts out
    // as "verify-full".
    if (given)
        refuse(QStringLiteral("%1给了两次").arg(what));
    given = true;
    field = value;
}

// Escapes all but letters, digits and "-._~"; alsoAllowed keeps further characters readable, such
// as the "/" of a path.
QString encoded(const QString& text, const QByteArray& alsoAllowed = QByteArray())
{
    return QString::fromLatin1(QUrl::toPercentEncoding(text, alsoAllowed));
}
} // namespace

ServerAddress parseServerUri(const QString& uri)
{
    QString rest;
    for (const QString& scheme : {QStringLiteral("postgresql://"), QStringLiteral("postgres://")}) {
        if (uri.startsWith(scheme))
            rest = uri.mid(scheme.size());
    }
    if (rest.isNull())
        refuse(QStringLiteral("要以 postgresql:// 开头"));
    if (rest.contains(u'#'))
        refuse(QStringLiteral("不能带“#”"));

    ServerAddress a;
    bool hostGiven = false, portGiven = false, databaseGiven = false, userGiven = false;
    // The parameters are cut off before the "/" is looked for; otherwise the slashes of
    // sslrootcert=/etc/ca.pem could be read as the start of the database name.
    const int query = rest.indexOf(u'?');
    const QString params = query < 0 ? QString() : rest.mid(query + 1);
    rest = query < 0 ? rest : rest.left(query);
    const int slash = rest.indexOf(u'/');
    QString authority = slash < 0 ? rest : rest.left(slash);
    if (slash >= 0 && slash + 1 < rest.size())
        setOnce(a.database, databaseGiven, decoded(rest.mid(slash + 1), QStringLiteral("数据库名")),
                QStringLiteral("数据库"));

    // The last "@" counts, so "a@b@host" gives the user "a@b".
    const int at = authority.lastIndexOf(u'@');
    if (at >= 0) {
        const QString user = authority.left(at);
        authority = authority.mid(at + 1);
        // The password never goes into an address: it is kept in the keyring or a password file.
        if (user.contains(u':'))
            refuse(QStringLiteral("不能含有密码（密码保存在系统密钥环里，命令用 --password-file）"));
        if (!user.isEmpty())
            setOnce(a.user, userGiven, decoded(user, QStringLiteral("用户名")), QStringLiteral("用户"));
    }
    QString host = authority;
    QString port;
    if (authority.startsWith(u'[')) {
        const int close = authority.indexOf(u']');
        if (close < 0)
            refuse(QStringLiteral("IPv6 地址缺少“]”"));
        // The brackets keep the address's own colons apart from the port's: "[::1]:5433" has close
        // = 4, the host "::1" and the port "5433".
        host = authority.mid(1, close - 1);
        const QString after = authority.mid(close + 1);
        if (!after.isEmpty() && !after.startsWith(u':'))
            refuse(QStringLiteral("“]”后面只能是“:端口”"));
        if (!after.isEmpty())
            port = after.mid(1);
        if (after == QStringLiteral(":"))
            refuse(QStringLiteral("“:”后面缺少端口"));
    } else if (const int colon = authority.indexOf(u':'); colon >= 0) {
        host = authority.left(colon);
        port = authority.mid(colon + 1);
        if (port.isEmpty())
            refuse(QStringLiteral("“:”后面缺少端口"));
    }
    if (!host.isEmpty())
        setOnce(a.host, hostGiven, decoded(host, QStringLiteral("主机名")), QStringLiteral("主机"));
    // A null port means none was written, and the default of the struct stands.
    if (!port.isNull()) {
        a.port = portOf(port);
        portGiven = true;
    }

    bool sslModeGiven = false, rootCertGiven = false;
    // Split before decoding, so "%26" in a value is an ampersand and not a separator. Only the
    // first "=" divides name and value.
    for (const QString& pair : params.split(u'&', Qt::SkipEmptyParts)) {
        const int eq = pair.indexOf(u'=');
        const QString name = eq < 0 ? pair : pair.left(eq);
        const QString value =
            eq < 0 ? QString() : decoded(pair.mid(eq + 1), QStringLiteral("参数 %1 的值").arg(name));
        if (name == QLatin1String("password"))
            refuse(QStringLiteral("不能含有密码（密码保存在系统密钥环里，命令用 --password-file）"));
        if (value.isEmpty())
            refuse(QStringLiteral("参数 %1 缺少值").arg(name));
        if (name == QLatin1String("host")) {
            setOnce(a.host, hostGiven, value, QStringLiteral("主机"));
        } else if (name == QLatin1String("port")) {
            if (portGiven)
                refuse(QStringLiteral("端口给了两次"));
            portGiven = true;
            a.port = portOf(value);
        } else if (name == QLatin1String("dbname")) {
            setOnce(a.database, databaseGiven, value, QStringLiteral("数据库"));
        } else if (name == QLatin1String("user")) {
            setOnce(a.user, userGiven, value, QStringLiteral("用户"));
        } else if (name == QLatin1String("sslmode")) {
            if (!SslModes.contains(value))
                refuse(QStringLiteral("sslmode 只能是 disable、require 或 verify-full"));
            setOnce(a.sslMode, sslModeGiven, value, QStringLiteral("sslmode"));
        } else if (name == QLatin1String("sslrootcert")) {
            setOnce(a.sslRootCert, rootCertGiven, value, QStringLiteral("sslrootcert"));
        } else {
            refuse(QStringLiteral("不认识的参数 %1（只能用 host、port、dbname、user、sslmode、sslrootcert）")
                       .arg(name));
        }
    }
    // Checked only now, since host and database may come from either part of the URI.
    if (a.host.isEmpty())
        refuse(QStringLiteral("缺少主机"));
    // libpq itself would take a comma-separated list of hosts.
    if (a.host.contains(u','))
        refuse(QStringLiteral("只能给一台服务器"));
    if (a.database.isEmpty())
        refuse(QStringLiteral("缺少数据库名"));
    return a;
}

QString serverUri(const ServerAddress& address)
{
    // A socket folder is a parameter: in the host's place its slashes would read as the database's.
    const bool socket = address.host.startsWith(u'/');
    QString uri = QStringLiteral("postgresql://");
    if (!address.user.isEmpty())
        uri += encoded(address.user) + u'@';
    if (!socket)
        uri += address.host.contains(u':') ? u'[' + address.host + u']' : encoded(address.host);
    // arg() is applied before the encoded name is added, so the name's "%" escapes cannot be taken
    // for place markers.
    uri += QStringLiteral(":%1/").arg(address.port) + encoded(address.database);
    QStringList params;
    if (socket)
        params << QStringLiteral("host=") + encoded(address.host, "/");
    // Compared with a fresh ServerAddress, so that what is left out is what parseServerUri() fills
    // in by itself.
    if (address.sslMode != ServerAddress().sslMode)
        params << QStringLiteral("sslmode=") + address.sslMode;
    if (!address.sslRootCert.isEmpty())
        params << QStringLiteral("sslrootcert=") + encoded(address.sslRootCert, "/");
    if (!params.isEmpty())
        uri += u'?' + params.join(u'&');
    return uri;
}

#pragma once

#include "data/driver.h"

struct sqlite3;

// The engine's message for the connection's last failure; for an I/O error, with the system's reason.
QString engineMessage(sqlite3* db);

// The encrypted file's engine: an open, keyed SQLCipher handle, which the driver closes.
class FileDriver final : public Driver {
public:
    explicit FileDriver(sqlite3* db) : m_db(db) {}
    ~FileDriver() override;
    FileDriver(const FileDriver&) = delete;
    FileDriver& operator=(const FileDriver&) = delete;

    sqlite3* handle() const { return m_db; }

    std::unique_ptr<Statement> prepare(const QString& sql) override;
    void execScript(const QString& sql) override;
    QString errorMessage() const override;
    int changes() const override;
    qint64 lastInsertRowId() const override;
    qint64 totalChanges() const override;
    bool inTransaction() const override;
    void beginSnapshot() override;
    QStringList tableNames() override;
    QVector<TableColumn> tableColumns(const QString& table) override;
    bool hasRowid(const QString& table) override;
    QMap<QString, qint64> keyCounters() override;
    void setKeyCounter(const QString& table, qint64 last) override;
    // The engine takes the largest rowid plus one itself.
    void syncKeys(const QString&) override {}
    int schemaCookie() override;
    int layoutVersion() override;
    void setLayoutVersion(int version) override;
    QString integrityVerdict() override;
    QString quotedName(const QString& name) const override;

private:
    sqlite3* m_db;
};

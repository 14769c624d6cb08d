#pragma once

#include "data/driver.h"

struct sqlite3;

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
    QStringList tableNames() override;
    QVector<TableColumn> tableColumns(const QString& table) override;
    int schemaCookie() override;
    int layoutVersion() override;
    void setLayoutVersion(int version) override;
    QString integrityVerdict() override;
    QString quotedName(const QString& name) const override;

private:
    sqlite3* m_db;
};

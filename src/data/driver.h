#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QMap>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVariantList>
#include <QVector>

#include <memory>

// What differs between the two engines the connection runs on (the encrypted file and a PostgreSQL
// server) lives behind these two interfaces; datasets, screens and commands see only Connection and
// Statement.

// One prepared statement. Connection::prepare hands it out and keeps it; the caller binds values, steps
// through the rows with next() and resets it after use, and prepares nothing else while it steps one.
class Statement {
public:
    enum Type { Null, Integer, Real, Text, Blob };
    virtual ~Statement() = default;

    // Rewinds the statement and replaces its bound values ("?" in the text, in order). A null QVariant is
    // NULL; a QByteArray is a blob (an empty one NULL); Money its ten-thousandths; a QDate its ISO text.
    virtual void bind(const QVariantList& params) = 0;
    // Runs the statement on the first call after bind(), then moves on: true while there is a row. Throws
    // DbError with the engine's message (and the statement) on an error, after rewinding.
    virtual bool next() = 0;
    // Rewinds: rows not read are dropped and what the engine held for them released.
    virtual void reset() = 0;
    // Between a next() that gave a row and the reset().
    virtual bool busy() const = 0;
    // Whether running it can write.
    virtual bool readOnly() const = 0;

    virtual int columnCount() const = 0;
    virtual QString columnName(int column) const = 0;
    // The table column a result column is read straight from; a null QString for an expression.
    virtual QString originName(int column) const = 0;
    // That column's type as the schema declares it ("INTEGER", "TEXT", "DATE", "CURRENCY", "BLOB", ...);
    // a null QString for an expression.
    virtual QString declaredType(int column) const = 0;

    // The current row's values.
    virtual Type type(int column) const = 0;
    virtual qint64 integer(int column) const = 0;
    virtual double real(int column) const = 0;
    virtual QString text(int column) const = 0;
    virtual QByteArray blob(int column) const = 0;
    // A text's UTF-8 or a blob's bytes as the engine holds them, valid until the statement moves on.
    virtual QByteArrayView bytes(int column) const = 0;
    bool isNull(int column) const { return type(column) == Null; }
    // As a dataset keeps it: qlonglong, double, QString or QByteArray; an invalid QVariant for null.
    QVariant value(int column) const;
};

// A value as the program binds it, in the engines' terms: Null (an empty blob too), Integer (Money as its
// ten-thousandths, a truth value as 1 or 0), Real, Text (a date as its ISO day, in UTF-8) or Blob.
struct BoundValue {
    Statement::Type type = Statement::Null;
    qint64 integer = 0;
    double real = 0;
    QByteArray bytes;
};
BoundValue boundValue(const QVariant& value);

struct TableColumn {
    QString name;
    QString type;
    bool key = false;
};

// Rows another connection changed and committed, as the engine announces them: the table (its name in
// lower case) and the rowids, in the order announced, each once.
struct RowChange {
    QString table;
    QVector<qint64> rowids;
};

// One engine's connection, opened by Connection; everything else goes through Connection.
class Driver {
public:
    virtual ~Driver() = default;

    virtual std::unique_ptr<Statement> prepare(const QString& sql) = 0;
    // Several statements without parameters (schema scripts, transaction control).
    virtual void execScript(const QString& sql) = 0;
    // The engine's message for the last failure.
    virtual QString errorMessage() const = 0;
    // Of the last statement that wrote: the rows it changed and the rowid of the row it added.
    virtual int changes() const = 0;
    virtual qint64 lastInsertRowId() const = 0;
    // Rows changed by every statement since the connection opened.
    virtual qint64 totalChanges() const = 0;
    virtual bool inTransaction() const = 0;
    // Begins a transaction whose reads all see the database as it stands now, whatever others write
    // meanwhile; throws DbError (the transaction not begun) when the engine cannot give one.
    virtual void beginSnapshot() = 0;

    // The catalogue: our tables in the order they were made (the engine's own left out), a table's columns
    // (none when there is no such table), a number that changes whenever a table, index or trigger is made,
    // altered or dropped, the layout version (0 for a database without one) and setting it.
    virtual QStringList tableNames() = 0;
    virtual QVector<TableColumn> tableColumns(const QString& table) = 0;
    // Whether the table's rows carry a rowid (every table of ours but those keyed by their columns alone).
    virtual bool hasRowid(const QString& table) = 0;
    // The counters that hand out new rows' keys (AUTOINCREMENT), by table: the last key handed out; and
    // setting one (a copy of a database keeps them).
    virtual QMap<QString, qint64> keyCounters() = 0;
    virtual void setKeyCounter(const QString& table, qint64 last) = 0;
    // Rows were written into the table with their own keys: the keys the engine hands out from now on
    // come after the largest there.
    virtual void syncKeys(const QString& table) = 0;
    virtual int schemaCookie() = 0;
    virtual int layoutVersion() = 0;
    virtual void setLayoutVersion(int version) = 0;
    // "ok" for a sound database, otherwise what is wrong or the engine's error.
    virtual QString integrityVerdict() = 0;
    // A table or column name quoted for a statement of this engine.
    virtual QString quotedName(const QString& name) const = 0;

    // Hearing of other connections' committed changes (the server's notifications; the file has none):
    // listen() starts it and says whether the engine gives them; socket() is what to watch for their
    // arrival (-1 without, and it may change when the connection is made again); takeChanges() hands out
    // those arrived so far, the connection's own left out, and never waits.
    virtual bool listen() { return false; }
    virtual int socket() const { return -1; }
    virtual QVector<RowChange> takeChanges() { return {}; }
};

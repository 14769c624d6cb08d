#pragma once

#include <QHash>
#include <QString>
#include <QStringList>
#include <QVector>

class Connection;
class Statement;
struct sqlite3;

// A read-write connection's side of the operation log: it puts temporary triggers on every table of a file
// of the latest layout, which copy each row written into a temporary table, follows the transaction and
// its savepoints, and at the commit of the outermost one turns what was captured into the log's entry.
class OpLogCapture {
public:
    enum class Word { None, Begin, Savepoint, Release, RollbackTo, Rollback, Commit };
    enum class Step {
        Plain,  // run the statement as it is
        Wrap,   // a write outside a transaction: run it in one of its own, so that its entry joins it
        Ending, // the statement commits: write the entry first
    };
    struct Before {
        Step step = Step::Plain;
        Word word = Word::None;
        QString name;
    };

    OpLogCapture() = default;
    ~OpLogCapture();
    OpLogCapture(const OpLogCapture&) = delete;
    OpLogCapture& operator=(const OpLogCapture&) = delete;

    Before before(Connection& conn, Statement* stmt, const QString& sql);
    void after(const Before& b, bool succeeded);
    // After each statement: the rows it added go to the capture; once many rows are captured in the open
    // transaction, their changes go to the file as parts of its entry (oplog_part), so that neither the
    // captured rows nor the entry's text grow with the transaction in memory.
    void statementEnded(Connection& conn);
    // Writes the entries of what the transaction did; inside it, before its commit.
    void flush(Connection& conn);
    bool inTransaction(Connection& conn) const;

    void addEvent(const QString& operation, const QString& detail);

    struct Table {
        QString name;
        QStringList columns;
        QVector<int> kinds; // how each column's values are written (picture, money, password, number, name)
        QVector<int> key;   // the columns that name the row; none: the rowid
        // The name and the columns as the entry's lines write them (escaped UTF-8).
        QByteArray field;
        QVector<QByteArray> fields;
        // Rows added are captured by a trigger (a table without a rowid), else copied after the statement
        // by this one, their rowid bound.
        bool insertTrigger = false;
        QString copyAdded;
    };

    // What the open transaction's entry has written to oplog_part so far. Kept per savepoint, so that a
    // rollback to one forgets what the engine takes back.
    struct Spill {
        qint64 seq = 0; // the entry the parts are filed under; 0: none yet
        int parts = 0;
        qint64 bytes = 0; // UTF-8 bytes of the changes written
        qint64 rows = 0;
        QStringList summary; // the summary's first rows
        QStringList tables;
    };

private:
    bool ensureInstalled(Connection& conn);
    void install(Connection& conn);
    void installOnServer(Connection& conn);
    struct Head {
        QString logId;
        qint64 seq = 0;
        QString hash;
    };
    class Sink;
    // Turns the captured rows into the entry's changes (sink) and empties the capture.
    void takeCaptured(Connection& conn, Sink& sink);
    void spill(Connection& conn);
    // The engine tells each row written (its update hook); the rows added are copied into the capture when
    // the statement has ended. A trigger on inserts would make the engine keep a statement journal for
    // every insert into a table with a constraint, which writes (and encrypts) each page the insert
    // touches once more.
    static void rowWritten(void* capture, int op, const char* database, const char* table, long long rowid);
    void captureInserted(Connection& conn);
    // The number after which the next entry comes (the parts filed under ownParts aside), and the hash it
    // chains to.
    qint64 lastNumber(Connection& conn, qint64 ownParts, Head* head, QByteArray* previous);
    // The name and number the entry of the captured rows takes after the last one.
    QString rowsEntryName() const;
    qint64 rowsEntrySeq(qint64 last) const;

    enum class State { Unknown, Ineligible, Installed };
    State m_state = State::Unknown;
    QHash<QString, Table> m_tables;
    struct Inserted {
        const Table* table;
        qint64 rowid;
    };
    sqlite3* m_hooked = nullptr; // the file's handle whose update hook is ours
    QVector<Inserted> m_inserted;
    QVector<Inserted> m_copying;
    const Table* m_hookTable = nullptr; // the table the hook found last, by its name
    QByteArray m_hookName;
    int m_width = 0;
    bool m_server = false;
    QString m_readCaptured;   // a server's: the capture's values from their array
    QStringList m_savepoints; // "" stands for BEGIN
    QVector<Spill> m_spillAt; // the spill as each savepoint found it
    Spill m_spill;
    qint64 m_lastTotal = 0; // the engine's count of changed rows at the last spill or outside a transaction
    struct Event {
        QString operation;
        QString detail;
    };
    QVector<Event> m_events;
    Head m_pendingHead;
    bool m_wrote = false;
    bool m_present = false;      // the file has the log's tables
    bool m_partsTable = false;   // it has oplog_part
    qint64 m_rememberedSeq = -1; // this machine's newest entry of m_pendingLogId's log; -1: not read yet
    QString m_pendingLogId;
};

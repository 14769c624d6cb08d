#pragma once

#include <QHash>
#include <QString>
#include <QStringList>
#include <QVector>

class Connection;
struct sqlite3_stmt;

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

    Before before(Connection& conn, sqlite3_stmt* stmt, const QString& sql);
    void after(const Before& b, bool succeeded);
    // Writes the entries of what the transaction did; inside it, before its commit.
    void flush(Connection& conn);
    bool inTransaction(Connection& conn) const;

    void addEvent(const QString& operation, const QString& detail);

    struct Table {
        QString name;
        QStringList columns;
        QVector<bool> blob;
        QVector<bool> money;
        QVector<int> key; // the columns that name the row; none: the rowid
    };

private:
    bool ensureInstalled(Connection& conn);
    void install(Connection& conn);

    enum class State { Unknown, Ineligible, Installed };
    State m_state = State::Unknown;
    QHash<QString, Table> m_tables;
    int m_width = 0;
    QStringList m_savepoints; // "" stands for BEGIN
    struct Event {
        QString operation;
        QString detail;
    };
    QVector<Event> m_events;
    struct Head {
        QString logId;
        qint64 seq = 0;
        QString hash;
    };
    Head m_pendingHead;
    bool m_wrote = false;
    bool m_present = false;     // the file has the log's tables
    qint64 m_rememberedSeq = -1; // this machine's newest entry of m_pendingLogId's log; -1: not read yet
    QString m_pendingLogId;
};

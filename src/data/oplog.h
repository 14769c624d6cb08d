#pragma once

#include <QDate>
#include <QString>
#include <QVariantList>
#include <QVector>

#include <functional>

class Connection;

// The operation log. Every transaction that commits a write adds one entry in the same transaction: time,
// operator, host, the operation's name and each row added, changed or removed with its changed fields.
// The connection captures the rows itself (temporary triggers on every table); the screen or command only
// names what it does with an Operation around its writes. Entries are chained by SHA-256, so that a
// changed, removed, inserted or cut-off entry is found (verify()).

// Names the writes committed while it lives ("资产借出"). Nests: the innermost name counts.
class Operation {
public:
    explicit Operation(const QString& name);
    ~Operation();
    Operation(const Operation&) = delete;
    Operation& operator=(const Operation&) = delete;
    // The innermost name; empty outside every Operation.
    static QString current();
};

// Marks a screen's handler while it runs. A write that such a handler commits outside every Operation is
// logged under the generic name and told to the unnamed-write listener (the tests fail on it).
class HandlerScope {
public:
    HandlerScope();
    ~HandlerScope();
    HandlerScope(const HandlerScope&) = delete;
    HandlerScope& operator=(const HandlerScope&) = delete;
};

namespace OpLog {
// The name of a write outside every Operation.
QString genericName();
// Told the tables of each unnamed write committed inside a HandlerScope; an empty listener removes it.
void setUnnamedWriteListener(const std::function<void(const QString& tables)>& listener);

// Who writes: the signed-in account; else the name a command gave; else the system's account the program
// runs under (systemUser).
void setCommandOperator(const QString& name);
QString systemUser();

// An entry for an event without rows of its own (login, backup): in the open transaction, or in one of
// its own. A file without the log's tables (an older layout opened read-only) gets none.
void event(Connection& conn, const QString& operation, const QString& detail);

struct Change {
    QString table;
    QString key;
    QString label;  // the row's asset number, name or account, when it has one
    QString action; // "新增", "修改" or "删除"
    QString field;
    QString oldValue;
    QString newValue;
};
// The form of an entry's changes and back (a large entry stores their start in oplog_part, in parts of
// whole lines; changesOf(), forEachEntry() and the hash take them whole): a line per change, its seven fields
// (table, key, label, action, field, old, new) apart by tabs, a backslash, tab, line feed or carriage return
// in them written as
// \\, \t, \n or \r.
QString changesText(const QVector<Change>& changes);
QVector<Change> parseChanges(const QString& text);

struct Entry {
    qint64 seq = 0;
    QString at; // "YYYY-MM-DD HH:MM:SS", local time
    QString operatorName;
    QString host;
    QString operation;
    QString summary;
    QString changes;
    QString hash;
};
// The bytes an entry's hash covers: the previous entry's hash (64 lowercase hex digits, 64 zeros before
// the first entry), a line feed, then seq, at, operator, host, operation, summary and changes, each as its
// UTF-8 byte count in decimal, a colon, the bytes and a line feed.
QByteArray serialise(const QByteArray& previousHash, const Entry& entry);
QByteArray entryHash(const QByteArray& previousHash, const Entry& entry);

struct Verdict {
    bool intact = true;
    qint64 count = 0;    // the entries present
    qint64 firstBad = 0; // the first entry changed or missing; 0 when intact
    qint64 bytes = 0;    // the bytes hashed
    QString message() const;
};
// Checks the whole chain, the file's head and this machine's record of the newest entry it wrote.
Verdict verify(Connection& conn);
// Whether the open file has the log's tables.
bool present(Connection& conn);

// What the log screen looks for: days (invalid: open), the exact operator and operation (empty: any), and a
// text that starts a key, asset number or name of a row the entry wrote.
struct Filter {
    QDate since;
    QDate until;
    QString operatorName;
    QString operation;
    QString text;
};
struct Query {
    QString sql;
    QVariantList params;
};
// Brings the search's keys up to the newest entry: each entry's row keys, labels and the values of its
// number and name fields. Kept out of the writes, so that a lending writes only its entry.
void indexKeys(Connection& conn);
// The entries as the screen lists them (seq, at, operator, host, operation, summary), newest first.
Query listQuery(Connection& conn, const Filter& filter);
// The stored changes of one entry.
QString changesOf(Connection& conn, qint64 seq);

// The entries from since to until (either may be invalid: open), oldest first, for --log.
void forEachEntry(Connection& conn, const QDate& since, const QDate& until,
                  const std::function<void(const Entry&)>& visit);
// --log: the entries as CSV on standard output, one line per changed field.
int logCommand(const QString& database, const QString& key, const QDate& since, const QDate& until);
QStringList csvTitles();
} // namespace OpLog

#pragma once

#include <QHash>
#include <QSet>
#include <QString>
#include <QStringList>

#include <functional>

// The program writes its statements in the file engine's SQL; the server driver runs them in PostgreSQL's.
// What is known of a table for that (its columns in lower case, those of its primary key, or else of its
// first unique index, and whether it has the rowid column); exists is false for no such table.
struct ServerTable {
    bool exists = false;
    QStringList columns;
    QStringList key;
    bool rowid = false;
};
using ServerTableLookup = std::function<ServerTable(const QString& table)>;

// One statement of the program, as the server runs it.
struct ServerStatement {
    enum Kind {
        Query,      // reads only
        Write,      // INSERT, UPDATE, DELETE
        Schema,     // CREATE, ALTER, DROP and the like: the schema changes
        Begin,      // BEGIN [DEFERRED|IMMEDIATE|EXCLUSIVE] [TRANSACTION]
        Commit,     // COMMIT, END
        Rollback,   // ROLLBACK
        Savepoint,  // SAVEPOINT name
        Release,    // RELEASE [SAVEPOINT] name
        RollbackTo, // ROLLBACK [TRANSACTION] TO [SAVEPOINT] name
    };
    QString sql; // parameters $1..$n
    int parameters = 0;
    Kind kind = Query;
    QString savepoint; // of Savepoint, Release and RollbackTo, in lower case
    // An INSERT gives back the rowids it added (RETURNING rowid was appended): its rows are not results.
    bool returnsRowids = false;
    // CREATE TABLE: the table made (as the server names it), which gets its rowid column then, unless it is
    // WITHOUT ROWID; counted: it has an AUTOINCREMENT key.
    QString createdTable;
    bool counted = false;
    // Parameters (from 0) that are a LIKE pattern: the server's LIKE has an escape character, the file's
    // none.
    QSet<int> likePatterns;
    // The select list has a "*": the rowid columns it brings are not the program's.
    bool star = false;
    // The result columns' names as the file engine gives them, where the server names them otherwise: the
    // select list's items without an alias that are not a column (the file names them by their text); empty
    // where the server's name stands, and no list when the items cannot be told apart (a "*").
    QStringList itemNames;
    // Every name in the statement as it spells it, by its lower-case form.
    QHash<QString, QString> spellings;
};

// Translates one statement. With textCoalesce every argument of coalesce (and ifnull) is taken as text: the
// file's coalesce takes values of any types together, the server's only of one; for a statement that the
// server refused for its types.
ServerStatement translateForServer(const QString& sql, const ServerTableLookup& lookup,
                                   bool textCoalesce = false);

// A script's statements, split at the semicolons outside texts, names, comments and bodies.
QStringList splitStatements(const QString& script);

/*
 * Runs the program's SQL, written for its file engine, against a PostgreSQL server through libpq.
 * A Session holds the one connection, its transaction state, its schema caches and the results of
 * the last write; a PgDriver and its PgStatements share it, so the connection lives until the last
 * of them goes. A statement's text is translated, prepared on the server under a fresh name,
 * bound, and run by the first next(), which then steps through a result held in memory.
 * Transaction control is not prepared but goes to Session::runControl, which keeps the file
 * engine's savepoint rules. A reconnect raises the session's generation, which tells a statement
 * to prepare itself again.
 */
#include "data/pgdriver.h"

#include "data/buildinfo.h"
#include "data/connection.h"
#include "data/convert.h"
#include "data/errors.h"
#include "data/errortexts.h"
#include "data/money.h"
#include "data/serverdialect.h"

#include <QDate>
#include <QDeadlineTimer>
#include <QHash>
#include <QRegularExpression>
#include <QSet>
#include <exception>
#include <libpq-fe.h>
#include <poll.h>

namespace {

// What a server gives for the types of its results (pg_type's fixed OIDs).
enum : Oid {
    BoolOid = 16,
    ByteaOid = 17,
    Int8Oid = 20,
    Int2Oid = 21,
    Int4Oid = 23,
    OidOid = 26,
    Float4Oid = 700,
    Float8Oid = 701,
    NumericOid = 1700
};

constexpr int ConnectSeconds = 10;

// What the file would report about a server column. A table that schema_server.sql does not
// describe keeps the server's spelling, and a type without a known counterpart its own name in
// capitals.
struct Column {
    QString name;     // the spelling of schema_server.sql
    QString declared; // the file's declared type
};

// The names as schema_server.sql spells them, which the server keeps in lower case: "table.column" and
// "table" by their lower case.
const QHash<QString, QString>& schemaSpellings()
{
    // Built once, at first use. A column line `"OrderNo" integer` inside `CREATE TABLE Orders (`
    // gives the entry "orders.orderno" -> "OrderNo".
    static const QHash<QString, QString> spellings = [] {
        QHash<QString, QString> map;
        // The body ends at the first line that begins with ");", so the schema text has to close
        // each table that way, on a line of its own, for its columns to be found.
        static const QRegularExpression table(QStringLiteral("CREATE TABLE (\\w+) \\((.*?)\\n\\);"),
                                              QRegularExpression::DotMatchesEverythingOption);
        // Takes the first word of each indented line. A constraint line would add an entry too,
        // which does no harm because lookups come with the names of real columns.
        static const QRegularExpression column(QStringLiteral("^\\s+\"?(\\w+)\"? "),
                                               QRegularExpression::MultilineOption);
        for (auto t = table.globalMatch(programServerSchemaSql()); t.hasNext();) {
            const QRegularExpressionMatch m = t.next();
            const QString name = m.captured(1).toLower();
            for (auto c = column.globalMatch(m.captured(2)); c.hasNext();) {
                const QString spelled = c.next().captured(1);
                map.insert(name + u'.' + spelled.toLower(), spelled);
            }
        }
        return map;
    }();
    return spellings;
}

// A server type (a domain of the schema, or the type itself) as the file declares it.
QString declaredType(const QString& type)
{
    // Keys are type names as pg_type spells them, the schema's domains among them: "currency" is
    // looked up as itself, not as the type beneath it.
    static const QHash<QString, QString> types{{QStringLiteral("currency"), QStringLiteral("CURRENCY")},
                                               {QStringLiteral("isodate"), QStringLiteral("DATE")},
                                               {QStringLiteral("blob"), QStringLiteral("BLOB")},
                                               {QStringLiteral("bytea"), QStringLiteral("BLOB")},
                                               {QStringLiteral("int8"), QStringLiteral("INTEGER")},
                                               {QStringLiteral("int4"), QStringLiteral("INTEGER")},
                                               {QStringLiteral("int2"), QStringLiteral("INTEGER")},
                                               {QStringLiteral("text"), QStringLiteral("TEXT")},
                                               {QStringLiteral("citext"), QStringLiteral("TEXT")},
                                               {QStringLiteral("varchar"), QStringLiteral("TEXT")},
                                               {QStringLiteral("bpchar"), QStringLiteral("TEXT")},
                                               {QStringLiteral("float8"), QStringLiteral("REAL")},
                                               {QStringLiteral("float4"), QStringLiteral("REAL")},
                                               {QStringLiteral("numeric"), QStringLiteral("NUMERIC")},
                                               {QStringLiteral("bool"), QStringLiteral("BOOLEAN")}};
    // A type not listed is passed on in capitals, so "uuid" becomes "UUID".
    return types.value(type, type.toUpper());
}

// libpq gives null for an error field that is absent; here it becomes an empty text, so callers
// need only test isEmpty().
QString utf8(const char* text)
{
    return QString::fromUtf8(text ? text : "");
}

// The libpq's message of a failed connect, for a person: the server's code and its source position left out.
QString connectReason(const QString& message)
{
    // In a verbose message the code stands between the severity and the text: "FATAL:  28P01:
    // password ..." becomes "FATAL:  password ...". The location line is known by its shape, "word
    // function, file.c:123", because a server may translate its label.
    static const QRegularExpression code(QStringLiteral(":  [0-9A-Z]{5}: "));
    static const QRegularExpression location(QStringLiteral("^\\S+\\s+\\w+, \\w+\\.c:\\d+$"));
    QStringList lines;
    for (QString line : message.split(u'\n')) {
        line = line.trimmed();
        if (!line.isEmpty() && !location.match(line).hasMatch())
            lines << line.replace(code, QStringLiteral(":  "));
    }
    return lines.join(u' ');
}

// The session of one driver: the server's connection, shared with its statements.
class Session {
public:
    Session(const ServerAddress& address, const QString& password, bool readOnly);
    ~Session() { PQfinish(m_conn); }
    Session(const Session&) = delete;
    Session& operator=(const Session&) = delete;

    // The pointer stays the same across a reconnect, since libpq resets the connection in place.
    // The Session keeps ownership.
    PGconn* conn() const { return m_conn; }
    // Counts the server sessions opened so far. A prepared statement exists only within the
    // session that made it, so its name is good only while this number is unchanged.
    quint64 generation() const { return m_generation; }
    // The count goes on over reconnects, so a name is not used twice in the life of a Session.
    QString nextName() { return QStringLiteral("brimvale_%1").arg(++m_named); }
    // Called from a statement's destructor, so it only queues the name and sends nothing;
    // ensureUsable() frees the queue later. A name of an earlier generation went with its server
    // session, and a DEALLOCATE of it would be refused.
    void forget(quint64 generation, const QString& name)
    {
        if (generation == m_generation)
            m_unprepared << name;
    }
    const ServerAddress& address() const { return m_address; }

    // Before a statement runs: reconnects a connection lost outside a transaction; a lost transaction fails.
    void ensureUsable();
    // Throws without clearing the result: the caller still owns it and has to clear it on the way
    // out.
    [[noreturn]] void fail(const PGresult* result, const QString& context = QString());
    // Runs a statement without parameters of our own (the catalogue, transaction control).
    PGresult* command(const QString& sql, const QVector<QByteArray>& params = {});
    void runControl(const ServerStatement& statement);
    // After a statement succeeded: what it changed, what it made.
    void succeeded(const ServerStatement& statement, const PGresult* result);
    // A lost transaction still counts as open, because the program has yet to end it. m_implicit
    // needs no test here, as its savepoint is in the list.
    bool inTransaction() const { return m_lost || !m_savepoints.isEmpty() || m_explicit; }
    bool lost() const { return m_lost; }
    [[noreturn]] void failLost();
    void listen();
    QVector<RowChange> takeChanges();

    ServerTable table(const QString& name);
    // The columns of the tables with these OIDs, by (table, column number).
    const Column* column(Oid table, int number);
    // Pointers handed out by column() point into these caches and are dead after this call.
    void schemaChanged()
    {
        ++m_cookie;
        m_tables.clear();
        m_columns.clear();
    }

    QString m_lastError;
    QString m_lastState; // the SQLSTATE of the last failure
    int m_changes = 0;
    qint64 m_lastRowid = 0;
    qint64 m_totalChanges = 0;
    int m_cookie = 1;

private:
    void connect(bool reset);
    // Changes the bookkeeping alone; whatever the server must be told is sent before.
    void clearTransaction()
    {
        m_savepoints.clear();
        m_implicit = m_explicit = m_lost = false;
    }

    PGconn* m_conn = nullptr;
    ServerAddress m_address;
    QByteArray m_password;
    bool m_readOnly;
    quint64 m_generation = 0;
    quint64 m_named = 0;
    QStringList m_unprepared;
    // The file engine's transactions as the program uses them: a SAVEPOINT outside a transaction begins
    // one, whose RELEASE commits it.
    QStringList m_savepoints;
    // The transaction was begun by the first savepoint of the list, so releasing that one commits.
    bool m_implicit = false;
    // The transaction was begun by BEGIN, so releasing its outermost savepoint leaves it open
    // until COMMIT or ROLLBACK.
    bool m_explicit = false;
    // The connection went while a transaction was open: the server rolled it back; every statement fails
    // until the program ends the transaction.
    bool m_lost = false;
    // Remembered so that a reconnect can subscribe again, since a LISTEN ends with its server
    // session.
    bool m_listening = false;
    QHash<QString, ServerTable> m_tables;
    QHash<Oid, QHash<int, Column>> m_columns;
};

// The code 28P01, a refused password, gets an exception type of its own, so a caller can tell it
// from a server that is unreachable or refuses for another reason.
[[noreturn]] void failConnect(const ServerAddress& address, const QString& code, const QString& reason)
{
    const QString text =
        explainedServerError(code, QStringLiteral("%1：%2").arg(address.display(), connectReason(reason)));
    if (code == u"28P01")
        throw WrongKeyError(text);
    throw DbError(text);
}

Session::Session(const ServerAddress& address, const QString& password, bool readOnly)
    : m_address(address), m_password(password.toUtf8()), m_readOnly(readOnly)
{
    connect(false);
}

// Replaces libpq's default notice processor, which prints to standard error. It is still needed
// beside client_min_messages=warning, because warnings pass that filter.
void quiet(void*, const char*) {}

// Connects (or reconnects), at most ConnectSeconds in all; the failure says what refused it: the server's own
// code where it answered, otherwise a certificate refused while the encryption was set up, otherwise the
// server not reached.
void Session::connect(bool reset)
{
    // libpq leaves the time limit to the caller when a connection is made by polling, so
    // connect_timeout alone would not end the loop below.
    QDeadlineTimer deadline(ConnectSeconds * 1000);
    if (!reset) {
        // These byte arrays are named so that they outlive the call below: the parameter lists
        // hold bare pointers into them.
        const QByteArray host = m_address.host.toUtf8(), port = QByteArray::number(m_address.port),
                         db = m_address.database.toUtf8(), user = m_address.user.toUtf8(),
                         sslMode = m_address.sslMode.toUtf8(), rootCert = m_address.sslRootCert.toUtf8(),
                         timeout = QByteArray::number(ConnectSeconds);
        // Every text compares as the file's (the schema's own collations), a lock waits as long as the file
        // waits for one, and nothing the server notes reaches standard error.
        const QByteArray options = QByteArray("-c search_path=public -c lock_timeout=5000 "
                                              "-c standard_conforming_strings=on -c bytea_output=hex "
                                              "-c client_min_messages=warning") +
                                   (m_readOnly ? " -c default_transaction_read_only=on" : "");
        // Keys and values pair up by position, so an entry added to one list needs its partner at
        // the same place in the other.
        QVector<const char*> keys{"host",
                                  "port",
                                  "dbname",
                                  "user",
                                  "password",
                                  "sslmode",
                                  "connect_timeout",
                                  "application_name",
                                  "client_encoding",
                                  "options",
                                  "gssencmode",
                                  "keepalives_idle",
                                  "keepalives_interval",
                                  "keepalives_count"};
        // With the last three values a silent peer is noticed after about a minute: 30 seconds
        // idle, then 3 probes 10 seconds apart.
        QVector<const char*> values{host.constData(),
                                    port.constData(),
                                    db.constData(),
                                    user.constData(),
                                    m_password.constData(),
                                    sslMode.constData(),
                                    timeout.constData(),
                                    "Brimvale",
                                    "UTF8",
                                    options.constData(),
                                    "disable",
                                    "30",
                                    "10",
                                    "3"};
        if (!rootCert.isEmpty()) {
            keys << "sslrootcert";
            values << rootCert.constData();
        }
        // libpq reads the lists up to a null key, so nothing may be appended after this.
        keys << nullptr;
        values << nullptr;
        // The final 0 keeps libpq from expanding the database name: one that looks like a
        // connection string is taken as a plain name.
        m_conn = PQconnectStartParams(keys.constData(), values.constData(), 0);
        if (!m_conn)
            throw DbError(QStringLiteral("%1：内存不足。").arg(m_address.display()));
        PQsetNoticeProcessor(m_conn, quiet, nullptr);
    } else if (!PQresetStart(m_conn)) {
        // m_conn is kept here, so the next ensureUsable() can try the reset again.
        failConnect(m_address, QStringLiteral("08001"), utf8(PQerrorMessage(m_conn)));
    }
    // The server's code of a refusal is in its message only when verbose.
    PQsetErrorVerbosity(m_conn, PQERRORS_VERBOSE);
    ConnStatusType phase = PQstatus(m_conn);
    // libpq asks for this start: before the first PQconnectPoll the caller waits as if it had been
    // told to write.
    PostgresPollingStatusType polling = PGRES_POLLING_WRITING;
    bool timedOut = false;
    while (phase != CONNECTION_BAD && polling != PGRES_POLLING_OK && polling != PGRES_POLLING_FAILED) {
        // The socket is asked for in each round because libpq may open another one while it is
        // connecting.
        pollfd fd{PQsocket(m_conn), short(polling == PGRES_POLLING_READING ? POLLIN : POLLOUT), 0};
        // Bounded below by 0, since poll() takes a negative time as "wait for ever". Only a result
        // of 0 is the timeout; a wait broken by a signal gives -1 and goes on to poll libpq again.
        const int ready = ::poll(&fd, 1, int(qMax<qint64>(deadline.remainingTime(), 0)));
        if (ready == 0) {
            timedOut = true;
            break;
        }
        // Read before PQconnectPoll, not after: a failure sets the status to CONNECTION_BAD, and
        // the choice of error code below needs the phase in which it failed.
        phase = PQstatus(m_conn);
        polling = PQconnectPoll(m_conn);
    }
    if (!timedOut && PQstatus(m_conn) == CONNECTION_OK) {
        PQsetErrorVerbosity(m_conn, PQERRORS_DEFAULT);
        // A new session hears nothing until it listens again; what was said meanwhile is lost.
        if (reset && m_listening)
            PQclear(PQexec(m_conn, "LISTEN brimvale_changes"));
        // Order does not matter here, but all three are needed: statements must prepare again, the
        // queued names died with the old session, and the tables may have changed while nobody was
        // connected.
        ++m_generation;
        m_unprepared.clear();
        schemaChanged();
        return;
    }
    const QString message =
        timedOut ? QStringLiteral("%1 秒内没有连接上").arg(ConnectSeconds) : utf8(PQerrorMessage(m_conn));
    static const QRegularExpression code(QStringLiteral(":  ([0-9A-Z]{5}): "));
    const QRegularExpressionMatch m = code.match(message);
    // The code is chosen from the surest sign to the weakest: the server's own, then a password
    // asked for but not given, which counts as a wrong one, then a failure during the encryption's
    // set-up. A timeout in that last phase says nothing about the certificate, so it stays 08001,
    // not reached.
    QString state = QStringLiteral("08001");
    if (m.hasMatch())
        state = m.captured(1);
    else if (PQconnectionNeedsPassword(m_conn))
        state = QStringLiteral("28P01");
    else if (!timedOut && phase == CONNECTION_SSL_STARTUP)
        state = QStringLiteral("certificate");
    // A first connection that failed goes at once: the server would wait for the rest of it.
    if (!reset) {
        // The constructor throws in this case, so ~Session will not run and the connection has to
        // be freed here. After a failed reset it is kept for a later attempt.
        PQfinish(m_conn);
        m_conn = nullptr;
    }
    failConnect(m_address, state, message);
}

// Leaves m_lost as it is, so statement after statement fails this way until runControl() ends the
// transaction.
void Session::failLost()
{
    throw DbError(explainedServerError(QStringLiteral("08006"),
                                       QStringLiteral("%1：connection lost").arg(m_address.display())));
}

void Session::listen()
{
    ensureUsable();
    PQclear(command(QStringLiteral("LISTEN brimvale_changes")));
    // Set only once the server has accepted the LISTEN; a refusal has thrown by then.
    m_listening = true;
}

// Collects what other connections announced, without waiting: only input that has already arrived
// is read. A payload is a table, a space and rowids with commas between; "orders 5,7" and then
// "orders 7,9" give one entry for orders with 5, 7 and 9. A broken connection yields an empty
// list, and reconnecting is left to ensureUsable().
QVector<RowChange> Session::takeChanges()
{
    QVector<RowChange> changes;
    if (!m_listening || PQstatus(m_conn) != CONNECTION_OK || !PQconsumeInput(m_conn))
        return changes;
    // Holds places in `changes`, not pointers, because appending can move the vector's elements.
    QHash<QString, int> byTable;
    QSet<QPair<int, qint64>> seen;
    // The server also sends a session its own notifications; they are told apart by the backend's
    // process id.
    const int own = PQbackendPID(m_conn);
    while (PGnotify* n = PQnotifies(m_conn)) {
        // Both the payload and the sender are copied out before PQfreemem releases the
        // notification.
        const QString payload = utf8(n->extra);
        const bool foreign = n->be_pid != own;
        PQfreemem(n);
        const qsizetype space = payload.indexOf(u' ');
        // A space at 0 or missing means that no table is named, and the payload is skipped.
        if (!foreign || space <= 0)
            continue;
        const QString table = payload.left(space);
        auto at = byTable.constFind(table);
        if (at == byTable.cend()) {
            at = byTable.insert(table, int(changes.size()));
            changes.append({table, {}});
        }
        // A part that is not a whole number is passed over. The table's entry exists already by
        // then, so a payload without usable ids still reports its table, with no rowids.
        for (const QStringView id : QStringView(payload).mid(space + 1).split(u',')) {
            bool ok = false;
            const qint64 rowid = id.toLongLong(&ok);
            if (ok && !seen.contains({*at, rowid})) {
                seen.insert({*at, rowid});
                changes[*at].rowids.append(rowid);
            }
        }
    }
    return changes;
}

// Has to run before a prepared name is used, because it may reconnect and so make that name
// unknown to the server. The caller compares generations afterwards.
void Session::ensureUsable()
{
    if (m_lost)
        failLost();
    if (PQstatus(m_conn) != CONNECTION_OK) {
        // Reconnecting silently here would let the rest of a transaction run without its first
        // half, which the server has rolled back. The loss is recorded and reported instead.
        if (inTransaction()) {
            m_lost = true;
            failLost();
        }
        connect(true);
    }
    // Statements that went are taken off the server now and then, not one round trip each.
    if (m_unprepared.size() >= 16 && PQtransactionStatus(m_conn) != PQTRANS_INERROR) {
        QString sql;
        for (const QString& name : std::as_const(m_unprepared))
            sql += QStringLiteral("DEALLOCATE %1;").arg(name);
        // Emptied before the batch is sent, so a batch that fails is not sent again with each
        // later statement.
        m_unprepared.clear();
        PQclear(PQexec(m_conn, sql.toUtf8().constData()));
    }
}

// Notes the failure in m_lastError and m_lastState and then throws. The order matters: the
// PgStatement constructor reads m_lastState after catching the exception. The context goes into
// the exception's text alone, not into m_lastError.
void Session::fail(const PGresult* result, const QString& context)
{
    QString code = utf8(PQresultErrorField(result, PG_DIAG_SQLSTATE));
    QString message = utf8(PQresultErrorField(result, PG_DIAG_MESSAGE_PRIMARY));
    // A failure that did not come from the server may carry no such field; the connection's own
    // message is used then.
    if (message.isEmpty())
        message = utf8(PQerrorMessage(m_conn)).trimmed();
    const QString detail = utf8(PQresultErrorField(result, PG_DIAG_MESSAGE_DETAIL));
    if (!detail.isEmpty())
        message += QStringLiteral("（%1）").arg(detail);
    // A broken connection outranks whatever code the result carries. An open transaction is marked
    // lost here, so later statements fail until the program ends it.
    if (PQstatus(m_conn) != CONNECTION_OK) {
        // The server rolled back what the transaction did.
        if (inTransaction())
            m_lost = true;
        code = QStringLiteral("08006");
        message = QStringLiteral("%1：%2").arg(m_address.display(), message);
    }
    if (!code.isEmpty())
        message += QStringLiteral(" (SQLSTATE %1)").arg(code);
    m_lastError = message;
    m_lastState = code;
    // A refusal the database's own trigger raises is its text alone, as the file's RAISE gives it.
    if (code == QLatin1String("P0001"))
        throw DbError(utf8(PQresultErrorField(result, PG_DIAG_MESSAGE_PRIMARY)));
    QString text = explainedServerError(code, message);
    if (!context.isEmpty())
        text += QStringLiteral(" [%1]").arg(context);
    throw DbError(text);
}

// Runs SQL at once; the caller owns the result and clears it. It does not look after the
// connection itself, so where that may have been lost, ensureUsable() comes first. A null byte
// array is sent as NULL, an empty one as an empty text.
PGresult* Session::command(const QString& sql, const QVector<QByteArray>& params)
{
    QVector<const char*> values;
    for (const QByteArray& p : params)
        values << (p.isNull() ? nullptr : p.constData());
    // Without parameters the simple protocol is used, which takes several statements in one text,
    // such as "BEGIN; SAVEPOINT ...", and gives the last one's result. With parameters only a
    // single statement is allowed.
    PGresult* result = params.isEmpty() ? PQexec(m_conn, sql.toUtf8().constData())
                                        : PQexecParams(m_conn, sql.toUtf8().constData(), int(values.size()),
                                                       nullptr, values.constData(), nullptr, nullptr, 0);
    const ExecStatusType status = PQresultStatus(result);
    if (status != PGRES_COMMAND_OK && status != PGRES_TUPLES_OK) {
        // fail() reads the result, so it can be cleared only after the exception is on its way.
        try {
            fail(result, sql);
        } catch (...) {
            PQclear(result);
            throw;
        }
    }
    return result;
}

// Carries out a transaction statement and keeps m_savepoints, m_implicit and m_explicit in step
// with the server. The bookkeeping changes only after the server has accepted the command. Example
// from outside a transaction: SAVEPOINT a sends BEGIN as well, SAVEPOINT b nests, RELEASE b leaves
// [a], and RELEASE a sends COMMIT.
void Session::runControl(const ServerStatement& s)
{
    const QString name = s.savepoint;
    // The last match, because a savepoint's name may be used again and the innermost one is meant.
    // It is -1 when the name is not open.
    const int at = int(m_savepoints.lastIndexOf(name));
    // Refused before anything is sent: the server's own refusal would put the whole open
    // transaction into the failed state.
    if ((s.kind == ServerStatement::Release || s.kind == ServerStatement::RollbackTo) && at < 0)
        throw DbError(QStringLiteral("no such savepoint: %1").arg(name));
    if (s.kind == ServerStatement::Commit && !inTransaction())
        throw DbError(QStringLiteral("cannot commit - no transaction is active"));
    // The server answers ROLLBACK to a COMMIT of a transaction that failed: nothing was kept.
    const auto commit = [&] {
        PGresult* r = command(QStringLiteral("COMMIT"));
        // The command tag belongs to the result, so it is compared before the result is cleared.
        const bool rolledBack = qstrcmp(PQcmdStatus(r), "ROLLBACK") == 0;
        PQclear(r);
        // Comes before the throw because the transaction is over on the server either way.
        clearTransaction();
        if (rolledBack)
            throw DbError(explainedServerError(QStringLiteral("25P02"), QStringLiteral("COMMIT")));
    };
    // With the connection gone, nothing can be sent within the old transaction. A full rollback
    // succeeds, since the server has already done it; the other kinds report the loss, apart from
    // the one rollback below that can be made good.
    if (m_lost) {
        switch (s.kind) {
        case ServerStatement::Rollback:
            clearTransaction();
            return;
        case ServerStatement::RollbackTo:
            // Back to where the transaction began: that much is exactly what the server kept.
            if (at == 0 && m_implicit) {
                // Cleared before reconnecting, so that inTransaction() is false if the reconnect
                // or the BEGIN fails. On success the savepoint is set up again, because ROLLBACK
                // TO leaves its savepoint open.
                m_lost = false;
                m_savepoints.clear();
                connect(true);
                PQclear(command(QStringLiteral("BEGIN; SAVEPOINT \"%1\"").arg(name)));
                m_savepoints << name;
                m_implicit = true;
                return;
            }
            break;
        case ServerStatement::Release:
            // The level is closed in the bookkeeping, yet the call still fails below, so the
            // program does not take the released work for kept. Closing the outermost level of an
            // implicit transaction ends the lost state.
            m_savepoints.resize(at);
            if (m_savepoints.isEmpty() && !m_explicit)
                clearTransaction();
            break;
        case ServerStatement::Commit:
            // The transaction is over, but the commit must not look successful, so this too goes
            // on to failLost().
            clearTransaction();
            break;
        default:
            break;
        }
        failLost();
    }
    ensureUsable();
    switch (s.kind) {
    case ServerStatement::Begin:
        if (inTransaction())
            throw DbError(QStringLiteral("cannot start a transaction within a transaction"));
        PQclear(command(s.sql));
        m_explicit = true;
        break;
    case ServerStatement::Commit:
        commit();
        break;
    case ServerStatement::Rollback:
        PQclear(command(s.sql));
        clearTransaction();
        // The rollback may have undone a CREATE or ALTER, so the remembered tables may no longer
        // be true.
        schemaChanged();
        break;
    case ServerStatement::Savepoint:
        if (!inTransaction()) {
            // Both go in one round trip, and m_implicit records that the program itself sent no
            // BEGIN.
            PQclear(command(QStringLiteral("BEGIN; ") + s.sql));
            m_implicit = true;
        } else {
            PQclear(command(s.sql));
        }
        m_savepoints << name;
        break;
    case ServerStatement::Release:
        // Releasing the first savepoint of an implicit transaction commits all of it, with any
        // savepoints still open inside.
        if (at == 0 && m_implicit) {
            commit();
        } else {
            PQclear(command(s.sql));
            // Drops the named savepoint and those set after it. ROLLBACK TO below keeps the named
            // one, hence its at + 1.
            m_savepoints.resize(at);
        }
        break;
    case ServerStatement::RollbackTo:
        PQclear(command(s.sql));
        m_savepoints.resize(at + 1);
        schemaChanged();
        break;
    default:
        break;
    }
}

void Session::succeeded(const ServerStatement& s, const PGresult* result)
{
    if (s.kind == ServerStatement::Write) {
        // The count comes as text and is empty for a command that counts nothing, which reads as
        // 0. Statements other than writes leave the three counters untouched.
        m_changes = QByteArray(PQcmdTuples(const_cast<PGresult*>(result))).toInt();
        m_totalChanges += m_changes;
        const int rows = PQntuples(result);
        // The last returned row counts, as the latest one written. A write that returned no row
        // keeps the earlier rowid.
        if (s.returnsRowids && rows > 0)
            m_lastRowid = QByteArray(PQgetvalue(result, rows - 1, 0)).toLongLong();
    } else if (s.kind == ServerStatement::Schema) {
        schemaChanged();
        // The query passes over a table that already has a rowid column, so a CREATE TABLE IF NOT
        // EXISTS that met an existing table does not call brimvale_rowid again.
        if (!s.createdTable.isEmpty()) {
            // A table of the program's own making is known by rowid, as every table of the schema.
            PQclear(command(
                QStringLiteral(
                    "SELECT brimvale_rowid(c.oid, $2::boolean) FROM (SELECT to_regclass($1) AS oid) c "
                    "WHERE c.oid IS NOT NULL AND NOT EXISTS (SELECT 1 FROM pg_attribute a "
                    "WHERE a.attrelid = c.oid AND a.attname = 'rowid' AND NOT a.attisdropped)"),
                {s.createdTable.toUtf8(), s.counted ? QByteArray("true") : QByteArray("false")}));
        }
    }
}

// What the translation needs to know of a table: whether it exists, its columns, and the columns
// of a unique key. Answers are kept until schemaChanged(), the answer "does not exist" included.
ServerTable Session::table(const QString& name)
{
    const auto known = m_tables.constFind(name);
    if (known != m_tables.constEnd())
        return *known;
    ServerTable info;
    // The key is that of the primary key if there is one, otherwise of the unique index with the
    // lowest OID, and indexes on rowid do not count. Without such an index no column is marked and
    // `key` stays empty. to_regclass gives NULL for an unknown name, so no rows come back and
    // `exists` stays false.
    PGresult* r = command(
        QStringLiteral("WITH t AS (SELECT to_regclass($1) AS oid), "
                       "k AS (SELECT i.indkey FROM pg_index i, t WHERE i.indrelid = t.oid AND i.indisunique "
                       "AND NOT EXISTS (SELECT 1 FROM pg_attribute a WHERE a.attrelid = t.oid "
                       "AND a.attnum = ANY (i.indkey) AND a.attname = 'rowid') "
                       "ORDER BY i.indisprimary DESC, i.indexrelid LIMIT 1) "
                       "SELECT a.attname, coalesce(a.attnum = ANY ((SELECT indkey FROM k)::int2[]), false) "
                       "FROM t JOIN pg_attribute a ON a.attrelid = t.oid "
                       "WHERE a.attnum > 0 AND NOT a.attisdropped ORDER BY a.attnum"),
        {name.toUtf8()});
    for (int i = 0; i < PQntuples(r); ++i) {
        const QString column = utf8(PQgetvalue(r, i, 0));
        info.exists = true;
        // Recorded as a flag and kept out of `columns`, since the file does not list its rowid
        // among a table's columns.
        if (column == u"rowid") {
            info.rowid = true;
            continue;
        }
        info.columns << column;
        if (PQgetvalue(r, i, 1)[0] == 't')
            info.key << column;
    }
    PQclear(r);
    m_tables.insert(name, info);
    return info;
}

// Loads all the columns of a table at the first question about it, so describing a wide result
// costs one query per table. The pointer is good until the next schemaChanged(); it is null for a
// number that the table does not have.
const Column* Session::column(Oid table, int number)
{
    auto known = m_columns.constFind(table);
    if (known == m_columns.constEnd()) {
        PGresult* r =
            command(QStringLiteral("SELECT c.relname, a.attnum, a.attname, t.typname FROM pg_attribute a "
                                   "JOIN pg_class c ON c.oid = a.attrelid "
                                   "JOIN pg_type t ON t.oid = a.atttypid "
                                   "WHERE a.attrelid = $1::oid AND a.attnum > 0 AND NOT a.attisdropped"),
                    {QByteArray::number(table)});
        QHash<int, Column> columns;
        for (int i = 0; i < PQntuples(r); ++i) {
            const QString name = utf8(PQgetvalue(r, i, 2));
            // The server's lower-case names form the key: "orders.orderno" finds "OrderNo". A
            // column that is not in the schema's text keeps the server's name.
            const QString key = utf8(PQgetvalue(r, i, 0)) + u'.' + name;
            columns.insert(QByteArray(PQgetvalue(r, i, 1)).toInt(),
                           {schemaSpellings().value(key, name), declaredType(utf8(PQgetvalue(r, i, 3)))});
        }
        PQclear(r);
        known = m_columns.insert(table, columns);
    }
    const auto c = known->constFind(number);
    return c == known->constEnd() ? nullptr : &*c;
}

// One statement of the program on the server. m_pending says that the next call of next() runs it;
// after that m_row walks through m_result. Column numbers from outside count the visible columns
// and are mapped to the server's by m_visible.
class PgStatement final : public Statement {
public:
    PgStatement(std::shared_ptr<Session> session, const QString& sql)
        : m_session(std::move(session)), m_sql(sql), m_t(translate(false))
    {
        // Relies on the order of the enum: the kinds from Begin on are treated as transaction
        // control, which execute() hands to runControl() without preparing.
        if (m_t.kind >= ServerStatement::Begin)
            return;
        try {
            prepareOnServer();
        } catch (const DbError&) {
            // Values of several types in one coalesce, which the file takes: as texts then.
            static const QStringList typeErrors{QStringLiteral("42804"), QStringLiteral("22P02"),
                                                QStringLiteral("42883")};
            static const QRegularExpression coalesce(QStringLiteral("\\b(coalesce|ifnull)\\s*\\("),
                                                     QRegularExpression::CaseInsensitiveOption);
            if (!typeErrors.contains(m_session->m_lastState) || !coalesce.match(sql).hasMatch())
                throw;
            // If the second translation fails as well, this first error is thrown, since it speaks
            // of the statement as written and not of the rewritten one.
            const std::exception_ptr first = std::current_exception();
            m_t = translate(true);
            try {
                prepareOnServer();
            } catch (const DbError&) {
                std::rethrow_exception(first);
            }
        }
    }
    ~PgStatement() override
    {
        PQclear(m_result);
        // Empty for transaction control, which was never prepared and leaves nothing on the server
        // to free.
        if (!m_name.isEmpty())
            m_session->forget(m_generation, m_name);
    }
    PgStatement(const PgStatement&) = delete;
    PgStatement& operator=(const PgStatement&) = delete;

    void bind(const QVariantList& params) override;
    bool next() override;
    // Ready to run again from the start. The bound values stay, so the statement can be repeated
    // without a new bind().
    void reset() override
    {
        PQclear(m_result);
        m_result = nullptr;
        m_row = -1;
        m_pending = true;
        m_blobs.clear();
    }
    bool busy() const override { return m_result && m_row >= 0 && m_row < PQntuples(m_result); }
    // Transaction control counts as read-only here: only writes and schema changes do not.
    bool readOnly() const override
    {
        return m_t.kind != ServerStatement::Write && m_t.kind != ServerStatement::Schema;
    }
    int columnCount() const override { return int(m_visible.size()); }
    QString columnName(int column) const override;
    QString originName(int column) const override
    {
        const Column* c = origin(column);
        return c ? c->name : QString();
    }
    QString declaredType(int column) const override
    {
        const Column* c = origin(column);
        return c ? c->declared : QString();
    }
    Type type(int column) const override;
    qint64 integer(int column) const override;
    double real(int column) const override { return QByteArray(raw(column)).toDouble(); }
    QString text(int column) const override;
    QByteArray blob(int column) const override { return bytes(column).toByteArray(); }
    // The view points into the result or into m_blobs and is good only until the next next(),
    // reset() or bind().
    QByteArrayView bytes(int column) const override;

private:
    ServerStatement translate(bool textCoalesce)
    {
        return translateForServer(
            m_sql, [this](const QString& table) { return m_session->table(table); }, textCoalesce);
    }
    void prepareOnServer();
    void execute();
    const char* raw(int column) const { return PQgetvalue(m_result, m_row, m_visible[column]); }
    Oid oidOf(int column) const { return m_types[m_visible[column]]; }
    const Column* origin(int column) const
    {
        // An OID of 0 means the result column is an expression, or otherwise not traceable to a
        // table, and so has no origin.
        const int c = m_visible[column];
        return m_tables[c] ? m_session->column(m_tables[c], m_tableColumns[c]) : nullptr;
    }

    // The order of these first members matters: the constructor's initializer for m_t calls
    // translate(), which already reads m_session and m_sql.
    std::shared_ptr<Session> m_session;
    QString m_sql;
    ServerStatement m_t;
    QString m_name;
    // The session generation under which m_name was prepared; execute() prepares again when it
    // differs.
    quint64 m_generation = 0;
    int m_parameters = 0;
    // The description of its results: the server's names, types and origins, and the columns shown (a
    // "*" brings the rowid columns too, which the file keeps out of sight).
    QStringList m_names;
    QVector<Oid> m_types;
    QVector<Oid> m_tables;
    QVector<int> m_tableColumns;
    QVector<int> m_visible;
    // This and the three lists below run in parallel, one entry for each parameter that the server
    // counted.
    QVector<QByteArray> m_values;
    QVector<int> m_formats;
    QVector<int> m_lengths;
    QVector<bool> m_nulls;
    PGresult* m_result = nullptr;
    int m_row = -1;
    bool m_pending = true;
    mutable QHash<int, QByteArray> m_blobs; // a bytea's bytes, decoded when first asked for
};

// Prepares the translated text and reads the description of its results. It runs again after a
// reconnect, so the old description is replaced as a whole.
void PgStatement::prepareOnServer()
{
    // Must come before the generation is noted below, as it may reconnect and raise it.
    m_session->ensureUsable();
    PGconn* conn = m_session->conn();
    const QString name = m_session->nextName();
    const QByteArray text = m_t.sql.toUtf8();
    // A statement the server refuses would fail the whole transaction; on the file it fails alone.
    const bool guarded = PQtransactionStatus(conn) == PQTRANS_INTRANS;
    if (guarded)
        PQclear(m_session->command(QStringLiteral("SAVEPOINT brimvale_prepare")));
    // No parameter types are given, so the server infers them from where each parameter stands.
    PGresult* r = PQprepare(conn, name.toUtf8().constData(), text.constData(), 0, nullptr);
    if (PQresultStatus(r) == PGRES_COMMAND_OK) {
        PQclear(r);
        r = PQdescribePrepared(conn, name.toUtf8().constData());
    }
    if (PQresultStatus(r) != PGRES_COMMAND_OK) {
        // Done before the error is raised, which still reads the server's fields from r. PQexec is
        // used directly, so that trouble with this rollback does not take the place of the real
        // error. A prepared statement is not undone by a rollback, so the savepoint itself costs
        // nothing later.
        if (guarded && PQstatus(conn) == CONNECTION_OK)
            PQclear(
                PQexec(conn, "ROLLBACK TO SAVEPOINT brimvale_prepare; RELEASE SAVEPOINT brimvale_prepare"));
        try {
            m_session->fail(r, m_sql);
        } catch (...) {
            PQclear(r);
            throw;
        }
    }
    if (guarded)
        PQclear(m_session->command(QStringLiteral("RELEASE SAVEPOINT brimvale_prepare")));
    m_name = name;
    m_generation = m_session->generation();
    m_parameters = PQnparams(r);
    m_names.clear();
    m_types.clear();
    m_tables.clear();
    m_tableColumns.clear();
    m_visible.clear();
    // Rowids that a write returns serve succeeded() alone, so such a statement shows no columns.
    const int fields = m_t.returnsRowids ? 0 : PQnfields(r);
    for (int i = 0; i < fields; ++i) {
        m_names << utf8(PQfname(r, i));
        m_types << PQftype(r, i);
        m_tables << PQftable(r, i);
        m_tableColumns << PQftablecol(r, i);
        // For "*" over a table with rowid, a and b the visible columns are 1 and 2. A computed
        // column that happens to be called rowid has no table and stays visible.
        if (!(m_t.star && m_names.last() == u"rowid" && m_tables.last() != 0))
            m_visible << i;
    }
    PQclear(r);
}

void PgStatement::bind(const QVariantList& params)
{
    reset();
    // More values than parameters are refused; with fewer, the rest stay NULL from the fill below.
    if (params.size() > m_parameters && m_t.kind < ServerStatement::Begin)
        throw DbError(QStringLiteral("column index out of range"));
    m_values.fill(QByteArray(), m_parameters);
    m_formats.fill(0, m_parameters);
    m_nulls.fill(true, m_parameters);
    m_lengths.fill(0, m_parameters);
    for (int i = 0; i < params.size(); ++i) {
        const BoundValue v = boundValue(params.at(i));
        QByteArray value;
        switch (v.type) {
        case Null:
            break;
        case Integer:
            value = QByteArray::number(v.integer);
            break;
        case Real:
            // 17 significant digits are enough to read back exactly the same double.
            value = QByteArray::number(v.real, 'g', 17);
            break;
        case Text:
            value = v.bytes;
            // The server takes a backslash in a LIKE pattern as an escape and the file engine does
            // not, so a\\b is sent with the backslash doubled to match the character itself.
            if (m_t.likePatterns.contains(i))
                value.replace('\\', "\\\\");
            break;
        case Blob:
            // A blob goes as its bytes.
            value = v.bytes;
            // Format 1 sends the value in binary with its length from m_lengths, so zero bytes are
            // kept. Values in format 0 end at their terminating zero and need no length.
            m_formats[i] = 1;
            break;
        }
        m_lengths[i] = int(value.size());
        m_values[i] = value;
        m_nulls[i] = v.type == Null;
    }
}

void PgStatement::execute()
{
    if (m_t.kind >= ServerStatement::Begin) {
        m_session->runControl(m_t);
        return;
    }
    // A connection lost while nothing was open is reconnected for a statement that only reads; it is run
    // once more then.
    for (int attempt = 0;; ++attempt) {
        m_session->ensureUsable();
        // The reconnect left the name unknown to the server. The bound values belong to this
        // object and are still good.
        if (m_generation != m_session->generation())
            prepareOnServer();
        QVector<const char*> values;
        for (int i = 0; i < m_values.size(); ++i)
            values << (m_nulls[i] ? nullptr : m_values[i].constData());
        PGresult* r = PQexecPrepared(m_session->conn(), m_name.toUtf8().constData(), m_parameters,
                                     values.constData(), m_lengths.constData(), m_formats.constData(), 0);
        const ExecStatusType status = PQresultStatus(r);
        if (status == PGRES_TUPLES_OK || status == PGRES_COMMAND_OK) {
            try {
                m_session->succeeded(m_t, r);
            } catch (...) {
                PQclear(r);
                throw;
            }
            m_result = r;
            return;
        }
        // A write is not repeated, because the server may have committed it before the connection
        // went. Inside a transaction a repeat would run without the work that came before it. The
        // second attempt either succeeds or throws, so the loop ends.
        if (attempt == 0 && readOnly() && PQstatus(m_session->conn()) != CONNECTION_OK &&
            !m_session->inTransaction()) {
            PQclear(r);
            continue;
        }
        try {
            m_session->fail(r);
        } catch (...) {
            PQclear(r);
            throw;
        }
    }
}

// The first call runs the statement and moves to its first row. At the end of the rows m_pending
// is set again, so a call after `false` runs the statement anew.
bool PgStatement::next()
{
    if (m_pending) {
        m_pending = false;
        m_blobs.clear();
        try {
            execute();
        } catch (...) {
            // A failed run leaves the statement as reset() does, ready for another try with the
            // same values.
            reset();
            throw;
        }
        m_row = -1;
    }
    // The decoded bytes belong to the row being left, and are kept by column only.
    m_blobs.clear();
    // A statement with nothing to show has finished by running; a single call is enough for a
    // write.
    if (!m_result || m_t.returnsRowids || m_visible.isEmpty()) {
        m_pending = true;
        return false;
    }
    if (++m_row < PQntuples(m_result))
        return true;
    m_pending = true;
    return false;
}

QString PgStatement::columnName(int column) const
{
    const int c = m_visible[column];
    // The translator's names line up with the result only when there are as many of them as server
    // columns; a "*" that expands breaks that. Failing those, the statement's own spellings are
    // tried, then the schema's, then the server's name.
    if (m_t.itemNames.size() == m_names.size() && !m_t.itemNames[c].isEmpty())
        return m_t.itemNames[c];
    const QString name = m_names[c];
    if (const auto spelled = m_t.spellings.constFind(name); spelled != m_t.spellings.constEnd())
        return *spelled;
    const Column* o = origin(column);
    return o ? o->name : name;
}

Statement::Type PgStatement::type(int column) const
{
    if (PQgetisnull(m_result, m_row, m_visible[column]))
        return Null;
    switch (oidOf(column)) {
    // The file has no boolean type of its own, so a bool counts as an integer, and integer() and
    // text() give it as 1 or 0.
    case BoolOid:
    case Int2Oid:
    case Int4Oid:
    case Int8Oid:
    case OidOid:
        return Integer;
    case Float4Oid:
    case Float8Oid:
        return Real;
    // Decided by each value, not by the column: "12" is an Integer and "12.50" a Real, so rows of
    // one column can differ.
    case NumericOid:
        // A sum of whole numbers is a whole number on the file.
        return QByteArray(raw(column)).contains('.') || !QByteArray(raw(column)).at(0) ? Real : Integer;
    case ByteaOid:
        return Blob;
    default:
        return Text;
    }
}

qint64 PgStatement::integer(int column) const
{
    const QByteArray v(raw(column));
    if (oidOf(column) == BoolOid)
        return v == "t" ? 1 : 0;
    bool ok = false;
    // The plain case is tried first and keeps all 64 bits. What follows is for other texts: "12.9"
    // gives 12, "7abc" gives 7, and "abc" or a NULL, which reads as an empty text, gives 0.
    const qint64 whole = v.toLongLong(&ok);
    if (ok)
        return whole;
    // As the file engine reads a number from a text: its leading digits; a real cut towards zero.
    static const QRegularExpression leading(
        QStringLiteral("^\\s*[+-]?(\\d+(\\.\\d*)?([eE][+-]?\\d+)?|\\.\\d+)"));
    const QRegularExpressionMatch m = leading.match(QString::fromUtf8(v));
    return m.hasMatch() ? qint64(m.captured(0).toDouble()) : 0;
}

QString PgStatement::text(int column) const
{
    if (oidOf(column) == BoolOid)
        return QString::number(integer(column));
    const QByteArrayView b = bytes(column);
    return QString::fromUtf8(b.data(), b.size());
}

QByteArrayView PgStatement::bytes(int column) const
{
    const int c = m_visible[column];
    if (m_types[c] != ByteaOid)
        return QByteArrayView(PQgetvalue(m_result, m_row, c), PQgetlength(m_result, m_row, c));
    // Decoded once per row and column; "\\x4869" becomes the two bytes 48 and 69. The qMin lets an
    // empty value, which a NULL gives, pass without its "\\x" prefix.
    auto decoded = m_blobs.find(c);
    if (decoded == m_blobs.end()) {
        // Text results carry a bytea as "\x" and its hex digits.
        const QByteArrayView hex(PQgetvalue(m_result, m_row, c), PQgetlength(m_result, m_row, c));
        decoded =
            m_blobs.insert(c, QByteArray::fromHex(hex.sliced(qMin<qsizetype>(2, hex.size())).toByteArray()));
    }
    return *decoded;
}

// A table as the program names it (temp.x for its own temporary ones), as the server does.
QString serverTableName(const QString& table)
{
    QString name = table.toLower();
    // Only "temp" is replaced and the dot stays: "temp.Picks" becomes "pg_temp.picks".
    if (name.startsWith(QLatin1String("temp.")))
        name.replace(0, 4, QStringLiteral("pg_temp"));
    return name;
}

// The driver the program sees. It holds no state but the shared session, so statements it prepared
// may outlive it.
class PgDriver final : public Driver {
public:
    explicit PgDriver(std::shared_ptr<Session> session) : m_session(std::move(session)) {}

    std::unique_ptr<Statement> prepare(const QString& sql) override
    {
        return std::make_unique<PgStatement>(m_session, sql);
    }
    void execScript(const QString& sql) override
    {
        // Each statement is prepared only when its turn comes, so it can use a table that an
        // earlier one created. A failure stops the script and leaves what went before in place,
        // unless the caller holds a transaction.
        for (const QString& statement : splitStatements(sql)) {
            PgStatement s(m_session, statement);
            s.bind({});
            while (s.next()) {
            }
        }
    }
    QString errorMessage() const override { return m_session->m_lastError; }
    int changes() const override { return m_session->m_changes; }
    qint64 lastInsertRowId() const override { return m_session->m_lastRowid; }
    qint64 totalChanges() const override { return m_session->m_totalChanges; }
    bool inTransaction() const override { return m_session->inTransaction(); }
    void beginSnapshot() override;
    QStringList tableNames() override;
    bool hasRowid(const QString& table) override { return m_session->table(serverTableName(table)).rowid; }
    QMap<QString, qint64> keyCounters() override;
    void setKeyCounter(const QString& table, qint64 last) override;
    void syncKeys(const QString& table) override;
    QVector<TableColumn> tableColumns(const QString& table) override;
    // Counts what this session did or may have missed through a reconnect; a schema change made by
    // another connection does not move it.
    int schemaCookie() override { return m_session->m_cookie; }
    int layoutVersion() override;
    void setLayoutVersion(int version) override;
    QString integrityVerdict() override;
    QString quotedName(const QString& name) const override
    {
        // Quotes make the server take a name exactly, so it has to be in the lower case in which
        // the server keeps it. A quote inside is doubled.
        return u'"' + name.toLower().replace(u'"', QStringLiteral("\"\"")) + u'"';
    }
    bool listen() override
    {
        m_session->listen();
        return true;
    }
    // A reconnect may bring another descriptor, so whoever watches it has to ask again.
    int socket() const override { return PQsocket(m_session->conn()); }
    QVector<RowChange> takeChanges() override { return m_session->takeChanges(); }

private:
    // The rows of a catalogue query, each as its texts.
    QVector<QStringList> rows(const QString& sql, const QVector<QByteArray>& params = {})
    {
        // Catalogue queries must not quietly reconnect within a lost transaction either, so the
        // loss is reported first. In the rows below a NULL becomes an empty text; queries that
        // care filter it out themselves.
        if (m_session->lost())
            m_session->failLost();
        m_session->ensureUsable();
        PGresult* r = m_session->command(sql, params);
        QVector<QStringList> result;
        for (int i = 0; i < PQntuples(r); ++i) {
            QStringList row;
            for (int j = 0; j < PQnfields(r); ++j)
                row << utf8(PQgetvalue(r, i, j));
            result << row;
        }
        PQclear(r);
        return result;
    }

    std::shared_ptr<Session> m_session;
};

void PgDriver::beginSnapshot()
{
    // The snapshot is taken by the transaction's first statement: at once, then.
    execScript(QStringLiteral("BEGIN"));
    try {
        // The isolation level can be set only before the transaction's first query, hence the
        // order within this text.
        rows(QStringLiteral("SET TRANSACTION ISOLATION LEVEL REPEATABLE READ; SELECT 1"));
    } catch (...) {
        // Without this the session would stay inside the half-made transaction. If the connection
        // was lost, runControl() just clears the lost state.
        execScript(QStringLiteral("ROLLBACK"));
        throw;
    }
}

// The file's AUTOINCREMENT tables keep their counters in the sequences marked so; those that handed out a
// number, as the file has a counter only once its table had a row.
QMap<QString, qint64> PgDriver::keyCounters()
{
    QMap<QString, qint64> counters;
    // The CASE repeats the test for a sequence because the server may evaluate the select list's
    // function before the WHERE has removed other relations. The last value is NULL until a
    // sequence has handed out a number.
    for (const QStringList& row : rows(QStringLiteral(
             "SELECT relname, last FROM (SELECT t.relname, CASE WHEN s.relkind = 'S' THEN "
             "pg_sequence_last_value(s.oid) END AS last FROM pg_class s "
             "JOIN pg_depend d ON d.objid = s.oid AND d.classid = 'pg_class'::regclass "
             "AND d.deptype = 'a' JOIN pg_class t ON t.oid = d.refobjid "
             "WHERE s.relkind = 'S' AND t.relnamespace = current_schema()::regnamespace "
             "AND obj_description(s.oid, 'pg_class') = 'AUTOINCREMENT') c WHERE last IS NOT NULL")))
        counters.insert(row[0], row[1].toLongLong());
    return counters;
}

void PgDriver::setKeyCounter(const QString& table, qint64 last)
{
    // After setval with 41 the next key is 42. A table whose rowid has no sequence gives no row,
    // and nothing happens.
    rows(QStringLiteral(
             "SELECT setval(s, $2::bigint) FROM pg_get_serial_sequence($1, 'rowid') s WHERE s IS NOT NULL"),
         {serverTableName(table).toUtf8(), QByteArray::number(last)});
}

void PgDriver::syncKeys(const QString& table)
{
    // Only raises the counter: with 120 as the highest rowid and the counter at 100 it becomes
    // 120, while a counter already at 150 stays. In an empty table the maximum is NULL and the
    // condition fails.
    rows(QStringLiteral("SELECT setval(s, m) FROM (SELECT pg_get_serial_sequence($1, 'rowid') AS s, "
                        "(SELECT max(rowid) FROM %1) AS m) x "
                        "WHERE s IS NOT NULL AND m > coalesce(pg_sequence_last_value(s), 0)")
             .arg(quotedName(table)),
         {serverTableName(table).toUtf8()});
}

QStringList PgDriver::tableNames()
{
    QStringList names;
    // Ordinary and partitioned tables of the current schema, without the layout table, which is
    // this driver's own and has no counterpart in the file.
    for (const QStringList& row : rows(QStringLiteral(
             "SELECT relname FROM pg_class WHERE relnamespace = current_schema()::regnamespace "
             "AND relkind IN ('r', 'p') AND relname <> 'brimvale_layout' ORDER BY oid")))
        names << row[0];
    return names;
}

QVector<TableColumn> PgDriver::tableColumns(const QString& table)
{
    const QString name = serverTableName(table);
    QVector<TableColumn> columns;
    // The rowid column is left out, as the file hides its own. A table that does not exist gives
    // an empty list.
    for (const QStringList& row :
         rows(QStringLiteral("SELECT c.relname, a.attname, t.typname, EXISTS (SELECT 1 FROM pg_index i "
                             "WHERE i.indrelid = c.oid AND i.indisprimary AND a.attnum = ANY (i.indkey)) "
                             "FROM pg_class c JOIN pg_attribute a ON a.attrelid = c.oid "
                             "JOIN pg_type t ON t.oid = a.atttypid "
                             "WHERE c.oid = to_regclass($1) AND a.attnum > 0 AND NOT a.attisdropped "
                             "AND a.attname <> 'rowid' ORDER BY a.attnum"),
              {name.toUtf8()}))
        columns.append({schemaSpellings().value(row[0] + u'.' + row[1], row[1]), ::declaredType(row[2]),
                        row[3] == u"t"});
    return columns;
}

int PgDriver::layoutVersion()
{
    // Asked first because selecting from a missing table is an error, which would also fail an
    // open transaction. No table, or no row in it, means version 0.
    if (rows(QStringLiteral("SELECT to_regclass('brimvale_layout') IS NOT NULL")).value(0).value(0) != u"t")
        return 0;
    return rows(QStringLiteral("SELECT version FROM brimvale_layout")).value(0).value(0).toInt();
}

void PgDriver::setLayoutVersion(int version)
{
    // Delete and insert keep the table at a single row. The three statements run one by one, so
    // they take effect together only inside a transaction of the caller.
    execScript(
        QStringLiteral("CREATE TABLE IF NOT EXISTS brimvale_layout (version integer NOT NULL); "
                       "DELETE FROM brimvale_layout; INSERT INTO brimvale_layout (version) VALUES (%1)")
            .arg(version));
}

QString PgDriver::integrityVerdict()
{
    // The server keeps its own pages sound; what is ours to check is that the program's tables are there.
    try {
        // The first missing table decides the verdict, and a failing query becomes the verdict's
        // text instead of an exception.
        const QStringList present = tableNames();
        for (const QString& table : programTables())
            if (!present.contains(table))
                return QStringLiteral("missing table %1").arg(table);
    } catch (const DbError& e) {
        return e.message();
    }
    return QStringLiteral("ok");
}

// Refuses a database that is not one of ours, or of a newer layout; reads only.
void checkOurs(Session& session)
{
    const ServerAddress& address = session.address();
    const auto single = [&](const QString& sql) {
        PGresult* r = session.command(sql);
        const QString value = PQntuples(r) > 0 ? utf8(PQgetvalue(r, 0, 0)) : QString();
        PQclear(r);
        return value;
    };
    // The version is compared before the tables are looked for, so a database of a newer layout is
    // reported as newer, even if its tables differ. An empty layout table counts as version 0.
    if (single(QStringLiteral("SELECT to_regclass('brimvale_layout') IS NOT NULL")) == u"t" &&
        single(QStringLiteral("SELECT max(version) FROM brimvale_layout")).toInt() > latestSchemaVersion())
        throw NewerFileError(QStringLiteral("%1 上的数据库由较新版本的程序建立，请使用新版本程序打开。")
                                 .arg(address.display()));
    // string_agg over no rows is NULL, which arrives as an empty text; skipping empty parts then
    // gives an empty list instead of one nameless table.
    const QStringList present =
        single(QStringLiteral("SELECT string_agg(relname, ',') FROM pg_class WHERE relnamespace = "
                              "current_schema()::regnamespace AND relkind IN ('r', 'p')"))
            .split(u',', Qt::SkipEmptyParts);
    const auto notOurs = [&](const QString& why) {
        return DbError(
            QStringLiteral("%1 上的数据库不是 Brimvale 的数据库（%2）").arg(address.display(), why));
    };
    if (present.isEmpty())
        throw notOurs(QStringLiteral("数据库是空的"));
    for (const QString& table : programTables() + QStringList{QStringLiteral("brimvale_layout")})
        if (!present.contains(table))
            throw notOurs(QStringLiteral("缺少表 %1").arg(table));
}

} // namespace

std::unique_ptr<Driver> openServerDriver(const ServerAddress& address, const QString& password, bool readOnly)
{
    auto session = std::make_shared<Session>(address, password, readOnly);
    // Checked before a driver exists. If it throws, the session goes with the pointer and the
    // connection is closed.
    checkOurs(*session);
    return std::make_unique<PgDriver>(std::move(session));
}

QString serverConnectProblem(const ServerAddress& address, const QString& password)
{
    try {
        // Tries the connection alone and closes it at once; whether the database is one of the
        // program's is not asked. An empty answer means that the connection worked.
        Session session(address, password, true);
    } catch (const AppError& e) {
        return e.message();
    }
    return QString();
}

void createServerDatabase(const ServerAddress& address, const QString& password)
{
    Session session(address, password, false);
    // Counts relations of any kind, views and sequences too, so a schema without tables can still
    // be refused as not empty.
    PGresult* r = session.command(QStringLiteral("SELECT string_agg(relname, ', ') FROM pg_class WHERE "
                                                 "relnamespace = current_schema()::regnamespace"));
    // An aggregate without grouping returns one row even over nothing, so row 0 exists; its NULL
    // reads as an empty text.
    const QString present = utf8(PQgetvalue(r, 0, 0));
    PQclear(r);
    if (!present.isEmpty())
        throw DbError(QStringLiteral("%1 上的数据库不是空的（已有 %2），只能把数据复制到空的数据库")
                          .arg(address.display(), present));
    // The whole schema goes as one text. If a statement fails, the server skips the rest, COMMIT
    // included, and the session's end rolls the transaction back, so the database stays empty.
    PQclear(
        session.command(QStringLiteral("BEGIN;\n") + programServerSchemaSql() + QStringLiteral("\nCOMMIT;")));
}

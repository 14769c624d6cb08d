#include "data/oplog.h"

#include "data/admin.h"
#include "data/connection.h"
#include "data/csv.h"
#include "data/errors.h"
#include "data/files.h"
#include "data/keycommands.h"
#include "data/money.h"
#include "data/oplogcapture.h"
#include "data/schemaversion.h"
#include "data/sha256.h"
#include "data/signedin.h"
#include "data/transaction.h"

#include <QDateTime>
#include <QFile>
#include <QSet>
#include <QSettings>
#include <QStringDecoder>
#include <QSysInfo>
#include <openssl/evp.h>
#include <openssl/rand.h>
#include <openssl/sha.h>
#include <pwd.h>
#include <sqlite3.h>
#include <unistd.h>

#include <algorithm>

namespace {
QStringList& operationNames()
{
    static QStringList names;
    return names;
}

int handlerDepth = 0;

std::function<void(const QString&)>& unnamedListener()
{
    static std::function<void(const QString&)> listener;
    return listener;
}

QString& commandOperator()
{
    static QString name;
    return name;
}

const QByteArray NoHash(64, '0');

// The tables of the log itself are not captured.
bool isLogTable(const QString& table)
{
    return table.startsWith(QLatin1String("oplog"), Qt::CaseInsensitive);
}

// What the operator calls a table, for the one-line summary.
QString tableLabel(const QString& table)
{
    static const QHash<QString, QString> labels = {
        {QStringLiteral("dictionary"), QStringLiteral("资产目录")},
        {QStringLiteral("dictionary_pic"), QStringLiteral("资产图片")},
        {QStringLiteral("isbuy"), QStringLiteral("购置记录")},
        {QStringLiteral("ismaintain"), QStringLiteral("维修记录")},
        {QStringLiteral("isbad"), QStringLiteral("报废记录")},
        {QStringLiteral("isborrow"), QStringLiteral("借用记录")},
        {QStringLiteral("endid"), QStringLiteral("编号计数")},
        {QStringLiteral("bra"), QStringLiteral("部门")},
        {QStringLiteral("employee"), QStringLiteral("员工")},
        {QStringLiteral("employee_pic"), QStringLiteral("员工照片")},
        {QStringLiteral("combounit"), QStringLiteral("选项")},
        {QStringLiteral("purvey"), QStringLiteral("供应商")},
        {QStringLiteral("corpname"), QStringLiteral("单位信息")},
        {QStringLiteral("system"), QStringLiteral("用户账号")},
        {QStringLiteral("stocktake"), QStringLiteral("盘点")},
        {QStringLiteral("stocktakeitem"), QStringLiteral("盘点资产")},
        {QStringLiteral("stocktakescan"), QStringLiteral("盘点扫描")},
    };
    return labels.value(table.toLower(), table);
}

// Tables without a primary key: the column the program numbers their rows by.
QString keyColumnOf(const QString& table)
{
    static const QHash<QString, QString> keys = {
        {QStringLiteral("isborrow"), QStringLiteral("id")},
        {QStringLiteral("employee"), QStringLiteral("id")},
        {QStringLiteral("bra"), QStringLiteral("branch")},
        {QStringLiteral("purvey"), QStringLiteral("inc")},
    };
    return keys.value(table.toLower());
}

// Columns whose values the log's free-text search finds: asset numbers, names, accounts.
bool isSearchColumn(const QString& column)
{
    static const QSet<QString> names = {
        QStringLiteral("listid"),  QStringLiteral("aid"),        QStringLiteral("did"),
        QStringLiteral("name"),    QStringLiteral("borrowname"), QStringLiteral("user"),
        QStringLiteral("caption"), QStringLiteral("inc"),        QStringLiteral("scanned")};
    return names.contains(column.toLower());
}

// Of those, the ones that hold an asset number.
bool isNumberColumn(const QString& column)
{
    static const QSet<QString> names = {QStringLiteral("listid"), QStringLiteral("aid"),
                                        QStringLiteral("did"), QStringLiteral("scanned")};
    return names.contains(column.toLower());
}

// Between the asset number and the name in a row's label; the search finds each on its own.
const QString LabelSeparator = QStringLiteral(" / ");

bool isSecretColumn(const QString& column)
{
    const QString c = column.toLower();
    return c.contains(QLatin1String("password")) || c == QLatin1String("pwd") || c == QLatin1String("key");
}

QString hex(const unsigned char* digest)
{
    return QString::fromLatin1(
        QByteArray(reinterpret_cast<const char*>(digest), SHA256_DIGEST_LENGTH).toHex());
}

void appendField(QByteArray& out, const char* bytes, qsizetype size)
{
    out.append(QByteArray::number(size));
    out.append(':');
    out.append(bytes, size);
    out.append('\n');
}

QString unescaped(QStringView text)
{
    QString out;
    out.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (c != u'\\' || i + 1 == text.size()) {
            out += c;
            continue;
        }
        const QChar n = text.at(++i);
        out += n == u't' ? QChar(u'\t') : n == u'n' ? QChar(u'\n') : n == u'r' ? QChar(u'\r') : n;
    }
    return out;
}

QString operatorName()
{
    if (!SignedIn::name().isEmpty())
        return SignedIn::name();
    if (!commandOperator().isEmpty())
        return commandOperator();
    return OpLog::systemUser();
}

// The local time of an entry, to the second; worked out once a second.
QString entryTime()
{
    static qint64 second = -1;
    static QString text;
    const qint64 now = QDateTime::currentSecsSinceEpoch();
    if (now != second) {
        text = QDateTime::fromSecsSinceEpoch(now).toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
        second = now;
    }
    return text;
}

QString settingsKey(const QString& logId)
{
    return QStringLiteral("oplog/") + logId;
}

// One settings object: written to the disk when a connection closes (or by the event loop), not at every
// commit.
QSettings& machineSettings()
{
    static QSettings settings(QStringLiteral("Brimvale"), QStringLiteral("Brimvale"));
    return settings;
}

// What this machine last wrote to a log: "seq hash".
void rememberHead(const QString& logId, qint64 seq, const QString& hash)
{
    machineSettings().setValue(settingsKey(logId), QStringLiteral("%1 %2").arg(seq).arg(hash));
}

QString rememberedHead(const QString& logId)
{
    return logId.isEmpty() ? QString() : machineSettings().value(settingsKey(logId)).toString();
}

QString newLogId()
{
    unsigned char bytes[16];
    if (RAND_bytes(bytes, sizeof bytes) != 1)
        throw DbError(QStringLiteral("无法生成操作日志的编号"));
    return QString::fromLatin1(QByteArray(reinterpret_cast<const char*>(bytes), sizeof bytes).toHex());
}

// Runs one of the log's own statements: inside the transaction being committed, with nothing to tell.
void write(Connection& conn, const QString& sql, const QVariantList& params)
{
    Statement* stmt = conn.prepare(sql);
    stmt->bind(params);
    while (stmt->next()) {
    }
    stmt->reset();
}

// UTF-8 that QString::fromUtf8 gives back unchanged: well-formed, and no byte order mark in front (which
// the decoder drops).
bool roundTrips(const unsigned char* p, qsizetype n)
{
    if (n >= 3 && p[0] == 0xEF && p[1] == 0xBB && p[2] == 0xBF)
        return false;
    for (qsizetype i = 0; i < n;) {
        const unsigned char c = p[i];
        if (c < 0x80) {
            ++i;
            continue;
        }
        // The well-formed sequences of the Unicode standard (table 3-7).
        unsigned char low = 0x80;
        unsigned char high = 0xBF;
        int extra = 0;
        if (c >= 0xC2 && c <= 0xDF) {
            extra = 1;
        } else if (c >= 0xE0 && c <= 0xEF) {
            extra = 2;
            low = c == 0xE0 ? 0xA0 : 0x80;
            high = c == 0xED ? 0x9F : 0xBF;
        } else if (c >= 0xF0 && c <= 0xF4) {
            extra = 3;
            low = c == 0xF0 ? 0x90 : 0x80;
            high = c == 0xF4 ? 0x8F : 0xBF;
        } else {
            return false;
        }
        if (n - i <= extra || p[i + 1] < low || p[i + 1] > high)
            return false;
        for (int k = 2; k <= extra; ++k)
            if (p[i + k] < 0x80 || p[i + k] > 0xBF)
                return false;
        i += extra + 1;
    }
    return true;
}

// The engine's text of a value as the log has always read it (through QString), in UTF-8.
void appendText(QByteArray& out, QByteArrayView bytes)
{
    if (roundTrips(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size()))
        out.append(bytes);
    else
        out.append(QString::fromUtf8(bytes).toUtf8());
}

// Back from such UTF-8 to the text it was made of (a byte order mark in front kept).
QString fromLogText(QByteArrayView bytes)
{
    QStringDecoder decode(QStringDecoder::Utf8, QStringDecoder::Flag::ConvertInitialBom);
    return decode(bytes);
}

// A line's field with \ TAB LF CR written \\ \t \n \r; bytes of other characters in UTF-8 are never these.
void appendEscaped(QByteArray& out, QByteArrayView text)
{
    const char* p = text.data();
    const char* const end = p + text.size();
    const char* plain = p;
    for (; p != end; ++p) {
        const char c = *p;
        if (c != '\\' && c != '\t' && c != '\n' && c != '\r')
            continue;
        out.append(plain, p - plain);
        out.append('\\');
        out.append(c == '\t' ? 't' : c == '\n' ? 'n' : c == '\r' ? 'r' : '\\');
        plain = p + 1;
    }
    out.append(plain, end - plain);
}

QByteArray escapedUtf8(const QString& text)
{
    QByteArray out;
    appendEscaped(out, text.toUtf8());
    return out;
}

bool sameBytes(QByteArrayView a, QByteArrayView b)
{
    // A null value's view has no data at all, which memcmp may not be given even for no bytes.
    return a.size() == b.size() && (a.isEmpty() || memcmp(a.data(), b.data(), size_t(a.size())) == 0);
}

// One value of a captured row: the engine's type and its text (appendText), an integer also as a number.
struct Value {
    Statement::Type type = Statement::Null;
    QByteArrayView text;
    qint64 integer = 0;
    bool operator==(const Value& o) const { return type == o.type && sameBytes(text, o.text); }
};

// A captured row's values, read from the capture's statement and kept past its next step.
class CapturedRow {
public:
    // types: a server's capture keeps every value as text, with a letter for its type (i, t, n).
    void read(const Statement& stmt, int first, int count, QByteArrayView types = {})
    {
        m_bytes.resize(0);
        m_cells.resize(count);
        for (int i = 0; i < count; ++i) {
            Cell& c = m_cells[i];
            c.type = types.isNull() ? stmt.type(first + i) : typeOf(i < types.size() ? types.at(i) : 'n');
            c.at = m_bytes.size();
            if (c.type == Statement::Integer)
                c.integer = types.isNull() ? stmt.integer(first + i) : stmt.bytes(first + i).toLongLong();
            if (c.type != Statement::Null)
                appendText(m_bytes, stmt.bytes(first + i));
            c.size = m_bytes.size() - c.at;
        }
    }
    Value at(int i) const
    {
        const Cell& c = m_cells.at(i);
        return {c.type, QByteArrayView(m_bytes.constData() + c.at, c.size), c.integer};
    }

private:
    static Statement::Type typeOf(char letter)
    {
        return letter == 'i' ? Statement::Integer : letter == 't' ? Statement::Text : Statement::Null;
    }
    struct Cell {
        Statement::Type type = Statement::Null;
        qsizetype at = 0;
        qsizetype size = 0;
        qint64 integer = 0;
    };
    QByteArray m_bytes;
    QVector<Cell> m_cells;
};

// How a column's values are written, from its name and declared type.
enum ColumnKind { Picture = 1, MoneyColumn = 2, Secret = 4, Search = 8, Number = 16 };

// The value as the log shows it.
void appendShown(QByteArray& out, const Value& v, int kind)
{
    if (v.type == Statement::Null)
        return;
    if (kind & MoneyColumn && v.type == Statement::Integer) {
        char16_t digits[Money::TextLength];
        char16_t* const end = digits + Money::TextLength;
        for (const char16_t* c = Money::writeText(v.integer, end); c != end; ++c)
            out.append(char(*c));
        return;
    }
    out.append(v.text);
}

enum class Action { Add, Change, Remove };
const QString Added = QStringLiteral("新增");
const QString Changed = QStringLiteral("修改");
const QString Removed = QStringLiteral("删除");

// A row as the one-line summary names it.
QString summaryPart(const QString& action, const QString& table, const QString& label)
{
    return QStringLiteral("%1%2 %3").arg(action, tableLabel(table), label.left(40));
}

// The summary of an entry: its first rows (at most three) and how many there are.
QString summaryOf(QStringList parts, qint64 rows)
{
    if (rows > parts.size())
        parts.last() += QStringLiteral(" 等 %1 行").arg(rows);
    return parts.join(QStringLiteral("；"));
}

void appendLine(QByteArray& out, const OpLog::Change& c)
{
    for (const QString* f : {&c.table, &c.key, &c.label}) {
        appendEscaped(out, f->toUtf8());
        out.append('\t');
    }
    out.append(c.action.toUtf8());
    for (const QString* f : {&c.field, &c.oldValue, &c.newValue}) {
        out.append('\t');
        appendEscaped(out, f->toUtf8());
    }
}

// An entry's changes start in oplog_part once they pass this many bytes, and the captured rows go there
// once a transaction has changed about this many rows.
constexpr qsizetype PartBytes = 128 * 1024;
constexpr int SpillChanges = 1000;

// The seven hashed fields of an entry, with the start of its changes in oplog_part: hashed part by part over
// the bytes serialise() gives for the whole entry.
QByteArray partedHash(Connection& conn, const QByteArray& previous, qint64 seq, const QByteArray (&fields)[5],
                      const char* tail, qsizetype tailSize, qint64* hashed)
{
    Statement* size = conn.prepare(
        QStringLiteral("SELECT coalesce(sum(length(changes)), 0) FROM oplog_part WHERE seq = ?"));
    size->bind({seq});
    const qint64 partBytes = size->next() ? size->integer(0) : 0;
    size->reset();
    QByteArray head = previous;
    head.append('\n');
    const QByteArray number = QByteArray::number(seq);
    appendField(head, number.constData(), number.size());
    for (const QByteArray& f : fields)
        appendField(head, f.constData(), f.size());
    head.append(QByteArray::number(partBytes + tailSize));
    head.append(':');
    Sha256 sha;
    sha.add(head);
    Statement* parts =
        conn.prepare(QStringLiteral("SELECT changes FROM oplog_part WHERE seq = ? ORDER BY part"));
    parts->bind({seq});
    while (parts->next())
        sha.add(parts->bytes(0));
    parts->reset();
    sha.add(QByteArrayView(tail, tailSize));
    sha.add(QByteArrayView("\n", 1));
    if (hashed)
        *hashed += head.size() + partBytes + tailSize + 1;
    return sha.hex();
}

// The log's own tables, by their fixed names.
bool hasTable(Connection& conn, const char* name)
{
    return !conn.driver().tableColumns(QLatin1String(name)).isEmpty();
}

// A file of a layout before the parts has none (read as it is by --log and --check).
bool hasPartsTable(Connection& conn)
{
    return hasTable(conn, "oplog_part");
}

// The entries whose changes start in oplog_part.
QSet<qint64> partedEntries(Connection& conn)
{
    QSet<qint64> seqs;
    if (!hasPartsTable(conn))
        return seqs;
    Statement* read = conn.prepare(QStringLiteral("SELECT DISTINCT seq FROM oplog_part"));
    read->bind({});
    while (read->next())
        seqs.insert(read->integer(0));
    read->reset();
    return seqs;
}

// Each stretch of an entry's stored changes in order: its parts, then the text in the entry itself. Every
// stretch holds whole lines.
void forEachStretch(Connection& conn, qint64 seq, const QString& inEntry,
                    const std::function<void(const QString&)>& visit)
{
    Statement* parts =
        conn.prepare(QStringLiteral("SELECT changes FROM oplog_part WHERE seq = ? ORDER BY part"));
    parts->bind({seq});
    while (parts->next())
        visit(QString::fromUtf8(parts->bytes(0)));
    parts->reset();
    visit(inEntry);
}

// The whole changes of an entry whose start is in oplog_part.
QString joinedChanges(Connection& conn, qint64 seq, const QString& inEntry)
{
    QString all;
    forEachStretch(conn, seq, inEntry, [&all](const QString& stretch) { all += stretch; });
    return all;
}
} // namespace

Operation::Operation(const QString& name)
{
    operationNames().append(name);
}

Operation::~Operation()
{
    operationNames().removeLast();
}

QString Operation::current()
{
    return operationNames().isEmpty() ? QString() : operationNames().last();
}

HandlerScope::HandlerScope()
{
    ++handlerDepth;
}

HandlerScope::~HandlerScope()
{
    --handlerDepth;
}

// ---- capture ----

namespace {
OpLogCapture::Word wordOf(const QString& sql, QString* name)
{
    using Word = OpLogCapture::Word;
    qsizetype i = 0;
    while (i < sql.size() && sql.at(i).isSpace())
        ++i;
    if (i == sql.size())
        return Word::None;
    // Most statements are none of these: their first word alone tells.
    const QStringView rest = QStringView(sql).mid(i);
    static const QLatin1String words[] = {QLatin1String("BEGIN"),   QLatin1String("COMMIT"),
                                          QLatin1String("END"),     QLatin1String("SAVEPOINT"),
                                          QLatin1String("RELEASE"), QLatin1String("ROLLBACK")};
    if (std::none_of(std::begin(words), std::end(words),
                     [&rest](QLatin1String w) { return rest.startsWith(w, Qt::CaseInsensitive); }))
        return Word::None;
    const QStringList w = sql.mid(i).simplified().remove(u';').split(u' ');
    const QString head = w.at(0).toUpper();
    const auto last = [&] { return w.size() > 1 ? w.last() : QString(); };
    if (head == QLatin1String("BEGIN"))
        return Word::Begin;
    if (head == QLatin1String("COMMIT") || head == QLatin1String("END"))
        return Word::Commit;
    if (head == QLatin1String("SAVEPOINT")) {
        *name = last();
        return Word::Savepoint;
    }
    if (head == QLatin1String("RELEASE")) {
        *name = last();
        return Word::Release;
    }
    if (head == QLatin1String("ROLLBACK")) {
        if (w.contains(QStringLiteral("TO"), Qt::CaseInsensitive)) {
            *name = last();
            return Word::RollbackTo;
        }
        return Word::Rollback;
    }
    return Word::None;
}

bool isPragmaLike(const QString& sql)
{
    const QString head = sql.trimmed().left(8).toUpper();
    return head.startsWith(QLatin1String("PRAGMA")) || head.startsWith(QLatin1String("VACUUM")) ||
           head.startsWith(QLatin1String("ATTACH")) || head.startsWith(QLatin1String("DETACH"));
}
} // namespace

OpLogCapture::Before OpLogCapture::before(Connection& conn, Statement* stmt, const QString& sql)
{
    // Rows added by a statement that failed (those it kept) or that was stepped elsewhere.
    if (!m_inserted.isEmpty())
        captureInserted(conn);
    Before b;
    const bool autocommit = !conn.driver().inTransaction();
    // A transaction ended by the engine itself (or a ROLLBACK run directly) leaves nothing open.
    if (autocommit) {
        m_savepoints.clear();
        m_spillAt.clear();
        m_spill = Spill();
    }
    // Some engines take BEGIN IMMEDIATE for a write: the words come first.
    b.word = wordOf(sql, &b.name);
    // A file of an older layout is asked again once its version may have changed (an upgrade sets it).
    if (m_state == State::Ineligible && b.word == Word::None && isPragmaLike(sql))
        m_state = State::Unknown;
    if (b.word == Word::None && !stmt->readOnly()) {
        if (autocommit && !isPragmaLike(sql) && ensureInstalled(conn))
            b.step = Step::Wrap;
        return b;
    }
    switch (b.word) {
    case Word::Begin:
    case Word::Savepoint:
        if (autocommit)
            ensureInstalled(conn);
        break;
    case Word::Commit:
        if (!autocommit)
            b.step = Step::Ending;
        break;
    case Word::Release: {
        int at = -1;
        for (int i = int(m_savepoints.size()) - 1; i >= 0 && at < 0; --i)
            if (m_savepoints.at(i).compare(b.name, Qt::CaseInsensitive) == 0)
                at = i;
        if (!autocommit && at == 0)
            b.step = Step::Ending;
        break;
    }
    default:
        break;
    }
    return b;
}

void OpLogCapture::after(const Before& b, bool succeeded)
{
    if (!succeeded)
        return;
    const auto find = [this](const QString& name) {
        for (int i = int(m_savepoints.size()) - 1; i >= 0; --i)
            if (m_savepoints.at(i).compare(name, Qt::CaseInsensitive) == 0)
                return i;
        return -1;
    };
    switch (b.word) {
    case Word::Begin:
        m_savepoints = {QString()};
        m_spillAt = {Spill()};
        break;
    case Word::Savepoint:
        m_savepoints.append(b.name);
        m_spillAt.append(m_spill);
        break;
    case Word::Release:
        if (const int i = find(b.name); i >= 0) {
            m_savepoints.resize(i);
            m_spillAt.resize(i);
        }
        break;
    case Word::RollbackTo:
        if (const int i = find(b.name); i >= 0)
            m_spill = m_spillAt.at(i);
        break;
    case Word::Rollback:
    case Word::Commit:
        m_savepoints.clear();
        m_spillAt.clear();
        m_spill = Spill();
        break;
    default:
        break;
    }
    if (b.step == Step::Ending) {
        m_events.clear();
        m_spill = Spill();
        if (!m_pendingHead.logId.isEmpty()) {
            rememberHead(m_pendingHead.logId, m_pendingHead.seq, m_pendingHead.hash);
            m_rememberedSeq = m_pendingHead.seq;
            m_wrote = true;
        }
        m_pendingHead = Head();
    }
}

OpLogCapture::~OpLogCapture()
{
    if (m_hooked)
        sqlite3_update_hook(m_hooked, nullptr, nullptr);
    if (m_wrote)
        machineSettings().sync();
}

bool OpLogCapture::inTransaction(Connection& conn) const
{
    return conn.driver().inTransaction();
}

void OpLogCapture::addEvent(const QString& operation, const QString& detail)
{
    m_events.append({operation, detail});
}

bool OpLogCapture::ensureInstalled(Connection& conn)
{
    if (m_state != State::Unknown)
        return m_state == State::Installed;
    // Only a file of this program's layout has the log; an older one gets it with its upgrade.
    if (conn.driver().layoutVersion() != latestSchemaVersion()) {
        m_state = State::Ineligible;
        return false;
    }
    install(conn);
    m_state = State::Installed;
    m_lastTotal = conn.driver().totalChanges();
    return true;
}

void OpLogCapture::install(Connection& conn)
{
    m_tables.clear();
    m_width = 0;
    m_inserted.clear();
    m_hookTable = nullptr;
    m_hookName.clear();
    // Rows added are told by the engine's update hook, which passes by tables without a rowid.
    m_hooked = conn.fileHandle();
    QSet<QString> withoutRowid;
    if (m_hooked) {
        Statement* read = conn.prepare(QStringLiteral(
            "SELECT name FROM sqlite_master WHERE type = 'table' AND sql LIKE '%WITHOUT ROWID%'"));
        read->bind({});
        while (read->next())
            withoutRowid.insert(read->text(0).toLower());
        read->reset();
    }
    m_server = conn.isServer();
    QString script;
    for (const QString& name : tableNames(conn)) {
        if (isLogTable(name) || name.startsWith(QLatin1String("sqlite_"), Qt::CaseInsensitive))
            continue;
        Table t;
        t.name = name;
        const QString named = keyColumnOf(name);
        for (const TableColumn& c : tableColumns(&conn, name)) {
            if (c.key || c.name.compare(named, Qt::CaseInsensitive) == 0)
                t.key << int(t.columns.size());
            t.columns << c.name;
            t.fields << escapedUtf8(c.name);
            int kind = 0;
            if (c.type.contains(QLatin1String("BLOB"), Qt::CaseInsensitive))
                kind |= Picture;
            if (c.type.compare(QLatin1String("CURRENCY"), Qt::CaseInsensitive) == 0)
                kind |= MoneyColumn;
            if (isSecretColumn(c.name))
                kind |= Secret;
            if (isSearchColumn(c.name))
                kind |= Search;
            if (isNumberColumn(c.name))
                kind |= Number;
            t.kinds << kind;
        }
        t.field = escapedUtf8(name);
        t.insertTrigger = !m_hooked || withoutRowid.contains(name.toLower());
        m_width = std::max(m_width, int(t.columns.size()));
        m_tables.insert(name.toLower(), t);
    }
    QStringList valueColumns;
    for (int i = 0; i < m_width; ++i)
        valueColumns << QStringLiteral("v%1").arg(i);
    if (m_server) {
        installOnServer(conn);
        return;
    }
    script += QStringLiteral(
                  "CREATE TEMP TABLE oplog_capture (seq INTEGER PRIMARY KEY, tbl TEXT, rid INTEGER, op TEXT, "
                  "bchg TEXT, %1);\n")
                  .arg(valueColumns.join(QStringLiteral(", ")));
    for (Table& t : m_tables) {
        const QString table = quotedName(t.name);
        const QString literal =
            QStringLiteral("'%1'").arg(QString(t.name).replace(u'\'', QStringLiteral("''")));
        const QString into =
            QStringLiteral("INSERT INTO oplog_capture (tbl, rid, op, bchg, %1) VALUES (%2, ")
                .arg(valueColumns.mid(0, t.columns.size()).join(QStringLiteral(", ")), literal);
        const auto values = [&](const QString& row) {
            QStringList v;
            for (int i = 0; i < t.columns.size(); ++i) {
                const QString column = row + u'.' + quotedName(t.columns.at(i));
                v << (t.kinds.at(i) & Picture ? QStringLiteral("length(%1)").arg(column) : column);
            }
            return v.join(QStringLiteral(", "));
        };
        QStringList changedBlobs;
        for (int i = 0; i < t.columns.size(); ++i) {
            const QString column = quotedName(t.columns.at(i));
            changedBlobs << (t.kinds.at(i) & Picture ? QStringLiteral("(OLD.%1 IS NOT NEW.%1)").arg(column)
                                                     : QStringLiteral("0"));
        }
        const auto trigger = [&t](const char* kind) {
            return quotedName(QStringLiteral("oplog_%1_%2").arg(t.name, QLatin1String(kind)));
        };
        if (t.insertTrigger)
            script += QStringLiteral(
                          "CREATE TEMP TRIGGER %1 AFTER INSERT ON main.%2 BEGIN %3NEW.rowid, 'I', NULL, %4); "
                          "END;\n")
                          .arg(trigger("i"), table, into, values(QStringLiteral("NEW")));
        t.copyAdded = QStringLiteral("INSERT INTO temp.oplog_capture (tbl, rid, op, bchg, %1) SELECT %2, "
                                     "r.rowid, 'I', NULL, %3 FROM main.%4 AS r WHERE r.rowid = ?")
                          .arg(valueColumns.mid(0, t.columns.size()).join(QStringLiteral(", ")), literal,
                               values(QStringLiteral("r")), table);
        script +=
            QStringLiteral(
                "CREATE TEMP TRIGGER %1 AFTER DELETE ON main.%2 BEGIN %3OLD.rowid, 'D', NULL, %4); END;\n")
                .arg(trigger("d"), table, into, values(QStringLiteral("OLD")));
        script += QStringLiteral(
                      "CREATE TEMP TRIGGER %1 AFTER UPDATE ON main.%2 BEGIN %3OLD.rowid, 'O', NULL, %4); "
                      "%3NEW.rowid, 'N', %5, %6); END;\n")
                      .arg(trigger("u"), table, into, values(QStringLiteral("OLD")),
                           changedBlobs.join(QStringLiteral(" || ")), values(QStringLiteral("NEW")));
    }
    try {
        conn.driver().execScript(script);
    } catch (const DbError& e) {
        throw DbError(QStringLiteral("无法准备操作日志：%1").arg(e.message()));
    }
    if (m_hooked)
        sqlite3_update_hook(m_hooked, &OpLogCapture::rowWritten, this);
}

void OpLogCapture::installOnServer(Connection& conn)
{
    // A server has no temporary triggers: its layout's own triggers (brimvale_oplog_row) copy the rows a
    // session writes into its temporary table, once the session has one; values as text with their types.
    try {
        queryValue(conn, QStringLiteral("SELECT brimvale_oplog_session()"));
    } catch (const DbError& e) {
        throw DbError(QStringLiteral("无法准备操作日志：%1").arg(e.message()));
    }
    QStringList values;
    for (int i = 1; i <= m_width; ++i)
        values << QStringLiteral("brimvale_item(v, %1)").arg(i);
    m_readCaptured =
        QStringLiteral("SELECT seq, tbl, rid, op, bchg, %1, t FROM temp.oplog_capture ORDER BY seq")
            .arg(values.join(QStringLiteral(", ")));
}

void OpLogCapture::rowWritten(void* capture, int op, const char* database, const char* table,
                              sqlite3_int64 rowid)
{
    if (op != SQLITE_INSERT || strcmp(database, "main") != 0)
        return;
    OpLogCapture& c = *static_cast<OpLogCapture*>(capture);
    // A statement adds its rows to one table, mostly: the last one found is asked first.
    if (c.m_hookName != table) {
        const auto found = c.m_tables.constFind(QString::fromUtf8(table).toLower());
        c.m_hookTable = found == c.m_tables.cend() || found->insertTrigger ? nullptr : &*found;
        c.m_hookName = table;
    }
    if (c.m_hookTable)
        c.m_inserted.append({c.m_hookTable, rowid});
}

void OpLogCapture::captureInserted(Connection& conn)
{
    // Copying a row adds one to the capture, in the temporary database, which the hook passes by.
    m_copying.swap(m_inserted);
    for (const Inserted& row : std::as_const(m_copying)) {
        Statement* copy = conn.prepare(row.table->copyAdded);
        copy->bind({row.rowid});
        while (copy->next()) {
        }
        copy->reset();
    }
    m_copying.clear();
}

// Where the entry's changes go as the captured rows are read: lines in UTF-8, a part of the entry in
// oplog_part whenever enough have piled up. The lines are written from the engine's bytes as they are.
class OpLogCapture::Sink {
public:
    Sink(OpLogCapture& capture, Connection& conn) : m_capture(capture), m_conn(conn) {}

    // The changes of one captured row (I, D) or pair (O then N); a change that changed nothing is left out.
    void add(const Table& t, Action action, qint64 rowid, const CapturedRow& before, const CapturedRow& after,
             QByteArrayView blobChanged)
    {
        const Value none;
        const bool added = action == Action::Add;
        const bool removed = action == Action::Remove;
        const CapturedRow& current = removed ? before : after;
        const auto oldAt = [&](int i) { return added ? none : before.at(i); };
        const auto newAt = [&](int i) { return removed ? none : after.at(i); };

        m_key.resize(0);
        if (t.key.isEmpty())
            m_key.setNum(rowid);
        for (qsizetype k = 0; k < t.key.size(); ++k) {
            if (k > 0)
                m_key.append(' ');
            m_key.append(current.at(t.key.at(k)).text);
        }
        // Asset numbers first, then names, each once.
        m_labels.resize(0);
        for (int i = 0; i < t.columns.size(); ++i) {
            if (!(t.kinds.at(i) & Search))
                continue;
            const Value n = newAt(i);
            const QByteArrayView shown = n.text.isEmpty() ? oldAt(i).text : n.text;
            if (shown.isEmpty() || std::any_of(m_labels.cbegin(), m_labels.cend(),
                                               [&](QByteArrayView l) { return sameBytes(l, shown); }))
                continue;
            // A later number goes before the earlier ones.
            m_labels.insert(t.kinds.at(i) & Number ? 0 : m_labels.size(), shown);
        }
        m_label.resize(0);
        for (qsizetype l = 0; l < m_labels.size(); ++l) {
            if (l > 0)
                m_label.append(" / ");
            m_label.append(m_labels.at(l));
        }

        const QByteArray& actionText = added ? AddedUtf8 : removed ? RemovedUtf8 : ChangedUtf8;
        m_prefix.resize(0);
        m_prefix.append(t.field);
        m_prefix.append('\t');
        appendEscaped(m_prefix, m_key);
        m_prefix.append('\t');
        appendEscaped(m_prefix, m_label);
        m_prefix.append('\t');
        m_prefix.append(actionText);
        m_prefix.append('\t');

        int lines = 0;
        for (int i = 0; i < t.columns.size(); ++i) {
            const int kind = t.kinds.at(i);
            const Value o = oldAt(i);
            const Value n = newAt(i);
            const bool differs = kind & Picture && !added && !removed
                                     ? i < blobChanged.size() && blobChanged.at(i) == '1'
                                     : !(o == n);
            if (!differs || (kind & Secret && !(kind & Picture) && removed))
                continue;
            startLine();
            text.append(m_prefix);
            text.append(t.fields.at(i));
            text.append('\t');
            if (kind & Picture) {
                const Value& size = removed ? o : n;
                if (!removed)
                    text.append('\t');
                text.append(removed ? PictureRemoved : PictureChanged);
                text.append(size.type == Statement::Null ? QByteArrayView("0") : size.text);
                text.append(PictureBytes);
                if (removed)
                    text.append('\t');
            } else if (kind & Secret) {
                text.append('\t');
                text.append(SecretChanged);
            } else {
                m_value.resize(0);
                appendShown(m_value, o, kind);
                appendEscaped(text, m_value);
                text.append('\t');
                m_value.resize(0);
                appendShown(m_value, n, kind);
                appendEscaped(text, m_value);
            }
            ++lines;
        }
        if (lines == 0 && !added && !removed)
            return;
        // A row without a field to show still has its line; it and the summary name it by its key when it
        // has no number or name.
        if (m_label.isEmpty())
            m_label = m_key;
        if (lines == 0) {
            startLine();
            text.append(t.field);
            text.append('\t');
            appendEscaped(text, m_key);
            text.append('\t');
            appendEscaped(text, m_label);
            text.append('\t');
            text.append(actionText);
            text.append("\t\t\t");
        }

        Spill& spill = m_capture.m_spill;
        ++spill.rows;
        if (spill.summary.size() < 3)
            spill.summary << summaryPart(added     ? Added
                                         : removed ? Removed
                                                   : Changed,
                                         t.name, fromLogText(m_label));
        if (!spill.tables.contains(t.name))
            spill.tables << t.name;
        if (text.size() >= PartBytes)
            writePart();
    }

    // The lines so far as the entry's next part.
    void writePart()
    {
        if (text.isEmpty())
            return;
        Spill& spill = m_capture.m_spill;
        if (spill.seq == 0) {
            Head head;
            QByteArray previous;
            spill.seq = m_capture.rowsEntrySeq(m_capture.lastNumber(m_conn, 0, &head, &previous));
        }
        const QString sql = QStringLiteral("INSERT INTO oplog_part (seq, part, changes) VALUES (?, ?, ?)");
        write(m_conn, sql, {spill.seq, spill.parts + 1, text});
        ++spill.parts;
        spill.bytes += text.size();
        text.resize(0);
    }

    QByteArray text; // not written yet

private:
    // Lines are joined by a line feed, also across parts.
    void startLine()
    {
        if (m_capture.m_spill.bytes > 0 || !text.isEmpty())
            text.append('\n');
    }

    static inline const QByteArray AddedUtf8 = Added.toUtf8();
    static inline const QByteArray ChangedUtf8 = Changed.toUtf8();
    static inline const QByteArray RemovedUtf8 = Removed.toUtf8();
    static inline const QByteArray PictureChanged = QStringLiteral("图片已更换（").toUtf8();
    static inline const QByteArray PictureRemoved = QStringLiteral("图片已删除（").toUtf8();
    static inline const QByteArray PictureBytes = QStringLiteral(" 字节）").toUtf8();
    static inline const QByteArray SecretChanged = QStringLiteral("密码已修改").toUtf8();

    OpLogCapture& m_capture;
    Connection& m_conn;
    // Kept from row to row, so that their room is reused.
    QByteArray m_key;
    QVector<QByteArrayView> m_labels;
    QByteArray m_label;
    QByteArray m_prefix;
    QByteArray m_value;
};

void OpLogCapture::takeCaptured(Connection& conn, Sink& sink)
{
    if (!m_inserted.isEmpty())
        captureInserted(conn);
    Statement* read = conn.prepare(
        m_server ? m_readCaptured : QStringLiteral("SELECT * FROM temp.oplog_capture ORDER BY seq"));
    read->bind({});
    CapturedRow before;
    CapturedRow values;
    int captured = 0;
    while (read->next()) {
        ++captured;
        const auto found = m_tables.constFind(read->text(1).toLower());
        if (found == m_tables.cend())
            continue;
        const Table& t = *found;
        const qint64 rowid = read->integer(2);
        const char op = read->bytes(3).front();
        const QByteArrayView types = m_server ? read->bytes(5 + m_width) : QByteArrayView();
        if (op == 'O') {
            before.read(*read, 5, int(t.columns.size()), types);
            continue;
        }
        values.read(*read, 5, int(t.columns.size()), types);
        const Action action = op == 'I' ? Action::Add : op == 'D' ? Action::Remove : Action::Change;
        sink.add(t, action, rowid, action == Action::Change ? before : values, values, read->bytes(4));
    }
    read->reset();
    if (captured > 0)
        write(conn, QStringLiteral("DELETE FROM temp.oplog_capture"), {});
}

void OpLogCapture::statementEnded(Connection& conn)
{
    if (m_state != State::Installed)
        return;
    if (!m_inserted.isEmpty())
        captureInserted(conn);
    const qint64 total = conn.driver().totalChanges();
    if (!inTransaction(conn) || total - m_lastTotal < SpillChanges)
        return;
    if (!m_present && !(m_present = OpLog::present(conn)))
        return;
    Sink sink(*this, conn);
    takeCaptured(conn, sink);
    sink.writePart();
    m_lastTotal = conn.driver().totalChanges();
}

QString OpLogCapture::rowsEntryName() const
{
    const QString name = Operation::current();
    if (!name.isEmpty())
        return name;
    return m_events.size() == 1 ? m_events.first().operation : OpLog::genericName();
}

qint64 OpLogCapture::rowsEntrySeq(qint64 last) const
{
    // The rows join an event of their own name; otherwise they follow the events.
    if (m_events.size() == 1 && m_events.first().operation == rowsEntryName())
        return last + 1;
    return last + m_events.size() + 1;
}

qint64 OpLogCapture::lastNumber(Connection& conn, qint64 ownParts, Head* head, QByteArray* previous)
{
    // An event in a file of a layout before the parts (a backup of an older file) has none to pass.
    if (!m_partsTable)
        m_partsTable = hasPartsTable(conn);
    // The head's row locked first: desks writing at once on a server number their entries one after another.
    eachRow(conn, conn.forUpdate(QStringLiteral("SELECT seq FROM oplog_head")), {}, [](const Statement&) {});
    Statement* headRead =
        conn.prepare(m_partsTable ? QStringLiteral("SELECT logid, seq, (SELECT coalesce(max(seq), 0) FROM "
                                                   "oplog_part WHERE seq <> ?) FROM oplog_head")
                                  : QStringLiteral("SELECT logid, seq, ? * 0 FROM oplog_head"));
    headRead->bind({ownParts});
    qint64 partSeq = 0;
    if (headRead->next()) {
        head->logId = headRead->text(0);
        head->seq = headRead->integer(1);
        partSeq = headRead->integer(2);
    }
    headRead->reset();
    Statement* lastRead =
        conn.prepare(QStringLiteral("SELECT seq, hash FROM oplog ORDER BY seq DESC LIMIT 1"));
    lastRead->bind({});
    qint64 lastSeq = 0;
    *previous = NoHash;
    if (lastRead->next()) {
        lastSeq = lastRead->integer(0);
        *previous = lastRead->bytes(1).toByteArray();
    }
    lastRead->reset();
    if (head->logId.isEmpty())
        head->logId = newLogId();
    // A new entry chains to the last one present; its number stays past a cut-off one (as the head, the
    // parts of its changes or this machine know it), so the gap shows.
    if (m_rememberedSeq < 0 || m_pendingLogId != head->logId) {
        m_rememberedSeq = rememberedHead(head->logId).section(u' ', 0, 0).toLongLong();
        m_pendingLogId = head->logId;
    }
    return std::max({lastSeq, head->seq, partSeq, m_rememberedSeq});
}

void OpLogCapture::flush(Connection& conn)
{
    Sink sink(*this, conn);
    if (m_state == State::Installed)
        takeCaptured(conn, sink);
    m_lastTotal = conn.driver().totalChanges();
    Spill rows = m_spill;
    m_spill = Spill();
    if (rows.rows == 0 && m_events.isEmpty())
        return;
    if (!m_present && !(m_present = OpLog::present(conn))) {
        m_events.clear();
        return;
    }

    Head head;
    QByteArray previous;
    qint64 seq = lastNumber(conn, rows.seq, &head, &previous);
    const qint64 rowsSeq = rowsEntrySeq(seq);
    QVector<OpLog::Entry> entries;
    const auto pending = [](const QString& operation, const QString& summary) {
        OpLog::Entry e;
        e.operation = operation;
        e.summary = summary;
        return e;
    };
    const QString name = rowsEntryName();
    const bool unnamed = Operation::current().isEmpty() && m_events.size() != 1;
    for (const Event& e : std::as_const(m_events))
        entries.append(pending(e.operation, e.detail));
    m_events.clear();
    int rowsEntry = -1;
    if (rows.rows > 0) {
        if (unnamed && handlerDepth > 0 && unnamedListener())
            unnamedListener()(rows.tables.join(u','));
        if (entries.size() == 1 && entries.first().operation == name) {
            rowsEntry = 0;
            if (entries.first().summary.isEmpty())
                entries.first().summary = summaryOf(rows.summary, rows.rows);
        } else {
            rowsEntry = int(entries.size());
            entries.append(pending(name, summaryOf(rows.summary, rows.rows)));
        }
    }
    // The parts were filed under the number the entry was to take when they were written.
    // One part at a time: the engine holds the rows an update changes.
    for (int part = 1; rows.seq != rowsSeq && part <= rows.parts; ++part)
        write(conn, QStringLiteral("UPDATE oplog_part SET seq = ? WHERE seq = ? AND part = ?"),
              {rowsSeq, rows.seq, part});

    const QString now = entryTime();
    const QString who = operatorName();
    const QString host = QSysInfo::machineHostName();
    for (int i = 0; i < entries.size(); ++i) {
        OpLog::Entry& e = entries[i];
        e.seq = ++seq;
        e.at = now;
        e.operatorName = who;
        e.host = host;
        if (i == rowsEntry)
            e.changes = QString::fromUtf8(sink.text);
        if (i == rowsEntry && rows.parts > 0) {
            const QByteArray fields[5] = {e.at.toUtf8(), e.operatorName.toUtf8(), e.host.toUtf8(),
                                          e.operation.toUtf8(), e.summary.toUtf8()};
            e.hash = QString::fromLatin1(
                partedHash(conn, previous, e.seq, fields, sink.text.constData(), sink.text.size(), nullptr));
        } else {
            e.hash = QString::fromLatin1(OpLog::entryHash(previous, e));
        }
        previous = e.hash.toLatin1();
        write(conn,
              QStringLiteral("INSERT INTO oplog (seq, at, operator, host, operation, summary, changes, hash) "
                             "VALUES (?, ?, ?, ?, ?, ?, ?, ?)"),
              {e.seq, e.at, e.operatorName, e.host, e.operation, e.summary, e.changes, e.hash});
    }
    write(conn, QStringLiteral("UPDATE oplog_head SET logid = ?, seq = ?, hash = ?"),
          {head.logId, seq, QString::fromLatin1(previous)});
    m_pendingHead = {head.logId, seq, QString::fromLatin1(previous)};
}

// ---- entries ----

namespace OpLog {
QString genericName()
{
    return QStringLiteral("数据修改");
}

void setUnnamedWriteListener(const std::function<void(const QString&)>& listener)
{
    unnamedListener() = listener;
}

QString systemUser()
{
    // The account does not change while the program runs; looking it up reads the system's files.
    static const QString name = [] {
        const passwd* account = ::getpwuid(::geteuid());
        return account ? QString::fromLocal8Bit(account->pw_name) : qEnvironmentVariable("USER");
    }();
    return name;
}

void setCommandOperator(const QString& name)
{
    commandOperator() = name;
}

bool present(Connection& conn)
{
    return hasTable(conn, "oplog");
}

void event(Connection& conn, const QString& operation, const QString& detail)
{
    OpLogCapture* capture = conn.logCapture();
    if (!capture || !present(conn))
        return;
    capture->addEvent(operation, detail);
    if (capture->inTransaction(conn))
        return;
    // A transaction of its own, with nothing in it but the entry its commit writes.
    Transaction unit(conn);
    unit.commit();
}

QString changesText(const QVector<Change>& changes)
{
    QByteArray text;
    for (const Change& c : changes) {
        if (!text.isEmpty())
            text.append('\n');
        appendLine(text, c);
    }
    return fromLogText(text);
}

QVector<Change> parseChanges(const QString& text)
{
    QVector<Change> changes;
    for (QStringView line : QStringView(text).split(u'\n', Qt::SkipEmptyParts)) {
        const QList<QStringView> f = line.split(u'\t');
        if (f.size() != 7)
            continue;
        changes.append({unescaped(f.at(0)), unescaped(f.at(1)), unescaped(f.at(2)), f.at(3).toString(),
                        unescaped(f.at(4)), unescaped(f.at(5)), unescaped(f.at(6))});
    }
    return changes;
}

QByteArray serialise(const QByteArray& previousHash, const Entry& entry)
{
    QByteArray out = previousHash;
    out.append('\n');
    const QByteArray seq = QByteArray::number(entry.seq);
    appendField(out, seq.constData(), seq.size());
    for (const QString* field :
         {&entry.at, &entry.operatorName, &entry.host, &entry.operation, &entry.summary, &entry.changes}) {
        const QByteArray bytes = field->toUtf8();
        appendField(out, bytes.constData(), bytes.size());
    }
    return out;
}

QByteArray entryHash(const QByteArray& previousHash, const Entry& entry)
{
    const QByteArray bytes = serialise(previousHash, entry);
    unsigned char digest[SHA256_DIGEST_LENGTH];
    SHA256(reinterpret_cast<const unsigned char*>(bytes.constData()), size_t(bytes.size()), digest);
    return hex(digest).toLatin1();
}

QString Verdict::message() const
{
    if (intact)
        return QStringLiteral("操作日志完整，共 %1 条。").arg(count);
    return QStringLiteral("操作日志第 %1 条起被改动或删除！").arg(firstBad);
}

Verdict verify(Connection& conn)
{
    Verdict v;
    if (!present(conn))
        return v;
    QString logId;
    qint64 headSeq = 0;
    QByteArray headHash;
    {
        Statement* head = conn.prepare(QStringLiteral("SELECT logid, seq, hash FROM oplog_head"));
        head->bind({});
        if (head->next()) {
            logId = head->text(0);
            headSeq = head->integer(1);
            headHash = head->bytes(2).toByteArray();
        }
        head->reset();
    }
    // This machine's record of the newest entry it wrote.
    qint64 mineSeq = 0;
    QByteArray mineHash;
    if (!logId.isEmpty()) {
        const QStringList mine = rememberedHead(logId).split(u' ');
        if (mine.size() == 2) {
            mineSeq = mine.at(0).toLongLong();
            mineHash = mine.at(1).toLatin1();
        }
    }
    const auto bad = [&v](qint64 at) {
        if (v.intact || at < v.firstBad) {
            v.intact = false;
            v.firstBad = at;
        }
    };
    Statement* read = conn.prepare(QStringLiteral(
        "SELECT seq, at, operator, host, operation, summary, changes, hash FROM oplog ORDER BY seq"));
    read->bind({});
    const QSet<qint64> parted = partedEntries(conn);
    QByteArray previous = NoHash;
    QByteArray input;
    qint64 expected = 1;
    unsigned char digest[SHA256_DIGEST_LENGTH];
    char digestHex[2 * SHA256_DIGEST_LENGTH];
    while (read->next()) {
        const qint64 seq = read->integer(0);
        ++v.count;
        if (parted.contains(seq)) {
            QByteArray fields[5];
            for (int c = 1; c <= 5; ++c)
                fields[c - 1] = read->bytes(c).toByteArray();
            const QByteArrayView changes = read->bytes(6);
            const QByteArray hash =
                partedHash(conn, previous, seq, fields, changes.data(), changes.size(), &v.bytes);
            memcpy(digestHex, hash.constData(), sizeof digestHex);
        } else {
            input.clear();
            input.append(previous);
            input.append('\n');
            const QByteArray number = QByteArray::number(seq);
            appendField(input, number.constData(), number.size());
            for (int c = 1; c <= 6; ++c) {
                const QByteArrayView field = read->bytes(c);
                appendField(input, field.data(), field.size());
            }
            v.bytes += input.size();
            SHA256(reinterpret_cast<const unsigned char*>(input.constData()), size_t(input.size()), digest);
            static const char digits[] = "0123456789abcdef";
            for (int i = 0; i < SHA256_DIGEST_LENGTH; ++i) {
                digestHex[2 * i] = digits[digest[i] >> 4];
                digestHex[2 * i + 1] = digits[digest[i] & 15];
            }
        }
        const QByteArrayView stored = read->bytes(7);
        const bool hashOk = stored.size() == qsizetype(sizeof digestHex) &&
                            memcmp(stored.data(), digestHex, sizeof digestHex) == 0;
        if (v.intact && (seq != expected || !hashOk))
            bad(std::min(seq, expected));
        if (seq == mineSeq && stored != mineHash)
            bad(seq);
        previous = stored.toByteArray();
        expected = seq + 1;
    }
    read->reset();
    const qint64 lastSeq = expected - 1;
    // Entries cut off at the end: the file's head, this machine's record or the parts of a removed entry's
    // changes name a later one.
    const qint64 partSeq = parted.isEmpty() ? 0 : *std::max_element(parted.cbegin(), parted.cend());
    if (headSeq > lastSeq || mineSeq > lastSeq || partSeq > lastSeq)
        bad(lastSeq + 1);
    else if (headSeq == lastSeq && headSeq > 0 && headHash != previous)
        bad(lastSeq);
    return v;
}

namespace {
// The first entry written at or after the time text: entries are numbered in the order they were written,
// so their times rise with their numbers and a binary search over the numbers finds it without an index.
qint64 firstSeqFrom(Connection& conn, const QString& time)
{
    Statement* first =
        conn.prepare(QStringLiteral("SELECT at FROM oplog WHERE seq >= ? ORDER BY seq LIMIT 1"));
    // Whether every entry from number n on was written at or after the time.
    const auto fromHere = [&](qint64 n) {
        first->bind({n});
        const bool later = !first->next() || first->text(0) >= time;
        first->reset();
        return later;
    };
    qint64 low = 0;
    qint64 high =
        queryValue(conn, QStringLiteral("SELECT coalesce(max(seq), 0) + 1 FROM oplog")).toLongLong();
    while (low < high) {
        const qint64 mid = low + (high - low) / 2;
        if (fromHere(mid))
            high = mid;
        else
            low = mid + 1;
    }
    return low;
}

// The day range: a range of entry numbers, and the times themselves for a clock that was set back.
void addDays(Connection& conn, QString& where, QVariantList& params, const QDate& since, const QDate& until)
{
    if (since.isValid()) {
        const QString from = since.toString(Qt::ISODate);
        where += QStringLiteral(" AND seq >= %1 AND at >= ?").arg(firstSeqFrom(conn, from));
        params << from;
    }
    if (until.isValid()) {
        const QString to = until.addDays(1).toString(Qt::ISODate);
        where += QStringLiteral(" AND seq < %1 AND at < ?").arg(firstSeqFrom(conn, to));
        params << to;
    }
}
} // namespace

void indexKeys(Connection& conn)
{
    if (!conn.logCapture())
        return;
    // The empty key marks the last entry indexed (no real key is empty).
    const qint64 from =
        queryValue(conn, QStringLiteral("SELECT seq FROM oplog_key WHERE key = ''")).toLongLong();
    Statement* read =
        conn.prepare(QStringLiteral("SELECT seq, changes FROM oplog WHERE seq > ? ORDER BY seq"));
    read->bind({from});
    const QSet<qint64> parted = partedEntries(conn);
    QVector<QPair<qint64, QStringList>> found;
    while (read->next()) {
        QStringList keys;
        const auto collect = [&keys](const QString& changes) {
            for (const Change& c : parseChanges(changes)) {
                keys << c.key << c.label.split(LabelSeparator);
                if (isSearchColumn(c.field))
                    keys << c.oldValue << c.newValue;
            }
            keys.removeAll(QString());
            keys.removeDuplicates();
        };
        const qint64 seq = read->integer(0);
        if (parted.contains(seq))
            forEachStretch(conn, seq, read->text(1), collect);
        else
            collect(read->text(1));
        found.append({seq, keys});
    }
    read->reset();
    if (found.isEmpty())
        return;
    Transaction unit(conn);
    for (const auto& [seq, keys] : std::as_const(found))
        for (const QString& k : keys)
            if (k.size() <= 200)
                write(conn, QStringLiteral("INSERT OR IGNORE INTO oplog_key (key, seq) VALUES (?, ?)"),
                      {k, seq});
    write(conn, QStringLiteral("DELETE FROM oplog_key WHERE key = ''"), {});
    write(conn, QStringLiteral("INSERT INTO oplog_key (key, seq) VALUES ('', ?)"), {found.last().first});
    unit.commit();
}

Query listQuery(Connection& conn, const Filter& filter)
{
    Query q;
    QString where = QStringLiteral("WHERE 1");
    addDays(conn, where, q.params, filter.since, filter.until);
    if (!filter.operatorName.isEmpty()) {
        where += QStringLiteral(" AND operator = ?");
        q.params << filter.operatorName;
    }
    if (!filter.operation.isEmpty()) {
        where += QStringLiteral(" AND operation = ?");
        q.params << filter.operation;
    }
    if (!filter.text.isEmpty()) {
        indexKeys(conn);
        // A range on the key index: every key that starts with the text, letter case aside.
        where += QStringLiteral(" AND seq IN (SELECT seq FROM oplog_key WHERE key >= ? AND key < ?)");
        q.params << filter.text << filter.text + QString::fromUcs4(U"\U0010FFFF", 1);
    }
    q.sql =
        QStringLiteral("SELECT seq, at, operator, host, operation, summary FROM oplog %1 ORDER BY seq DESC")
            .arg(where);
    return q;
}

QString changesOf(Connection& conn, qint64 seq)
{
    const QString inEntry =
        queryValue(conn, QStringLiteral("SELECT changes FROM oplog WHERE seq = %1").arg(seq)).toString();
    return hasPartsTable(conn) ? joinedChanges(conn, seq, inEntry) : inEntry;
}

void forEachEntry(Connection& conn, const QDate& since, const QDate& until,
                  const std::function<void(const Entry&)>& visit)
{
    QString sql = QStringLiteral(
        "SELECT seq, at, operator, host, operation, summary, changes, hash FROM oplog WHERE 1");
    QVariantList params;
    addDays(conn, sql, params, since, until);
    sql += QStringLiteral(" ORDER BY seq");
    const QSet<qint64> parted = partedEntries(conn);
    Statement* read = conn.prepare(sql);
    read->bind(params);
    while (read->next()) {
        Entry e{read->integer(0), read->text(1), read->text(2), read->text(3),
                read->text(4),    read->text(5), read->text(6), read->text(7)};
        if (parted.contains(e.seq))
            e.changes = joinedChanges(conn, e.seq, e.changes);
        visit(e);
    }
    read->reset();
}

QStringList csvTitles()
{
    return {QStringLiteral("序号"), QStringLiteral("时间"),   QStringLiteral("操作员"),
            QStringLiteral("机器"), QStringLiteral("操作"),   QStringLiteral("摘要"),
            QStringLiteral("表"),   QStringLiteral("关键字"), QStringLiteral("名称"),
            QStringLiteral("动作"), QStringLiteral("字段"),   QStringLiteral("原值"),
            QStringLiteral("新值")};
}

int logCommand(const QString& database, const QString& key, const QDate& since, const QDate& until)
{
    Connection conn;
    openCommandDatabase(conn, database, key, Connection::ReadOnly);
    if (!present(conn))
        throw DbError(
            QStringLiteral("数据库文件的结构版本 %1 较旧，没有操作日志，请先用 brimvale --upgrade 升级。")
                .arg(fileSchemaVersion(conn)));
    // Streamed in pieces (a log can be far larger than memory should hold), each through the writer that
    // reports a failed write with its reason.
    QByteArray out = csvLine(csvTitles());
    const auto write = [&out](const QByteArray& line) {
        out += line;
        if (out.size() >= 64 * 1024) {
            writeStandardOutput(out);
            out.clear();
        }
    };
    // Every text as text, whatever it starts with.
    const auto texts = [](QStringList fields) {
        for (QString& f : fields)
            f = csvText(f);
        return fields;
    };
    forEachEntry(conn, since, until, [&](const Entry& e) {
        const QStringList head = QStringList{QString::number(e.seq)} +
                                 texts({e.at, e.operatorName, e.host, e.operation, e.summary});
        const QVector<Change> changes = parseChanges(e.changes);
        if (changes.isEmpty())
            write(csvLine(head + QStringList(7)));
        for (const Change& c : changes)
            write(
                csvLine(head + texts({c.table, c.key, c.label, c.action, c.field, c.oldValue, c.newValue})));
    });
    writeStandardOutput(out);
    return 0;
}
} // namespace OpLog

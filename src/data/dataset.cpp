#include "data/dataset.h"

#include "data/connection.h"
#include "data/convert.h"
#include "data/errors.h"
#include "data/text.h"

#include <QRegularExpression>
#include <sqlite3.h>

namespace {
const QString RowidName = QStringLiteral("__rowid");
const QString RowGone = QStringLiteral("记录已不存在");

Dataset::Kind kindOf(const char* declared)
{
    if (!declared)
        return Dataset::Variant;
    const QByteArray t = QByteArray(declared).toUpper();
    if (t.contains("CURRENCY"))
        return Dataset::Currency;
    if (t.contains("DATE"))
        return Dataset::Date;
    if (t.contains("BLOB"))
        return Dataset::Blob;
    if (t.contains("INT"))
        return Dataset::Integer;
    return Dataset::Text;
}

QVariant columnValue(sqlite3_stmt* stmt, int i)
{
    switch (sqlite3_column_type(stmt, i)) {
    case SQLITE_INTEGER:
        return QVariant(qlonglong(sqlite3_column_int64(stmt, i)));
    case SQLITE_FLOAT:
        return QVariant(sqlite3_column_double(stmt, i));
    case SQLITE_TEXT:
        return QVariant(QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(stmt, i)),
                                          sqlite3_column_bytes(stmt, i)));
    case SQLITE_BLOB:
        return QVariant(QByteArray(static_cast<const char*>(sqlite3_column_blob(stmt, i)),
                                   sqlite3_column_bytes(stmt, i)));
    default:
        return QVariant();
    }
}

QString quoted(const QString& name)
{
    return u'"' + QString(name).replace(u'"', QStringLiteral("\"\"")) + u'"';
}

// Names and declared types of a table's columns, in order.
QVector<QPair<QString, QString>> tableColumns(Connection* conn, const QString& table)
{
    sqlite3_stmt* stmt = conn->prepare(QStringLiteral("PRAGMA table_info(%1)").arg(quoted(table)));
    conn->bind(stmt, {});
    QVector<QPair<QString, QString>> columns;
    while (sqlite3_step(stmt) == SQLITE_ROW)
        columns.append({columnValue(stmt, 1).toString(), columnValue(stmt, 2).toString()});
    sqlite3_reset(stmt);
    return columns;
}
} // namespace

Dataset::Dataset(Connection* conn, QObject* parent) : QObject(parent), m_conn(conn) {}

void Dataset::setSql(const QString& sql, const QVariantList& params)
{
    close();
    m_sql = sql;
    m_params = params;
}

void Dataset::open(const QString& sql, const QVariantList& params)
{
    setSql(sql, params);
    open();
}

void Dataset::openTable(const QString& table)
{
    open(QStringLiteral("select * from ") + table);
}

void Dataset::open()
{
    if (isOpen())
        return;
    load();
    m_state = Browse;
    m_current = m_rows.isEmpty() ? -1 : 0;
    m_eof = m_rows.isEmpty();
    emitData();
}

void Dataset::load()
{
    static const QRegularExpression fromClause(QStringLiteral("\\bfrom\\s+\\[?(\\w+)\\]?"),
                                               QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression plainSelect(QStringLiteral("^\\s*select\\s+(?!distinct\\b)"),
                                                QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression selectStar(QStringLiteral("^\\s*select\\s+\\*\\s+from\\b"),
                                               QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression starList(QStringLiteral("^(\\s*SELECT _rowid_ AS \\w+, )\\*\\s+(from\\b)"),
                                             QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression notOneTable(QStringLiteral("\\b(group\\s+by|union|join)\\b|\\bfrom\\s+\\w+\\s*,"),
                                                QRegularExpression::CaseInsensitiveOption);
    // The same statements run again and again (one per asset while the tree is built): parse each once.
    struct Parsed {
        QString table;
        bool hasRowid = false;
        QString statement;
        QStringList blobColumns; // listed as NULL placeholders
    };
    static QHash<QString, Parsed> parsedStatements;
    auto found = parsedStatements.constFind(m_sql);
    if (found == parsedStatements.constEnd()) {
        Parsed p;
        const QRegularExpressionMatch from = fromClause.match(m_sql);
        p.table = from.hasMatch() ? from.captured(1) : QString();
        p.hasRowid = !p.table.isEmpty() && plainSelect.match(m_sql).hasMatch() && !notOneTable.match(m_sql).hasMatch();
        p.statement = m_sql;
        if (p.hasRowid)
            p.statement.replace(plainSelect, QStringLiteral("SELECT _rowid_ AS %1, ").arg(RowidName));
        // "select *" over a table with pictures lists the columns itself, so that stepping through the
        // rows never reads a picture's pages; the pictures are read one at a time when asked for.
        if (p.hasRowid && selectStar.match(m_sql).hasMatch()) {
            QStringList columns;
            for (const auto& [name, type] : tableColumns(m_conn, p.table)) {
                if (type.toUpper().contains(QLatin1String("BLOB"))) {
                    columns << QStringLiteral("NULL AS %1").arg(quoted(name));
                    p.blobColumns << name.toLower();
                } else {
                    columns << quoted(name);
                }
            }
            if (!p.blobColumns.isEmpty())
                p.statement.replace(starList, QStringLiteral("\\1") + columns.join(u',') + QStringLiteral(" \\2"));
        }
        found = parsedStatements.insert(m_sql, p);
    }
    m_table = found->table;
    m_hasRowid = found->hasRowid;
    const QString& statement = found->statement;

    sqlite3_stmt* stmt = m_conn->prepare(statement);
    m_conn->bind(stmt, m_params);
    const int first = m_hasRowid ? 1 : 0;
    const int count = sqlite3_column_count(stmt);
    m_columns.clear();
    m_columnByName.clear();
    for (int i = first; i < count; ++i) {
        Column c;
        c.name = QString::fromUtf8(sqlite3_column_name(stmt, i));
        const char* origin = sqlite3_column_origin_name(stmt, i);
        c.origin = origin ? QString::fromUtf8(origin) : QString();
        c.kind = kindOf(sqlite3_column_decltype(stmt, i));
        if (!origin && found->blobColumns.contains(c.name.toLower())) {
            c.kind = Blob;
            c.origin = c.name;
        }
        m_columnByName.insert(c.name.toLower(), int(m_columns.size()));
        m_columns.append(c);
    }
    m_rows.clear();
    m_rowByRowid.clear();
    int rc;
    while ((rc = sqlite3_step(stmt)) == SQLITE_ROW) {
        Row row;
        row.rowid = m_hasRowid ? sqlite3_column_int64(stmt, 0) : -1;
        row.values.resize(m_columns.size());
        for (int i = 0; i < m_columns.size(); ++i) {
            // Blob bytes stay in the file until asked for.
            if (m_columns[i].kind != Blob)
                row.values[i] = columnValue(stmt, i + first);
        }
        m_rows.append(std::move(row));
    }
    sqlite3_reset(stmt);
    if (rc != SQLITE_DONE) {
        m_rows.clear();
        m_conn->fail(m_sql);
    }
    m_rowIndexStale = true;
}

void Dataset::close()
{
    if (!isOpen())
        return;
    m_rows.clear();
    m_rowByRowid.clear();
    m_columns.clear();
    m_columnByName.clear();
    m_current = -1;
    m_eof = true;
    m_state = Inactive;
    m_postFailed = false;
    emitData();
}

void Dataset::requireOpen() const
{
    if (!isOpen())
        throw DbError(QStringLiteral("Operation not allowed on a closed dataset"));
}

void Dataset::requireRow() const
{
    requireOpen();
    if (m_state != Insert && (m_current < 0 || m_current >= m_rows.size()))
        throw DbError(QStringLiteral("Either BOF or EOF is True, or the current record has been deleted"));
}

void Dataset::requireEditing() const
{
    if (m_state != Edit && m_state != Insert)
        throw DbError(QStringLiteral("Dataset not in edit or insert mode"));
}

void Dataset::first()
{
    requireOpen();
    leaveRow();
    m_current = m_rows.isEmpty() ? -1 : 0;
    m_eof = m_rows.isEmpty();
    emitCurrent();
}

void Dataset::next()
{
    requireOpen();
    leaveRow();
    if (m_current + 1 < m_rows.size()) {
        ++m_current;
        emitCurrent();
    } else {
        m_eof = true;
    }
}

void Dataset::last()
{
    requireOpen();
    leaveRow();
    m_current = int(m_rows.size()) - 1;
    m_eof = true;
    emitCurrent();
}

void Dataset::setRecNo(int row)
{
    requireOpen();
    if (row < 0 || row >= m_rows.size())
        return;
    leaveRow();
    m_eof = false;
    if (row != m_current) {
        m_current = row;
        emitCurrent();
    }
}

QStringList Dataset::columnNames() const
{
    QStringList names;
    for (const Column& c : m_columns)
        names << c.name;
    return names;
}

int Dataset::columnIndex(const QString& column) const
{
    return m_columnByName.value(column.toLower(), -1);
}

Dataset::Kind Dataset::columnKind(int column) const
{
    return m_columns.value(column).kind;
}

int Dataset::fieldIndex(const QString& column) const
{
    requireOpen();
    const int i = columnIndex(column);
    if (i < 0)
        throw DbError(QStringLiteral("%1: Field '%2' not found").arg(objectName(), column));
    return i;
}

QVariant Dataset::stored(int column) const
{
    if (m_state == Edit || m_state == Insert)
        return m_buffer.values.value(column);
    if (m_current < 0 || m_current >= m_rows.size())
        return QVariant();
    return m_rows[m_current].values.value(column);
}

QVariant Dataset::fromStorage(Kind kind, const QVariant& v) const
{
    if (v.isNull())
        return QVariant();
    switch (kind) {
    case Currency:
        return QVariant::fromValue(v.metaType().id() == QMetaType::Double ? Money::parse(QString::number(v.toDouble(), 'f', 4))
                                                                           : Money::fromUnits(v.toLongLong()));
    case Date:
        return QVariant(QDate::fromString(v.toString().left(10), Qt::ISODate));
    default:
        return v;
    }
}

QString Dataset::shown(Kind kind, const QVariant& v)
{
    if (v.isNull())
        return QString();
    switch (kind) {
    case Currency:
        return v.value<Money>().toString();
    case Date:
        return dateToText(v.toDate());
    default:
        return v.toString();
    }
}

QVariant Dataset::toStorage(Kind kind, const QVariant& v) const
{
    const int type = v.metaType().id();
    if (!v.isValid() || (v.isNull() && type != QMetaType::QByteArray))
        return QVariant();
    const bool isMoney = v.metaType() == QMetaType::fromType<Money>();
    const bool isText = type == QMetaType::QString;
    switch (kind) {
    case Currency:
        if (isMoney)
            return qlonglong(v.value<Money>().units());
        if (isText)
            return trimmed(v.toString()).isEmpty() ? QVariant() : QVariant(qlonglong(Money::parse(v.toString()).units()));
        if (type == QMetaType::Double)
            return qlonglong(Money::parse(QString::number(v.toDouble(), 'f', 4)).units());
        return qlonglong(Money::fromInt(v.toLongLong()).units());
    case Integer:
        if (isMoney)
            return qlonglong(v.value<Money>().units() / 10000);
        if (isText)
            return trimmed(v.toString()).isEmpty() ? QVariant() : QVariant(qlonglong(toInteger(v.toString())));
        return qlonglong(v.toLongLong());
    case Date:
        if (type == QMetaType::QDate || type == QMetaType::QDateTime) {
            const QDate d = v.toDate();
            return d.isValid() ? QVariant(dateToText(d)) : QVariant();
        }
        return trimmed(v.toString()).isEmpty() ? QVariant() : QVariant(dateToText(toDate(v.toString())));
    case Blob:
        return v.toByteArray();
    case Text:
        return isMoney ? v.value<Money>().toString() : v.toString();
    case Variant:
        return isMoney ? QVariant(qlonglong(v.value<Money>().units())) : v;
    }
    return v;
}

QVariant Dataset::value(const QString& column) const
{
    const int i = fieldIndex(column);
    if (m_columns[i].kind == Blob)
        return blob(column);
    return fromStorage(m_columns[i].kind, stored(i));
}

QString Dataset::text(const QString& column) const
{
    const int i = fieldIndex(column);
    if (m_columns[i].kind == Blob)
        return QString();
    return shown(m_columns[i].kind, fromStorage(m_columns[i].kind, stored(i)));
}

qint64 Dataset::integer(const QString& column) const
{
    const int i = fieldIndex(column);
    const QVariant v = fromStorage(m_columns[i].kind, stored(i));
    if (v.isNull())
        return 0;
    if (v.metaType() == QMetaType::fromType<Money>())
        return v.value<Money>().units() / 10000;
    if (v.metaType().id() == QMetaType::QString)
        return trimmed(v.toString()).isEmpty() ? 0 : toInteger(v.toString());
    return v.toLongLong();
}

Money Dataset::money(const QString& column) const
{
    const int i = fieldIndex(column);
    const QVariant v = fromStorage(m_columns[i].kind, stored(i));
    if (v.isNull())
        return Money();
    if (v.metaType() == QMetaType::fromType<Money>())
        return v.value<Money>();
    if (v.metaType().id() == QMetaType::QString)
        return trimmed(v.toString()).isEmpty() ? Money() : Money::parse(v.toString());
    return Money::fromInt(v.toLongLong());
}

QDate Dataset::date(const QString& column) const
{
    const int i = fieldIndex(column);
    const QVariant v = fromStorage(m_columns[i].kind, stored(i));
    if (v.isNull())
        return QDate();
    if (v.metaType().id() == QMetaType::QDate)
        return v.toDate();
    return toDate(v.toString());
}

QByteArray Dataset::blob(const QString& column) const
{
    const int i = fieldIndex(column);
    if ((m_state == Edit || m_state == Insert) && m_dirty.value(i))
        return m_buffer.values[i].toByteArray();
    if (m_columns[i].kind != Blob)
        return stored(i).toByteArray();
    if (m_state == Insert || m_current < 0 || m_current >= m_rows.size() || !m_hasRowid ||
        m_columns[i].origin.isEmpty())
        return QByteArray();
    sqlite3_stmt* stmt = m_conn->prepare(QStringLiteral("SELECT %1 FROM %2 WHERE _rowid_=?")
                                             .arg(quoted(m_columns[i].origin), quoted(m_table)));
    m_conn->bind(stmt, {m_rows[m_current].rowid});
    QByteArray bytes;
    const int rc = sqlite3_step(stmt);
    if (rc == SQLITE_ROW)
        bytes = columnValue(stmt, 0).toByteArray();
    sqlite3_reset(stmt);
    if (rc != SQLITE_ROW && rc != SQLITE_DONE)
        m_conn->fail();
    return bytes;
}

bool Dataset::isNull(const QString& column) const
{
    const int i = fieldIndex(column);
    if (m_columns[i].kind == Blob)
        return blob(column).isEmpty();
    return stored(i).isNull();
}

void Dataset::setValue(const QString& column, const QVariant& value)
{
    const int i = fieldIndex(column);
    requireEditing();
    m_buffer.values[i] = toStorage(m_columns[i].kind, value);
    m_dirty[i] = true;
    emit fieldChanged(m_columns[i].name);
}

QVariant Dataset::valueAt(int row, int column) const
{
    if (row < 0 || row >= m_rows.size() || column < 0 || column >= m_columns.size())
        return QVariant();
    return fromStorage(m_columns[column].kind, m_rows[row].values[column]);
}

QString Dataset::textAt(int row, int column) const
{
    return shown(m_columns.value(column).kind, valueAt(row, column));
}

void Dataset::append()
{
    requireOpen();
    leaveRow();
    if (!m_hasRowid)
        throw DbError(QStringLiteral("%1: the query cannot be updated").arg(objectName()));
    m_buffer = Row();
    m_buffer.values.resize(m_columns.size());
    m_dirty = QVector<bool>(m_columns.size(), false);
    m_state = Insert;
    emitCurrent();
}

void Dataset::edit()
{
    // Editing starts again from the stored row after a failed post, so that a handler that reads, adds
    // and posts does not add twice; the bound boxes keep their typing and put it in again at the post.
    if (m_postFailed) {
        if (m_state == Insert)
            cancel();
        m_state = Browse;
        m_postFailed = false;
    }
    requireRow();
    if (m_state != Browse)
        return;
    if (!m_hasRowid)
        throw DbError(QStringLiteral("%1: the query cannot be updated").arg(objectName()));
    m_buffer = m_rows[m_current];
    m_dirty = QVector<bool>(m_columns.size(), false);
    m_state = Edit;
}

void Dataset::post()
{
    requireOpen();
    if (m_state != Edit && m_state != Insert)
        return;
    // A row that cannot be written stays in the buffer, as the operator typed it, so that it can be
    // posted again once the cause is gone; moving to another row gives it up instead of retrying it.
    m_postFailed = true;
    for (qsizetype i = 0; i < m_postHooks.size();) {
        if (!m_postHooks[i].first) {
            m_postHooks.removeAt(i);
            continue;
        }
        const std::function<void()> hook = m_postHooks[i++].second;
        hook();
    }
    writeRow();
    m_postFailed = false;
}

void Dataset::leaveRow()
{
    if (m_state == Browse)
        return;
    if (m_postFailed)
        cancel();
    else
        post();
}

void Dataset::addPostHook(QObject* owner, const std::function<void()>& hook)
{
    m_postHooks.append({QPointer<QObject>(owner), hook});
}

void Dataset::writeRow()
{
    QStringList names;
    QVariantList params;
    for (int i = 0; i < m_columns.size(); ++i) {
        if (!m_dirty[i])
            continue;
        if (m_columns[i].origin.isEmpty())
            throw DbError(QStringLiteral("%1: field '%2' cannot be modified").arg(objectName(), m_columns[i].name));
        names << quoted(m_columns[i].origin);
        params << m_buffer.values[i];
    }
    // Blob bytes are not kept in the row set; the buffer keeps them until the row is written.
    const auto withoutBlobs = [this](Row row) {
        for (int i = 0; i < m_columns.size(); ++i)
            if (m_columns[i].kind == Blob)
                row.values[i] = QVariant();
        return row;
    };
    if (m_state == Insert) {
        QString sql;
        if (names.isEmpty()) {
            sql = QStringLiteral("INSERT INTO %1 DEFAULT VALUES").arg(quoted(m_table));
        } else {
            QStringList marks;
            for (int i = 0; i < names.size(); ++i)
                marks << QStringLiteral("?");
            sql = QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
                      .arg(quoted(m_table), names.join(u','), marks.join(u','));
        }
        m_conn->exec(sql, params);
        m_buffer.rowid = m_conn->lastInsertRowId();
        // The row is in the file: whatever fails from here on must not insert it a second time.
        m_rows.append(withoutBlobs(m_buffer));
        m_current = int(m_rows.size()) - 1;
        m_rowByRowid.insert(m_buffer.rowid, m_current);
        m_state = Browse;
        // Read back what the database filled in (autonumbers, defaults).
        QStringList readBack;
        QVector<int> readIndex;
        for (int i = 0; i < m_columns.size(); ++i) {
            if (!m_columns[i].origin.isEmpty() && m_columns[i].kind != Blob) {
                readBack << quoted(m_columns[i].origin);
                readIndex << i;
            }
        }
        if (!readBack.isEmpty()) {
            sqlite3_stmt* stmt = m_conn->prepare(
                QStringLiteral("SELECT %1 FROM %2 WHERE _rowid_=?").arg(readBack.join(u','), quoted(m_table)));
            m_conn->bind(stmt, {m_buffer.rowid});
            if (sqlite3_step(stmt) == SQLITE_ROW)
                for (int k = 0; k < readIndex.size(); ++k)
                    m_rows[m_current].values[readIndex[k]] = columnValue(stmt, k);
            sqlite3_reset(stmt);
        }
    } else {
        if (!names.isEmpty()) {
            params << m_buffer.rowid;
            m_conn->exec(QStringLiteral("UPDATE %1 SET %2=? WHERE _rowid_=?")
                             .arg(quoted(m_table), names.join(QStringLiteral("=?,"))),
                         params);
            // The row was deleted meanwhile (another screen, another copy): nothing was saved.
            if (sqlite3_changes(m_conn->handle()) == 0)
                throw DbError(RowGone);
        }
        m_rows[m_current] = withoutBlobs(m_buffer);
    }
    m_state = Browse;
    m_eof = false;
    emitData();
}

void Dataset::cancel()
{
    if (m_state != Edit && m_state != Insert)
        return;
    m_postFailed = false;
    m_state = Browse;
    emitCurrent();
}

void Dataset::remove()
{
    requireRow();
    if (m_state == Insert) {
        cancel();
        return;
    }
    m_state = Browse;
    m_postFailed = false;
    m_conn->exec(QStringLiteral("DELETE FROM %1 WHERE _rowid_=?").arg(quoted(m_table)), {m_rows[m_current].rowid});
    if (sqlite3_changes(m_conn->handle()) == 0)
        throw DbError(RowGone);
    m_rows.removeAt(m_current);
    m_rowIndexStale = true;
    if (m_current >= m_rows.size())
        m_current = int(m_rows.size()) - 1;
    m_eof = m_rows.isEmpty();
    emitData();
}

void Dataset::refresh()
{
    requireOpen();
    leaveRow();
    const qint64 mark = bookmark();
    const int position = m_current;
    load();
    m_current = -1;
    if (!gotoBookmark(mark))
        m_current = m_rows.isEmpty() ? -1 : qBound(0, position, int(m_rows.size()) - 1);
    m_eof = m_rows.isEmpty();
    emitData();
}

qint64 Dataset::bookmark() const
{
    if (m_current < 0 || m_current >= m_rows.size())
        return -1;
    return m_rows[m_current].rowid;
}

bool Dataset::gotoBookmark(qint64 mark)
{
    requireOpen();
    if (m_rowIndexStale) {
        m_rowByRowid.clear();
        for (int i = 0; i < m_rows.size(); ++i)
            m_rowByRowid.insert(m_rows[i].rowid, i);
        m_rowIndexStale = false;
    }
    const auto it = m_rowByRowid.constFind(mark);
    if (mark < 0 || it == m_rowByRowid.constEnd())
        return false;
    setRecNo(it.value());
    m_eof = false;
    return true;
}

bool Dataset::locate(const QString& column, const QString& value)
{
    const int i = fieldIndex(column);
    for (int row = 0; row < m_rows.size(); ++row) {
        if (textAt(row, i).compare(value, Qt::CaseInsensitive) == 0) {
            setRecNo(row);
            return true;
        }
    }
    return false;
}

void Dataset::disableControls()
{
    ++m_disabled;
}

void Dataset::enableControls()
{
    if (m_disabled > 0 && --m_disabled == 0 && m_pendingCurrent) {
        m_pendingCurrent = false;
        emit dataChanged();
        emit currentChanged();
    }
}

void Dataset::emitCurrent()
{
    if (m_disabled > 0) {
        m_pendingCurrent = true;
        return;
    }
    emit currentChanged();
}

void Dataset::emitData()
{
    if (m_disabled > 0) {
        m_pendingCurrent = true;
        return;
    }
    emit dataChanged();
    emit currentChanged();
}

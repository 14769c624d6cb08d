/*
 * Runs one SQL statement, keeps its rows in memory under a cursor, and writes changed rows back by
 * rowid. parse rewrites the statement so that it also returns the rowid and leaves blob bytes in
 * the file; load then reads the rows whole, or as bare rowids that complete and completeAll fill
 * in later. edit and append set up m_buffer, setValue changes it, and post sends the changed
 * columns through writeRow. The navigation methods call leaveRow before they move, so an open edit
 * is posted or given up first. Rowids lead back to row positions through the slots that rowOfMark
 * counts.
 */
#include "data/dataset.h"

#include "data/connection.h"
#include "data/convert.h"
#include "data/errors.h"
#include "data/text.h"

#include <QRegularExpression>
#include <QSet>

#include <algorithm>
#include <utility>

namespace {
// reloadRow filters on this alias from outside the statement that parse builds, so both must use
// the same name.
const QString RowidName = QStringLiteral("__rowid");
const QString RowGone = QStringLiteral("记录已不存在");

// Picks the kind by looking for words inside the declared type, in this order: DATETIME gives
// Date, BIGINT gives Integer, and VARCHAR(20) matches none and ends as Text. A null declaration
// gives Variant, while an empty but non-null one falls through to Text.
Dataset::Kind kindOf(const QString& declared)
{
    if (declared.isNull())
        return Dataset::Variant;
    const QString t = declared.toUpper();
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

// A savepoint rolled back unless released; inert when not wanted.
class Savepoint {
public:
    Savepoint(Connection* conn, bool wanted) : m_conn(wanted ? conn : nullptr)
    {
        if (m_conn)
            m_conn->exec(QStringLiteral("SAVEPOINT dataset_post"));
    }
    ~Savepoint()
    {
        if (!m_conn)
            return;
        // ROLLBACK TO undoes the work but leaves the savepoint open, so RELEASE has to follow.
        // Errors stop here because a destructor that throws while another exception is on its way
        // ends the program.
        try {
            m_conn->exec(QStringLiteral("ROLLBACK TO dataset_post"));
            m_conn->exec(QStringLiteral("RELEASE dataset_post"));
        } catch (const AppError&) {
            // The error that got us here is the one to report.
        }
    }
    void release()
    {
        // m_conn is cleared after the RELEASE, so if that throws the destructor still rolls back.
        if (m_conn)
            m_conn->exec(QStringLiteral("RELEASE dataset_post"));
        m_conn = nullptr;
    }

private:
    Connection* m_conn;
};

// The items of a select list, split at the commas outside parentheses and quotes.
QStringList selectItems(const QString& list)
{
    QStringList items;
    int depth = 0;
    // Holds the character that will close the quote being read, or null outside quotes. A doubled
    // quote, as in 'it''s', closes and reopens at once, so a comma after it still counts as
    // quoted.
    QChar quote;
    qsizetype start = 0;
    for (qsizetype i = 0; i < list.size(); ++i) {
        const QChar c = list[i];
        if (!quote.isNull()) {
            if (c == quote)
                quote = QChar();
        } else if (c == u'\'' || c == u'"' || c == u'`') {
            quote = c;
        } else if (c == u'[') {
            quote = u']';
        } else if (c == u'(') {
            ++depth;
        } else if (c == u')') {
            --depth;
        } else if (c == u',' && depth == 0) {
            items << list.mid(start, i - start);
            start = i + 1;
        }
    }
    // The last item has no comma after it. The list "a, f(b,c), 'x,y'" gives three items: a,
    // f(b,c) and 'x,y', the last two with their leading space.
    items << list.mid(start);
    return items;
}

// A select item that names a plain column ("pic", "[pic]", "dictionary.pic"): its name; otherwise empty.
QString plainColumn(const QString& item)
{
    // Takes an optional table prefix up to a dot, then one word with or without quotes. An item
    // with an alias, such as "pic as p", or with a call, such as "length(pic)", does not match and
    // gives an empty name.
    static const QRegularExpression column(
        QStringLiteral("^\\s*(?:[\\w\"\\[\\]`]+\\.)?[\"\\[`]?(\\w+)[\"\\]`]?\\s*$"));
    const QRegularExpressionMatch m = column.match(item);
    return m.hasMatch() ? m.captured(1) : QString();
}

int occurrences(const QString& text, const QRegularExpression& word)
{
    int n = 0;
    for (auto it = word.globalMatch(text); it.hasNext(); it.next())
        ++n;
    return n;
}

// How one statement is sent and read: worked out once per connection and schema.
struct Parsed {
    // The first name after FROM; empty when the statement has none.
    QString table;
    // Set for a plain select from one table. The result then carries the rowid as its column 0,
    // which moves every field one place to the right, and the rows can be edited.
    bool hasRowid = false;
    // The caller's statement unchanged when hasRowid is false.
    QString statement;
    bool star = false;         // "select *": the list below names the whole row
    QString items;             // the select list as sent, without the rowid
    QString tail;              // from the FROM clause on
    QSet<QString> blobColumns; // own blob columns, listed as NULL placeholders (lower case)
    QHash<QString, Dataset::PictureStore> pictures; // columns kept in a picture table, by lower-case name
};

// Pictures live in a table of their own, "<table>_pic", keyed by the owner's key column, so that reading
// the owner's rows never walks a picture's pages. Its other columns are fields of the owner.
QHash<QString, Dataset::PictureStore> pictureStores(Connection* conn, const QString& table)
{
    // Each column of the picture table that is not its key becomes one picture field. The owner
    // must have a column named like the key, since readBlob and writePicture look that name up in
    // both tables.
    QHash<QString, Dataset::PictureStore> stores;
    const QString pictures = table + QStringLiteral("_pic");
    QString key;
    QStringList values;
    for (const TableColumn& c : tableColumns(conn, pictures)) {
        if (c.key)
            key = c.name;
        else
            values << c.name;
    }
    // Without a key column, which is also the case when no columns are listed, the owner has no
    // picture fields.
    if (key.isEmpty())
        return stores;
    for (const QString& v : values)
        stores.insert(v.toLower(), Dataset::PictureStore{pictures, key, v});
    return stores;
}

// Returns a reference into the cache. The next call may clear the cache or move its entries, so
// the result must be copied, as load does, or used up at once, as reloadRow does. The cache has no
// lock and expects its callers on one thread.
const Parsed& parse(Connection* conn, const QString& sql)
{
    static const QRegularExpression fromClause(QStringLiteral("\\bfrom\\s+[\\[\"`]?(\\w+)[\\]\"`]?"),
                                               QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression plainSelect(QStringLiteral("^\\s*select\\s+(?!distinct\\b|all\\b)"),
                                                QRegularExpression::CaseInsensitiveOption);
    // The list is taken up to the first FROM that has white space before it; the end of that
    // capture is also where the tail begins.
    static const QRegularExpression selectList(QStringLiteral("^\\s*select\\s+(.*?)\\s+from\\b"),
                                               QRegularExpression::CaseInsensitiveOption |
                                                   QRegularExpression::DotMatchesEverythingOption);
    // Anything that may draw on more than one table, or on a derived one, makes the rows read-only:
    // a write could not be told which table and row it belongs to.
    static const QRegularExpression notOneTable(
        QStringLiteral("\\b(group\\s+by|union|intersect|except|join|with|having|values)\\b|\\bfrom\\s*\\(|"
                       "\\bfrom\\s+\\w+\\s*\\(|\\b(count|sum|min|max|avg|total|group_concat)\\s*\\(|"
                       "\\bfrom\\s+[\\w\"\\[\\]`]+(\\s+(as\\s+)?\\w+)?\\s*,"),
        QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression selectWord(QStringLiteral("\\bselect\\b"),
                                               QRegularExpression::CaseInsensitiveOption);
    // Bounded, and tied to the connection that was open and the schema it had.
    static QHash<QString, Parsed> cache;
    const QString key = QStringLiteral("%1/%2/").arg(conn->generation()).arg(conn->schemaVersion()) + sql;
    auto found = cache.constFind(key);
    if (found != cache.constEnd())
        return *found;
    // The whole cache is dropped at 256 entries; statements still in use are simply parsed again.
    if (cache.size() >= 256)
        cache.clear();

    Parsed p;
    const QRegularExpressionMatch from = fromClause.match(sql);
    p.table = from.hasMatch() ? from.captured(1) : QString();
    // These tests run on the raw text, so a second SELECT in a WHERE clause, or a keyword inside a
    // string literal, also makes the rows read-only.
    p.hasRowid = !p.table.isEmpty() && plainSelect.match(sql).hasMatch() &&
                 !notOneTable.match(sql).hasMatch() && occurrences(sql, selectWord) == 1;
    p.statement = sql;
    if (p.hasRowid) {
        const QRegularExpressionMatch list = selectList.match(sql);
        QVector<TableColumn> columns;
        if (list.hasMatch()) {
            columns = tableColumns(conn, p.table);
            p.pictures = pictureStores(conn, p.table);
            for (const TableColumn& c : columns)
                p.pictures.remove(c.name.toLower()); // a column of the row itself wins
        }
        // Stepping through the rows never reads a picture: blob columns are sent as NULL placeholders and
        // read one at a time when asked for.
        QStringList items;
        if (list.hasMatch() && list.captured(1).trimmed() == u"*") {
            bool ownBlobs = false;
            for (const TableColumn& c : columns)
                ownBlobs = ownBlobs || c.type.toUpper().contains(QLatin1String("BLOB"));
            // Without blob columns of its own the table can be sent as "*". Otherwise the star has
            // to be spelled out column by column, so that the blobs can be replaced by
            // placeholders.
            if (!ownBlobs) {
                items << QStringLiteral("*");
            } else {
                for (const TableColumn& c : columns) {
                    if (c.type.toUpper().contains(QLatin1String("BLOB"))) {
                        items << QStringLiteral("NULL AS %1").arg(quotedName(c.name));
                        p.blobColumns.insert(c.name.toLower());
                    } else {
                        items << quotedName(c.name);
                    }
                }
            }
            // Pictures follow the table's own columns, in the order of the hash, which is not
            // fixed. Their fields must be found by name, not by position.
            for (const Dataset::PictureStore& s : std::as_const(p.pictures))
                items << QStringLiteral("NULL AS %1").arg(quotedName(s.column));
        } else if (list.hasMatch()) {
            QHash<QString, QString> ownBlobs;
            for (const TableColumn& c : columns)
                if (c.type.toUpper().contains(QLatin1String("BLOB")))
                    ownBlobs.insert(c.name.toLower(), c.name);
            // An item that is not a plain column has an empty name here, is found in neither hash
            // and is sent as written.
            for (const QString& item : selectItems(list.captured(1))) {
                const QString name = plainColumn(item).toLower();
                if (p.pictures.contains(name)) {
                    items << QStringLiteral("NULL AS %1").arg(quotedName(p.pictures[name].column));
                } else if (ownBlobs.contains(name)) {
                    items << QStringLiteral("NULL AS %1").arg(quotedName(ownBlobs[name]));
                    p.blobColumns.insert(name);
                } else {
                    items << item.trimmed();
                }
            }
            // Only the picture columns that the statement names are fields.
            QHash<QString, Dataset::PictureStore> named;
            // The placeholders just written are compared as text, which tells the pictures that
            // were asked for from the rest of the picture table.
            for (const QString& item : items)
                for (auto it = p.pictures.cbegin(); it != p.pictures.cend(); ++it)
                    if (item == QStringLiteral("NULL AS %1").arg(quotedName(it->column)))
                        named.insert(it.key(), it.value());
            p.pictures = named;
        }
        // Lets load fetch single rows by rowid with the same items, which needs a list that covers
        // the whole row.
        p.star = list.hasMatch() && list.captured(1).trimmed() == u"*";
        p.items = items.join(u',');
        p.tail = sql.mid(list.capturedEnd(1)).trimmed();
        // With pic a blob column, "select id, pic from dictionary where id=3" becomes SELECT
        // _rowid_ AS __rowid, id, then NULL under the name pic, then the tail "from dictionary
        // where id=3".
        p.statement = QStringLiteral("SELECT _rowid_ AS %1, ").arg(RowidName) + p.items + u' ' + p.tail;
        // A list that touches FROM, as in "select *from t", is not matched by selectList. The
        // rowid is then put in after SELECT and the rest stays as written, without placeholders.
        if (!list.hasMatch())
            p.statement =
                QString(sql).replace(plainSelect, QStringLiteral("SELECT _rowid_ AS %1, ").arg(RowidName));
    }
    return *cache.insert(key, p);
}
} // namespace

qint64 RowCells::mark() const
{
    // Column 0 of the statement is the rowid. The cells read from the statement as it stands, so a
    // reader must take what it needs before it returns.
    return m_stmt->integer(0);
}

qint64 RowCells::integer(int column) const
{
    // Moved by one past the rowid, so that the reader's first column is 0.
    return m_stmt->integer(column + 1);
}

QString RowCells::text(int column) const
{
    return m_stmt->text(column + 1);
}

Dataset::Dataset(Connection* conn, QObject* parent) : QObject(parent), m_conn(conn) {}

Dataset::~Dataset()
{
    // The write listener holds a bare pointer to this object, so it has to be taken off before the
    // object goes.
    listenForWrites(false);
}

// Closes the dataset and forgets the row reader, so setRowReader has to come after this and before
// open(). The overload of open that takes a statement calls this too and would drop a reader set
// earlier.
void Dataset::setSql(const QString& sql, const QVariantList& params)
{
    close();
    m_readerColumns.clear();
    m_rowReader = nullptr;
    m_sql = sql;
    m_params = params;
    // m_sql and m_params keep what the caller gave, for reloadRow and for messages; load runs
    // m_prepared with m_bound. The two pairs must not be mixed, as their parameters may differ in
    // number.
    m_prepared = sql;
    m_bound = params;
    // "... where id=" followed by a number the program appended: one prepared statement for every number.
    bindTrailingNumber(m_prepared, m_bound);
}

// The names take effect at the next load, and only for a "select *" with a rowid. load drops a
// name that is unknown, repeated or a blob, and the names after it then move down by one in
// RowCells.
void Dataset::setRowReader(const QStringList& columns, RowReader reader)
{
    m_readerColumns = columns;
    m_rowReader = std::move(reader);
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
    // An open dataset is left as it is, with its rows and cursor; refresh is the call that reads
    // again.
    if (isOpen())
        return;
    load();
    m_state = Browse;
    m_current = m_rows.isEmpty() ? -1 : 0;
    m_eof = m_rows.isEmpty();
    emitData();
}

// Replaces the columns, the rows and the lookups built on them. The state and the cursor are left
// to the callers, open and refresh, which must set the cursor afterwards because the old position
// means nothing in the new rows.
void Dataset::load()
{
    const Parsed parsed = parse(m_conn, m_prepared);
    m_table = parsed.table;
    m_hasRowid = parsed.hasRowid;
    const QString& statement = parsed.statement;

    Statement* stmt = m_conn->prepare(statement);
    stmt->bind(m_bound);
    // Number of leading statement columns that are not fields: 1 with the rowid, otherwise 0.
    const int first = m_hasRowid ? 1 : 0;
    const int count = stmt->columnCount();
    m_columns.clear();
    m_columnByName.clear();
    m_asked.clear();
    ++m_generation;
    m_textIndex.clear();
    for (int i = first; i < count; ++i) {
        Column c;
        c.name = stmt->columnName(i);
        c.origin = stmt->originName(i);
        c.kind = kindOf(stmt->declaredType(i));
        // A placeholder is a NULL expression and has no origin column. Giving it back its name as
        // origin makes the field readable by readBlob and writable by writeRow; a computed column
        // matches neither set and keeps an empty origin, which writeRow refuses.
        if (c.origin.isEmpty()) {
            const QString lower = c.name.toLower();
            if (parsed.blobColumns.contains(lower)) {
                c.kind = Blob;
                c.origin = c.name;
            } else if (const auto store = parsed.pictures.constFind(lower);
                       store != parsed.pictures.constEnd()) {
                c.kind = Blob;
                c.origin = c.name;
                c.picture = *store;
            }
        }
        // If two columns share a name, the later one is found by that name.
        m_columnByName.insert(c.name.toLower(), int(m_columns.size()));
        m_columns.append(c);
    }
    m_rows.clear();
    m_rowByRowid.clear();
    m_removedSlots.clear();
    // Empty means that the rows were read whole; reread relies on this to tell the two ways of
    // loading apart.
    m_fetchSql.clear();
    // Only the reader's columns are stepped over, for the reader; the rows keep none of their fields, each
    // is read from the file when first asked for.
    QVector<int> readerColumns;
    if (!m_readerColumns.isEmpty() && m_hasRowid && parsed.star) {
        QStringList names;
        for (const QString& name : std::as_const(m_readerColumns)) {
            const int i = m_columnByName.value(name.toLower(), -1);
            if (i >= 0 && m_columns[i].kind != Blob && !m_columns[i].origin.isEmpty() &&
                !readerColumns.contains(i)) {
                readerColumns << i;
                names << quotedName(m_columns[i].origin);
            }
        }
        if (!readerColumns.isEmpty()) {
            // The reader's own columns are lazy too, since the values it is shown are not kept in
            // the row.
            for (int i = 0; i < m_columns.size(); ++i)
                m_columns[i].lazy = m_columns[i].kind != Blob;
            // This list has no rowid in front, so complete reads field i from statement column i.
            // m_fullSql does have it, so completeAll reads column i + 1.
            m_fetchSql =
                QStringLiteral("SELECT %1 FROM %2 WHERE _rowid_=?").arg(parsed.items, quotedName(m_table));
            m_fullSql = statement;
            // For reader columns id and name this sends the rowid, id and name with the original
            // tail, so the rows come in the same selection and order as from the full statement.
            // The first statement served to describe the columns and is not stepped.
            const QString narrowed = QStringLiteral("SELECT _rowid_ AS %1, ").arg(RowidName) +
                                     names.join(u',') + u' ' + parsed.tail;
            stmt = m_conn->prepare(narrowed);
            stmt->bind(m_bound);
        }
    }
    // The reader is used for one load, while m_readerColumns stays: a later refresh still reads
    // the rows on demand but calls no reader.
    const RowReader reader = std::exchange(m_rowReader, nullptr);
    try {
        // One of the two loops runs: this one when there are reader columns, the one below when
        // there are none.
        while (!readerColumns.isEmpty() && stmt->next()) {
            Row row;
            row.rowid = stmt->integer(0);
            row.slot = int(m_rows.size());
            row.complete = false;
            if (reader)
                reader(RowCells(stmt));
            m_rows.append(std::move(row));
        }
        // Counts the rows whose complete flag is false. While it is above zero the dataset must
        // hear of writes, so that unread rows can be read before they change.
        m_incomplete = readerColumns.isEmpty() ? 0 : int(m_rows.size());
        listenForWrites(m_incomplete > 0);
        while (readerColumns.isEmpty() && stmt->next()) {
            Row row;
            // Rows without a rowid get -1, which rowOfMark treats as no row.
            row.rowid = m_hasRowid ? stmt->integer(0) : -1;
            row.slot = int(m_rows.size());
            row.values.resize(m_columns.size());
            for (int i = 0; i < m_columns.size(); ++i) {
                // Blob bytes stay in the file until asked for.
                if (m_columns[i].kind != Blob)
                    row.values[i] = stmt->value(i + first);
            }
            m_rows.append(std::move(row));
        }
    } catch (...) {
        // The statement is reset on failure as well, so that it does not stay open halfway through
        // its rows.
        stmt->reset();
        m_rows.clear();
        throw;
    }
    stmt->reset();
    // Fresh rows have slots 0 to n-1, equal to their positions. The lookup by rowid is built when
    // rowOfMark first needs it.
    m_nextSlot = int(m_rows.size());
    m_rowIndexStale = true;
}

// Reads one row again through the dataset's own statement, without moving the cursor. Returns
// false, with nothing changed, when the mark is not in the set, the rows have no rowid, some row
// is still unread, an edit is open, or the row no longer meets the statement's conditions.
bool Dataset::reloadRow(qint64 mark)
{
    requireOpen();
    const int row = rowOfMark(mark);
    if (row < 0 || !m_hasRowid || m_incomplete > 0 || m_state != Browse)
        return false;
    // The statement is wrapped whole, so its conditions still apply. The mark's placeholder comes
    // after the statement's own, which is why it is bound last.
    const QString sql =
        QStringLiteral("SELECT * FROM (%1) WHERE %2=?").arg(parse(m_conn, m_sql).statement, RowidName);
    Statement* stmt = m_conn->prepare(sql);
    stmt->bind(QVariantList(m_params) << mark);
    if (!stmt->next()) {
        stmt->reset();
        return false;
    }
    Row& stored = m_rows[row];
    // The old values are needed after the row is overwritten, to find its entries in the text
    // indexes and for the listeners of rowWritten.
    const QVector<QVariant> before = stored.values;
    for (int i = 0; i < m_columns.size(); ++i)
        if (m_columns[i].kind != Blob)
            stored.values[i] = stmt->value(i + 1);
    stmt->reset();
    // The old text is taken out before the new one goes in. If the new value is not text, that
    // column's index is dropped, and locate tries to build it again when next asked.
    for (auto it = m_textIndex.begin(); it != m_textIndex.end();) {
        unindex(*it, it.key(), before.value(it.key()), mark);
        if (!reindex(*it, it.key(), row))
            it = m_textIndex.erase(it);
        else
            ++it;
    }
    emit rowWritten(row, false, before);
    return true;
}

// Raised by writeRow when an update matches no row although the rowid still exists, so the caller
// can tell a changed record from a deleted one.
RowChangedError::RowChangedError(Dataset* dataset)
    : DbError(QStringLiteral("该记录已被其他用户修改，请刷新后再修改！")), m_dataset(dataset)
{
}

// Gives up what was typed and takes the row's values from the file again. If an edit was open, a
// new one is started on the fresh values. A row being inserted has nothing stored and is left
// alone.
void Dataset::reread()
{
    requireRow();
    if (m_state == Insert)
        return;
    const bool editing = m_state == Edit;
    // This has to come before reloadRow, which refuses to work while an edit is open, and before
    // edit(), which would return early.
    m_state = Browse;
    m_postFailed = false;
    Row& stored = m_rows[m_current];
    const QVector<QVariant> before = stored.values;
    if (!m_fetchSql.isEmpty()) {
        // Rows read on demand: the row is read again as when first asked for.
        if (stored.complete) {
            // The row is turned back into an unread one, with the count raised to match, because
            // complete skips a finished row and lowers the count when done. If it was the only
            // unread row, listening has to start again.
            stored.complete = false;
            if (m_incomplete++ == 0)
                listenForWrites(true);
        }
        complete(m_current);
        emit rowWritten(m_current, false, before);
    } else if (!reloadRow(stored.rowid)) {
        throw DbError(RowGone);
    }
    if (editing)
        edit();
    emitCurrent();
    emit rowReread();
}

// Drops the rows and an open edit without posting it; a caller that wants the edit saved must post
// first. The post hooks stay registered for the next opening.
void Dataset::close()
{
    if (!isOpen())
        return;
    m_rows.clear();
    m_incomplete = 0;
    listenForWrites(false);
    m_rowByRowid.clear();
    m_removedSlots.clear();
    m_columns.clear();
    m_columnByName.clear();
    m_asked.clear();
    ++m_generation;
    m_textIndex.clear();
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

// A row being inserted counts as a current row, even in an empty set, because its values are in
// the buffer.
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

// At the last row the cursor stays where it is and m_eof alone is set, with no signal. That is
// what ends a loop over the rows, which would otherwise see the last row again and again.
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
    // Set at once, although the cursor stands on a real row, so a following next() has nowhere to
    // go.
    m_eof = true;
    emitCurrent();
}

// A position out of range is ignored, and an open edit is then left untouched. The range is
// checked before leaveRow, which holds because a row posted from an insert goes to the end and
// shifts no other.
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
    // Each spelling is lowered once per open; after that a lookup is one hash probe.
    const auto asked = m_asked.constFind(column);
    if (asked != m_asked.constEnd())
        return *asked;
    const int i = m_columnByName.value(column.toLower(), -1);
    // Names that were not found are remembered too, as -1. The table is emptied with the columns,
    // in load and close.
    m_asked.insert(column, i);
    return i;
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

// Gives the current row's value in its stored form. During an edit it comes from the buffer, which
// edit() fills from a finished row, so nothing has to be fetched then.
QVariant Dataset::stored(int column) const
{
    if (m_state == Edit || m_state == Insert)
        return m_buffer.values.value(column);
    if (m_current < 0 || m_current >= m_rows.size())
        return QVariant();
    if (m_columns.value(column).lazy)
        complete(m_current);
    return m_rows[m_current].values.value(column);
}

// Reads the fields of one row by its rowid, once. It is const because plain reads lead here. If
// the row has been deleted it throws and leaves the row marked as unread.
void Dataset::complete(int row) const
{
    Row& r = m_rows[row];
    if (r.complete)
        return;
    Statement* stmt = m_conn->prepare(m_fetchSql);
    stmt->bind({r.rowid});
    const bool found = stmt->next();
    if (found) {
        r.values.resize(m_columns.size());
        for (int i = 0; i < m_columns.size(); ++i)
            if (m_columns[i].lazy)
                r.values[i] = stmt->value(i);
    }
    // Reset comes before the throw, so the statement is closed on both ways out.
    stmt->reset();
    if (!found)
        throw DbError(RowGone);
    r.complete = true;
    if (--m_incomplete == 0)
        listenForWrites(false);
}

void Dataset::listenForWrites(bool on) const
{
    // Several paths may ask for the state already in force; this keeps the listener from being set
    // or cleared twice.
    if (on == m_listening)
        return;
    m_listening = on;
    Dataset* self = const_cast<Dataset*>(this);
    m_conn->setWriteListener(this, on ? Connection::WriteListener([self](const QString& table, qint64 rowid) {
                                 self->keepStored(table, rowid);
                             })
                                      : Connection::WriteListener());
}

void Dataset::keepStored(const QString& table, qint64 rowid)
{
    // The rows are a static set: what a write is about to change is read first, as it stood.
    if (table.compare(m_table, Qt::CaseInsensitive) != 0 || m_incomplete == 0)
        return;
    // A rowid names the one row to save. A negative one means that the rows concerned are not
    // known, so the unread ones are read together.
    if (rowid >= 0) {
        const int row = rowOfMark(rowid);
        if (row >= 0)
            complete(row);
        return;
    }
    completeAll();
}

// Fills the unread rows in one pass over the full statement and matches them by rowid, since the
// result may have changed since load. Rows that are new in the file are skipped and rows already
// read keep their values. An unread row that no longer turns up stays unread, so the count stays
// above zero and listening goes on.
void Dataset::completeAll() const
{
    if (m_incomplete == 0)
        return;
    Statement* stmt = m_conn->prepare(m_fullSql);
    stmt->bind(m_bound);
    while (stmt->next()) {
        const int row = rowOfMark(stmt->integer(0));
        if (row < 0 || m_rows[row].complete)
            continue;
        Row& r = m_rows[row];
        r.values.resize(m_columns.size());
        for (int i = 0; i < m_columns.size(); ++i)
            if (m_columns[i].lazy)
                r.values[i] = stmt->value(i + 1);
        r.complete = true;
        --m_incomplete;
    }
    stmt->reset();
    if (m_incomplete <= 0) {
        m_incomplete = 0;
        listenForWrites(false);
    }
}

// Turns a stored value into the type the program works with. Money is stored in ten-thousandths,
// so 125000 is 12.5; a floating-point number goes through text with four decimals. A date is read
// from its first ten characters, which cuts off a time.
QVariant Dataset::fromStorage(Kind kind, const QVariant& v) const
{
    if (v.isNull())
        return QVariant();
    switch (kind) {
    case Currency:
        return QVariant::fromValue(v.metaType().id() == QMetaType::Double
                                       ? Money::parse(QString::number(v.toDouble(), 'f', 4))
                                       : Money::fromUnits(v.toLongLong()));
    case Date:
        return QVariant(QDate::fromString(v.toString().left(10), Qt::ISODate));
    default:
        return v;
    }
}

// Expects a value that has been through fromStorage: the conversions below look for Money and
// QDate, not for stored numbers and text.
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

// The way back from fromStorage, used by setValue. Null goes in as null, and so does blank text
// for money, integers and dates, rather than as zero or an invalid date.
QVariant Dataset::toStorage(Kind kind, const QVariant& v) const
{
    const int type = v.metaType().id();
    if (!v.isValid() || (v.isNull() && type != QMetaType::QByteArray))
        return QVariant();
    const bool isMoney = v.metaType() == QMetaType::fromType<Money>();
    const bool isText = type == QMetaType::QString;
    switch (kind) {
    // Money of 12.5 and the text "12.5" are both stored as 125000.
    case Currency:
        if (isMoney)
            return qlonglong(v.value<Money>().units());
        if (isText)
            return trimmed(v.toString()).isEmpty() ? QVariant()
                                                   : QVariant(qlonglong(Money::parse(v.toString()).units()));
        if (type == QMetaType::Double)
            return qlonglong(Money::parse(QString::number(v.toDouble(), 'f', 4)).units());
        return qlonglong(Money::fromInt(v.toLongLong()).units());
    case Integer:
        // Whole-number division drops the fraction towards zero: 12.75 is 127500 units and gives
        // 12, and -1.5 gives -1.
        if (isMoney)
            return qlonglong(v.value<Money>().units() / 10000);
        if (isText)
            return trimmed(v.toString()).isEmpty() ? QVariant()
                                                   : QVariant(qlonglong(toInteger(v.toString())));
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
        // A Text column takes money as its display text, while the Variant case below takes it as
        // its number of units.
        return isMoney ? v.value<Money>().toString() : v.toString();
    case Variant:
        return isMoney ? QVariant(qlonglong(v.value<Money>().units())) : v;
    }
    return v;
}

QVariant Dataset::value(const QString& column) const
{
    const int i = fieldIndex(column);
    // The rows hold no blob bytes, so these are fetched through blob().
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
    return integerOf(fromStorage(m_columns[i].kind, stored(i)));
}

// Null and blank text count as 0, and money loses its fraction as in toStorage.
qint64 Dataset::integerOf(const QVariant& v)
{
    if (v.isNull())
        return 0;
    if (v.metaType() == QMetaType::fromType<Money>())
        return v.value<Money>().units() / 10000;
    if (v.metaType().id() == QMetaType::QString)
        return trimmed(v.toString()).isEmpty() ? 0 : toInteger(v.toString());
    return v.toLongLong();
}

qint64 Dataset::integerAt(int row, int column) const
{
    if (row < 0 || row >= m_rows.size() || column < 0 || column >= m_columns.size())
        return 0;
    const QVariant& v = storedAt(row, column);
    if (v.metaType().id() == QMetaType::LongLong)
        return v.toLongLong();
    return integerOf(fromStorage(m_columns[column].kind, v));
}

qint64 Dataset::markAt(int row) const
{
    return row >= 0 && row < m_rows.size() ? m_rows[row].rowid : -1;
}

// Reads the row set and not the buffer, so during an edit the current row still gives its old
// value. The result refers into the row set, or to a shared null value when out of range, and must
// not be kept across a change to the rows.
const QVariant& Dataset::storedAt(int row, int column) const
{
    static const QVariant none;
    if (row < 0 || row >= m_rows.size() || column < 0 || column >= m_columns.size())
        return none;
    if (m_columns[column].lazy)
        complete(row);
    const QVector<QVariant>& values = m_rows[row].values;
    return column < values.size() ? values[column] : none;
}

// Null and blank text give a default Money; a number from a column that is not Currency goes
// through fromInt, not through units.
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
    // Bytes set during this edit are in the buffer. An untouched blob in Edit is read from the
    // file below, and one in Insert is empty because there is no stored row yet.
    if ((m_state == Edit || m_state == Insert) && m_dirty.value(i))
        return m_buffer.values[i].toByteArray();
    if (m_columns[i].kind != Blob)
        return stored(i).toByteArray();
    if (m_state == Insert || m_current < 0 || m_current >= m_rows.size())
        return QByteArray();
    return readBlob(i, m_rows[m_current].rowid);
}

// Goes to the file by rowid, so it ignores an open edit and leaves the cursor alone.
QByteArray Dataset::storedBlob(qint64 mark, const QString& column) const
{
    const int i = fieldIndex(column);
    if (m_columns[i].kind != Blob)
        return QByteArray();
    return readBlob(i, mark);
}

QByteArray Dataset::readBlob(int column, qint64 rowid) const
{
    const Column& c = m_columns[column];
    if (!m_hasRowid || c.origin.isEmpty() || rowid < 0)
        return QByteArray();
    // A picture is reached through the owner's key: for key id, the picture table is searched for
    // the id that the owner's row with this rowid holds. The key column has the same name in both
    // tables. No match leaves the result empty.
    const QString sql = c.picture.table.isEmpty()
                            ? QStringLiteral("SELECT %1 FROM %2 WHERE _rowid_=?")
                                  .arg(quotedName(c.origin), quotedName(m_table))
                            : QStringLiteral("SELECT %1 FROM %2 WHERE %3=(SELECT %3 FROM %4 WHERE _rowid_=?)")
                                  .arg(quotedName(c.picture.column), quotedName(c.picture.table),
                                       quotedName(c.picture.key), quotedName(m_table));
    Statement* stmt = m_conn->prepare(sql);
    stmt->bind({rowid});
    QByteArray bytes;
    if (stmt->next())
        bytes = stmt->value(0).toByteArray();
    stmt->reset();
    return bytes;
}

bool Dataset::isNull(const QString& column) const
{
    const int i = fieldIndex(column);
    // Reads the bytes to decide, so it costs as much as fetching the blob; one of zero length
    // counts as null.
    if (m_columns[i].kind == Blob)
        return blob(column).isEmpty();
    return stored(i).isNull();
}

// Changes the buffer and not the file. The column is marked even if the value equals the old one,
// and is then part of the write.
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
    if (m_columns[column].lazy)
        complete(row);
    // Blob fields are kept as null in the rows, so they come out null here.
    return fromStorage(m_columns[column].kind, m_rows[row].values.value(column));
}

QString Dataset::textAt(int row, int column) const
{
    const Kind kind = m_columns.value(column).kind;
    // Text as stored needs no conversion: the copy of the value and the conversions are skipped.
    if (kind == Currency || kind == Date || kind == Blob)
        return shown(kind, valueAt(row, column));
    const QVariant& v = storedAt(row, column);
    return v.metaType().id() == QMetaType::QString ? v.toString() : shown(kind, v);
}

// Starts a new row in the buffer with null in each field. m_current keeps pointing at the row that
// was left, which is where cancel returns to and what bookmark still gives.
void Dataset::append()
{
    requireOpen();
    leaveRow();
    if (!m_hasRowid)
        throw DbError(readOnlyMessage());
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
        // A failed insert has no stored row to start again from. It is given up, and the edit goes
        // to the row m_current still points at; requireRow throws if there is none.
        if (m_state == Insert)
            cancel();
        m_state = Browse;
        m_postFailed = false;
    }
    requireRow();
    // An edit or insert already under way keeps its buffer, so calling edit() twice loses nothing.
    if (m_state != Browse)
        return;
    if (!m_hasRowid)
        throw DbError(readOnlyMessage());
    // The buffer and the comparison in writeRow both need the row's full set of stored values.
    complete(m_current);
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
    // Hooks run before the write, so what they put in the buffer with setValue is saved with the
    // row. A hook that throws stops the post with m_postFailed still set. Hooks whose owner has
    // been destroyed are dropped on the way.
    for (qsizetype i = 0; i < m_postHooks.size();) {
        if (!m_postHooks[i].first) {
            m_postHooks.removeAt(i);
            continue;
        }
        // The hook is copied and the index moved on before the call, because a hook that adds
        // another may move the list's storage.
        const std::function<void()> hook = m_postHooks[i++].second;
        hook();
    }
    writeRow();
    m_postFailed = false;
}

// Callers move the cursor after this returns, so a post that throws keeps them on the row with its
// buffer. The next attempt to move finds m_postFailed set and cancels the edit.
void Dataset::leaveRow()
{
    if (m_state == Browse)
        return;
    if (m_postFailed)
        cancel();
    else
        post();
}

// The hook lives as long as its owner and outlasts close and open. Added twice it runs twice, and
// with a null owner it is removed at the first post without having run.
void Dataset::addPostHook(QObject* owner, const std::function<void()>& hook)
{
    m_postHooks.append({QPointer<QObject>(owner), hook});
}

// Writes the changed columns of the buffer to the file, then takes the result into the row set.
// Memory is touched after the savepoint is released, so an SQL error leaves the rows, the buffer
// and the state as they were for another try.
void Dataset::writeRow()
{
    QStringList names;
    QVariantList params;
    QVector<int> pictures;
    for (int i = 0; i < m_columns.size(); ++i) {
        if (!m_dirty[i])
            continue;
        if (m_columns[i].origin.isEmpty())
            throw DbError(
                QStringLiteral("%1: field '%2' cannot be modified").arg(objectName(), m_columns[i].name));
        // Pictures belong to another table and are written after the row, when an inserted row has
        // its key.
        if (!m_columns[i].picture.table.isEmpty()) {
            pictures << i;
            continue;
        }
        names << quotedName(m_columns[i].origin);
        params << m_buffer.values[i];
    }
    // The row, its read-back and its pictures are written together or not at all: after a failure the
    // file holds nothing of it, and posting again writes it once.
    Savepoint savepoint(m_conn, true);
    // The rowid and the values read back go into this copy, so that a failure further down does
    // not alter the typed buffer.
    Row written = m_buffer;
    if (m_state == Insert) {
        QString sql;
        // An INSERT cannot have an empty column list; this form creates the row from the defaults
        // alone.
        if (names.isEmpty()) {
            sql = QStringLiteral("INSERT INTO %1 DEFAULT VALUES").arg(quotedName(m_table));
        } else {
            QStringList marks;
            for (int i = 0; i < names.size(); ++i)
                marks << QStringLiteral("?");
            sql = QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
                      .arg(quotedName(m_table), names.join(u','), marks.join(u','));
        }
        m_conn->exec(sql, params);
        written.rowid = m_conn->lastInsertRowId();
        // Read back what the database filled in (autonumbers, defaults).
        QStringList readBack;
        QVector<int> readIndex;
        // Computed columns have nothing to read back, and blobs are not kept in the rows.
        for (int i = 0; i < m_columns.size(); ++i) {
            if (!m_columns[i].origin.isEmpty() && m_columns[i].kind != Blob) {
                readBack << quotedName(m_columns[i].origin);
                readIndex << i;
            }
        }
        if (!readBack.isEmpty()) {
            const QString select = QStringLiteral("SELECT %1 FROM %2 WHERE _rowid_=?")
                                       .arg(readBack.join(u','), quotedName(m_table));
            Statement* stmt = m_conn->prepare(select);
            stmt->bind({written.rowid});
            const bool found = stmt->next();
            if (found)
                for (int k = 0; k < readIndex.size(); ++k)
                    written.values[readIndex[k]] = stmt->value(k);
            stmt->reset();
            if (!found)
                throw DbError(RowGone);
        }
    } else if (!names.isEmpty()) {
        // Written only while the row still holds every value it was read with, so that a change made
        // since by another desk or another connection is refused rather than overwritten unseen.
        QStringList where{QStringLiteral("_rowid_=?")};
        // Parameters follow the order of the question marks: the new values, then the rowid, then
        // the old values. Changing name in a table with id and name gives SET name=? WHERE
        // _rowid_=? AND id IS ? AND name IS ?.
        params << written.rowid;
        // The row set still holds the values as read, since editing changes the buffer.
        const Row& read = m_rows[m_current];
        // IS is used because = is not true for two nulls, and a row with an empty field would then
        // look changed. Blobs are left out, as their old bytes are not in memory.
        for (int i = 0; i < m_columns.size(); ++i) {
            if (m_columns[i].origin.isEmpty() || m_columns[i].kind == Blob)
                continue;
            where << quotedName(m_columns[i].origin) + QStringLiteral(" IS ?");
            params << read.values.value(i);
        }
        m_conn->execOnRow(QStringLiteral("UPDATE %1 SET %2=? WHERE %3")
                              .arg(quotedName(m_table), names.join(QStringLiteral("=?,")),
                                   where.join(QStringLiteral(" AND "))),
                          params, m_table, written.rowid);
        if (m_conn->changes() == 0) {
            // Nothing was saved: the row was changed or deleted meanwhile.
            Statement* stmt =
                m_conn->prepare(QStringLiteral("SELECT 1 FROM %1 WHERE _rowid_=?").arg(quotedName(m_table)));
            stmt->bind({written.rowid});
            const bool exists = stmt->next();
            stmt->reset();
            if (exists)
                throw RowChangedError(this);
            throw DbError(RowGone);
        }
    }
    // Reached with no UPDATE before it when pictures are the sole change; the old values are not
    // compared in that case.
    for (int i : std::as_const(pictures))
        writePicture(m_columns[i].picture, written.rowid, m_buffer.values[i].toByteArray());
    savepoint.release();

    // Blob bytes are not kept in the row set.
    for (int i = 0; i < m_columns.size(); ++i)
        if (m_columns[i].kind == Blob)
            written.values[i] = QVariant();
    m_buffer = written;
    // Noted before the state returns to Browse, because the steps below and the signal still need
    // it.
    const bool inserted = m_state == Insert;
    QVector<QVariant> before;
    if (inserted) {
        // A new row goes to the end whatever order the statement asks for, with a slot higher than
        // those given out before, so slots keep rising with position.
        m_buffer.slot = m_nextSlot++;
        m_rows.append(m_buffer);
        m_current = int(m_rows.size()) - 1;
        if (!m_rowIndexStale)
            m_rowByRowid.insert(m_buffer.rowid, m_buffer.slot);
    } else {
        // An edited row keeps its slot, so the lookup by rowid needs no change.
        m_buffer.slot = m_rows[m_current].slot;
        before = std::move(m_rows[m_current].values);
        m_rows[m_current] = m_buffer;
    }
    m_state = Browse;
    m_eof = false;
    for (auto it = m_textIndex.begin(); it != m_textIndex.end();) {
        // An inserted row has no old values and nothing to take out of the indexes.
        if (!before.isEmpty())
            unindex(*it, it.key(), before.value(it.key()), m_buffer.rowid);
        if (!reindex(*it, it.key(), m_current))
            it = m_textIndex.erase(it);
        else
            ++it;
    }
    // Goes out even while controls are disabled, unlike the signals of emitData, so a listener can
    // follow each row. The state is Browse by now and reads give the stored row.
    emit rowWritten(m_current, inserted, before);
    emitData();
}

void Dataset::writePicture(const PictureStore& store, qint64 rowid, const QByteArray& bytes)
{
    // The picture row is keyed by the owner's key value; a row without one cannot hold a picture.
    const QString keyOf =
        QStringLiteral("(SELECT %1 FROM %2 WHERE _rowid_=?)").arg(quotedName(store.key), quotedName(m_table));
    Statement* stmt = m_conn->prepare(QStringLiteral("SELECT ") + keyOf);
    stmt->bind({rowid});
    const bool found = stmt->next();
    const QVariant key = found ? stmt->value(0) : QVariant();
    stmt->reset();
    if (!found)
        throw DbError(RowGone);
    if (key.isNull())
        throw DbError(QStringLiteral("%1: 记录没有 %2，不能保存图片").arg(objectName(), store.key));
    // Empty bytes mean no picture, and the picture row is deleted rather than kept with an empty
    // value.
    if (bytes.isEmpty()) {
        m_conn->exec(
            QStringLiteral("DELETE FROM %1 WHERE %2=?").arg(quotedName(store.table), quotedName(store.key)),
            {key});
        return;
    }
    // Update first and insert if no row was there. The parameters change places between the two
    // statements because each follows its own order of question marks.
    m_conn->exec(QStringLiteral("UPDATE %1 SET %3=? WHERE %2=?")
                     .arg(quotedName(store.table), quotedName(store.key), quotedName(store.column)),
                 {bytes, key});
    if (m_conn->changes() == 0)
        m_conn->exec(QStringLiteral("INSERT INTO %1 (%2, %3) VALUES (?, ?)")
                         .arg(quotedName(store.table), quotedName(store.key), quotedName(store.column)),
                     {key, bytes});
}

QString Dataset::readOnlyMessage() const
{
    return QStringLiteral("%1: 查询结果不能修改（语句不是对单个表的简单查询）: %2").arg(objectName(), m_sql);
}

// The cursor was not moved by edit or append, so going back to Browse is enough to show the stored
// row again. The buffer's content is left behind unused.
void Dataset::cancel()
{
    if (m_state != Edit && m_state != Insert)
        return;
    m_postFailed = false;
    m_state = Browse;
    emitCurrent();
}

// Deletes the current row in the file first and in memory after that, so an SQL error leaves the
// row set as it was. An open edit is dropped, and a row being inserted is merely cancelled.
void Dataset::remove()
{
    requireRow();
    if (m_state == Insert) {
        cancel();
        return;
    }
    if (!m_hasRowid)
        throw DbError(readOnlyMessage());
    m_state = Browse;
    m_postFailed = false;
    m_conn->execOnRow(QStringLiteral("DELETE FROM %1 WHERE _rowid_=?").arg(quotedName(m_table)),
                      {m_rows[m_current].rowid}, m_table, m_rows[m_current].rowid);
    if (m_conn->changes() == 0)
        throw DbError(RowGone);
    // The index by rowid stays valid: the row's slot is noted as gone, and positions after it are found
    // by counting the gone slots before theirs. Rebuilt only when many have gone.
    if (!m_rowIndexStale) {
        const int slot = m_rows[m_current].slot;
        m_rowByRowid.remove(m_rows[m_current].rowid);
        // The list is kept sorted because rowOfMark counts in it by binary search.
        m_removedSlots.insert(std::lower_bound(m_removedSlots.begin(), m_removedSlots.end(), slot), slot);
        // With 16,000 rows the lookup is rebuilt once more than 1,256 have gone.
        if (m_removedSlots.size() > 256 + m_rows.size() / 16)
            m_rowIndexStale = true;
    }
    const int removed = m_current;
    // Rowid and values are saved before the row leaves the set, for the text indexes and the
    // signal.
    const qint64 removedRowid = m_rows[removed].rowid;
    complete(removed);
    const QVector<QVariant> before = std::move(m_rows[removed].values);
    m_rows.removeAt(removed);
    // The following row moves up into the cursor's position. After the last row was removed the
    // cursor goes to the new last one, or to -1 when the set is empty.
    if (m_current >= m_rows.size())
        m_current = int(m_rows.size()) - 1;
    m_eof = m_rows.isEmpty();
    for (auto it = m_textIndex.begin(); it != m_textIndex.end(); ++it)
        unindex(*it, it.key(), before.value(it.key()), removedRowid);
    emit rowRemoved(removed, before);
    emitData();
}

// Reads the rows again and returns to the same record by rowid. If it is gone, or the rows have no
// rowid, the old position is used, held within the new range: position 7 among 5 rows becomes 4.
void Dataset::refresh()
{
    requireOpen();
    leaveRow();
    const qint64 mark = bookmark();
    const int position = m_current;
    load();
    // Forgets the old position, so that setRecNo takes the found row as a move even if its number
    // is the same.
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
    const int row = rowOfMark(mark);
    if (row < 0)
        return false;
    setRecNo(row);
    m_eof = false;
    return true;
}

// Gives the position of the row with this rowid, or -1. The lookup holds slots, which stay fixed
// when rows are removed, and is built again here when marked as stale.
int Dataset::rowOfMark(qint64 mark) const
{
    if (mark < 0)
        return -1;
    if (m_rowIndexStale) {
        m_rowByRowid.clear();
        m_rowByRowid.reserve(m_rows.size());
        // Renumbering makes slot and position equal again, so the list of removed slots starts
        // empty.
        for (int i = 0; i < m_rows.size(); ++i) {
            m_rows[i].slot = i;
            m_rowByRowid.insert(m_rows[i].rowid, i);
        }
        m_nextSlot = int(m_rows.size());
        m_removedSlots.clear();
        m_rowIndexStale = false;
    }
    const auto it = m_rowByRowid.constFind(mark);
    if (it == m_rowByRowid.constEnd())
        return -1;
    const int slot = it.value();
    // The position is the slot less the number of removed slots below it. With slots 0 to 4 and
    // slot 1 removed, slot 3 is at position 2; a row then appended gets slot 5 and position 4.
    return slot - int(std::lower_bound(m_removedSlots.cbegin(), m_removedSlots.cend(), slot) -
                      m_removedSlots.cbegin());
}

// Files a row under its case-folded text, with a null under the empty key. The index keeps rowids
// because positions shift when rows are removed. False means that the value is neither text nor
// null, and the caller must give up the index for this column. With inOrder false the caller has
// to go through the rows from top to bottom.
bool Dataset::addToIndex(TextIndex& index, int column, int row, bool inOrder) const
{
    const QVariant& v = storedAt(row, column);
    QString key;
    if (v.metaType().id() == QMetaType::QString)
        key = static_cast<const QString*>(v.constData())->toCaseFolded();
    else if (!v.isNull())
        return false; // shown only after formatting: the column is searched row by row
    QVector<qint64>& rows = index[key];
    const qint64 mark = m_rows[row].rowid;
    // Appending keeps the order when the row comes after the last one filed, which spares the
    // search below.
    if (!inOrder || rows.isEmpty() || rowOfMark(rows.last()) < row) {
        rows.append(mark);
    } else {
        // Kept in row order, so that the first row of a text is found first.
        const auto at = std::lower_bound(rows.begin(), rows.end(), row,
                                         [this](qint64 m, int r) { return rowOfMark(m) < r; });
        rows.insert(at, mark);
    }
    return true;
}

bool Dataset::reindex(TextIndex& index, int column, int row) const
{
    return addToIndex(index, column, row, true);
}

void Dataset::unindex(TextIndex& index, int column, const QVariant& stored, qint64 mark) const
{
    Q_UNUSED(column);
    // The key must be made exactly as in addToIndex, or the entry would not be found and would
    // stay behind.
    const QString key = stored.metaType().id() == QMetaType::QString
                            ? static_cast<const QString*>(stored.constData())->toCaseFolded()
                            : QString();
    const auto bucket = index.find(key);
    if (bucket == index.end())
        return;
    bucket->removeOne(mark);
    if (bucket->isEmpty())
        index.erase(bucket);
}

// Moves to the first row whose field equals the text, ignoring case, and returns false with the
// cursor unmoved if there is none. It compares the row set, not an open edit, which is posted or
// given up when setRecNo moves to the match.
bool Dataset::locate(const QString& column, const QString& value)
{
    const int i = fieldIndex(column);
    const Kind kind = m_columns[i].kind;
    if (m_columns[i].lazy)
        completeAll(); // one statement for all rows rather than one per row
    // The sought text is put in the column's stored form once; rows are compared on their stored values,
    // and only a row whose stored form cannot be told apart that way is formatted.
    enum Match { No, Yes, Format };
    std::function<Match(const QVariant&)> match;
    const auto isInteger = [](const QVariant& v) { return v.metaType().id() == QMetaType::LongLong; };
    switch (kind) {
    case Integer:
    case Currency: {
        // Both are stored as whole numbers (money in ten-thousandths): the sought text is turned into one,
        // and only its canonical spelling can equal a stored number's text.
        qlonglong sought = 0;
        bool canonical = false;
        if (kind == Integer) {
            bool ok = false;
            sought = value.toLongLong(&ok);
            // The text "007" reads as 7 but is not how 7 is written, so it matches no stored
            // integer.
            canonical = ok && QString::number(sought) == value;
        } else {
            // Text that is not an amount makes the parse throw; canonical stays false and no
            // whole-number value matches.
            try {
                const Money m = Money::parse(value);
                sought = m.units();
                canonical = m.toString().compare(value, Qt::CaseInsensitive) == 0;
            } catch (const AppError&) {
            }
        }
        // Captured by copy, because sought and canonical end with this block while match is called
        // after it.
        match = [=](const QVariant& v) {
            if (v.isNull())
                return value.isEmpty() ? Yes : No;
            if (isInteger(v))
                return canonical && v.toLongLong() == sought ? Yes : No;
            return Format;
        };
        break;
    }
    case Date:
        match = [&value](const QVariant& v) {
            if (v.isNull())
                return value.isEmpty() ? Yes : No;
            // A stored day shows as itself; anything else is formatted to be sure.
            if (!value.isEmpty() && v.metaType().id() == QMetaType::QString &&
                QStringView(v.toString()).left(10).compare(value, Qt::CaseInsensitive) != 0 &&
                v.toString().size() >= 10)
                return No;
            return Format;
        };
        break;
    case Text:
        match = [&value](const QVariant& v) {
            if (v.metaType().id() != QMetaType::QString)
                return Format;
            // Letter case aside, equal texts are of equal length.
            const QString& text = *static_cast<const QString*>(v.constData());
            if (text.size() != value.size())
                return No;
            // Codes differ most often at their end: one folded character settles most rows.
            if (!text.isEmpty() && text.back().toCaseFolded() != value.back().toCaseFolded())
                return No;
            return text.compare(value, Qt::CaseInsensitive) == 0 ? Yes : No;
        };
        break;
    default:
        match = [](const QVariant&) { return Format; };
    }
    // The index holds rowids, so rows without them are compared one by one below.
    if (kind == Text && m_hasRowid) {
        // Text columns are found through an index of their folded texts, built at the first search.
        auto index = m_textIndex.find(i);
        if (index == m_textIndex.end()) {
            TextIndex built;
            bool usable = true;
            // One value that is neither text nor null ends the build. Nothing is kept then, the
            // rows are searched one by one, and the next search tries again.
            for (int row = 0; row < m_rows.size() && usable; ++row)
                usable = addToIndex(built, i, row, false);
            if (usable)
                index = m_textIndex.insert(i, built);
        }
        if (index != m_textIndex.end()) {
            // The marks are in row order, so the first that passes the check is the topmost match.
            const QVector<qint64> rows = index->value(value.toCaseFolded());
            for (qint64 mark : rows) {
                const int row = rowOfMark(mark);
                if (row >= 0 && match(storedAt(row, i)) == Yes) {
                    setRecNo(row);
                    return true;
                }
            }
            return false;
        }
    }
    for (int row = 0; row < m_rows.size(); ++row) {
        const Match m = match(storedAt(row, i));
        // Where the stored form did not settle it, the text as shown is compared.
        if (m == Yes || (m == Format && textAt(row, i).compare(value, Qt::CaseInsensitive) == 0)) {
            setRecNo(row);
            return true;
        }
    }
    return false;
}

// Calls nest: signals stay held back until enableControls has been called as often as this.
void Dataset::disableControls()
{
    ++m_disabled;
}

void Dataset::enableControls()
{
    // Whatever was held back goes out once as both signals, even if the cursor alone had moved. A
    // call without a matching disableControls does nothing.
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
        // Shares one flag with emitCurrent, as enableControls sends both signals in either case.
        m_pendingCurrent = true;
        return;
    }
    emit dataChanged();
    emit currentChanged();
}

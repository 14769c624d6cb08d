#pragma once

#include "data/errors.h"
#include "data/money.h"

#include <QByteArray>
#include <QDate>
#include <QHash>
#include <QObject>
#include <QPointer>
#include <QStringList>
#include <QVariant>
#include <QVector>
#include <functional>

class Connection;
class Statement;

// The cells of one row as the engine steps over it, handed to a row reader: the reader's columns by position.
class RowCells {
public:
    qint64 mark() const;
    qint64 integer(int column) const;
    // Null reads "".
    QString text(int column) const;

private:
    friend class Dataset;
    explicit RowCells(const Statement* stmt) : m_stmt(stmt) {}
    const Statement* m_stmt;
};

// A query over one table: a static, scrollable set of rows with a current row. Rows can be edited,
// appended, posted and deleted (SQLite's rowid identifies them); blob columns are read on demand.
class Dataset : public QObject {
    Q_OBJECT
public:
    enum State { Inactive, Browse, Edit, Insert };
    // How a column's values are stored: currency as ten-thousandths, dates as ISO day text.
    enum Kind { Variant, Integer, Text, Currency, Date, Blob };

    // Where a column kept apart from the rows (a picture) is stored: its table, the owner's key column
    // (also the picture table's key) and the column.
    struct PictureStore {
        QString table;
        QString key;
        QString column;
    };

    // One stored row (the storage itself, public only so that it can be moved as bytes).
    struct Row {
        qint64 rowid = -1;
        int slot = -1;            // the row's number in the index by rowid
        bool complete = true;     // every column read
        QVector<QVariant> values; // until complete, only up to the last column read with the rows
    };

    explicit Dataset(Connection* conn, QObject* parent = nullptr);
    ~Dataset() override;

    void setSql(const QString& sql, const QVariantList& params = {});
    // For a "select *" over one table: the rows keep none of their values (each is read from the file when
    // first asked for), and the next open hands the reader these columns of every row as it steps over
    // them, in row order; later refreshes do not. Cleared by setSql. The reader must not use the connection.
    using RowReader = std::function<void(const RowCells&)>;
    void setRowReader(const QStringList& columns, RowReader reader);
    QString sql() const { return m_sql; }
    QVariantList params() const { return m_params; }
    Connection* connection() const { return m_conn; }
    void open();
    void open(const QString& sql, const QVariantList& params = {});
    void openTable(const QString& table);
    void close();
    bool isOpen() const { return m_state != Inactive; }
    State state() const { return m_state; }
    QString tableName() const { return m_table; }

    int recordCount() const { return int(m_rows.size()); }
    bool isEmpty() const { return m_rows.isEmpty(); }
    bool eof() const { return m_eof; }
    void first();
    void next();
    void last();
    int recNo() const { return m_current; }
    void setRecNo(int row);

    int columnCount() const { return int(m_columns.size()); }
    QStringList columnNames() const;
    int columnIndex(const QString& column) const;
    bool hasColumn(const QString& column) const { return columnIndex(column) >= 0; }
    Kind columnKind(int column) const;

    // Fields of the current row by column name (any letter case); a null reads "" or 0.
    QVariant value(const QString& column) const;
    QString text(const QString& column) const;
    qint64 integer(const QString& column) const;
    Money money(const QString& column) const;
    QDate date(const QString& column) const;
    QByteArray blob(const QString& column) const;
    // The stored blob of the row with the mark, whatever row is current (pictures shown later).
    QByteArray storedBlob(qint64 mark, const QString& column) const;
    bool isNull(const QString& column) const;
    // Writes a field of the row being edited or appended; the value is converted to the column's kind.
    void setValue(const QString& column, const QVariant& value);

    // Cell access by position, the column resolved once with columnIndex; blob cells read as null.
    QVariant valueAt(int row, int column) const;
    QString textAt(int row, int column) const;
    qint64 integerAt(int row, int column) const;
    // The value as stored: currency as ten-thousandths, dates as ISO text (for measuring and comparing
    // without formatting).
    const QVariant& storedAt(int row, int column) const;
    qint64 markAt(int row) const;
    // A stored value of the column as valueAt gives it.
    QVariant fromStored(int column, const QVariant& stored) const
    {
        return fromStorage(columnKind(column), stored);
    }
    // Changes whenever the rows are replaced as a whole (open, refresh, close).
    quint64 generation() const { return m_generation; }

    void append();
    void edit();
    void post();
    void cancel();
    void remove();
    void refresh();
    // Reads the current row again as it now stands, after a post was refused because the row changed
    // meanwhile: what was put into the row is given up, and an edit starts again from the row as read.
    // Throws DbError when the row is gone.
    void reread();
    // Reads the one row with the mark again from the file after a statement changed it, without reading
    // the others; false when the row is not among the rows or no longer matches.
    bool reloadRow(qint64 mark);

    qint64 bookmark() const;
    bool gotoBookmark(qint64 mark);
    // First row whose column equals the value without regard to letter case.
    bool locate(const QString& column, const QString& value);

    // Bound controls put their input into the row at each post. Called directly, not through a signal,
    // so that their errors (a text that does not convert) reach the handler that posts.
    void addPostHook(QObject* owner, const std::function<void()>& hook);

    void disableControls();
    void enableControls();
    bool controlsDisabled() const { return m_disabled > 0; }

signals:
    void dataChanged();    // opened, closed, refreshed or rows added/removed
    void currentChanged(); // the current row moved
    void fieldChanged(const QString& column);
    // After a post wrote the row at that position; before holds its stored values until then (none for
    // an appended row). Sent before dataChanged, even while controls are disabled.
    void rowWritten(int row, bool inserted, const QVector<QVariant>& before);
    // After reread() read the current row again: for screens that fill their boxes from the row themselves.
    void rowReread();
    // After the row that stood at that position was deleted, with its stored values.
    void rowRemoved(int row, const QVector<QVariant>& before);

private:
    struct Column {
        QString name;
        QString origin;
        Kind kind = Variant;
        PictureStore picture; // table empty when the column is in the row itself
        bool lazy = false;    // read per row when first asked for
    };

    void requireOpen() const;
    void requireRow() const;
    void requireEditing() const;
    int fieldIndex(const QString& column) const;
    static qint64 integerOf(const QVariant& v);
    int rowOfMark(qint64 mark) const;
    void complete(int row) const;
    // Folded text -> rowids of the rows holding it, in row order; for locate on a text column.
    using TextIndex = QHash<QString, QVector<qint64>>;
    bool addToIndex(TextIndex& index, int column, int row, bool inOrder) const;
    bool reindex(TextIndex& index, int column, int row) const;
    void unindex(TextIndex& index, int column, const QVariant& stored, qint64 mark) const;
    void listenForWrites(bool on) const;
    void keepStored(const QString& table, qint64 rowid);
    void completeAll() const;
    QVariant stored(int column) const;
    QVariant fromStorage(Kind kind, const QVariant& v) const;
    QVariant toStorage(Kind kind, const QVariant& v) const;
    // A field value as text: currency in general format, dates as ISO days, null as "".
    static QString shown(Kind kind, const QVariant& v);
    void load();
    void writeRow();
    // Before the current row changes: posts the row being edited, or gives it up when its post failed.
    void leaveRow();
    void writePicture(const PictureStore& store, qint64 rowid, const QByteArray& bytes);
    QByteArray readBlob(int column, qint64 rowid) const;
    QString readOnlyMessage() const;
    void emitCurrent();
    void emitData();

    Connection* m_conn;
    QString m_sql;
    QVariantList m_params;
    QString m_prepared; // the statement as prepared, with m_bound for its parameters
    QVariantList m_bound;
    QString m_table;
    QStringList m_readerColumns; // a row reader's columns: the rows then keep none of their values
    RowReader m_rowReader;
    QString m_fetchSql; // reads the lazy columns of one row
    QString m_fullSql;  // reads them for every row
    mutable int m_incomplete = 0;
    mutable bool m_listening = false;
    bool m_hasRowid = false;
    QVector<Column> m_columns;
    QHash<QString, int> m_columnByName;  // by lower-case name
    mutable QHash<QString, int> m_asked; // by the spellings asked for
    mutable QVector<Row> m_rows;
    // rowid -> slot; a row's position is its slot less the removed slots before it.
    mutable QHash<qint64, int> m_rowByRowid;
    mutable QVector<int> m_removedSlots; // sorted
    mutable int m_nextSlot = 0;
    mutable bool m_rowIndexStale = false;
    quint64 m_generation = 0;
    QHash<int, TextIndex> m_textIndex; // by column, built at the first locate
    int m_current = -1;
    bool m_eof = true;
    State m_state = Inactive;
    Row m_buffer;              // the row being edited or appended
    QVector<bool> m_dirty;     // columns written in the buffer
    bool m_postFailed = false; // the buffer holds a row whose post failed
    QVector<QPair<QPointer<QObject>, std::function<void()>>> m_postHooks;
    int m_disabled = 0;
    bool m_pendingCurrent = false;
};

// A post refused because the row no longer holds what the dataset read (another desk or connection
// changed it); nothing was written and the row being edited keeps what was put into it. The dataset is
// the one to reread() (null once it is gone).
class RowChangedError : public DbError {
public:
    explicit RowChangedError(Dataset* dataset);
    Dataset* dataset() const { return m_dataset; }

private:
    QPointer<Dataset> m_dataset;
};

// Rows are moved with their bytes when one is deleted from the middle.
Q_DECLARE_TYPEINFO(Dataset::Row, Q_RELOCATABLE_TYPE);

/*
 * Shows a dataset's rows in a table that reads each cell on demand, with a painted footer of
 * counts and sums beneath it. Dataset signals arrive in DataGrid, which updates its row count and
 * resolved columns inside the model's begin and end calls, so the view learns of a change as it
 * happens. The footer keeps its sums between changes and adjusts them by single rows while the
 * dataset's generation and the counted rows still match; otherwise it counts again. The current
 * row is synchronised both ways, with a flag that stops one direction from triggering the other.
 * Edits go the opposite way, from the model into the dataset, and come back as signals.
 */
#include "widgets/datagrid.h"

#include "data/oplog.h"

#include "data/dataset.h"
#include "widgets/guard.h"

#include <QAbstractTableModel>
#include <QFontMetricsF>
#include <QHeaderView>
#include <QPainter>
#include <QScrollBar>
#include <QSet>
#include <QTableView>
#include <QVBoxLayout>

#include <algorithm>
#include <limits>
#include <vector>

// The table model reads every cell from the dataset when the view asks for it.
class GridModel : public QAbstractTableModel {
public:
    explicit GridModel(DataGrid* grid) : QAbstractTableModel(grid), m_grid(grid) {}

    int rowCount(const QModelIndex& parent = QModelIndex()) const override
    {
        // The count is the one last announced to the view, not the dataset's own: the two may
        // differ until the dataset's signal has been handled. A valid parent has no children,
        // since this is a flat table.
        return parent.isValid() ? 0 : m_grid->m_modelRows;
    }
    int columnCount(const QModelIndex& parent = QModelIndex()) const override
    {
        return parent.isValid() ? 0 : int(m_grid->m_columns.size());
    }
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role) override;

    // These forward the base class's protected calls so that DataGrid can bracket its own state.
    // m_modelRows and m_columns must change between a begin and its end, or the view works with
    // indexes that no longer fit.
    void beginReset() { beginResetModel(); }
    void endReset() { endResetModel(); }
    void beginInsert(int row) { beginInsertRows(QModelIndex(), row, row); }
    void endInsert() { endInsertRows(); }
    void beginRemove(int row) { beginRemoveRows(QModelIndex(), row, row); }
    void endRemove() { endRemoveRows(); }
    void rowChanged(int row)
    {
        // Without columns there is no last cell to name: the second index would be for column -1.
        if (columnCount() > 0)
            emit dataChanged(index(row, 0), index(row, columnCount() - 1));
    }
    void refreshAll();

private:
    DataGrid* m_grid;
};

// The footer row: painted under the table, cell for cell under its columns.
class GridFooter : public QWidget {
public:
    explicit GridFooter(DataGrid* grid) : QWidget(grid), m_grid(grid) {}
    // Width 0 leaves the width to the layout; the height is one text line plus 8 pixels.
    QSize sizeHint() const override { return QSize(0, fontMetrics().height() + 8); }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    DataGrid* m_grid;
};

namespace {
bool isNumeric(const QVariant& v)
{
    switch (v.metaType().id()) {
    case QMetaType::Int:
    case QMetaType::LongLong:
    case QMetaType::Double:
        return true;
    default:
        // Money is an application type with no enumerator in QMetaType, so it cannot be a case
        // label and is compared by its meta type.
        return v.metaType() == QMetaType::fromType<Money>();
    }
}

QString footerString(const QVariant& v, bool twoDecimals)
{
    if (v.isNull())
        return QString();
    if (v.metaType() == QMetaType::fromType<Money>())
        return twoDecimals ? v.value<Money>().toTwoDecimals() : v.value<Money>().toString();
    // Fifteen significant digits hide binary rounding noise: 0.1 + 0.2 is shown as 0.3, not
    // 0.30000000000000004.
    if (v.metaType().id() == QMetaType::Double)
        return QString::number(v.toDouble(), 'g', 15);
    return v.toString();
}
} // namespace

QVariant GridModel::data(const QModelIndex& index, int role) const
{
    // The edit role gives the same formatted text as the display role, so the editor opens on a
    // string and setData gets back what was typed in it.
    if (role == Qt::DisplayRole || role == Qt::EditRole)
        return m_grid->cellText(index.row(), index.column());
    if (role == Qt::TextAlignmentRole) {
        const bool right = isNumeric(m_grid->cellValue(index.row(), index.column()));
        return int((right ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignVCenter);
    }
    if (role == Qt::BackgroundRole && m_grid->m_rowColor) {
        const QColor color = m_grid->m_rowColor(index.row());
        // An empty variant tells the view to keep its default background.
        return color.isValid() ? QVariant(color) : QVariant();
    }
    return QVariant();
}

QVariant GridModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (role != Qt::DisplayRole)
        return QVariant();
    if (orientation == Qt::Vertical)
        return section + 1;
    return m_grid->columnTitle(section);
}

Qt::ItemFlags GridModel::flags(const QModelIndex& index) const
{
    Qt::ItemFlags f = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
    // A cell can be edited only when its column resolves to a dataset column; with a closed
    // dataset, or a field the dataset lacks, sourceColumn gives -1 and the cell stays selectable
    // but fixed.
    if (!m_grid->m_readOnly && m_grid->sourceColumn(index.column()) >= 0)
        f |= Qt::ItemIsEditable;
    return f;
}

// Writes one cell as a complete edit of its row: move, edit, set, post. It emits no dataChanged
// itself; the repaint and the footer follow from the dataset's signals, handled in
// datasetRowWritten and datasetChanged.
bool GridModel::setData(const QModelIndex& index, const QVariant& value, int role)
{
    Dataset* ds = m_grid->dataset();
    if (role != Qt::EditRole || !ds || m_grid->m_readOnly)
        return false;
    const QString field = m_grid->columnField(index.column());
    return runGuarded([&] {
        // A screen that names its own operation around the grid keeps it.
        const Operation operation(Operation::current().isEmpty() ? QStringLiteral("表格修改")
                                                                 : Operation::current());
        // edit, setValue and post take no row number and work on the current record, so the
        // dataset must be moved to the edited row first.
        ds->setRecNo(index.row());
        ds->edit();
        try {
            ds->setValue(field, value);
            ds->post();
        } catch (...) {
            // Withdraws the edit begun above when the value or the post is refused, then lets the
            // error go on to runGuarded, whose result becomes the view's answer.
            ds->cancel();
            throw;
        }
    });
}

void GridModel::refreshAll()
{
    if (rowCount() > 0 && columnCount() > 0)
        emit dataChanged(index(0, 0), index(rowCount() - 1, columnCount() - 1));
}

void GridFooter::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.fillRect(rect(), palette().window());
    const QTableView* view = m_grid->view();
    const QHeaderView* header = view->horizontalHeader();
    const QRect viewport = view->viewport()->geometry();
    // Converts the viewport's left edge to footer coordinates, so a visible row-number header
    // shifts the footer too. With view and footer at x 0 and the viewport starting at 31, a column
    // at viewport position 100 is painted at 131.
    const int left = view->x() + viewport.x() - x();
    // Scrolled columns can have negative viewport positions; the clip keeps them from being
    // painted left of the table's cells.
    p.setClipRect(QRect(left, 0, viewport.width(), height()));
    p.setPen(palette().color(QPalette::Mid));
    for (int c = 0; c < m_grid->columnCount(); ++c) {
        if (header->isSectionHidden(c))
            continue;
        const QRect cell(left + header->sectionViewportPosition(c), 0, header->sectionSize(c), height());
        p.drawLine(cell.topRight(), cell.bottomRight());
        const QVariant value = m_grid->footerValue(c);
        if (value.isNull())
            continue;
        p.setPen(palette().color(QPalette::WindowText));
        p.drawText(cell.adjusted(4, 0, -4, 0),
                   (isNumeric(value) ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignVCenter,
                   m_grid->footerText(c));
        // Back to the line colour: the next cell's border and the line along the top are drawn
        // with this pen.
        p.setPen(palette().color(QPalette::Mid));
    }
    p.drawLine(left, 0, left + viewport.width(), 0);
}

DataGrid::DataGrid(QWidget* parent) : QWidget(parent)
{
    m_view = new QTableView(this);
    m_view->setObjectName(QStringLiteral("view"));
    m_model = new GridModel(this);
    m_view->setModel(m_model);
    m_view->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_view->setSelectionMode(QAbstractItemView::SingleSelection);
    // Matches m_readOnly, which starts true; setReadOnly changes both together.
    m_view->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_view->setWordWrap(false);
    m_view->horizontalHeader()->setHighlightSections(false);
    m_view->horizontalHeader()->setSectionsMovable(false);
    // Uniform row heights: a grid of any size opens without measuring its rows.
    QHeaderView* rows = m_view->verticalHeader();
    rows->setSectionResizeMode(QHeaderView::Fixed);
    rows->setDefaultSectionSize(m_view->fontMetrics().height() + 6);
    rows->hide();

    m_footer = new GridFooter(this);
    m_footer->hide();
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(m_view);
    layout->addWidget(m_footer);

    // The footer takes its cell positions from the header at paint time and holds none itself, so
    // each resize, geometry change or sideways scroll has to repaint it.
    auto repaintFooter = [this] { m_footer->update(); };
    connect(m_view->horizontalHeader(), &QHeaderView::sectionResized, m_footer, repaintFooter);
    connect(m_view->horizontalHeader(), &QHeaderView::geometriesChanged, m_footer, repaintFooter);
    connect(m_view->horizontalScrollBar(), &QScrollBar::valueChanged, m_footer, repaintFooter);
    // Must come after setModel, which gives the view a new selection model; a connection made
    // earlier would be to the wrong object.
    connect(m_view->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            [this](const QModelIndex& current) { viewMoved(current.row()); });
}

DataGrid::~DataGrid()
{
    // Taking the view down asks the model for titles: it goes while the columns are still here.
    if (m_dataset)
        disconnect(m_dataset, nullptr, this, nullptr);
    delete m_view;
    m_view = nullptr;
}

void DataGrid::setDataset(Dataset* dataset)
{
    if (m_dataset)
        disconnect(m_dataset, nullptr, this, nullptr);
    m_dataset = dataset;
    if (dataset) {
        connect(dataset, &Dataset::dataChanged, this, &DataGrid::datasetChanged);
        connect(dataset, &Dataset::currentChanged, this, &DataGrid::datasetMoved);
        connect(dataset, &Dataset::rowWritten, this, &DataGrid::datasetRowWritten);
        connect(dataset, &Dataset::rowRemoved, this, &DataGrid::datasetRowRemoved);
        // With the dataset gone, datasetChanged sees no open dataset: it takes the rows to 0, and
        // drops the columns too if they were the automatic ones.
        connect(dataset, &QObject::destroyed, this, [this] {
            m_dataset = nullptr;
            datasetChanged();
        });
    }
    // datasetChanged goes first because datasetMoved checks the row against m_modelRows, which
    // would still be the previous dataset's count.
    datasetChanged();
    datasetMoved();
}

void DataGrid::addColumn(const QString& field, const QString& title)
{
    m_model->beginReset();
    // The first named column replaces the automatic ones; later calls append.
    if (m_autoColumns)
        m_columns.clear();
    m_autoColumns = false;
    m_columns.append(Column{field, title.isEmpty() ? field : title});
    resolveColumns();
    m_model->endReset();
    // Starts at the column just added, so widths already set on earlier columns are left alone.
    setInitialWidths(int(m_columns.size()) - 1);
    recomputeFooter();
}

void DataGrid::addRowNumberColumn(const QString& title)
{
    addColumn(QString(), title);
    // The flag is what makes the column work: cellText and cellValue test it before they look for
    // a dataset column.
    m_columns.last().rowNumber = true;
}

void DataGrid::setColumns(const QStringList& fields, const QStringList& titles)
{
    // This returns to automatic columns, and the first addColumn ends that mode again. An empty
    // field list therefore leaves the grid showing all the dataset's columns. Titles may be fewer
    // than fields: a missing one comes out empty and addColumn uses the field name.
    clearColumns();
    for (int i = 0; i < fields.size(); ++i)
        addColumn(fields[i], titles.value(i));
}

void DataGrid::setColumns(const QVector<ReportColumn>& columns)
{
    clearColumns();
    for (const ReportColumn& c : columns)
        addColumn(QLatin1String(c.field), QString::fromUtf8(c.title));
}

void DataGrid::clearColumns()
{
    m_model->beginReset();
    m_columns.clear();
    m_autoColumns = true;
    resolveColumns();
    m_model->endReset();
    setInitialWidths(0);
    recomputeFooter();
}

int DataGrid::columnCount() const
{
    return int(m_columns.size());
}

QString DataGrid::columnField(int column) const
{
    // value() gives a default Column for an index out of range, so the caller gets an empty string
    // and no failed access; columnTitle does the same.
    return m_columns.value(column).field;
}

QString DataGrid::columnTitle(int column) const
{
    return m_columns.value(column).title;
}

void DataGrid::setColumnHidden(int column, bool hidden)
{
    m_view->setColumnHidden(column, hidden);
    m_footer->update();
}

bool DataGrid::isColumnHidden(int column) const
{
    return m_view->isColumnHidden(column);
}

int DataGrid::columnWidth(int column) const
{
    return m_view->columnWidth(column);
}

void DataGrid::setColumnWidth(int column, int width)
{
    m_view->setColumnWidth(column, width);
}

QVector<int> DataGrid::visibleColumns() const
{
    QVector<int> columns;
    for (int c = 0; c < m_columns.size(); ++c)
        if (!m_view->isColumnHidden(c))
            columns << c;
    return columns;
}

QStringList DataGrid::visibleTitles() const
{
    QStringList titles;
    for (int c : visibleColumns())
        titles << m_columns[c].title;
    return titles;
}

void DataGrid::setReadOnly(bool readOnly)
{
    m_readOnly = readOnly;
    // The triggers only decide what starts an editor. flags and setData read m_readOnly for
    // themselves, so the flag and the triggers have to change together here.
    m_view->setEditTriggers(readOnly ? QAbstractItemView::NoEditTriggers
                                     : QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed |
                                           QAbstractItemView::AnyKeyPressed);
}

void DataGrid::setMultiSelect(bool multi)
{
    m_multiSelect = multi;
    m_view->setSelectionMode(multi ? QAbstractItemView::ExtendedSelection
                                   : QAbstractItemView::SingleSelection);
}

void DataGrid::setRowNumbers(bool shown)
{
    m_view->verticalHeader()->setVisible(shown);
}

void DataGrid::setFooterCount(const QString& field)
{
    // Keys are lower case here and in footerKind, so the field's letter case does not matter. A
    // second call for the same field replaces its kind: a field has a count or a sum, not both.
    m_footerKinds.insert(field.toLower(), FooterCount);
    recomputeFooter();
}

void DataGrid::setFooterSum(const QString& field)
{
    m_footerKinds.insert(field.toLower(), FooterSum);
    recomputeFooter();
}

DataGrid::Footer DataGrid::footerKind(int column) const
{
    if (column < 0 || column >= m_columns.size())
        return NoFooter;
    return m_footerKinds.value(m_columns[column].field.toLower(), NoFooter);
}

QVariant DataGrid::footerValue(int column) const
{
    return m_footerValues.value(column);
}

QString DataGrid::footerText(int column) const
{
    return footerString(footerValue(column), m_moneyTwoDecimals);
}

int DataGrid::rowCount() const
{
    return m_modelRows;
}

int DataGrid::sourceColumn(int column) const
{
    // Checks the dataset on each call, because a stored source index says nothing once the dataset
    // is closed or gone. Callers take -1 as "no value".
    if (!m_dataset || !m_dataset->isOpen() || column < 0 || column >= m_columns.size())
        return -1;
    return m_columns[column].source;
}

bool DataGrid::isRowNumber(int row, int column) const
{
    return column >= 0 && column < m_columns.size() && m_columns[column].rowNumber && row >= 0 &&
           row < rowCount();
}

QString DataGrid::cellText(int row, int column) const
{
    if (isRowNumber(row, column))
        return QString::number(row + 1);
    const int source = sourceColumn(column);
    return source < 0 ? QString() : sourceText(row, source);
}

QString DataGrid::sourceText(int row, int source) const
{
    // Needs an existing dataset and a source of 0 or more, which the callers check. A null amount
    // skips this branch and gets its text from textAt, instead of being turned into a Money value.
    if (m_moneyTwoDecimals && m_dataset->columnKind(source) == Dataset::Currency &&
        !m_dataset->storedAt(row, source).isNull())
        return m_dataset->valueAt(row, source).value<Money>().toTwoDecimals();
    return m_dataset->textAt(row, source);
}

QVariant DataGrid::cellValue(int row, int column) const
{
    if (isRowNumber(row, column))
        return row + 1;
    const int source = sourceColumn(column);
    return source < 0 ? QVariant() : m_dataset->valueAt(row, source);
}

int DataGrid::currentRow() const
{
    return m_view->currentIndex().row();
}

void DataGrid::selectAll()
{
    if (m_modelRows == 0 || m_columns.isEmpty())
        return;
    // One range, whatever the selection mode; the current row is left alone.
    const QItemSelection all(m_model->index(0, 0),
                             m_model->index(m_modelRows - 1, int(m_columns.size()) - 1));
    m_view->selectionModel()->select(all, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
}

void DataGrid::clearSelection()
{
    m_view->selectionModel()->clearSelection();
}

QVector<int> DataGrid::selectedRows() const
{
    QVector<int> rows;
    for (const QItemSelectionRange& range : m_view->selectionModel()->selection())
        for (int r = range.top(); r <= range.bottom(); ++r)
            rows << r;
    // A selection is a list of ranges in no promised order, and one row can lie in several of
    // them. Ranges 5-6 and 2-2 give 2, 5, 6.
    std::sort(rows.begin(), rows.end());
    rows.erase(std::unique(rows.begin(), rows.end()), rows.end());
    return rows;
}

qreal DataGrid::widestText(int column, const QFontMetricsF& metrics) const
{
    return widestTexts({column}, metrics).value(0);
}

QVector<qreal> DataGrid::widestTexts(const QVector<int>& columns, const QFontMetricsF& metrics) const
{
    QVector<qreal> widest(columns.size(), 0);
    // Shaping every text is slow; a sum of cached character advances ranks the texts, and only the few
    // that rank highest are measured exactly. The sum is worked out from the stored value where its kind
    // allows (never less than the sum over the text itself), so most cells are never formatted; the rows
    // are walked once for all columns.
    std::vector<qreal> advances(0x10000, -1.0);
    auto estimate = [&](QStringView text) {
        qreal width = 0;
        for (const QChar ch : text) {
            qreal& a = advances[ch.unicode()];
            if (a < 0)
                a = metrics.horizontalAdvance(ch);
            width += a;
        }
        return width;
    };
    // Larger than any floor, so a value with this bound is always formatted and estimated from its
    // real text.
    constexpr qreal Unknown = std::numeric_limits<qreal>::max();
    // Writes digits backwards from end and returns where they start. The loop runs at least once,
    // so 0 gives "0", and minimum pads with zeros: 7 with a minimum of 3 gives "007".
    auto digits = [](quint64 n, int minimum, char16_t* end) {
        char16_t* p = end;
        do {
            *--p = char16_t(u'0' + n % 10);
            n /= 10;
        } while (n != 0 || end - p < minimum);
        return p;
    };
    auto bound = [&](Dataset::Kind kind, const QVariant& v) -> qreal {
        if (v.isNull())
            return 0;
        const int type = v.metaType().id();
        if ((kind == Dataset::Text || kind == Dataset::Variant) && type == QMetaType::QString)
            return estimate(*static_cast<const QString*>(v.constData()));
        if (kind == Dataset::Date && type == QMetaType::QString)
            return estimate(
                QStringView(*static_cast<const QString*>(v.constData())).left(10)); // a day shows as itself
        if ((kind == Dataset::Integer || kind == Dataset::Currency) && type == QMetaType::LongLong) {
            char16_t buffer[48];
            char16_t* end = buffer + 48;
            const qlonglong value = v.toLongLong();
            // Negating in unsigned arithmetic also works for the smallest qlonglong, whose
            // positive value does not fit the signed type.
            const quint64 magnitude = value < 0 ? quint64(0) - quint64(value) : quint64(value);
            // writeText gives the general format, which can be shorter than the text shown ("7.5"
            // against "7.50"). Its width would be too low a bound and could drop the widest cell.
            if (kind == Dataset::Currency && m_moneyTwoDecimals)
                return Unknown;
            if (kind == Dataset::Currency)
                return estimate(QStringView(Money::writeText(value, end), end));
            char16_t* begin = digits(magnitude, 1, end);
            if (value < 0)
                *--begin = u'-';
            return estimate(QStringView(begin, end));
        }
        return Unknown;
    };
    struct Candidate {
        qreal estimate;
        QString text;
    };
    constexpr size_t Keep = 64;
    auto wider = [](const Candidate& a, const Candidate& b) { return a.estimate > b.estimate; };
    struct State {
        int source = -1;
        Dataset::Kind kind = Dataset::Variant;
        std::vector<Candidate> candidates;
        QSet<QString> seen;
        QSet<QString> seenStrings; // stored values met, whose text was considered already
        QSet<qlonglong> seenNumbers;
        // The estimate of the narrowest candidate kept at the last trim; 0 until the first trim.
        // It can only rise, because whatever is added later is at least this wide.
        qreal floor = 0;
    };
    std::vector<State> states(columns.size());
    for (int k = 0; k < columns.size(); ++k) {
        states[k].source = sourceColumn(columns[k]);
        if (states[k].source >= 0)
            states[k].kind = m_dataset->columnKind(states[k].source);
    }
    const int rows = m_dataset ? m_dataset->recordCount() : 0;
    for (int row = 0; row < rows; ++row) {
        for (State& st : states) {
            if (st.source < 0)
                continue;
            // Once the candidates are full, a text no wider than the narrowest of them cannot win.
            const QVariant& stored = m_dataset->storedAt(row, st.source);
            const qreal b = bound(st.kind, stored);
            // While the floor is 0 nothing is skipped. Afterwards a bound equal to the floor is
            // skipped too: with a floor of 80, a bound of 80 can at best tie with a text already
            // kept, while 81 goes on to be formatted.
            if (st.floor > 0 ? b <= st.floor : b < st.floor)
                continue;
            // A stored value met before gives the same text again: nothing new to measure.
            const int type = stored.metaType().id();
            if (type == QMetaType::QString) {
                const QString& key = *static_cast<const QString*>(stored.constData());
                if (st.seenStrings.contains(key))
                    continue;
                st.seenStrings.insert(key);
            } else if (type == QMetaType::LongLong) {
                if (st.seenNumbers.contains(stored.toLongLong()))
                    continue;
                st.seenNumbers.insert(stored.toLongLong());
            }
            QString text = sourceText(row, st.source);
            const qreal w = estimate(text);
            if (w < st.floor || st.seen.contains(text))
                continue;
            st.seen.insert(text);
            st.candidates.push_back(Candidate{w, std::move(text)});
            // Trimming waits until 512 candidates have gathered, so its cost is spread over many
            // rows. nth_element puts the 64th widest at index 63 with none narrower before it; the
            // rest are cut off and that estimate becomes the floor.
            if (st.candidates.size() >= 8 * Keep) {
                std::nth_element(st.candidates.begin(), st.candidates.begin() + (Keep - 1),
                                 st.candidates.end(), wider);
                st.candidates.resize(Keep);
                st.floor = st.candidates[Keep - 1].estimate;
                // Rebuilt from the kept texts so that it stays small. The sets of stored values
                // are not cleared: a value dropped here stays below or level with the floor and
                // need not return.
                st.seen.clear();
                for (const Candidate& c : st.candidates)
                    st.seen.insert(c.text);
            }
        }
    }
    for (int k = 0; k < columns.size(); ++k) {
        std::vector<Candidate>& candidates = states[k].candidates;
        std::sort(candidates.begin(), candidates.end(), wider);
        // The exact width can rank texts differently from the sum of advances, as kerning and
        // shaping count here, so up to 64 texts are measured and not just the first. A column
        // without candidates stays 0.
        for (size_t i = 0; i < candidates.size() && i < Keep; ++i)
            widest[k] = qMax(widest[k], metrics.horizontalAdvance(candidates[i].text));
    }
    return widest;
}

// Rebuilds the automatic columns and looks up each column's place in the dataset. It changes the
// column list under the model, so callers run it inside a model reset, and again whenever the
// dataset's layout changes.
void DataGrid::resolveColumns()
{
    const bool open = m_dataset && m_dataset->isOpen();
    if (m_autoColumns) {
        m_columns.clear();
        if (open)
            for (const QString& name : m_dataset->columnNames())
                m_columns.append(Column{name, name});
    }
    for (Column& c : m_columns)
        c.source = open ? m_dataset->columnIndex(c.field) : -1;
}

void DataGrid::setInitialWidths(int from)
{
    const QFontMetrics fm(m_view->horizontalHeader()->font());
    // Header margin on both sides plus 8 pixels. With a style margin of 4 that is 16: a title 60
    // wide gives 76, and one 30 wide gives 46, which is raised to 50.
    const int margin = 2 * m_view->style()->pixelMetric(QStyle::PM_HeaderMargin) + 8;
    for (int c = from; c < m_columns.size(); ++c)
        m_view->setColumnWidth(c, qMax(50, fm.horizontalAdvance(m_columns[c].title) + margin));
}

void DataGrid::datasetChanged()
{
    const bool open = m_dataset && m_dataset->isOpen();
    const QStringList layout = open ? m_dataset->columnNames() : QStringList();
    const int rows = open ? m_dataset->recordCount() : 0;
    // A reset costs the view its selection and current row, so it is kept for a changed layout or
    // row count. Rows that datasetRowWritten and datasetRowRemoved have followed already leave the
    // counts equal, and the cells are just refreshed.
    if (layout != m_layout || rows != m_modelRows) {
        // Worked out before m_layout is overwritten. Named columns keep their widths whatever the
        // new layout is.
        const bool newColumns = m_autoColumns && layout != m_layout;
        m_model->beginReset();
        m_layout = layout;
        m_modelRows = rows;
        resolveColumns();
        m_model->endReset();
        if (newColumns)
            setInitialWidths(0);
    } else {
        m_model->refreshAll();
    }
    // The sums follow single rows as they are written or deleted; only new rows as a whole recount.
    if (!m_dataset || m_dataset->generation() != m_footerGeneration || m_footerRows != m_modelRows)
        recomputeFooter();
    else
        m_footer->update();
}

void DataGrid::datasetRowWritten(int row, bool inserted, const QVector<QVariant>& before)
{
    if (inserted) {
        // Only an insertion at the end is followed: with 10 rows shown, the new row must be row
        // 10.
        if (row != m_modelRows)
            return; // rows the grid does not follow one by one: recounted at dataChanged
        m_model->beginInsert(row);
        ++m_modelRows;
        m_model->endInsert();
    } else if (row < m_modelRows) {
        m_model->rowChanged(row);
    }
    // The sums can be adjusted only if they cover exactly the rows before this write. After an
    // insertion that takes m_modelRows from 10 to 11, m_footerRows must still be 10; adjustFooter
    // then brings it to 11.
    if (m_footerRows == m_modelRows - (inserted ? 1 : 0))
        adjustFooter(before, row, inserted ? 1 : 0);
}

void DataGrid::datasetRowRemoved(int row, const QVector<QVariant>& before)
{
    if (row >= m_modelRows)
        return;
    m_model->beginRemove(row);
    --m_modelRows;
    m_model->endRemove();
    // Row -1 says there are no new values to add; the deleted row's stored values are just taken
    // out.
    if (m_footerRows == m_modelRows + 1)
        adjustFooter(before, -1, -1);
}

void DataGrid::adjustFooter(const QVector<QVariant>& before, int row, int countChange)
{
    // Sums counted over another generation, or for another set of columns, cannot be corrected by
    // one row and are left as they are; datasetChanged recounts when the generation differs.
    if (m_dataset->generation() != m_footerGeneration || m_footerValues.size() != m_columns.size())
        return;
    const bool adjusted = eachFooterSum([&](int c, int source, Dataset::Kind type) {
        if (source < 0)
            return true;
        // Stored values go through fromStored to get the form valueAt gives. An empty before
        // counts as nothing: a sum of 100 becomes 115 when a row goes from 30 to 45, 145 when a
        // row of 45 is inserted, and 70 when the row of 30 is removed.
        const QVariant old =
            before.isEmpty() ? QVariant() : m_dataset->fromStored(source, before.value(source));
        const QVariant now = row < 0 ? QVariant() : m_dataset->valueAt(row, source);
        if (type == Dataset::Currency)
            m_footerValues[c] = QVariant::fromValue(m_footerValues[c].value<Money>() - old.value<Money>() +
                                                    now.value<Money>());
        else if (type == Dataset::Integer)
            m_footerValues[c] = m_footerValues[c].toLongLong() - old.toLongLong() + now.toLongLong();
        // Floating sums are recounted, so that rounding does not pile up.
        return type == Dataset::Currency || type == Dataset::Integer;
    });
    // The pass may have stopped with some sums adjusted and others not. The recount replaces them
    // all and sets m_footerRows itself, hence the return before the count is changed.
    if (!adjusted) {
        recomputeFooter();
        return;
    }
    m_footerRows += countChange;
    m_footer->update();
}

bool DataGrid::eachFooterSum(const std::function<bool(int column, int source, Dataset::Kind kind)>& sum)
{
    for (int c = 0; c < m_columns.size(); ++c) {
        const Footer kind = footerKind(c);
        // Counts come straight from m_modelRows, so it must be up to date before this runs, and
        // m_footerValues must have one entry per grid column.
        if (kind == FooterCount)
            m_footerValues[c] = qlonglong(m_modelRows);
        if (kind != FooterSum)
            continue;
        const int source = sourceColumn(c);
        if (!sum(c, source, source < 0 ? Dataset::Variant : m_dataset->columnKind(source)))
            return false;
    }
    return true;
}

void DataGrid::recomputeFooter()
{
    // Records what the sums are counted over; adjustFooter and datasetChanged compare against
    // these two to decide whether the sums still hold.
    m_footerGeneration = m_dataset ? m_dataset->generation() : 0;
    m_footerRows = m_modelRows;
    // Starts with null values: columns with neither count nor sum stay null, and the footer paints
    // no text for them.
    m_footerValues = QVector<QVariant>(m_columns.size());
    eachFooterSum([this](int c, int source, Dataset::Kind type) {
        if (type == Dataset::Currency) {
            Money sum;
            for (int row = 0; row < m_modelRows; ++row)
                sum += m_dataset->valueAt(row, source).value<Money>();
            m_footerValues[c] = QVariant::fromValue(sum);
        } else if (type == Dataset::Integer) {
            qlonglong sum = 0;
            for (int row = 0; row < m_modelRows; ++row)
                sum += m_dataset->valueAt(row, source).toLongLong();
            m_footerValues[c] = sum;
        } else {
            double sum = 0;
            for (int row = 0; row < m_modelRows; ++row)
                sum += m_dataset->valueAt(row, source).toDouble();
            m_footerValues[c] = sum;
        }
        return true;
    });
    m_footer->setVisible(hasFooter());
    m_footer->update();
}

void DataGrid::datasetMoved()
{
    if (!m_dataset || !m_dataset->isOpen())
        return;
    const int row = m_dataset->recNo();
    // The dataset may be on a row the model has not announced yet, which has no index. Stopping
    // when the view is already there also ends the round trip after viewMoved has moved the
    // dataset.
    if (row < 0 || row >= m_modelRows || row == m_view->currentIndex().row() || m_columns.isEmpty())
        return;
    // With no current cell the column is -1, so column 0 is used; otherwise the current column is
    // kept.
    const QModelIndex index = m_model->index(row, qMax(0, m_view->currentIndex().column()));
    // Setting the current index calls viewMoved at once; the flag makes it return without moving
    // the dataset again.
    m_syncing = true;
    // With multiple selection only the current row moves, so the rows the operator has picked stay
    // selected; otherwise the selection follows the current row.
    const auto flags = m_multiSelect ? QItemSelectionModel::NoUpdate
                                     : QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows;
    m_view->selectionModel()->setCurrentIndex(index, flags);
    m_syncing = false;
    m_view->scrollTo(index);
}

void DataGrid::viewMoved(int row)
{
    // Row -1 arrives when the view loses its current cell, as in a model reset, and must not move
    // the dataset.
    if (m_syncing || !m_dataset || !m_dataset->isOpen() || row < 0 || row == m_dataset->recNo())
        return;
    runGuarded([&] { m_dataset->setRecNo(row); });
}

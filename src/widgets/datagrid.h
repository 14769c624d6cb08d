#pragma once

#include "data/dataset.h"
#include "data/report.h"

#include <QColor>
#include <QHash>
#include <QPointer>
#include <QStringList>
#include <QVariant>
#include <QVector>
#include <QWidget>
#include <functional>

class GridModel;
class GridFooter;
class QFontMetricsF;
class QTableView;

// A result grid over a dataset: the table reads the dataset's rows directly (nothing is copied), with
// column titles, whole-row selection, an optional row-number column and a footer row of counts and sums.
// The table's current row follows the dataset's current row and the other way round.
class DataGrid : public QWidget {
    Q_OBJECT
public:
    enum Footer { NoFooter, FooterCount, FooterSum };

    explicit DataGrid(QWidget* parent = nullptr);
    ~DataGrid() override;

    void setDataset(Dataset* dataset);
    Dataset* dataset() const { return m_dataset; }

    // Columns by dataset field; a grid without any shows every column of the dataset under its name.
    void addColumn(const QString& field, const QString& title = QString());
    // A column of each row's position in the result, from 1: shown, printed and exported like any other.
    void addRowNumberColumn(const QString& title);
    void setColumns(const QStringList& fields, const QStringList& titles = QStringList());
    // A report's columns, as its CSV names them.
    void setColumns(const QVector<ReportColumn>& columns);
    void clearColumns();

    // Columns of the grid (hidden ones included), left to right.
    int columnCount() const;
    QString columnField(int column) const;
    QString columnTitle(int column) const;
    void setColumnHidden(int column, bool hidden);
    bool isColumnHidden(int column) const;
    int columnWidth(int column) const;
    void setColumnWidth(int column, int width);
    // The columns shown, left to right, and their titles.
    QVector<int> visibleColumns() const;
    QStringList visibleTitles() const;

    // Read-only by default; an editable grid writes through the dataset's edit, setValue and post.
    void setReadOnly(bool readOnly);
    bool isReadOnly() const { return m_readOnly; }
    void setMultiSelect(bool multi);
    bool isMultiSelect() const { return m_multiSelect; }
    void setRowNumbers(bool shown);
    // Money cells and sums with two decimals ("7.50") instead of the general number format ("7.5").
    void setMoneyTwoDecimals(bool two) { m_moneyTwoDecimals = two; }
    // The background of each row (an invalid colour: the default), asked for whenever a row is painted.
    void setRowColor(const std::function<QColor(int row)>& color) { m_rowColor = color; }

    // Footer counts and sums by field, recomputed whenever the dataset changes.
    void setFooterCount(const QString& field);
    void setFooterSum(const QString& field);
    bool hasFooter() const { return !m_footerKinds.isEmpty(); }
    Footer footerKind(int column) const;
    // Count as an integer; sum as Money for currency columns, an integer or a double otherwise.
    QVariant footerValue(int column) const;
    QString footerText(int column) const;

    // Rows the grid shows: 0 when the dataset is missing or closed.
    int rowCount() const;
    // Currency as Money::toString(), dates as yyyy-MM-dd, a row number as row + 1; null for a column the
    // dataset lacks.
    QString cellText(int row, int column) const;
    // The dataset's value: Money for currency, QDate for dates.
    QVariant cellValue(int row, int column) const;
    int currentRow() const;

    void selectAll();
    void clearSelection();
    QVector<int> selectedRows() const;

    // Widest text of a column's values measured in the given metrics (the title not included).
    qreal widestText(int column, const QFontMetricsF& metrics) const;
    // The same for several columns in one pass over the rows.
    QVector<qreal> widestTexts(const QVector<int>& columns, const QFontMetricsF& metrics) const;

    QTableView* view() const { return m_view; }

private:
    friend class GridModel;
    struct Column {
        QString field;
        QString title;
        int source = -1; // dataset column, -1 when the dataset has none of that name
        bool rowNumber = false;
    };

    void datasetChanged();
    void datasetMoved();
    void datasetRowWritten(int row, bool inserted, const QVector<QVariant>& before);
    void datasetRowRemoved(int row, const QVector<QVariant>& before);
    // Takes the row's old stored values out of the sums and its new ones (row >= 0) in.
    void adjustFooter(const QVector<QVariant>& before, int row, int countChange);
    void viewMoved(int row);
    void resolveColumns();
    void recomputeFooter();
    // Sets every count of the footer and hands each sum column to sum (grid column, source column or -1,
    // its kind); stops, false, at the first sum that returns false.
    bool eachFooterSum(const std::function<bool(int column, int source, Dataset::Kind kind)>& sum);
    int sourceColumn(int column) const;
    bool isRowNumber(int row, int column) const;
    QString sourceText(int row, int source) const;
    void setInitialWidths(int from);

    QPointer<Dataset> m_dataset;
    QTableView* m_view;
    GridModel* m_model;
    GridFooter* m_footer;
    QVector<Column> m_columns;
    bool m_autoColumns = true;
    bool m_readOnly = true;
    bool m_multiSelect = false;
    bool m_moneyTwoDecimals = false;
    std::function<QColor(int row)> m_rowColor;
    bool m_syncing = false;
    QStringList m_layout; // dataset column names the model was last built for
    int m_modelRows = 0;
    QHash<QString, Footer> m_footerKinds; // by lower-case field
    QVector<QVariant> m_footerValues;     // by grid column
    quint64 m_footerGeneration = 0;       // the dataset's rows the sums were counted over
    int m_footerRows = 0;                 // rows in the sums
};

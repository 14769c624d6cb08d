/*
 * Shares the width of a grid's viewport out among its visible columns and does so again on each
 * resize. fitColumnsToGridWidth stores the current widths on the grid as a property, and apply
 * computes from those stored widths, not from the last result, so columns squeezed in a small
 * window recover when it grows.
 */
#include "widgets/gridfit.h"

#include "widgets/datagrid.h"

#include <QEvent>
#include <QHeaderView>
#include <QPointer>
#include <QTableView>
#include <algorithm>

namespace {
const char* const NaturalWidths = "brimvaleNaturalWidths";
const char* const Following = "brimvaleFollowsWidth";

// Widths that add up to the available width; see fitColumnsToGridWidth.
QVector<int> fitted(const QVector<int>& natural, int available)
{
    QVector<int> widths = natural;
    qint64 total = 0;
    for (int w : natural)
        total += w;
    // Also keeps an empty list away from last() and from the division by the column count below.
    if (natural.isEmpty() || available <= 0 || total == available)
        return widths;
    if (total < available) {
        qint64 given = 0;
        for (int i = 0; i < widths.size(); ++i) {
            // Rounds down, and the last column takes the rest: 50 and 100 in 200 give 66 and 133,
            // then 134. The product is 64-bit so that it cannot overflow an int.
            widths[i] = int(qint64(natural[i]) * available / total);
            given += widths[i];
        }
        widths.last() += int(available - given);
        return widths;
    }
    // Trim to a common ceiling: the largest level at which the columns, each capped there, still fit.
    QVector<int> sorted = natural;
    std::sort(sorted.begin(), sorted.end());
    qint64 below = 0; // sum of the columns narrower than the level
    int level = available / int(sorted.size());
    // For 50, 200 and 300 in 401: 401/3 = 133 is above 50, so that column keeps its width;
    // (401-50)/2 = 175 is below 200 and becomes the level.
    for (int i = 0; i < sorted.size(); ++i) {
        const int remaining = int(sorted.size()) - i;
        const qint64 candidate = (available - below) / remaining;
        if (candidate <= sorted[i]) {
            level = int(qMax<qint64>(1, candidate));
            break;
        }
        below += sorted[i];
    }
    qint64 given = 0;
    int widest = 0;
    for (int i = 0; i < widths.size(); ++i) {
        widths[i] = qMin(natural[i], level);
        given += widths[i];
        if (natural[i] > natural[widest])
            widest = i;
    }
    // Pixels lost in the division go to the widest column: 50+175+175 is 400, so the 300 column
    // ends at 176.
    widths[widest] = qMax(1, widths[widest] + int(available - given));
    return widths;
}

void apply(DataGrid* grid)
{
    const QVariantList natural = grid->property(NaturalWidths).toList();
    const QVector<int> columns = grid->visibleColumns();
    // The number of visible columns has changed since the widths were stored; they no longer pair
    // up, so nothing is resized.
    if (natural.size() != columns.size())
        return;
    QVector<int> widths;
    for (const QVariant& w : natural)
        widths.append(qMax(1, w.toInt()));
    widths = fitted(widths, grid->view()->viewport()->width());
    for (int i = 0; i < columns.size(); ++i)
        grid->setColumnWidth(columns[i], widths[i]);
}

class Follower : public QObject {
public:
    explicit Follower(DataGrid* grid) : QObject(grid), m_grid(grid) {}

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Resize && m_grid)
            apply(m_grid);
        return QObject::eventFilter(watched, event);
    }

private:
    QPointer<DataGrid> m_grid;
};
} // namespace

void fitColumnsToGridWidth(DataGrid* grid)
{
    QVariantList natural;
    for (int c : grid->visibleColumns())
        natural.append(grid->columnWidth(c));
    grid->setProperty(NaturalWidths, natural);
    // A repeated call renews the stored widths but must not install a second filter.
    if (!grid->property(Following).toBool()) {
        grid->setProperty(Following, true);
        grid->view()->viewport()->installEventFilter(new Follower(grid));
    }
    // A stretched last section would override the width computed for that column.
    grid->view()->horizontalHeader()->setStretchLastSection(false);
    apply(grid);
}

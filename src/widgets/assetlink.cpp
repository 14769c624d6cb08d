/*
 * Connects double clicks in grids with whatever opens an asset's card, through one replaceable
 * function.
 */
#include "widgets/assetlink.h"

#include "data/text.h"
#include "widgets/datagrid.h"
#include "widgets/guard.h"

#include <QTableView>

namespace AssetLink {
namespace {
Opener& opener()
{
    static Opener o;
    return o;
}
} // namespace

void setOpener(Opener o)
{
    opener() = std::move(o);
}

void open(const QString& listid, QWidget* parent)
{
    const QString number = trimmed(listid);
    // Text that is blank after trimming names no asset, so nothing is opened.
    if (opener() && !number.isEmpty())
        opener()(number, parent);
}

void openOnDoubleClick(DataGrid* grid, const QString& field)
{
    // The grid is the context object, so the connection ends with it. Dataset and column are
    // looked up at the click, not when connecting.
    QObject::connect(grid->view(), &QTableView::doubleClicked, grid, [grid, field](const QModelIndex& index) {
        runGuarded([&] {
            const Dataset* rows = grid->dataset();
            if (!rows || !rows->isOpen() || index.row() < 0 || index.row() >= rows->recordCount())
                return;
            const int column = rows->columnIndex(field);
            if (column >= 0)
                open(rows->textAt(index.row(), column), grid);
        });
    });
}
} // namespace AssetLink

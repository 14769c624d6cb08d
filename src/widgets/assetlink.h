#pragma once

#include <QString>
#include <functional>

class DataGrid;
class QWidget;

// The asset card as the grids below the asset screens reach it: the shell sets the opener once, every grid
// whose rows name an asset opens it on a double click.
namespace AssetLink {
using Opener = std::function<void(const QString& listid, QWidget* parent)>;
void setOpener(Opener opener);
// Opens the card of the asset; nothing while no opener is set.
void open(const QString& listid, QWidget* parent);
// A double click on a row opens the card of the asset named in that row's column (a dataset field).
void openOnDoubleClick(DataGrid* grid, const QString& field);
} // namespace AssetLink

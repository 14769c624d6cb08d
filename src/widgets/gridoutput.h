#pragma once

#include "data/sheetwriter.h"

#include <QString>

class DataGrid;
class QWidget;

// Variants of the list screens' output.
enum GridOutputFlag {
    GridOutputDefault = 0,
    NoDataGuard = 1, // print or export an empty grid without the warning (supplier list)
    GridWidths = 2,  // print at the grid's column widths, only fitted to the page (employee asset overview)
    StretchRows = 4, // printed rows grow to show all their text (supplier list)
    PlainHeaderFont = 8, // the printed page header in the body font (supplier list)
};

// The no-data guard: false, after the warning "没有数据，不能输出！", when the grid shows no rows.
bool gridHasData(DataGrid* grid);

// Print preview of the grid: the title in the centre of the page header, "时间：" and today's date on the
// right, the left text on the left, the footer texts at the bottom of each page.
void printgrid(DataGrid* grid, const QString& title, const QString& leftText = QString(),
               const QString& footerLeft = QString(), const QString& footerRight = QString(), int flags = 0);
// The pages printgrid shows, written to a PDF file instead (no guard); throws FileError.
void renderGridPdf(DataGrid* grid, const QString& pdfPath, const QString& title,
                   const QString& leftText = QString(), const QString& footerLeft = QString(),
                   const QString& footerRight = QString(), int flags = 0);

// The save dialog of the exports: .xls (the default), .xlsx or CSV by the filter picked or the extension
// typed, the extension added when missing; empty when cancelled.
QString chooseExportFile(QWidget* parent, SheetWriter::Format* format, const QString& start = QString());

// Asks for a file name and writes the grid to an Excel file: the visible columns' titles, every row, the
// footer row. A file that cannot be created throws FileError naming it, and no file is left.
void exportgrid(DataGrid* grid, int flags = 0);

// Sets every column to the width that fits its title and all its values.
void fitcolumns(DataGrid* grid);

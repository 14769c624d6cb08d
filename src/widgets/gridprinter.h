#pragma once

#include <QString>

class DataGrid;
class QPagedPaintDevice;
class QPrinter;

// What a list screen puts on its printed pages.
struct GridPageSetup {
    QString leftText;  // page header, left
    QString title;     // page header, centre
    QString rightText; // page header, right
    QString footerLeft;
    QString footerRight;
    bool optimalWidths = true;    // columns as wide as their widest text; otherwise the grid's own widths
    bool stretchRows = false;     // rows grow to show all their text, not only its first three lines
    bool plainHeaderFont = false; // the page header in the body font instead of bold underlined "黑体"
};

// Paints the grid's visible columns and rows onto as many pages as they need, the page header and the
// column titles repeated on every page, the grid's footer row after the last row. No column is wider than
// a third of the page, its text wrapping; columns still wider than the page together are shrunk in
// proportion, with their text, down to 7 points at the least. Returns the number of pages.
int paintGrid(const DataGrid* grid, const GridPageSetup& setup, QPagedPaintDevice* device);

// The same pages as an A4 PDF file; throws FileError when the file cannot be written.
void renderGridPdfFile(const DataGrid* grid, const GridPageSetup& setup, const QString& pdfPath);

// The pages on the printer's own paper and orientation (as its print dialog left them), 12 mm inside the
// paper's edges, or more where the printer cannot print that close. Returns the number of pages.
int printGrid(const DataGrid* grid, const GridPageSetup& setup, QPrinter* printer);

// Shows the pages in a modal print preview, from which the operator prints.
void previewGrid(DataGrid* grid, const GridPageSetup& setup);

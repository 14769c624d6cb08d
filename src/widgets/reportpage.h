#pragma once

#include <QFont>
#include <QImage>
#include <QMarginsF>
#include <QRectF>
#include <QString>
#include <QVector>
#include <functional>

class QPagedPaintDevice;
class QPdfWriter;
class QWidget;

// One-page printed forms (vouchers, the employee record): a table of elements placed in millimetres
// from the top left corner of the printable area of an A4 portrait page. The same painting serves the
// print preview and the PDF file.
//
//   ReportPage page;
//   page.margins = {10, 10, 10, 50};                  // left, top, right, bottom, mm
//   page.elements = {
//       ReportElement::text(74.3, 18.5, "资产借出归还单", "黑体", 18, ReportElement::Bold |
//       ReportElement::Underline), ReportElement::field(36.0, 31.8, "aid", "宋体", 11),
//       ReportElement::rect(6.3, 29.4, 178.6, 98.2),
//   };
//   ReportValues values;
//   values.text = [&](const QString& name) { return row.text(name); };
//   previewReport(page, values, parent);              // or renderReportPdf(page, values, path)

struct ReportElement {
    enum Kind { Text, Field, Rect, Line, Picture, Code };
    enum Style { Plain = 0, Bold = 1, Underline = 2 };

    Kind kind = Text;
    // Millimetres from the top left of the printable area. A text or field with width 0 grows to the right
    // with its content, up to the right edge of the printable area; with height 0 it is one line high.
    QRectF box;
    QString content;  // Text: the text printed. Field and Picture: the name handed to ReportValues.
    QString fontName; // "宋体" or "黑体" (mapped by cjkFont), or any installed family
    qreal pointSize = 12;
    int style = Plain;
    int align = 0x1 | 0x20; // Qt::AlignLeft | Qt::AlignTop
    bool wrap = false;      // break long texts into lines inside the box (memos)
    qreal lineWidth = 0.2;  // Rect and Line, mm
    QImage image;           // Picture without a field name: a fixed picture

    static ReportElement text(qreal left, qreal top, const QString& text, const QString& font, qreal points,
                              int style = Plain);
    static ReportElement field(qreal left, qreal top, const QString& name, const QString& font, qreal points,
                               int style = Plain);
    // A field in a fixed box whose text wraps inside it and is cut off at its edges.
    static ReportElement memo(const QRectF& box, const QString& name, const QString& font, qreal points,
                              int style = Plain);
    static ReportElement rect(qreal left, qreal top, qreal width, qreal height);
    // From (left, top) to (left + width, top + height); width or height 0 for a straight rule.
    static ReportElement line(qreal left, qreal top, qreal width, qreal height);
    // The picture of a field (or a fixed image), scaled into the box keeping its proportions, centred.
    static ReportElement picture(const QRectF& box, const QString& name, const QImage& fixed = QImage());
    // A black-and-white code picture (one pixel per module) drawn as filled rectangles, scaled into the box
    // keeping its proportions, centred: nothing lossy between the modules and the paper.
    static ReportElement code(const QRectF& box, const QImage& modules);
};

// The font a text element is printed in.
QFont reportFont(const ReportElement& e);

struct ReportPage {
    QString title;                     // document name of the PDF and the print job
    QMarginsF margins{10, 10, 10, 10}; // mm
    QVector<ReportElement> elements;   // painted in this order
    // Placed on the A4 paper itself, from its corner, whatever the printer's paper or unprintable edges, and
    // never scaled (label sheets): the margins are then ignored.
    bool fullPage = false;
};

// Where the fields get their values. Both are called each time the page is painted (each opening of the
// preview, each print from it), so a value such as today's date is current on every generation.
struct ReportValues {
    std::function<QString(const QString& name)> text;
    std::function<QImage(const QString& name)> picture; // may be empty when the page has no picture fields
};

// Paints the page onto a device whose page layout is already set (see setUpReportDevice).
void paintReport(const ReportPage& page, const ReportValues& values, QPagedPaintDevice* device);
// Whether the operator asked for this page (counted from 1) in the print dialog; true on other devices.
bool pageWanted(const QPagedPaintDevice* device, int page);
// A4 portrait with the page's margins; where the device has no A4, its own paper with those margins, on
// which the page is scaled to fit.
void setUpReportDevice(const ReportPage& page, QPagedPaintDevice* device);
// Writes the page as a one-page A4 PDF; throws FileError when the file cannot be written.
void renderReportPdf(const ReportPage& page, const ReportValues& values, const QString& pdfPath);
// Shows the page in Qt's print preview (object name "reportpreview") through execModal; the operator
// prints from there. Returns when the preview is closed.
void previewReport(const ReportPage& page, const ReportValues& values, QWidget* parent);

class QPageLayout;
class QPrinter;

// For a full-page document: the question before printing where the printer's unprintable edges (its
// layout's minimum margins) would cut what is printed, naming the widest of those edges and the rows and
// columns of labels cut; empty when everything is inside the printable area.
QString unprintableQuestion(const QVector<ReportPage>& pages, const QPageLayout& layout);
// Prints on the printer as the preview's print does: the page set up, and for a full-page document that the
// printer would cut, the question first (default 否); nothing is printed on 否. False when nothing was
// printed.
bool printReport(const QVector<ReportPage>& pages, const ReportValues& values, QPrinter* printer);

// The same for a document of several pages (label sheets), each painted on its own A4 page; the first
// page's title and margins serve the whole document.
// Writes a PDF file: paint draws the pages on the writer (300 dpi, titled) and returns false when it could
// not. The file appears only complete; throws FileError naming it when it cannot be written.
void writePdfFile(const QString& pdfPath, const QString& title,
                  const std::function<bool(QPdfWriter*)>& paint);

void paintReport(const QVector<ReportPage>& pages, const ReportValues& values, QPagedPaintDevice* device);
void renderReportPdf(const QVector<ReportPage>& pages, const ReportValues& values, const QString& pdfPath);
void previewReport(const QVector<ReportPage>& pages, const ReportValues& values, QWidget* parent);

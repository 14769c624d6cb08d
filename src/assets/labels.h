#pragma once

#include "widgets/reportpage.h"

#include <QImage>
#include <QString>
#include <QVector>

class Connection;
class Dataset;

// Asset labels: the company name, the asset's name, its number and a code that holds exactly the number,
// on the common A4 label sheets.

enum class LabelCode { Qr, Code128, Both };

// One kind of label sheet, in millimetres from the top left corner of the A4 page.
struct LabelSheet {
    const char* key;   // as the command line names it
    const char* title; // as the dialog lists it
    int columns;
    int rows;
    qreal width;
    qreal height;
    qreal left;   // first label's left edge
    qreal top;    // first label's top edge
    qreal pitchX; // from one label's left edge to the next one's
    qreal pitchY;
    qreal padding;       // blank border inside each label
    qreal companyPoints; // small print
    qreal namePoints;
    qreal numberPoints; // large print
    qreal barHeight;    // the Code 128 band under the QR code when both are printed, and its least height
    qreal numberFloor;  // the least size of the large print before the number takes two lines
    bool barcodes;      // Code 128 offered (alone or with the QR code): on a narrower label even the shortest
                        // number's bars are too thin for a phone

    int perSheet() const { return columns * rows; }
};

const QVector<LabelSheet>& labelSheets();
// The sheet with that key; nullptr when there is none.
const LabelSheet* findLabelSheet(const QString& key);
// The code kind of a command-line word (qr, code128, both); false when the word names none.
bool labelCodeOf(const QString& word, LabelCode* code);

struct LabelAsset {
    QString name;
    QString number;
    qint64 onHand = 0;
};

// The assets below a catalogue row (a class, subclass or asset; 0: the whole catalogue), in catalogue order.
QVector<LabelAsset> assetsUnder(Connection* conn, qint64 id);
// The assets of a result grid's rows (the asset list), in their order.
QVector<LabelAsset> assetsOfRows(const Dataset* rows);

struct LabelJob {
    const LabelSheet* sheet = nullptr;
    LabelCode code = LabelCode::Qr;
    int firstPosition = 1; // first free position on the first sheet, counted from 1, row by row
    bool perUnit = false;  // one label per unit on hand instead of one per asset
    QString company;
    QVector<LabelAsset> assets;
};

// "没有资产，不能打印标签！": nothing to label.
QString noLabelsText();

// The company name of the company information.
QString companyName(Connection* conn);
// The labels in print order: one per asset, or one per unit on hand (none for an asset without any).
QVector<LabelAsset> labelsOf(const LabelJob& job);
// The sheets of the job, one page each.
QVector<ReportPage> labelPages(const LabelJob& job);
// The code of the text with its quiet zone, one pixel per module, black on white. A Code 128 is as many
// pixels high as makes its picture width:height = aspect.
QImage codeImage(const QString& text, LabelCode kind, qreal aspect = 1);

// The sheets of every asset below a catalogue row (0: the whole catalogue) written to a PDF file, as the
// dialog writes them from its first position. Throws AppError with the operator's message: no assets, a
// number the code cannot hold, a file that cannot be written.
void writeLabelsPdf(Connection* conn, const QString& path, qint64 under, const LabelSheet& sheet,
                    LabelCode code);

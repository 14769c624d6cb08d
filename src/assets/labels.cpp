#include "assets/labels.h"

#include "data/connection.h"
#include "data/dataset.h"
#include "data/errors.h"
#include "data/stock.h"

#include <ZXing/BitMatrix.h>
#include <ZXing/MultiFormatWriter.h>

#include <QFontMetricsF>
#include <QtMath>

#include <algorithm>

namespace {
// Quiet zones in modules: 4 around a QR code, 10 on either side of a Code 128.
constexpr int QrQuiet = 4;
constexpr int BarQuiet = 10;
// The narrowest Code 128 bar, in mm, that a phone still reads from a label printed at 150 dpi.
constexpr qreal MinBarModule = 0.44;
// A text line's height in mm for a point size, with the fonts' leading.
qreal lineHeight(qreal points)
{
    // A point is 1/72 inch and an inch 25.4 mm; the factor 1.4 adds the leading. 8 points come to
    // about 3.95 mm.
    return points * 25.4 / 72 * 1.4;
}
} // namespace

const QVector<LabelSheet>& labelSheets()
{
    // clang-format off
    static const QVector<LabelSheet> sheets = {
        //  key     title                            cols rows width  height left  top    pitchX pitchY pad  company name number bar floor bars
        {"3x8",  "A4 3×8 (70×37 mm)",                3,   8,   70,    37,    0,    0.5,   70,    37,    2,   6,      8,   12,    9,  8,    true},
        {"2x7",  "A4 2×7 (99.1×38.1 mm)",            2,   7,   99.1,  38.1,  4.65, 15.15, 101.6, 38.1,  2.5, 7,      9,   16,    9,  10,   true},
        {"4x10", "A4 4×10 (48.5×25.4 mm)",           4,   10,  48.5,  25.4,  8,    21.5,  48.5,  25.4,  1.5, 5,      6.5, 9,     6,  6,    false},
    };
    // clang-format on
    return sheets;
}

const LabelSheet* findLabelSheet(const QString& key)
{
    // The result points into the static table and stays valid while the program runs. The match is
    // exact, case included, and an unknown key gives null.
    for (const LabelSheet& sheet : labelSheets())
        if (key == QLatin1String(sheet.key))
            return &sheet;
    return nullptr;
}

bool labelCodeOf(const QString& word, LabelCode* code)
{
    const struct {
        const char* word;
        LabelCode code;
    } words[] = {{"qr", LabelCode::Qr}, {"code128", LabelCode::Code128}, {"both", LabelCode::Both}};
    // Words match exactly, so "QR" is not found; *code is left untouched when the answer is false.
    for (const auto& w : words) {
        if (word == QLatin1String(w.word)) {
            *code = w.code;
            return true;
        }
    }
    return false;
}

namespace {
QVector<LabelAsset> readAssets(Dataset& rows)
{
    QVector<LabelAsset> assets;
    assets.reserve(rows.recordCount());
    for (rows.first(); !rows.eof(); rows.next())
        assets.append({rows.text(QStringLiteral("caption")), rows.text(QStringLiteral("listid")),
                       rows.integer(QStringLiteral("onhand"))});
    return assets;
}
} // namespace

QVector<LabelAsset> assetsUnder(Connection* conn, qint64 id)
{
    Dataset rows(conn);
    const QString columns =
        QStringLiteral("select caption, listid, %1 as onhand from dictionary where listid is not null ")
            .arg(QLatin1String(OnSiteSql));
    if (id == 0)
        rows.open(columns + QStringLiteral("order by ID"));
    else
        rows.open(columns + QStringLiteral("and %1 order by ID").arg(QLatin1String(BelowSql)), {id});
    return readAssets(rows);
}

QVector<LabelAsset> assetsOfRows(const Dataset* rows)
{
    QVector<LabelAsset> assets;
    // Rows are read by index instead of by moving the cursor, so the list on display keeps its
    // current row.
    const int caption = rows->columnIndex(QStringLiteral("caption"));
    const int listid = rows->columnIndex(QStringLiteral("listid"));
    const int bought = rows->columnIndex(QStringLiteral("buynumber"));
    const int scrapped = rows->columnIndex(QStringLiteral("badnumber"));
    const int out = rows->columnIndex(QStringLiteral("borrow"));
    // columnIndex answers below zero for a missing column; stopping here keeps that index out of
    // the loop.
    if (caption < 0 || listid < 0 || bought < 0 || scrapped < 0 || out < 0)
        throw DbError(QStringLiteral("资产列表缺少 caption、listid、buynumber、badnumber 或 borrow 列"));
    for (int row = 0; row < rows->recordCount(); ++row)
        assets.append({rows->textAt(row, caption), rows->textAt(row, listid),
                       onSite(rows->integerAt(row, bought), rows->integerAt(row, scrapped),
                              rows->integerAt(row, out))});
    return assets;
}

QString noLabelsText()
{
    return QStringLiteral("没有资产，不能打印标签！");
}

QString companyName(Connection* conn)
{
    Dataset corp(conn);
    // The row with the lowest rowid counts. Without any row the name is empty and the label's
    // first line stays blank.
    corp.open(QStringLiteral("select Unit from corpname order by rowid limit 1"));
    return corp.isEmpty() ? QString() : corp.text(QStringLiteral("Unit"));
}

QVector<LabelAsset> labelsOf(const LabelJob& job)
{
    // One label per asset, even for an asset with nothing on hand.
    if (!job.perUnit)
        return job.assets;
    QVector<LabelAsset> labels;
    // On-hand counts of 3, 0 and 1 give four labels; a count of zero or below gives none.
    for (const LabelAsset& asset : job.assets)
        for (qint64 i = 0; i < asset.onHand; ++i)
            labels.append(asset);
    return labels;
}

QImage codeImage(const QString& text, LabelCode kind, qreal aspect)
{
    const bool qr = kind == LabelCode::Qr;
    const bool ascii = std::all_of(text.begin(), text.end(), [](QChar c) { return c.unicode() < 128; });
    if (!qr && !ascii)
        throw ConvertError(
            QStringLiteral("资产编号 '%1' 含有 Code 128 条码不能表示的字符，请改用二维码").arg(text));
    ZXing::BitMatrix matrix;
    try {
        ZXing::MultiFormatWriter writer(qr ? ZXing::BarcodeFormat::QRCode : ZXing::BarcodeFormat::Code128);
        // Latin-1 is the QR default; other characters go in as UTF-8, which the code then declares.
        if (!ascii)
            writer.setEncoding(ZXing::CharacterSet::UTF8);
        // The highest error correction: a scuffed label read at an angle by a phone still decodes.
        if (qr)
            writer.setEccLevel(8);
        matrix = writer.setMargin(0).encode(text.toStdString(), 0, 0);
    } catch (const std::exception& e) {
        throw ConvertError(QStringLiteral("'%1' 不能编码：%2").arg(text, QString::fromUtf8(e.what())));
    }
    const int quiet = qr ? QrQuiet : BarQuiet;
    const int width = matrix.width() + 2 * quiet;
    const int height = qr ? matrix.height() + 2 * quiet : qMax(1, qRound(width / aspect));
    QImage image(width, height, QImage::Format_Grayscale8);
    image.fill(Qt::white);
    for (int y = 0; y < height; ++y) {
        uchar* line = image.scanLine(y);
        const int my = qr ? y - quiet : 0;
        if (my < 0 || my >= matrix.height())
            continue;
        for (int x = 0; x < matrix.width(); ++x)
            if (matrix.get(x, my))
                line[x + quiet] = 0;
    }
    return image;
}

namespace {
// Texts are measured at a printer's resolution, where their widths follow the outlines; a line keeps a
// little room, since a device's hinting can widen it slightly.
constexpr qreal MeasureDpi = 1200;
constexpr qreal TextRoom = 0.95;
const QChar Ellipsis(0x2026);

struct Line {
    QString text;
    const char* font;
    qreal points;
    int style;

    ReportElement element(qreal left, qreal top, qreal width) const
    {
        ReportElement e = ReportElement::text(left, top, text, QString::fromUtf8(font), points, style);
        e.box.setWidth(width);
        return e;
    }
    bool fits(qreal width) const
    {
        static const QImage device = [] {
            QImage image(1, 1, QImage::Format_Mono);
            image.setDotsPerMeterX(qRound(MeasureDpi / 0.0254));
            image.setDotsPerMeterY(qRound(MeasureDpi / 0.0254));
            return image;
        }();
        const qreal mm =
            QFontMetricsF(reportFont(element(0, 0, 0)), &device).horizontalAdvance(text) * 25.4 / MeasureDpi;
        return mm <= width * TextRoom;
    }
};

// The line cut to the width, ending in "…" where anything is left out.
Line elided(Line line, qreal width)
{
    if (line.fits(width))
        return line;
    const QString whole = line.text;
    for (qsizetype keep = whole.size() - 1; keep > 0; --keep) {
        line.text = whole.left(keep) + Ellipsis;
        if (line.fits(width))
            return line;
    }
    line.text = Ellipsis;
    return line;
}

// The number whole: at the sheet's size or smaller down to its floor, on one line or else on two, broken
// after a hyphen where that fits; nothing when it fits neither way in the width and height given.
QVector<Line> numberLines(const LabelSheet& s, const QString& number, qreal width, qreal height)
{
    for (int count = 1; count <= 2; ++count) {
        for (qreal points = s.numberPoints; points >= s.numberFloor - 0.01; points -= 0.5) {
            if (count * lineHeight(points) > height)
                continue;
            const Line line{number, "黑体", points, ReportElement::Bold};
            if (count == 1) {
                if (line.fits(width))
                    return {line};
                continue;
            }
            qsizetype fullest = 0;
            qsizetype hyphen = 0;
            for (qsizetype at = 1; at < number.size(); ++at) {
                const Line first{number.left(at), line.font, points, line.style};
                if (!first.fits(width))
                    break;
                const Line second{number.mid(at), line.font, points, line.style};
                if (!second.fits(width))
                    continue;
                fullest = at;
                if (number[at - 1] == u'-')
                    hyphen = at;
            }
            const qsizetype best = hyphen ? hyphen : fullest;
            if (best > 0)
                return {{number.left(best), line.font, points, line.style},
                        {number.mid(best), line.font, points, line.style}};
        }
    }
    return {};
}

// The texts of one label from the top of the area, leaving `reserve` mm below them: the company and the
// name cut to the width, the number whole. Returns their height; throws when the number does not fit.
qreal addTexts(QVector<ReportElement>& out, const LabelSheet& s, const QRectF& area, qreal reserve,
               const QString& company, const LabelAsset& asset)
{
    QVector<Line> lines = {elided({company, "宋体", s.companyPoints, ReportElement::Plain}, area.width()),
                           elided({asset.name, "宋体", s.namePoints, ReportElement::Plain}, area.width())};
    const qreal above = lineHeight(s.companyPoints) + lineHeight(s.namePoints);
    const QVector<Line> number = numberLines(s, asset.number, area.width(), area.height() - reserve - above);
    if (number.isEmpty())
        throw AppError(QStringLiteral("资产 '%1' 的编号 %2 在 %3 的标签上印不下，请换用较大的标签纸")
                           .arg(asset.name, asset.number, QString::fromUtf8(s.title)));
    lines += number;
    qreal y = area.top();
    for (const Line& line : std::as_const(lines)) {
        out.append(line.element(area.left(), y, area.width()));
        y += lineHeight(line.points);
    }
    return y - area.top();
}

void addCode(QVector<ReportElement>& out, const QRectF& box, const LabelAsset& asset, LabelCode kind)
{
    const QImage image = codeImage(asset.number, kind, box.width() / box.height());
    if (kind == LabelCode::Code128 && box.width() / image.width() < MinBarModule)
        throw AppError(
            QStringLiteral(
                "资产 '%1' 的编号 %2 的条码在这种标签上太密，手机读不出，请改用二维码或较宽的标签纸")
                .arg(asset.name, asset.number));
    out.append(ReportElement::code(box, image));
}

// The codes reach the label's edges: their quiet zones are its blank border, so that the modules get all
// the room there is.
void addLabel(QVector<ReportElement>& out, const LabelJob& job, const QRectF& label, const LabelAsset& asset)
{
    const LabelSheet& s = *job.sheet;
    const QRectF inside = label.adjusted(s.padding, s.padding, -s.padding, -s.padding);
    const qreal gap = 1;
    switch (job.code) {
    case LabelCode::Qr: {
        const qreal side = label.height();
        addCode(out, QRectF(label.topLeft(), QSizeF(side, side)), asset, LabelCode::Qr);
        addTexts(out, s, inside.adjusted(side - s.padding, 0, 0, 0), 0, job.company, asset);
        break;
    }
    case LabelCode::Code128: {
        // The code takes what the texts leave, at least the band it has below a QR code.
        const qreal used = addTexts(out, s, inside, s.barHeight + gap / 2, job.company, asset);
        addCode(out,
                QRectF(label.left(), inside.top() + used + gap / 2, label.width(),
                       inside.height() - used - gap / 2),
                asset, LabelCode::Code128);
        break;
    }
    case LabelCode::Both: {
        const qreal side = inside.bottom() - s.barHeight - gap / 2 - label.top();
        addCode(out, QRectF(label.topLeft(), QSizeF(side, side)), asset, LabelCode::Qr);
        addTexts(
            out, s,
            QRectF(label.left() + side, inside.top(), inside.right() - label.left() - side, side - s.padding),
            0, job.company, asset);
        addCode(out, QRectF(label.left(), inside.bottom() - s.barHeight, label.width(), s.barHeight), asset,
                LabelCode::Code128);
        break;
    }
    }
}
} // namespace

QVector<ReportPage> labelPages(const LabelJob& job)
{
    const LabelSheet& s = *job.sheet;
    if (job.code != LabelCode::Qr && !s.barcodes)
        throw AppError(QStringLiteral("%1 的标签太窄，印不下手机能读的条码，请改用二维码")
                           .arg(QString::fromUtf8(s.title)));
    const QVector<LabelAsset> labels = labelsOf(job);
    QVector<ReportPage> pages;
    int slot = qBound(1, job.firstPosition, s.perSheet()) - 1;
    for (const LabelAsset& asset : labels) {
        if (pages.isEmpty() || slot == s.perSheet()) {
            if (!pages.isEmpty())
                slot = 0;
            ReportPage page;
            page.title = QStringLiteral("资产标签");
            page.margins = QMarginsF(0, 0, 0, 0);
            page.fullPage = true;
            pages.append(page);
        }
        const QRectF label(s.left + (slot % s.columns) * s.pitchX, s.top + (slot / s.columns) * s.pitchY,
                           s.width, s.height);
        addLabel(pages.last().elements, job, label, asset);
        ++slot;
    }
    return pages;
}

void writeLabelsPdf(Connection* conn, const QString& path, qint64 under, const LabelSheet& sheet,
                    LabelCode code)
{
    LabelJob job;
    job.sheet = &sheet;
    job.code = code;
    job.company = companyName(conn);
    job.assets = assetsUnder(conn, under);
    if (job.assets.isEmpty())
        throw AppError(noLabelsText());
    renderReportPdf(labelPages(job), ReportValues(), path);
}

/*
 * Prints or exports a one-page loan voucher by pairing a fixed layout with a lookup into a
 * dataset's current row. The voucher kind selects a title and a set of label replacements, and
 * voucherPage lays out texts, field names and cell borders from them without touching any data.
 * voucherValues supplies the other half, a function that turns a field name into text when the
 * report asks for it. Preview and PDF output combine the same two halves, so a change to the
 * layout or the value formatting shows in both.
 */
#include "movements/prnunit.h"

#include "data/convert.h"
#include "data/dataset.h"
#include "data/dm.h"
#include "widgets/reportpage.h"

#include <QHash>

namespace {
const QString Hei = QStringLiteral("黑体");
const QString Song = QStringLiteral("宋体");
// Not a column: the leading # marks a name that voucherValues answers itself, before it looks at
// the dataset.
const QString MadeOn = QStringLiteral("#madeon");

struct Variant {
    QString title;
    QHash<QString, QString> labels; // the loan-and-return wording -> this voucher's wording
};

// Only wording that differs from the loan-and-return voucher is listed. The keys must match the
// label texts in voucherPage character for character, including the full-width colon, or the
// replacement is silently not applied.
Variant variantOf(Voucher voucher)
{
    switch (voucher) {
    case Voucher::LoanReturn:
        return {QStringLiteral("资产借出归还单"), {}};
    case Voucher::Returned:
        return {QStringLiteral("已还资产单"),
                {{QStringLiteral("借用人："), QStringLiteral("归还人：")},
                 {QStringLiteral("借用数量："), QStringLiteral("归还数量：")},
                 {QStringLiteral("拟还日期："), QStringLiteral("归还日期：")}}};
    case Voucher::Requisition:
        return {QStringLiteral("已领资产单"),
                {{QStringLiteral("借用人："), QStringLiteral("领用人：")},
                 {QStringLiteral("借用数量："), QStringLiteral("领用数量：")},
                 {QStringLiteral("借用日期："), QStringLiteral("领用日期：")},
                 {QStringLiteral("借用用途："), QStringLiteral("领用用途：")},
                 {QStringLiteral("借用批复人："), QStringLiteral("领用批复人：")},
                 {QStringLiteral("借用人签字："), QStringLiteral("领用人签字：")}}};
    case Voucher::OnLoan:
        return {QStringLiteral("在借资产单"), {}};
    }
    // Reached only by a value outside the enumeration; the page then has an empty title and
    // unchanged labels.
    return {};
}
} // namespace

ReportPage voucherPage(Voucher voucher)
{
    const Variant v = variantOf(voucher);
    const auto label = [&v](qreal left, qreal top, const QString& text, bool boldSong = false) {
        // The text is its own default: for Voucher::Returned "借用数量：" becomes "归还数量：", while "备注："
        // has no entry and prints as written.
        const QString shown = v.labels.value(text, text);
        return boldSong ? ReportElement::text(left, top, shown, Song, 12, ReportElement::Bold)
                        : ReportElement::text(left, top, shown, Hei, 12);
    };
    const auto value = [](qreal left, qreal top, const char* field) {
        return ReportElement::field(left, top, QLatin1String(field), Song, 11);
    };
    ReportPage page;
    page.title = v.title;
    page.margins = QMarginsF(10, 10, 10, 50);
    page.elements = {
        ReportElement::text(74.3, 18.5, v.title, Hei, 18, ReportElement::Bold | ReportElement::Underline),
        label(134.4, 23.8, QStringLiteral("制单时间："), true),
        ReportElement::field(158.2, 23.8, MadeOn, Song, 14, ReportElement::Underline),
        label(10.6, 32.0, QStringLiteral("资产编号："), true),
        value(36.0, 31.8, "aid"),
        label(93.1, 32.0, QStringLiteral("资产名称："), true),
        value(118.5, 31.8, "borcaption"),
        label(12.7, 42.3, QStringLiteral("借用人：")),
        value(46.6, 42.3, "borrowname"),
        label(99.5, 42.3, QStringLiteral("借用数量："), true),
        value(135.5, 42.3, "borrownumber"),
        label(12.7, 52.9, QStringLiteral("借用日期：")),
        value(42.3, 52.9, "borrowdate"),
        label(97.4, 52.9, QStringLiteral("借用用途：")),
        value(135.5, 52.9, "borrowuse"),
        label(12.7, 64.6, QStringLiteral("拟还日期：")),
        // The returned voucher prints the return date, the others the due date kept from the lending.
        value(42.3, 63.5, voucher == Voucher::Returned ? "returndate" : "duedate"),
        label(97.4, 63.5, QStringLiteral("借用批复人：")),
        value(137.6, 63.5, "AuthorizeMan1"),
        label(12.7, 74.1, QStringLiteral("归还审核人：")),
        value(59.3, 74.1, "AuthorizeMan2"),
        label(12.7, 99.5, QStringLiteral("备注：")),
        ReportElement::memo(QRectF(31.8, 84.7, 150.5, 38.4), QStringLiteral("memo"), Song, 10,
                            ReportElement::Underline),
        label(10.6, 128.1, QStringLiteral("批复人：")),
        label(80.4, 127.8, QStringLiteral("审核人：")),
        label(124.9, 127.8, QStringLiteral("借用人签字：")),
    };
    // A double outer border, then the cells.
    const qreal rects[][4] = {
        {6.3, 29.4, 178.6, 98.2},  {6.6, 29.6, 178.1, 97.6},  {34.1, 29.6, 56.9, 10.8},
        {116.7, 29.6, 68.0, 10.8}, {6.6, 40.2, 38.1, 10.8},   {90.8, 40.2, 42.6, 10.8},
        {36.2, 50.8, 59.3, 10.8},  {127.0, 50.8, 57.7, 10.8}, {6.6, 61.4, 29.9, 10.8},
        {95.2, 61.4, 89.4, 10.8},  {127.0, 61.4, 57.7, 10.8}, {6.6, 72.0, 44.5, 10.8},
        {50.8, 72.0, 133.9, 10.8}, {29.6, 82.5, 155.0, 44.7},
    };
    // Each row is left, top, width and height. The cells share the inner border's edges: its right
    // edge is 6.6 + 178.1 = 184.7, and the cell starting at 127.0 with width 57.7 ends there too.
    // Moving one cell therefore means recalculating its neighbours.
    for (const auto& r : rects) {
        ReportElement e = ReportElement::rect(r[0], r[1], r[2], r[3]);
        e.lineWidth = 0.1;
        page.elements << e;
    }
    return page;
}

ReportValues voucherValues(const Dataset* record)
{
    ReportValues values;
    // The function keeps the bare pointer and reads the row at each call, so the dataset must
    // outlive the returned values, and moving its current row changes what is printed.
    values.text = [record](const QString& name) {
        if (name == MadeOn)
            return shortDate(QDate::currentDate());
        // A closed or empty dataset gives blank fields, so the form still prints with its labels
        // and borders. The made-on date is answered earlier and appears even then.
        if (!record->isOpen() || record->isEmpty())
            return QString();
        // Date columns go through shortDate to match the made-on date; other kinds print the
        // dataset's own text.
        if (record->columnKind(record->columnIndex(name)) == Dataset::Date)
            return shortDate(record->date(name));
        return record->text(name);
    };
    return values;
}

void printVoucher(Voucher voucher, const Dataset* record, QWidget* parent)
{
    previewReport(voucherPage(voucher), voucherValues(record), parent);
}

void renderVoucherPdf(Voucher voucher, const Dataset* record, const QString& pdfPath)
{
    renderReportPdf(voucherPage(voucher), voucherValues(record), pdfPath);
}

Tfrmprn::Tfrmprn(QObject* parent) : QObject(parent)
{
    setObjectName(QStringLiteral("frmprn"));
}

void Tfrmprn::preview(QWidget* parent)
{
    printVoucher(Voucher::LoanReturn, dm->ADOlastborrow, parent);
}

/*
 * Gathers what is recorded about one asset and presents it as a card, both in a dialog and on
 * paper. cardContent reads the database into a CardContent. cardPages lays that out as report
 * pages and cardValues supplies the picture they refer to, so neither of these two queries
 * anything. The dialog has to be filled by FormShow before it runs, which showCard takes care of.
 * From then on printing, exporting and the voucher button work from the fields, picture and events
 * FormShow kept, not from a new read of the asset.
 */
#include "assets/cardunit.h"

#include "assets/labels.h"
#include "assets/transferunit.h"
#include "data/convert.h"
#include "data/dataset.h"
#include "data/dm.h"
#include "data/sheetwriter.h"
#include "data/transfer.h"
#include "widgets/controls.h"
#include "widgets/gridoutput.h"
#include "widgets/guard.h"
#include "widgets/messages.h"
#include "widgets/modal.h"
#include "widgets/picturebox.h"
#include "widgets/reportpage.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

namespace {
const QString Title = QStringLiteral("资产卡片");
const QString Hei = QStringLiteral("黑体");
const QString Song = QStringLiteral("宋体");

// The history's columns on paper: left edge and width in millimetres.
const qreal HistoryColumns[][2] = {{0, 18}, {18, 10}, {28, 9}, {37, 17}, {54, 34}, {88, 14}, {102, 88}};
// Millimetres from the top margin, like the other vertical measures here: the field block starts
// at FieldTop and takes FieldRow for each pair of fields.
constexpr qreal FieldTop = 18;
constexpr qreal FieldRow = 6;
// A line of the history holds two lines of its 说明, which wraps; the other cells take one.
constexpr qreal HistoryRow = 8;
constexpr qreal TitleRow = 5.5;
constexpr qreal PageBottom = 272; // of the printable height of an A4 page with 10 mm margins

// Read-only table without row numbers, where a click selects a whole line. It starts with no rows,
// because FormShow sets the count once the data is known.
QTableWidget* table(const QString& name, int columns)
{
    auto* t = named(new QTableWidget(0, columns), name);
    t->setEditTriggers(QAbstractItemView::NoEditTriggers);
    t->setSelectionBehavior(QAbstractItemView::SelectRows);
    t->setSelectionMode(QAbstractItemView::SingleSelection);
    t->verticalHeader()->hide();
    return t;
}

// One line of text limited to a column's width. The box height stays 0, so a caller that wants
// wrapping has to set the height and the wrap flag itself, as cardPages does for the last history
// column.
ReportElement cellText(qreal left, qreal top, qreal width, const QString& text, const QString& font,
                       qreal points, int style = ReportElement::Plain)
{
    ReportElement e = ReportElement::text(left, top, text, font, points, style);
    e.box.setSize(QSizeF(width, 0));
    return e;
}
} // namespace

// Returns an empty card when the asset is not found, without any message; showCard checks
// beforehand so that the user gets a warning. The order of the fields is the order on screen and
// on paper, where they run in pairs from left to right.
CardContent cardContent(Connection* conn, const QString& listid)
{
    CardContent card;
    const Transfers::Asset a = Transfers::asset(conn, listid);
    if (!a.found)
        return card;
    card.company = companyName(conn);
    Dataset row(conn);
    row.open(QStringLiteral("select * from dictionary where listid = ? and listid > ''"), {listid});
    const auto text = [&row](const char* column) { return row.text(QLatin1String(column)); };
    // A null amount gives a blank cell, so that a price never entered is not shown as zero.
    const auto money = [&row](const char* column) {
        return row.isNull(QLatin1String(column)) ? QString()
                                                 : row.money(QLatin1String(column)).toCurrencyString();
    };
    // Null stays blank and 1 is a consumable; every other value counts as a fixed asset.
    const QString type = row.isNull(QStringLiteral("type"))         ? QString()
                         : row.integer(QStringLiteral("type")) == 1 ? QStringLiteral("消耗品")
                                                                    : QStringLiteral("固定资产");
    const Transfers::Holding& h = a.holding;
    card.fields = {
        {QStringLiteral("资产编号"), a.listid},
        {QStringLiteral("资产名称"), a.caption},
        {QStringLiteral("资产类型"), type},
        {QStringLiteral("资产配置"), text("config")},
        {QStringLiteral("资产用途"), text("purpose")},
        {QStringLiteral("供应商"), text("buyman")},
        {QStringLiteral("计量单位"), text("unit")},
        {QStringLiteral("购买日期"), shortDate(a.bought)},
        {QStringLiteral("原始单价"), money("buyprice")},
        {QStringLiteral("购买数量"), text("buynumber")},
        {QStringLiteral("购买金额"), money("buymoney")},
        {QStringLiteral("报废数量"), text("badnumber")},
        {QStringLiteral("借出数量"), text("borrow")},
        {QStringLiteral("产品序列号"), text("sn")},
        {QStringLiteral("存放部门"), a.room},
        {QStringLiteral("使用部门"), h.branch.isNull() ? QString() : h.branchName},
        {QStringLiteral("存放地点"), h.place},
        {QStringLiteral("保管人"), h.keeper},
        {QStringLiteral("备注"), text("memo")},
    };
    // The depreciation terms follow the fixed fields, so the number of fields can differ between
    // assets. The layouts therefore work out their row counts from the list's size.
    for (const AssetCard::Term& term : AssetCard::depreciationTerms(conn, a.listid))
        card.fields.append({term.label, term.value});
    // The picture sits in its own table, keyed by the numeric ID of the dictionary row, so the row
    // dataset must still be on its record here. Without a picture row card.picture stays empty.
    Dataset picture(conn);
    picture.open(QStringLiteral("select pic from dictionary_pic where ID = ?"),
                 {row.integer(QStringLiteral("ID"))});
    if (!picture.isEmpty())
        card.picture = picture.blob(QStringLiteral("pic"));
    card.events = AssetCard::events(conn, a.listid);
    return card;
}

// Each page repeats the heading, all fields and the picture, then carries its share of the
// history. Because the field block has the same height throughout, one perPage value holds for all
// pages.
QVector<ReportPage> cardPages(const CardContent& card)
{
    // Two fields share a row, rounded up: 19 fields need 10 rows, which puts historyTop at 18 + 60
    // + 8 = 86.
    const int fieldRows = int(card.fields.size() + 1) / 2;
    const qreal historyTop = FieldTop + fieldRows * FieldRow + 8;
    // With historyTop at 86, (272 - 86 - 5.5) / 8 = 22.56, so 22 lines fit. The minimum of 1 keeps
    // the division below valid when a long field block leaves no room.
    const int perPage = qMax(1, int((PageBottom - historyTop - TitleRow) / HistoryRow));
    // Rounds up: 23 events at 22 a page give 2 pages. An asset without events still gets one page
    // with its fields.
    const int pageCount = qMax(1, int((card.events.size() + perPage - 1) / perPage));
    const QStringList titles = AssetCard::columnTitles();
    QVector<ReportPage> pages;
    for (int p = 0; p < pageCount; ++p) {
        ReportPage page;
        page.title = Title;
        page.margins = QMarginsF(10, 10, 10, 10);
        page.elements << cellText(0, 0, 120, card.company, Song, 10)
                      << ReportElement::text(80, 6, Title, Hei, 18, ReportElement::Bold)
                      << cellText(150, 0, 40, QStringLiteral("第 %1 页，共 %2 页").arg(p + 1).arg(pageCount),
                                  Song, 9);
        for (int i = 0; i < card.fields.size(); ++i) {
            // Even indexes go to the left column and odd ones to the right. Field 5, for example,
            // lands at left 76, top 18 + 2 * 6 = 30. The right column ends at 76 + 22 + 52 = 150,
            // just short of the picture at 152.
            const qreal left = i % 2 == 0 ? 0 : 76;
            const qreal top = FieldTop + (i / 2) * FieldRow;
            page.elements << cellText(left, top, 22, card.fields[i].first + QStringLiteral("："), Hei, 9)
                          << cellText(left + 22, top, 52, card.fields[i].second, Song, 9);
        }
        page.elements << ReportElement::picture(QRectF(152, FieldTop, 38, 38), QStringLiteral("pic"));
        // The history's titles under a rule, the lines of this page below them.
        page.elements << ReportElement::line(0, historyTop - 2, 190, 0);
        for (int c = 0; c < titles.size(); ++c)
            page.elements << cellText(HistoryColumns[c][0], historyTop, HistoryColumns[c][1] - 1, titles[c],
                                      Hei, 9);
        page.elements << ReportElement::line(0, historyTop + TitleRow, 190, 0);
        const int first = p * perPage;
        for (int i = first; i < qMin(int(card.events.size()), first + perPage); ++i) {
            const QStringList line = AssetCard::cells(card.events[i], AssetCard::CellStyle::Shown);
            const qreal top = historyTop + TitleRow + HistoryRow * (i - first) + 0.5;
            // Stops one short of the end, because the last cell is the memo, which is added
            // separately with wrapping.
            for (int c = 0; c + 1 < line.size(); ++c)
                page.elements << cellText(HistoryColumns[c][0], top, HistoryColumns[c][1] - 1, line[c], Song,
                                          9);
            ReportElement memo =
                cellText(HistoryColumns[6][0], top, HistoryColumns[6][1], line.last(), Song, 9);
            // Half a millimetre less than the row, matching the 0.5 offset in top, so that wrapped
            // text ends where the next row begins.
            memo.box.setHeight(HistoryRow - 0.5);
            memo.wrap = true;
            page.elements << memo;
        }
        pages << page;
    }
    return pages;
}

// The picture is decoded once and captured by value, so the callback does not depend on the card
// staying alive. It ignores the name it is asked for, as cardPages places only one kind of
// picture.
ReportValues cardValues(const CardContent& card)
{
    ReportValues values;
    const QImage picture = pictureImage(card.picture);
    values.picture = [picture](const QString&) { return picture; };
    return values;
}

// Builds the widgets and connects the buttons only; no data is read until FormShow.
Tfrmcard::Tfrmcard(const QString& listid, QWidget* parent) : QDialog(parent), m_listid(listid)
{
    setObjectName(QStringLiteral("frmcard"));
    setWindowTitle(Title);
    m_fieldTable = table(QStringLiteral("tblFields"), 4);
    m_fieldTable->horizontalHeader()->hide();
    // Labels as wide as they need, the values share the rest.
    for (int c = 0; c < 4; ++c)
        m_fieldTable->horizontalHeader()->setSectionResizeMode(c, c % 2 == 0 ? QHeaderView::ResizeToContents
                                                                             : QHeaderView::Stretch);
    // FormShow multiplies this fixed row height by the row count to size the table, so the rows
    // must not size themselves to their contents.
    m_fieldTable->verticalHeader()->setDefaultSectionSize(22);
    m_fieldTable->setSelectionMode(QAbstractItemView::NoSelection);
    m_pic = named(new PictureBox, QStringLiteral("cardPic"));
    m_pic->setFixedSize(240, 180);
    m_history = table(QStringLiteral("tblHistory"), int(AssetCard::columnTitles().size()));
    m_history->setHorizontalHeaderLabels(AssetCard::columnTitles());
    m_history->horizontalHeader()->setStretchLastSection(true);
    auto* print = button(QStringLiteral("btnPrint"), QStringLiteral("打印"));
    auto* exportButton = button(QStringLiteral("btnExport"), QStringLiteral("导出"));
    auto* voucher = button(QStringLiteral("btnVoucher"), QStringLiteral("打印调拨单"));
    auto* close = button(QStringLiteral("btnClose"), QStringLiteral("关闭"));

    auto* top = new QHBoxLayout;
    top->addWidget(m_fieldTable, 1);
    top->addWidget(m_pic);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addWidget(new QLabel(QStringLiteral("资产经历：")));
    layout->addWidget(m_history, 1);
    layout->addLayout(buttonRow({print, exportButton, voucher, close}, Qt::AlignRight));
    resize(900, 640);

    onEvent(print, &QPushButton::clicked, this, [this] { btnPrintClick(); });
    onEvent(exportButton, &QPushButton::clicked, this, [this] { btnExportClick(); });
    onEvent(voucher, &QPushButton::clicked, this, [this] { btnVoucherClick(); });
    onEvent(close, &QPushButton::clicked, this, [this] { accept(); });
}

// The dialog lives on the stack and is gone when this returns. FormShow comes before execModal so
// that the tables are filled when the window appears.
void Tfrmcard::showCard(const QString& listid, QWidget* parent)
{
    if (!Transfers::asset(&dm->conn, listid).found) {
        Messages::warn(QStringLiteral("没有这个资产！"), parent);
        return;
    }
    Tfrmcard card(listid, parent);
    card.FormShow();
    execModal(&card);
}

// Reads the asset once and keeps its fields, picture and events for the buttons. Row r of the
// history table is m_events[r], which btnVoucherClick relies on; sorting the table would break
// that match.
void Tfrmcard::FormShow()
{
    const CardContent card = cardContent(&dm->conn, m_listid);
    m_fields = card.fields;
    m_picture = card.picture;
    m_events = card.events;
    // The row count has to be set before the cells, since QTableWidget does not accept items
    // outside its current size.
    m_fieldTable->setRowCount(int(m_fields.size() + 1) / 2);
    // Every field in sight without scrolling.
    m_fieldTable->setFixedHeight(m_fieldTable->rowCount() *
                                     m_fieldTable->verticalHeader()->defaultSectionSize() +
                                 2 * m_fieldTable->frameWidth());
    for (int i = 0; i < m_fields.size(); ++i) {
        // Field i takes row i / 2 and a label and value column: field 5 goes to row 2, columns 2
        // and 3. With an odd number of fields the last two cells stay empty.
        m_fieldTable->setItem(i / 2, (i % 2) * 2,
                              new QTableWidgetItem(m_fields[i].first + QStringLiteral("：")));
        m_fieldTable->setItem(i / 2, (i % 2) * 2 + 1, new QTableWidgetItem(m_fields[i].second));
    }
    m_pic->setBytes(m_picture);
    m_history->setRowCount(int(m_events.size()));
    for (int r = 0; r < m_events.size(); ++r) {
        const QStringList line = AssetCard::cells(m_events[r], AssetCard::CellStyle::Shown);
        for (int c = 0; c < line.size(); ++c)
            m_history->setItem(r, c, new QTableWidgetItem(line[c]));
    }
    m_history->resizeColumnsToContents();
}

// Only the company name is read again here. The initializer follows the member order of
// CardContent.
void Tfrmcard::btnPrintClick()
{
    const CardContent card{companyName(&dm->conn), m_fields, m_picture, m_events};
    previewReport(cardPages(card), cardValues(card), this);
}

void Tfrmcard::btnExportClick()
{
    if (m_events.isEmpty()) {
        Messages::warn(QStringLiteral("没有数据，不能输出！"), this);
        return;
    }
    SheetWriter::Format format = SheetWriter::Xls;
    // The dialog may change the format through the pointer; Xls is only the starting value. An
    // empty name ends the export with nothing written.
    const QString name = chooseExportFile(this, &format);
    if (name.isEmpty())
        return;
    QVector<int> widths;
    for (int c = 0; c < m_history->columnCount(); ++c)
        widths << m_history->columnWidth(c);
    // The row count includes the title row, hence the + 1.
    writeSheetFile(name, format, int(m_events.size()) + 1, widths, [this](SheetWriter& writer) {
        QVariantList titles;
        for (const QString& t : AssetCard::columnTitles())
            titles << t;
        writer.addRow(titles);
        // Writes the events' own values instead of the display text from AssetCard::cells. A
        // missing quantity or amount becomes an empty cell, and the order of values has to match
        // columnTitles.
        for (const AssetCard::Event& e : std::as_const(m_events))
            writer.addRow({e.date, e.kind, e.quantity ? QVariant(*e.quantity) : QVariant(),
                           e.amount ? QVariant::fromValue(*e.amount) : QVariant(), e.party, e.operatorName,
                           e.memo});
    });
}

void Tfrmcard::btnVoucherClick()
{
    const int row = m_history->currentRow();
    // currentRow is -1 while nothing is selected. Events that are not transfers have no transfer
    // value, so they end in the same message.
    if (row < 0 || row >= m_events.size() || !m_events[row].transfer) {
        Messages::warn(QStringLiteral("请先选择一条调拨记录！"), this);
        return;
    }
    printTransferVoucher(m_events[row].transfer, this);
}

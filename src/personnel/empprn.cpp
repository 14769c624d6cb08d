/*
 * Prints the personnel form of one employee as a preview or a PDF. The page layout is built once
 * in the constructor and holds field names, not values. For each print, prepare() collects the
 * named controls of the edit dialog, and values() then hands the report callbacks that look up
 * each name. A value comes from the dialog's control if there is one, else from the shared row
 * dm->ADOempcg, so unsaved input is printed as well.
 */
#include "personnel/empprn.h"

#include "data/convert.h"
#include "data/dm.h"
#include "data/text.h"
#include "personnel/empmemo.h"
#include "widgets/datasource.h"
#include "widgets/picturebox.h"

#include <QComboBox>
#include <QDate>
#include <QDateEdit>
#include <QLineEdit>

namespace {
const QString Song = QStringLiteral("宋体");
const qreal LabelPoints = 10.5;
const qreal ValuePoints = 10.5;
const qreal PageWidth = 190; // A4 less the 10 mm margins
const qreal FormTop = 22;
const qreal RowHeight = 8;
// Must match formLines(): its first seven lines end at PhotoLabelLeft, the rest run across the
// full width.
const int PhotoRows = 7; // the photo stands beside the first rows
const qreal PhotoLabelLeft = 152;
const qreal PhotoLeft = 160;

// field is a name for fieldText() to resolve: a control of the edit dialog, a column of the row,
// or one of the special names "date" and "department".
struct Cell {
    const char* label;
    const char* field;
};

// The form's lines, top to bottom; each line shares its width evenly among its cells.
const QVector<QVector<Cell>>& formLines()
{
    static const QVector<QVector<Cell>> lines = {
        {{"姓名：", "name"}, {"工号：", "gid"}, {"性别：", "sex"}},
        {{"生日：", "Birthday"}, {"民族：", "Folk"}},
        {{"婚否：", "Marriage"}, {"籍贯：", "Native"}},
        {{"身份证：", "sfid"}},
        {{"电话：", "tel"}},
        {{"手机：", "HandSet"}},
        {{"E-MAIL：", "email"}},
        {{"部门：", "department"}, {"职务：", "duty"}, {"职业状态：", "Worktype"}},
        {{"毕业学校：", "School"}, {"专业：", "Speciality"}},
        {{"文化程度：", "Kultur"}, {"社保号：", "Number"}, {"工龄：", "workyear"}},
        {{"试用工资：", "temppay"}, {"毕业时间：", "Jobtime"}},
        {{"转正工资：", "pay"}, {"试用时间：", "TempWorktime"}, {"转正时间：", "Worktime"}},
        {{"联系地址：", "Address"}},
    };
    return lines;
}

// Room for a label: about one em per character at the label size, ASCII at half.
qreal labelWidth(const QString& label)
{
    qreal ems = 0;
    for (QChar c : label)
        ems += c.unicode() < 0x80 ? 0.7 : 1.0;
    // Turns ems into points and points into millimetres, plus 1 mm of slack. "姓名：" has 3 ems, so 3
    // * 10.5 * 25.4 / 72 + 1 gives about 12.1 mm; "E-MAIL：" counts 6 * 0.7 + 1 = 5.2 ems and gets
    // about 20.3 mm.
    return ems * LabelPoints * 25.4 / 72 + 1;
}

ReportPage buildPage()
{
    ReportPage page;
    page.title = QStringLiteral("员工档案表");
    page.margins = {10, 10, 10, 10};
    auto& e = page.elements;

    ReportElement title =
        ReportElement::text(0, 2, QStringLiteral("员  工  档   案   表"), QStringLiteral("黑体"), 18,
                            ReportElement::Bold | ReportElement::Underline);
    // The box needs the full page width, because centring works within the box.
    title.box.setWidth(PageWidth);
    title.align = Qt::AlignHCenter | Qt::AlignTop;
    e << title;
    e << ReportElement::text(128, 15, QStringLiteral("制单时间："), Song, LabelPoints);
    ReportElement date = ReportElement::field(148, 15, QStringLiteral("date"), Song, LabelPoints);
    date.box.setWidth(PageWidth - 148);
    e << date;

    const auto& lines = formLines();
    // With 13 lines of 8 mm from 22 the form ends at 126; the blocks below are placed from this
    // value, so an added line makes them smaller.
    const qreal formBottom = FormTop + RowHeight * lines.size();
    e << ReportElement::rect(0, FormTop, PageWidth, formBottom - FormTop);
    for (int row = 0; row < lines.size(); ++row) {
        const qreal top = FormTop + row * RowHeight;
        // Three cells share 152 mm beside the photo, about 50.7 each, but 190 mm further down,
        // about 63.3 each.
        const qreal right = row < PhotoRows ? PhotoLabelLeft : PageWidth;
        // The first row needs no rule of its own, as the frame already draws its top edge.
        if (row > 0)
            e << ReportElement::line(0, top, row < PhotoRows ? PhotoLabelLeft : PageWidth, 0);
        const qreal cellWidth = right / lines[row].size();
        for (int c = 0; c < lines[row].size(); ++c) {
            const qreal left = c * cellWidth;
            if (c > 0)
                e << ReportElement::line(left, top, 0, RowHeight);
            const QString label = QString::fromUtf8(lines[row][c].label);
            const qreal room = labelWidth(label);
            ReportElement l = ReportElement::text(left + 1.5, top + 1.8, label, Song, LabelPoints);
            l.box.setWidth(room);
            e << l;
            ReportElement v = ReportElement::field(left + 1.5 + room, top + 1.8,
                                                   QLatin1String(lines[row][c].field), Song, ValuePoints);
            // The 3 mm are the 1.5 mm margins at both ends of the cell. For the name this leaves
            // about 50.7 - 12.1 - 3 = 35.6 mm.
            v.box.setWidth(cellWidth - room - 3);
            e << v;
        }
    }
    // The photo box with "照" over "片" in the column beside it.
    const qreal photoBottom = FormTop + PhotoRows * RowHeight;
    e << ReportElement::line(PhotoLabelLeft, FormTop, 0, photoBottom - FormTop);
    e << ReportElement::line(PhotoLeft, FormTop, 0, photoBottom - FormTop);
    e << ReportElement::line(PhotoLabelLeft, photoBottom, PageWidth - PhotoLabelLeft, 0);
    // The photo box runs from 22 to 78, so the middle is 50 and the two characters start at 43 and
    // 52.
    const qreal middle = FormTop + (photoBottom - FormTop) / 2;
    e << ReportElement::text(PhotoLabelLeft + 2.2, middle - 7, QStringLiteral("照"), Song, 12);
    e << ReportElement::text(PhotoLabelLeft + 2.2, middle + 2, QStringLiteral("片"), Song, 12);
    e << ReportElement::picture(
        QRectF(PhotoLeft + 1, FormTop + 1, PageWidth - PhotoLeft - 2, photoBottom - FormTop - 2),
        QStringLiteral("pic"));

    // One boxed block per dossier text under the form, each cut to its box.
    const qreal blocksTop = formBottom + 4;
    // 277 is the A4 height of 297 mm less two 10 mm margins. From 130 down this gives 147 / 8 =
    // 18.375 mm a block, of which 1.5 mm is the gap to the next.
    const qreal blockHeight = (277 - blocksTop) / 8;
    for (int i = 0; i < 8; ++i) {
        const qreal top = blocksTop + i * blockHeight;
        e << ReportElement::rect(0, top, PageWidth, blockHeight - 1.5);
        const QString label = QString::fromUtf8(DossierTexts[i].printLabel);
        ReportElement l = ReportElement::text(1.5, top + 1.5, label, Song, LabelPoints, ReportElement::Bold);
        l.box.setWidth(24);
        e << l;
        e << ReportElement::memo(QRectF(26, top + 1.5, PageWidth - 27.5, blockHeight - 4.5),
                                 QLatin1String(DossierTexts[i].column), Song, 9);
    }
    return page;
}

QString dateText(const QDate& date)
{
    return date.isValid() ? date.toString(QStringLiteral("yyyy-MM-dd")) : QString();
}
} // namespace

Tfrmempprn::Tfrmempprn(QWidget* parent) : QWidget(parent), m_page(buildPage())
{
    setObjectName(QStringLiteral("frmempprn"));
    setWindowTitle(QStringLiteral("报表打印："));
    setWindowFlags(Qt::Window);
    hide();
}

void Tfrmempprn::run(QWidget* editDialog)
{
    prepare(editDialog);
    previewReport(m_page, values(), editDialog ? editDialog : this);
}

void Tfrmempprn::renderPdf(QWidget* editDialog, const QString& path)
{
    prepare(editDialog);
    renderReportPdf(m_page, values(), path);
}

// Has to run before values() is used. It drops the controls of the previous dialog and fixes the
// date and department for this print; other values are read when the report asks for them.
void Tfrmempprn::prepare(QWidget* editDialog)
{
    m_dialog = editDialog;
    m_controls.clear();
    if (editDialog) {
        for (QWidget* w : editDialog->findChildren<QWidget*>()) {
            // Names are stored in lower case to match fieldText(), and the first control found
            // under a name is kept.
            if (!w->objectName().isEmpty() && !m_controls.contains(w->objectName().toLower()))
                m_controls.insert(w->objectName().toLower(), w);
        }
    }
    m_date = shortDate(QDate::currentDate());
    // The department as the edit dialog shows it: the one picked there, else the employee's own.
    auto* department = qobject_cast<QLineEdit*>(m_controls.value(QStringLiteral("branchname")));
    // Without an edit dialog there is no such box, and the department prints blank.
    m_department = department ? trimmed(department->text()) : QString();
}

// The special names come first, then the dialog's controls, then the row. The dossier texts have
// no box in the edit dialog and so come from the row, which shows them as last written there.
QString Tfrmempprn::fieldText(const QString& name) const
{
    if (name == QLatin1String("date"))
        return m_date;
    if (name == QLatin1String("department"))
        return m_department;
    QWidget* control = m_controls.value(name.toLower());
    if (auto* edit = qobject_cast<QLineEdit*>(control))
        return trimmed(edit->text());
    if (auto* list = qobject_cast<QComboBox*>(control))
        return trimmed(list->currentText());
    if (auto* date = qobject_cast<QDateEdit*>(control))
        return dateText(editorDate(date));
    Dataset* row = dm->ADOempcg;
    if (!row->isOpen() || row->isEmpty() || !row->hasColumn(name))
        return QString();
    // Date columns get the same format as the date boxes, so the print looks alike from either
    // source.
    if (row->columnKind(row->columnIndex(name)) == Dataset::Date)
        return dateText(row->date(name));
    return trimmed(row->text(name));
}

QImage Tfrmempprn::photo() const
{
    if (m_dialog) {
        // The picture box decides even when it is empty: a photo just cleared is not fetched from
        // the row again.
        if (auto* box = m_dialog->findChild<PictureBox*>())
            return box->image();
    }
    Dataset* row = dm->ADOempcg;
    if (!row->isOpen() || row->isEmpty())
        return QImage();
    return pictureImage(row->blob(QStringLiteral("pic")));
}

// The callbacks hold this object and read through it when called, so it has to outlive their use.
// The picture callback ignores the name, since the page has a single picture.
ReportValues Tfrmempprn::values() const
{
    ReportValues v;
    v.text = [this](const QString& name) { return fieldText(name); };
    v.picture = [this](const QString&) { return photo(); };
    return v;
}

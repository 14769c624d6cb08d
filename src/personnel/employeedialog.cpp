/*
 * Builds the form shared by the dialogs for adding and editing an employee, and moves its values
 * into a dataset row. The constructor walks a field table, creates one control per entry and files
 * it by lower-case column name in one of three hashes, through which textBox(), list() and
 * dateBox() find it later. OK checks two dates and then calls the derived class's save(), which
 * can use integerFields() to convert the numbers and writeFields() to fill the row. Department and
 * photo are kept outside the hashes, so the derived class has to store them itself.
 */
#include "personnel/employeedialog.h"

#include "data/dataset.h"
#include "data/dm.h"
#include "data/text.h"
#include "personnel/branch.h"
#include "widgets/controls.h"
#include "widgets/datasource.h"
#include "widgets/datebox.h"
#include "widgets/guard.h"
#include "widgets/listfill.h"
#include "widgets/messages.h"
#include "widgets/modal.h"
#include "widgets/picturebox.h"
#include "widgets/registry.h"

#include <QComboBox>
#include <QDateEdit>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

namespace {
// Decides which control the constructor creates. Text and Integer both get a line edit and share
// one hash; the difference counts only when the value is converted and written.
enum Kind { Text, List, Date, Integer };
// One entry of the form. column names the control as well as the database column, label is UTF-8,
// and choices is used for List entries alone.
struct Field {
    const char* column;
    const char* label;
    Kind kind;
    QStringList choices;
};

// In the order of the field table: three label-and-control pairs a row.
const QVector<Field>& fields()
{
    // Adding an entry here only puts a control on the form. To be loaded and saved, its column
    // must also be in one of the three Employee...Columns lists below. The duty list has no
    // choices here because comboxslt() fills it from the database.
    static const QVector<Field> table = {
        {"name", "员工姓名[*]：", Text, {}},
        {"gid", "工号：", Text, {}},
        {"sex", "性别：", List, {QStringLiteral("男"), QStringLiteral("女")}},
        {"Birthday", "生日：", Date, {}},
        {"Marriage", "婚否：", List, {QStringLiteral("是"), QStringLiteral("否")}},
        {"Folk",
         "民族：",
         List,
         {QStringLiteral("汉族"), QStringLiteral("蒙古族"), QStringLiteral("回族"),
          QStringLiteral("维吾尔族"), QStringLiteral("苗族"), QStringLiteral("壮族"), QStringLiteral("白族"),
          QStringLiteral("满族"), QStringLiteral("土族")}},
        {"Native", "籍贯：", Text, {}},
        {"sfid", "身份证号码：", Text, {}},
        {"tel", "电话：", Text, {}},
        {"HandSet", "手机：", Text, {}},
        {"email", "EMAIL：", Text, {}},
        {"duty", "职务：", List, {}},
        {"Number", "社保号：", Text, {}},
        {"Worktype",
         "职业状态：",
         List,
         {QStringLiteral("正式工"), QStringLiteral("临时工"), QStringLiteral("兼职"),
          QStringLiteral("试用工")}},
        {"School", "毕业院校：", Text, {}},
        {"Speciality", "专业：", Text, {}},
        {"workyear", "工龄：", Integer, {}},
        {"Kultur",
         "文化程度：",
         List,
         {QStringLiteral("初中"), QStringLiteral("高中"), QStringLiteral("大专"), QStringLiteral("本科"),
          QStringLiteral("研究生"), QStringLiteral("博士"), QStringLiteral("MBA"), QStringLiteral("EMBA")}},
        {"Jobtime", "毕业时间：", Date, {}},
        {"TempWorktime", "试用时间：", Date, {}},
        {"temppay", "试用工资：", Integer, {}},
        {"Worktime", "转正时间：", Date, {}},
        {"pay", "转正工资：", Integer, {}},
    };
    return table;
}

const QString Info = QStringLiteral("信息提示");
} // namespace

// Holds the List columns as well as the Text ones, and Address, which the constructor adds apart
// from the table. A name without a control would be written as blank, since trimmedText() returns
// an empty string for it.
const QStringList EmployeeTextColumns = {
    QStringLiteral("gid"),        QStringLiteral("name"),    QStringLiteral("sex"),
    QStringLiteral("Marriage"),   QStringLiteral("Number"),  QStringLiteral("sfid"),
    QStringLiteral("Folk"),       QStringLiteral("Native"),  QStringLiteral("School"),
    QStringLiteral("Speciality"), QStringLiteral("Address"), QStringLiteral("Kultur"),
    QStringLiteral("HandSet"),    QStringLiteral("tel"),     QStringLiteral("email"),
    QStringLiteral("Worktype"),   QStringLiteral("duty")};
// Each of these needs a line edit in the form, because callers use textBox() on them without a
// null check, and a caption in integerFields() for its message.
const QStringList EmployeeIntegerColumns = {QStringLiteral("workyear"), QStringLiteral("temppay"),
                                            QStringLiteral("pay")};
// Each of these needs a date box, because dateBox() is used on them without a null check.
const QStringList EmployeeDateColumns = {QStringLiteral("Birthday"), QStringLiteral("Jobtime"),
                                         QStringLiteral("TempWorktime"), QStringLiteral("Worktime")};

TEmployeeDialog::TEmployeeDialog(const QString& objectName, const QString& frameCaption, QWidget* parent)
    : QDialog(parent)
{
    setObjectName(objectName);
    setWindowTitle(QStringLiteral("员工情况："));

    m_frame = named(new QGroupBox(frameCaption), QStringLiteral("GroupBox1"));
    auto* grid = new QGridLayout(m_frame);
    grid->setHorizontalSpacing(6);
    const int perRow = 3;
    int index = 0;
    // Each field takes two grid columns, label then control. Marriage has index 4, so it lands in
    // row 4 / 3 = 1, with its label in column (4 % 3) * 2 = 2 and its control in column 3.
    for (const Field& f : fields()) {
        const QString column = QLatin1String(f.column);
        auto* label = new QLabel(QString::fromUtf8(f.label));
        QWidget* control = nullptr;
        switch (f.kind) {
        case Text:
        case Integer: {
            QLineEdit* edit = lineEdit(column);
            // The keys are lower-case because the lookup functions lower the name they are given;
            // "Birthday" and "birthday" find the same control.
            m_texts.insert(column.toLower(), edit);
            control = edit;
            break;
        }
        case List: {
            auto* box = named(new QComboBox, column);
            box->setEditable(true);
            box->addItems(f.choices);
            // A combo box selects its first item when items are added to an empty one. Without
            // this reset, a new employee would start out with the first choice of each list filled
            // in.
            box->setCurrentIndex(-1);
            box->clearEditText();
            // The lists are editable, so typed text needs the column's length limit too.
            limitLength(box->lineEdit(), textLimit(column));
            m_lists.insert(column.toLower(), box);
            control = box;
            break;
        }
        case Date: {
            auto* date = datePicker(column);
            m_dates.insert(column.toLower(), date);
            control = date;
            break;
        }
        }
        if (column == QLatin1String("name"))
            label->setStyleSheet(QStringLiteral("color: blue;"));
        label->setBuddy(control);
        control->setMinimumWidth(110);
        grid->addWidget(label, index / perRow, (index % perRow) * 2, Qt::AlignRight);
        grid->addWidget(control, index / perRow, (index % perRow) * 2 + 1);
        ++index;
    }
    // Rounds up to the first free row: the 23 table entries fill rows 0 to 7, and (23 + 2) / 3 = 8
    // is the row for the address. The department follows in row 9.
    int row = (index + perRow - 1) / perRow;
    QLineEdit* address = lineEdit(QStringLiteral("Address"));
    m_texts.insert(QStringLiteral("address"), address);
    grid->addWidget(new QLabel(QStringLiteral("联系地址：")), row, 0, Qt::AlignRight);
    grid->addWidget(address, row, 1, 1, 5);
    ++row;
    // These two boxes are not put into m_texts, so textBox("branch") returns null; they are
    // reached through the members. Their object names still count, as the print-out looks up
    // "branchname" among the dialog's children.
    m_branchName = lineEdit(QStringLiteral("branchName"), true);
    m_branch = lineEdit(QStringLiteral("branch"), true);
    m_branch->setFixedWidth(50);
    QPushButton* pick = button(QStringLiteral("spbtnbranch"), QStringLiteral("..."));
    pick->setFixedWidth(30);
    // Keeps Enter for OK when this button has the focus; the two picture buttons are set the same
    // way.
    pick->setAutoDefault(false);
    auto* department = new QHBoxLayout;
    department->addWidget(m_branchName, 1);
    department->addWidget(pick);
    department->addWidget(m_branch);
    grid->addWidget(new QLabel(QStringLiteral("部门：")), row, 0, Qt::AlignRight);
    grid->addLayout(department, row, 1, 1, 3);

    // The photo at the top right, with its two buttons under it.
    m_photo = named(new PictureBox, QStringLiteral("pic"));
    m_photo->setFixedSize(120, 150);
    QPushButton* choose = button(QStringLiteral("btnpic"), QStringLiteral("选择图片"));
    QPushButton* clear = button(QStringLiteral("btnclear"), QStringLiteral("清除图片"));
    choose->setAutoDefault(false);
    clear->setAutoDefault(false);
    auto* photoColumn = new QVBoxLayout;
    photoColumn->addWidget(m_photo, 0, Qt::AlignHCenter);
    photoColumn->addWidget(choose);
    photoColumn->addWidget(clear);
    photoColumn->addStretch();
    // The photo column stands to the right of the six field columns. row is 9 here, so it spans
    // all ten rows, 0 to 9.
    grid->addLayout(photoColumn, 0, perRow * 2, row + 1, 1);

    m_ok = button(QStringLiteral("bitbtnok"), QStringLiteral("确定"));
    m_ok->setDefault(true);
    m_cancel = button(QStringLiteral("bitbtncancel"), QStringLiteral("取消"));
    m_buttons = buttonRow({m_ok, m_cancel}, Qt::AlignRight);
    auto* layout = new QVBoxLayout(this);
    // On a small screen (a high scale factor) the fields scroll inside the dialog.
    layout->addWidget(scrolling(m_frame), 1);
    layout->addLayout(m_buttons);
    fixedDialog(this, true);

    onEvent(m_ok, &QPushButton::clicked, this, [this] { bitbtnokClick(); });
    connect(m_cancel, &QPushButton::clicked, this, &QDialog::reject);
    onEvent(pick, &QPushButton::clicked, this, [this] { spbtnbranchClick(); });
    onEvent(choose, &QPushButton::clicked, this, [this] { btnpicClick(); });
    onEvent(clear, &QPushButton::clicked, this, [this] { btnclearClick(); });
}

void TEmployeeDialog::comboxslt()
{
    fillList(list(QStringLiteral("duty")), &dm->conn,
             QStringLiteral("select name from combounit where type=2 order by id"));
}

// The first date that fails ends the attempt before save() is called, so nothing has been written
// by then and the dialog stays open.
void TEmployeeDialog::bitbtnokClick()
{
    // Nobody is born or hired in the future.
    for (const char* column : {"Birthday", "TempWorktime"}) {
        if (!notAfterToday(dateBox(QLatin1String(column)), this))
            return;
    }
    save();
}

// The result of run() is not looked at: the row highlighted in the list is taken whichever button
// closed it. If the list has no current row, both department boxes are blanked.
void TEmployeeDialog::spbtnbranchClick()
{
    Registry::find<Tfrmbranch>()->run();
    showListDepartment();
}

void TEmployeeDialog::btnpicClick()
{
    const QString path = chooseOpenFile(this, PictureFileFilter);
    // An empty path means no file was chosen, and the present picture stays.
    if (!path.isEmpty())
        m_photo->loadFromFile(path);
}

void TEmployeeDialog::btnclearClick()
{
    m_photo->clearPicture();
}

// tryFind may return null, and the list has no current row until it has been opened. Both cases
// clear the two boxes, so no earlier department is left standing.
void TEmployeeDialog::showListDepartment()
{
    const Tfrmbranch* departments = Registry::tryFind<Tfrmbranch>();
    const bool has = departments && departments->hasCurrent();
    m_branchName->setText(has ? departments->currentName() : QString());
    m_branch->setText(has ? departments->currentBranch() : QString());
}

// Looks among the line edits first, then among the lists. Date columns are in neither, so for them
// the result is empty, as for an unknown name.
QString TEmployeeDialog::trimmedText(const QString& column) const
{
    if (QLineEdit* e = textBox(column))
        return trimmed(e->text());
    if (QComboBox* c = list(column))
        return trimmed(c->currentText());
    return QString();
}

// Stops at the first value that does not convert, names it by its caption, puts the focus in its
// box and returns nothing. The values are keyed by the spelling used in EmployeeIntegerColumns,
// which writeFields() uses to read them back.
std::optional<QHash<QString, int>> TEmployeeDialog::integerFields()
{
    static const QHash<QString, QString> labels = {{QStringLiteral("workyear"), QStringLiteral("工龄")},
                                                   {QStringLiteral("temppay"), QStringLiteral("试用工资")},
                                                   {QStringLiteral("pay"), QStringLiteral("转正工资")}};
    QHash<QString, int> values;
    for (const QString& column : EmployeeIntegerColumns) {
        const QString text = trimmedText(column);
        bool ok = false;
        const int value = text.toInt(&ok);
        // "3000" converts; an empty box, "12.5" and 2147483648, one above the int range, do not.
        if (!ok) {
            Messages::show(QStringLiteral("“%1”必须是整数（不超过 2147483647），'%2' 不是，请检查！")
                               .arg(labels.value(column), text),
                           Info, Messages::Information, Messages::Ok, this);
            textBox(column)->setFocus();
            return std::nullopt;
        }
        values.insert(column, value);
    }
    return values;
}

// Works on a row already in edit or append state and does not post; the caller adds department and
// picture and then posts. integers must come from integerFields(), since a missing column would be
// written as 0 without any notice.
void TEmployeeDialog::writeFields(Dataset* row, const QHash<QString, int>& integers)
{
    for (const QString& column : EmployeeTextColumns)
        row->setValue(column, trimmedText(column));
    for (const QString& column : EmployeeIntegerColumns)
        row->setValue(column, integers.value(column));
    // A blank date box (an empty stored date) stays empty.
    for (const QString& column : EmployeeDateColumns)
        row->setValue(column, editorDate(dateBox(column)));
}

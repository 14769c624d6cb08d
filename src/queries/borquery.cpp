/*
 * Searches loan records and shows them on a second tab. Two buttons run ready-made searches, one
 * for a chosen employee and one for all loans out, while the combined search is assembled step by
 * step. There the arrow buttons turn their rows into entries in m_criteria, echoed in m_echo, the
 * type arrow sets m_status, and the start button joins it all into one parameterised query. The
 * type has to be chosen first, since its arrow discards the criteria gathered so far. The searches
 * share m_result, which feeds the grid.
 */
#include "queries/borquery.h"

#include "data/convert.h"
#include "data/dm.h"
#include "data/errors.h"
#include "data/text.h"
#include "queries/employeebox.h"
#include "widgets/assetlink.h"
#include "widgets/controls.h"
#include "widgets/datagrid.h"
#include "widgets/gridoutput.h"
#include "widgets/guard.h"
#include "widgets/messages.h"

#include <QComboBox>
#include <QDateEdit>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTabWidget>
#include <QVBoxLayout>

namespace {
const QString WrongType = QStringLiteral("没有选择正确的类型！");
// Used both to fill the drop-down and to check operators in bitbtnstartClick. The date rows bring
// >= and <= themselves, which that check names separately.
const QStringList Operators = {QStringLiteral("="), QStringLiteral(">"), QStringLiteral("<"),
                               QStringLiteral("<>")};
} // namespace

// m_status starts at 1, so a combined search started without the type arrow filters on
// borrowstatus = 1.
Tfrmborquery::Tfrmborquery(QWidget* parent)
    : QWidget(parent), m_status(1), m_result(new Dataset(&dm->conn, this))
{
    setObjectName(QStringLiteral("frmborquery"));
    setWindowTitle(QStringLiteral("借用查询"));

    // Query selection.
    m_employee = named(new EmployeeBox, QStringLiteral("employeeBox"));
    auto* byEmployee = button(QStringLiteral("btnEmpQuery"), QStringLiteral("按员工查询"));
    auto* allOut = button(QStringLiteral("btnAllQuery"), QStringLiteral("全部在借查询"));
    auto* selection = new QGroupBox(QStringLiteral("查询选择："));
    auto* selectionLayout = new QHBoxLayout(selection);
    selectionLayout->addWidget(new QLabel(QStringLiteral("选择员工：")));
    selectionLayout->addWidget(m_employee, 1);
    selectionLayout->addWidget(byEmployee);
    selectionLayout->addWidget(allOut);
    selectionLayout->addStretch(1);

    // Combined query: one row per criterion, its arrow on the right.
    auto* combined = new QGroupBox(QStringLiteral("组合查询："));
    auto* rows = new QGridLayout;
    int row = 0;
    // Adds the arrow in column 5 and moves on to the next grid row, so it must be called last in a
    // row: label and the fields use the same counter, and anything added afterwards lands one row
    // lower.
    const auto arrow = [&](const QString& name) {
        auto* b = button(name, QStringLiteral("--->"));
        rows->addWidget(b, row, 5);
        ++row;
        return b;
    };
    const auto label = [&](const QString& text, int column = 0) {
        rows->addWidget(new QLabel(text), row, column, Qt::AlignRight);
    };

    m_type = editableList(QStringLiteral("cmbType"));
    // The position of an entry is the borrowstatus it searches for: 0, 1 or 2. btntypeClick uses
    // the index directly, so reordering the entries changes what is found.
    m_type->addItems(
        {QStringLiteral("已还固定资产"), QStringLiteral("在借固定资产"), QStringLiteral("易耗品消耗品")});
    m_type->setCurrentIndex(0);
    label(QStringLiteral("类型："));
    rows->addWidget(m_type, row, 1, 1, 4);
    onEvent(arrow(QStringLiteral("btnType")), &QPushButton::clicked, this, [this] { btntypeClick(); });

    const struct {
        const char* label;
        const char* name;
        const char* column;
    } texts[] = {
        {"资产编号：", "edtAid", "aid"},
        {"资产名称：", "edtCaption", "borcaption"},
        {"借出员工：", "edtBorrowName", "borrowname"},
    };
    // Builds a whole text row from its label, object name and database column. The button's name
    // is derived from the box: "edtAid" loses its first three characters and becomes "btnAid", so
    // box names need a three-letter prefix. The click handler runs long after the constructor has
    // ended, hence the capture of box and field by value.
    const auto textRow = [&](const char* text, const char* name, const char* column) {
        QLineEdit* box = lineEdit(QLatin1String(name));
        limitLength(box, textLimit(QLatin1String(column)));
        label(QString::fromUtf8(text));
        rows->addWidget(box, row, 1, 1, 4);
        const QString field = QLatin1String(column);
        QPushButton* b = arrow(QStringLiteral("btn") + QLatin1String(name).mid(3));
        onEvent(b, &QPushButton::clicked, this, [this, box, field] { textArrowClick(box, field); });
    };
    for (const auto& t : texts)
        textRow(t.label, t.name, t.column);

    m_operator = named(new QComboBox, QStringLiteral("cmbOperator"));
    m_operator->addItems(Operators);
    m_number = lineEdit(QStringLiteral("edtNumber"));
    limitLength(m_number, textLimit(QStringLiteral("buynumber")));
    m_number->installEventFilter(this);
    label(QStringLiteral("数量："));
    rows->addWidget(m_operator, row, 1);
    rows->addWidget(m_number, row, 2, 1, 3);
    onEvent(arrow(QStringLiteral("btnNumber")), &QPushButton::clicked, this, [this] { btnnumberClick(); });

    textRow("出审核人：", "edtMan1", "AuthorizeMan1");
    textRow("还审核人：", "edtMan2", "AuthorizeMan2");

    // The "到：" pickers start at today: a fixed end day would leave out every later record.
    const QDate yearStart(2006, 1, 1);
    m_borrowFrom = datePicker(QStringLiteral("dtpBorrowFrom"), yearStart);
    m_borrowTo = datePicker(QStringLiteral("dtpBorrowTo"), QDate::currentDate());
    m_borrowFrom->setAccessibleName(QStringLiteral("拿出日期从"));
    m_borrowTo->setAccessibleName(QStringLiteral("拿出日期到"));
    label(QStringLiteral("拿出日期从："));
    rows->addWidget(m_borrowFrom, row, 1, 1, 2);
    label(QStringLiteral("到："), 3);
    rows->addWidget(m_borrowTo, row, 4);
    onEvent(arrow(QStringLiteral("btnBorrowDate")), &QPushButton::clicked, this,
            [this] { btnborrowdateClick(); });

    m_returnFrom = datePicker(QStringLiteral("dtpReturnFrom"), yearStart);
    m_returnTo = datePicker(QStringLiteral("dtpReturnTo"), QDate::currentDate());
    m_returnFrom->setAccessibleName(QStringLiteral("归还日期从"));
    m_returnTo->setAccessibleName(QStringLiteral("归还日期到"));
    label(QStringLiteral("归还日期从："));
    rows->addWidget(m_returnFrom, row, 1, 1, 2);
    label(QStringLiteral("到："), 3);
    rows->addWidget(m_returnTo, row, 4);
    onEvent(arrow(QStringLiteral("btnReturnDate")), &QPushButton::clicked, this,
            [this] { btnreturndateClick(); });
    rows->setColumnStretch(4, 1);

    m_echo = named(new QListWidget, QStringLiteral("lstEcho"));
    auto* start = button(QStringLiteral("btnStart"), QStringLiteral("开始查询"));
    auto* echoColumn = new QVBoxLayout;
    echoColumn->addWidget(new QLabel(QStringLiteral("查询条件如下：")));
    echoColumn->addWidget(m_echo, 1);
    echoColumn->addWidget(start);
    auto* combinedLayout = new QHBoxLayout(combined);
    combinedLayout->addLayout(rows, 3);
    combinedLayout->addSpacing(12);
    combinedLayout->addLayout(echoColumn, 2);
    onEvent(start, &QPushButton::clicked, this, [this] { bitbtnstartClick(); });

    auto* conditions = new QWidget;
    auto* conditionsLayout = new QVBoxLayout(conditions);
    conditionsLayout->addWidget(selection);
    conditionsLayout->addWidget(combined);
    conditionsLayout->addStretch(1);

    // Result page.
    m_grid = named(new DataGrid, QStringLiteral("DBGridEh1"));
    setupLoanGrid(m_grid, false);
    m_grid->setRowNumbers(true);
    m_grid->setDataset(m_result);
    AssetLink::openOnDoubleClick(m_grid, QStringLiteral("aid"));
    auto* print = button(QStringLiteral("btnPrint"), QStringLiteral("打印列表"));
    auto* exportXls = button(QStringLiteral("btnExport"), QStringLiteral("导出EXCEL"));
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(print);
    buttons->addWidget(exportXls);
    auto* resultPage = new QWidget;
    auto* resultLayout = new QVBoxLayout(resultPage);
    resultLayout->addWidget(m_grid, 1);
    resultLayout->addLayout(buttons);

    m_pages = named(new QTabWidget, QStringLiteral("PageControl1"));
    m_pages->addTab(conditions, QStringLiteral("查询条件："));
    m_pages->addTab(resultPage, QStringLiteral("在借资产的详细情况<结果>："));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_pages);

    onEvent(byEmployee, &QPushButton::clicked, this, [this] { btnempqueryClick(); });
    onEvent(allOut, &QPushButton::clicked, this, [this] { btnallClick(); });
    onEvent(print, &QPushButton::clicked, this, [this] { btnprintClick(); });
    onEvent(exportXls, &QPushButton::clicked, this, [this] { btnexportClick(); });
}

// Returning true swallows the key. Keys that yield no text, such as the arrows, pass, as do "5"
// and backspace, while "-" or "a" is dropped. Only key presses are examined, so text pasted with
// the mouse does not come through here and bitbtnstartClick still has to check the number.
bool Tfrmborquery::eventFilter(QObject* watched, QEvent* event)
{
    // The number box takes the digits and backspace from the keyboard, nothing else typed.
    if (watched == m_number && event->type() == QEvent::KeyPress) {
        const QString typed = static_cast<QKeyEvent*>(event)->text();
        if (!typed.isEmpty() && typed != QLatin1String("\b") &&
            !(typed.size() == 1 && typed[0] >= u'0' && typed[0] <= u'9'))
            return true;
    }
    return QWidget::eventFilter(watched, event);
}

void Tfrmborquery::showResult()
{
    m_pages->setCurrentIndex(1);
}

// When openEmployeeRecords returns false, the conditions tab stays in front and the grid is left
// as it was.
void Tfrmborquery::btnempqueryClick()
{
    if (!openEmployeeRecords(m_result, 1, m_employee))
        return;
    fitcolumns(m_grid); // the grid's default widths cut numbers and dates
    showResult();
}

// Passes a fixed 1, so neither m_status nor the gathered criteria affect this search.
void Tfrmborquery::btnallClick()
{
    openAllRecords(m_result, 1);
    fitcolumns(m_grid);
    showResult();
}

void Tfrmborquery::addCriterion(const Criterion& criterion, const QString& echo)
{
    m_criteria << criterion;
    m_echo->addItem(echo);
}

void Tfrmborquery::btntypeClick()
{
    // Indexed by the position in m_type, so it needs an entry for each item there, in the same
    // order.
    static const char* const echoes[] = {"已还固定资产", "在借固定资产", "消耗品"};
    m_criteria.clear();
    // Text typed into the box rather than chosen from the list sets no status.
    const int chosen = m_type->findText(m_type->currentText(), Qt::MatchExactly);
    if (chosen < 0) {
        // With no status set, bitbtnstartClick skips the query and shows the WrongType message.
        m_status.reset();
        return;
    }
    m_status = chosen;
    m_echo->addItem(QString::fromUtf8(echoes[chosen]));
}

// Adds a test for equality, so a part of the value is not enough to match. The query gets the
// trimmed text, the echo shows it as typed.
void Tfrmborquery::textArrowClick(QLineEdit* box, const QString& column)
{
    if (box->text().isEmpty())
        return;
    addCriterion({column, QStringLiteral("="), trimmed(box->text())}, box->text());
}

// With "<" and 5 the echo reads "<5" and the query gains "and borrownumber < ?". The final true
// marks the value as a number, so it is bound as an integer rather than as text.
void Tfrmborquery::btnnumberClick()
{
    if (m_number->text().isEmpty())
        return;
    const QString op = m_operator->currentText();
    addCriterion({QStringLiteral("borrownumber"), op, trimmed(m_number->text()), true},
                 op + m_number->text());
}

// One range becomes two criteria, both ends included, and two lines in the echo. The start is not
// compared with the end: a reversed range is passed on as it is and asks for both conditions at
// once.
void Tfrmborquery::btnborrowdateClick()
{
    const QDate from = m_borrowFrom->date();
    const QDate to = m_borrowTo->date();
    addCriterion({QStringLiteral("borrowdate"), QStringLiteral(">="), dateToText(from)}, shortDate(from));
    addCriterion({QStringLiteral("borrowdate"), QStringLiteral("<="), dateToText(to)}, shortDate(to));
}

// Works like btnborrowdateClick, on returndate. A null returndate satisfies neither comparison in
// SQL, so records without one drop out of the result.
void Tfrmborquery::btnreturndateClick()
{
    const QDate from = m_returnFrom->date();
    const QDate to = m_returnTo->date();
    addCriterion({QStringLiteral("returndate"), QStringLiteral(">="), dateToText(from)}, shortDate(from));
    addCriterion({QStringLiteral("returndate"), QStringLiteral("<="), dateToText(to)}, shortDate(to));
}

// Adds one placeholder per criterion, in the order of params. Status 1 with the criterion aid =
// "12" gives "select * from isborrow where borrowstatus = ? and aid = ?" and the values 1 and
// "12". A missing status, a refused operator, an unusable number and a DbError all end the same
// way: ran stays false, the result is closed and one message is shown.
void Tfrmborquery::bitbtnstartClick()
{
    bool ran = false;
    if (m_status) {
        QString sql = QStringLiteral("select * from isborrow where borrowstatus = ?");
        QVariantList params{*m_status};
        bool valid = true;
        for (const Criterion& c : m_criteria) {
            // Columns and operators come from the screen's own rows and list, never from typing.
            if (!Operators.contains(c.op) && c.op != QLatin1String(">=") && c.op != QLatin1String("<="))
                valid = false;
            sql += QStringLiteral(" and ") + c.column + u' ' + c.op + QStringLiteral(" ?");
            if (c.number) {
                bool ok = false;
                // Fails on text that is no number and on overflow: 99999999999 does not fit an int
                // and leaves ok false. The query is then not run at all.
                const int n = c.value.toInt(&ok);
                valid = valid && ok;
                params << n;
            } else {
                params << c.value;
            }
        }
        if (valid) {
            try {
                m_result->open(sql, params);
                ran = true;
            } catch (const DbError&) {
            }
        }
    }
    // The echo is emptied only after a successful run; on failure it stays, so the user can see
    // what was asked for. Closing m_result keeps the rows of an earlier search from passing for
    // the answer.
    if (ran) {
        m_echo->clear();
    } else {
        m_result->close();
        Messages::plain(WrongType, this);
    }
    fitcolumns(m_grid);
    showResult();
}

void Tfrmborquery::btnprintClick()
{
    printgrid(m_grid, QStringLiteral("[资产情况清单]"));
}

void Tfrmborquery::btnexportClick()
{
    exportgrid(m_grid);
}

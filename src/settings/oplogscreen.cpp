/*
 * Lists log entries that match the filter fields and shows the field changes of the current entry
 * below them. A query reopens m_result, which feeds the grid; its signals then make showChanges()
 * rebuild the lower table from the entry's seq. The constructor ends by running the first query,
 * so the screen opens filled. Checking, printing and exporting are started by their own buttons
 * and leave the result as it is.
 */
#include "settings/oplogscreen.h"

#include "data/dm.h"
#include "data/oplog.h"
#include "data/text.h"
#include "widgets/controls.h"
#include "widgets/datagrid.h"
#include "widgets/gridoutput.h"
#include "widgets/guard.h"
#include "widgets/messages.h"

#include <QDateEdit>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSplitter>
#include <QTableView>
#include <QTableWidget>
#include <QVBoxLayout>

namespace {
const QString Caption = QStringLiteral("操作日志");
}

// The screen is the parent of the data set and so deletes it. It is created before the body runs,
// because the grid and the signal handlers there need it.
Tfrmoplog::Tfrmoplog(QWidget* parent) : QWidget(parent), m_result(new Dataset(&dm->conn, this))
{
    setObjectName(QStringLiteral("frmoplog"));
    setWindowTitle(Caption);

    const QDate today = QDate::currentDate();
    // Starts 30 days back: opened on 31 March, the range begins on 1 March. The dates are set only
    // here; later queries use whatever the pickers hold.
    m_since = datePicker(QStringLiteral("dtpSince"), today.addDays(-30));
    m_until = datePicker(QStringLiteral("dtpUntil"), today);
    m_operator = named(new QLineEdit, QStringLiteral("edtOperator"));
    m_operation = named(new QLineEdit, QStringLiteral("edtOperation"));
    m_text = named(new QLineEdit, QStringLiteral("edtText"));
    m_text->setPlaceholderText(QStringLiteral("编号、资产编号或姓名"));
    auto* query = button(QStringLiteral("btnQuery"), QStringLiteral("查询"));
    query->setDefault(true);
    auto* check = button(QStringLiteral("btnCheck"), QStringLiteral("日志校验"));
    auto* print = button(QStringLiteral("btnPrint"), QStringLiteral("打印列表"));
    auto* exportXls = button(QStringLiteral("btnExport"), QStringLiteral("导出EXCEL"));

    auto* filters = new QHBoxLayout;
    filters->addWidget(new QLabel(QStringLiteral("日期：")));
    filters->addWidget(m_since);
    filters->addWidget(new QLabel(QStringLiteral("至")));
    filters->addWidget(m_until);
    filters->addWidget(new QLabel(QStringLiteral("操作员：")));
    filters->addWidget(m_operator, 1);
    filters->addWidget(new QLabel(QStringLiteral("操作：")));
    filters->addWidget(m_operation, 1);
    filters->addWidget(new QLabel(QStringLiteral("查找：")));
    filters->addWidget(m_text, 2);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    for (QPushButton* b : {query, check, print, exportXls})
        buttons->addWidget(b);

    m_grid = named(new DataGrid, QStringLiteral("DBGridEh1"));
    // Column names and titles are matched by position, so both lists must keep the same order and
    // length.
    m_grid->setColumns({QStringLiteral("at"), QStringLiteral("operator"), QStringLiteral("host"),
                        QStringLiteral("operation"), QStringLiteral("summary")},
                       {QStringLiteral("时间"), QStringLiteral("操作员"), QStringLiteral("机器"),
                        QStringLiteral("操作"), QStringLiteral("摘要")});
    m_grid->setFooterCount(QStringLiteral("at"));
    m_grid->setDataset(m_result);

    m_changes = named(new QTableWidget(0, 6), QStringLiteral("gridChanges"));
    m_changes->setHorizontalHeaderLabels({QStringLiteral("表"), QStringLiteral("关键字"),
                                          QStringLiteral("动作"), QStringLiteral("字段"),
                                          QStringLiteral("原值"), QStringLiteral("新值")});
    m_changes->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_changes->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_changes->verticalHeader()->hide();
    // The row height follows the font: a text height of 16 pixels gives rows of 22.
    m_changes->verticalHeader()->setDefaultSectionSize(m_changes->fontMetrics().height() + 6);
    m_changes->horizontalHeader()->setStretchLastSection(true);

    auto* split = new QSplitter(Qt::Vertical);
    split->addWidget(m_grid);
    split->addWidget(m_changes);
    split->setStretchFactor(0, 2);
    split->setStretchFactor(1, 1);

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(filters);
    layout->addLayout(buttons);
    layout->addWidget(split, 1);

    onEvent(query, &QPushButton::clicked, this, [this] { btnQueryClick(); });
    onEvent(m_text, &QLineEdit::returnPressed, this, [this] { btnQueryClick(); });
    onEvent(check, &QPushButton::clicked, this, [this] { btnCheckClick(); });
    onEvent(print, &QPushButton::clicked, this, [this] { btnPrintClick(); });
    onEvent(exportXls, &QPushButton::clicked, this, [this] { btnExportClick(); });
    // Both signals end in showChanges(), which starts from an empty table each time, so being
    // called twice for one query does no harm.
    onEvent(m_result, &Dataset::currentChanged, this, [this] { showChanges(); });
    onEvent(m_result, &Dataset::dataChanged, this, [this] { showChanges(); });
    // Comes last, when the grid has its data set and the signals are connected, so that the first
    // result also fills the table of changes.
    btnQueryClick();
}

void Tfrmoplog::btnQueryClick()
{
    // The filter values are matched by position: since, until, operator, operation, text. The last
    // three are all strings, so the compiler would not notice if two were swapped.
    const OpLog::Query q =
        OpLog::listQuery(dm->conn, {m_since->date(), m_until->date(), trimmed(m_operator->text()),
                                    trimmed(m_operation->text()), trimmed(m_text->text())});
    m_result->close();
    // The values travel in q.params, apart from the statement, so both must come from the same
    // listQuery() call.
    m_result->open(q.sql, q.params);
    fitcolumns(m_grid);
}

void Tfrmoplog::showChanges()
{
    // Emptied before the test below, so that a query without hits does not leave the changes of an
    // earlier entry on screen.
    m_changes->setRowCount(0);
    if (!m_result->isOpen() || m_result->isEmpty())
        return;
    // seq comes from the current row although the grid has no column for it, so the list query
    // must keep returning it.
    const QVector<OpLog::Change> changes =
        OpLog::parseChanges(OpLog::changesOf(dm->conn, m_result->integer(QStringLiteral("seq"))));
    m_changes->setRowCount(int(changes.size()));
    for (int r = 0; r < changes.size(); ++r) {
        const OpLog::Change& c = changes.at(r);
        // The label is added only when it says more than the key: key "12" with label "Pump" gives
        // "12 Pump", while an empty label or "12" again gives just "12".
        const QString key = c.label.isEmpty() || c.label == c.key ? c.key : c.key + u' ' + c.label;
        // Same order as the six header labels of m_changes.
        const QStringList cells{c.table, key, c.action, c.field, c.oldValue, c.newValue};
        for (int k = 0; k < cells.size(); ++k)
            m_changes->setItem(r, k, new QTableWidgetItem(cells.at(k)));
    }
    m_changes->resizeColumnsToContents();
}

void Tfrmoplog::btnCheckClick()
{
    // verify() gets the connection, not m_result, so the filters on screen do not narrow the
    // check. Its message is shown whatever the outcome.
    Messages::warn(OpLog::verify(dm->conn).message(), this);
}

void Tfrmoplog::btnPrintClick()
{
    // Takes the grid as the last query left it; filter fields changed since then have no effect
    // until the query is run again.
    printgrid(m_grid, Caption);
}

void Tfrmoplog::btnExportClick()
{
    exportgrid(m_grid);
}

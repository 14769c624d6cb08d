/*
 * Puts the due items of the chosen kind into one grid and passes a double click on to whoever set
 * the two callbacks. Everything goes through reload(), which runs when the page is shown and when
 * the choice changes; the constructor itself reads no rows.
 */
#include "queries/reminders.h"

#include "data/dm.h"
#include "data/reminders.h"
#include "widgets/controls.h"
#include "widgets/datagrid.h"
#include "widgets/gridoutput.h"
#include "widgets/guard.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QTableView>
#include <QVBoxLayout>

namespace {
const QString Caption = QStringLiteral("提醒");
}

Tfrmreminders::Tfrmreminders(QWidget* parent) : QWidget(parent), m_result(new Dataset(&dm->conn, this))
{
    setObjectName(QStringLiteral("frmreminders"));
    setWindowTitle(Caption);

    m_choice = named(new QComboBox, QStringLiteral("cbChoice"));
    // Items are added in enum order from 0, so an item's index is its Choice value; reload() casts
    // currentIndex() straight back and depends on this.
    for (int i = 0; i < Reminders::ChoiceCount; ++i)
        m_choice->addItem(Reminders::choiceName(Reminders::Choice(i)));
    m_window = named(new QLabel, QStringLiteral("lblWindow"));
    auto* print = button(QStringLiteral("btnPrint"), QStringLiteral("打印列表"));
    auto* exportXls = button(QStringLiteral("btnExport"), QStringLiteral("导出EXCEL"));
    auto* top = new QHBoxLayout;
    top->addWidget(new QLabel(QStringLiteral("显示：")));
    top->addWidget(m_choice);
    top->addSpacing(12);
    top->addWidget(m_window);
    top->addStretch(1);
    top->addWidget(print);
    top->addWidget(exportXls);

    m_grid = named(new DataGrid, QStringLiteral("DBGridEh1"));
    m_grid->setColumns(Reminders::columns());
    m_grid->setFooterCount(QStringLiteral("listid"));
    m_grid->setDataset(m_result);

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addWidget(m_grid, 1);

    // Connected after the box is filled: adding the first item moves the index from -1 to 0, and
    // an earlier connection would have called reload() before the label and the grid existed.
    onEvent(m_choice, &QComboBox::currentIndexChanged, this, [this] { reload(); });
    onEvent(print, &QPushButton::clicked, this, [this] { btnPrintClick(); });
    onEvent(exportXls, &QPushButton::clicked, this, [this] { btnExportClick(); });
    onEvent(m_grid->view(), &QTableView::doubleClicked, this, [this] { gridDblClick(); });
}

void Tfrmreminders::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // Qt calls this handler directly, not through onEvent, and an exception must not escape into
    // Qt's event dispatch, hence the guard around the reload.
    runGuarded([this] { reload(); });
}

void Tfrmreminders::reload()
{
    // Read anew each time, so a changed window counts from the next reload. The label and the
    // query share the one value: with 30 the label says "提前 30 天提醒" and the list is drawn up for
    // 30 days.
    const int days = Reminders::window(dm->conn);
    m_window->setText(QStringLiteral("提前 %1 天提醒").arg(days));
    const ReportQuery q =
        Reminders::listQuery(Reminders::Choice(m_choice->currentIndex()), QDate::currentDate(), days);
    m_result->close();
    m_result->open(q.sql, q.params);
    fitcolumns(m_grid);
}

void Tfrmreminders::btnPrintClick()
{
    printgrid(m_grid, Caption, m_choice->currentText());
}

void Tfrmreminders::btnExportClick()
{
    exportgrid(m_grid);
}

void Tfrmreminders::gridDblClick()
{
    if (m_grid->rowCount() == 0)
        return;
    // A loan number marks a loan row; on the other rows the field is null and the asset is opened
    // instead. A loan row with no onOpenLoan set does nothing and does not fall through to the
    // asset.
    if (!m_result->isNull(QStringLiteral("loanid"))) {
        if (onOpenLoan)
            onOpenLoan(m_result->integer(QStringLiteral("loanid")));
    } else if (onOpenAsset) {
        onOpenAsset(m_result->integer(QStringLiteral("assetid")));
    }
}

/*
 * Shows all employees in a modal list and lets the user switch the current one between active and
 * departed, or delete it. Everything goes through the shared dataset dm->EMPADOQuery: run reopens
 * it by way of FormShow, the grid and the text boxes display it, and its signals bring the status
 * drop-down into line through statusSelect. Marking as departed and deleting both look first for
 * loans still out. A change is written through the dataset, which is then refreshed, and the
 * personnel tree is rebuilt last.
 */
#include "personnel/stausemployee.h"

#include "data/dataset.h"
#include "data/dm.h"
#include "data/oplog.h"
#include "data/text.h"
#include "personnel/emptree.h"
#include "widgets/controls.h"
#include "widgets/datagrid.h"
#include "widgets/datasource.h"
#include "widgets/guard.h"
#include "widgets/messages.h"
#include "widgets/modal.h"

#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStyledItemDelegate>
#include <QTableView>
#include <QVBoxLayout>

namespace {
const QString Notice = QStringLiteral("提示");
const QString Active = QStringLiteral("在职");
const QString Departed = QStringLiteral("离职");

// Centred cells; the status column reads "在职" for 1 and "离职" for anything else.
class StatusDelegate : public QStyledItemDelegate {
public:
    StatusDelegate(bool status, QObject* parent) : QStyledItemDelegate(parent), m_status(status) {}
    QString displayText(const QVariant& value, const QLocale& locale) const override
    {
        // The value is compared as text, so null, empty and 0 alike read as departed.
        if (m_status)
            return value.toString() == QLatin1String("1") ? Active : Departed;
        return QStyledItemDelegate::displayText(value, locale);
    }

protected:
    void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override
    {
        QStyledItemDelegate::initStyleOption(option, index);
        // Set after the base call, which fills the alignment from the model and would overwrite
        // it.
        option->displayAlignment = Qt::AlignCenter;
    }

private:
    bool m_status;
};

void inform(const QString& text, QWidget* owner)
{
    Messages::show(text, Notice, Messages::Information, Messages::Ok, owner);
}
} // namespace

void openEmployeeStatus(QWidget* parent)
{
    TFRMstausEMPLOYEE screen(parent);
    screen.run();
}

TFRMstausEMPLOYEE::TFRMstausEMPLOYEE(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("FRMstausEMPLOYEE"));
    setWindowTitle(QStringLiteral("员工状态:"));
    Dataset* list = dm->EMPADOQuery;

    m_grid = named(new DataGrid, QStringLiteral("DBGridEh1"));
    m_grid->setColumns(
        {QStringLiteral("id"), QStringLiteral("gid"), QStringLiteral("name"), QStringLiteral("status")},
        {QStringLiteral("编号"), QStringLiteral("工号"), QStringLiteral("姓名"), QStringLiteral("状态")});
    m_grid->setDataset(list);
    QTableView* view = m_grid->view();
    view->setEditTriggers(QAbstractItemView::NoEditTriggers);
    view->horizontalHeader()->setDefaultAlignment(Qt::AlignCenter);
    view->horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);
    // A view does not take ownership of its delegates, so it is passed as their parent to have
    // them freed with it. Column 3 is the status in the list given to setColumns; reordering those
    // columns means changing this test.
    for (int column = 0; column < 4; ++column)
        view->setItemDelegateForColumn(column, new StatusDelegate(column == 3, view));

    m_gid = lineEdit(QStringLiteral("edtgid"), true);
    m_name = lineEdit(QStringLiteral("edtname"), true);
    m_status = named(new QComboBox, QStringLiteral("cbstatus"));
    m_status->setEditable(true);
    // The order matters: statusSelect picks by position, 0 for active and 1 for departed. As the
    // box is editable, its text may also be neither of the two.
    m_status->addItems({Active, Departed});
    m_status->setCurrentIndex(0);
    m_status->setMinimumWidth(90);
    m_source = new DataSource(list, this);
    m_source->bind(m_gid, QStringLiteral("gid"));
    m_source->bind(m_name, QStringLiteral("name"));

    auto* fields = new QGridLayout;
    fields->addWidget(new QLabel(QStringLiteral("工  号:")), 0, 0);
    fields->addWidget(m_gid, 0, 1);
    fields->addWidget(new QLabel(QStringLiteral("姓  名:")), 0, 2);
    fields->addWidget(m_name, 0, 3);
    fields->addWidget(new QLabel(QStringLiteral("状  态:")), 0, 4);
    fields->addWidget(m_status, 0, 5);

    QPushButton* save = button(QStringLiteral("bitbtnsave"), QStringLiteral("保存"));
    QPushButton* del = button(QStringLiteral("bitbtndel"), QStringLiteral("删除"));
    QPushButton* cancel = button(QStringLiteral("bitbtncancel"), QStringLiteral("取消"));
    auto* buttons = buttonRow({save, del, cancel});

    auto* frame = named(new QGroupBox(QStringLiteral("员工状态信息:")), QStringLiteral("GroupBox1"));
    auto* frameLayout = new QVBoxLayout(frame);
    frameLayout->addWidget(m_grid, 1);
    frameLayout->addLayout(fields);
    frameLayout->addLayout(buttons);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(frame);
    // Once it is in the dialog, which then keeps it as the default to return to.
    save->setDefault(true);
    resize(560, 460);
    fixedDialog(this, true);

    // The dataset is shared and not owned by the dialog, so each connection has the dialog as its
    // context: Qt drops it when the dialog is destroyed, and no later change reaches a dead
    // screen.
    connect(list, &Dataset::currentChanged, this, [this] { runGuarded([this] { statusSelect(); }); });
    connect(list, &Dataset::dataChanged, this, [this] { runGuarded([this] { statusSelect(); }); });
    onEvent(save, &QPushButton::clicked, this, [this] { bitbtnsaveClick(); });
    onEvent(del, &QPushButton::clicked, this, [this] { bitbtndelClick(); });
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
}

int TFRMstausEMPLOYEE::run()
{
    FormShow();
    return execModal(this);
}

// Reopens the shared list with just the four columns of the grid, replacing whatever query was
// open in it. Descending status puts active employees (1) ahead of departed ones (0).
void TFRMstausEMPLOYEE::FormShow()
{
    Dataset* list = dm->EMPADOQuery;
    list->close();
    list->open(QStringLiteral("select id,gid,name,status  from employee order by status desc"));
    list->first();
    statusSelect();
}

// Does nothing without a current row. It also holds back in any state but Browse, so the drop-down
// is not set back to the stored status between edit and post.
void TFRMstausEMPLOYEE::statusSelect()
{
    Dataset* list = dm->EMPADOQuery;
    if (!list->isOpen() || list->recNo() < 0 || list->state() != Dataset::Browse)
        return;
    m_status->setCurrentIndex(list->integer(QStringLiteral("status")) == 1 ? 0 : 1);
}

// The drop-down text is copied before the row is edited, because the dataset's signals can reset
// the box through statusSelect meanwhile. "在职" writes 1 and "离职" writes 0. Any other text writes
// nothing but still reaches the tree rebuild at the end, whereas the early returns skip it.
void TFRMstausEMPLOYEE::bitbtnsaveClick()
{
    const Operation operation(QStringLiteral("修改员工状态"));
    if (!Messages::ask(QStringLiteral("确定保存吗?"), Notice, Messages::Information, this))
        return;
    Dataset* list = dm->EMPADOQuery;
    const bool hasRow = list->isOpen() && list->recNo() >= 0 && !list->text(QStringLiteral("id")).isEmpty();
    // Typed text counts as the entry it is once trimmed, like all input.
    const QString status = trimmed(m_status->currentText());
    if (status == Active && hasRow) {
        list->edit();
        list->setValue(QStringLiteral("status"), 1);
        list->post();
        list->refresh();
        inform(QStringLiteral("在职，努力工作!!!"), this);
    } else if (status == Departed) {
        if (!hasRow)
            return;
        if (hasLoanOut(list->integer(QStringLiteral("id")))) {
            inform(QStringLiteral("离职前的资产还未交接,不能正常离职!!!?"), this);
            return;
        }
        inform(QStringLiteral("离职!"), this);
        list->edit();
        list->setValue(QStringLiteral("status"), 0);
        list->post();
        list->refresh();
    }
    rebuildPersonnelTree();
}

// The first loan check answers before anything is touched; the result of deleteUnlessUsed has the
// last word. The tree is rebuilt only once the employee is really gone.
void TFRMstausEMPLOYEE::bitbtndelClick()
{
    const Operation operation(QStringLiteral("删除员工"));
    if (!Messages::confirm(QStringLiteral("确定删除吗，请慎重考虑！"), Notice, Messages::Information, this))
        return;
    Dataset* list = dm->EMPADOQuery;
    if (!list->isOpen() || list->recNo() < 0 || list->text(QStringLiteral("id")).isEmpty())
        return;
    if (hasLoanOut(list->integer(QStringLiteral("id")))) {
        inform(QStringLiteral("删除前的资产还未交接,不能正常删除!!!?"), this);
        return;
    }
    inform(QStringLiteral("删除了，确定!"), this);
    // Asked again in the deleting transaction: another desk may have lent to the employee meanwhile.
    const bool deleted =
        deleteUnlessUsed(dm->conn, loansOf(list->integer(QStringLiteral("id"))), [list] { list->remove(); });
    // Refreshed whether or not the row was removed, so that the grid shows the table as it now
    // stands when either message appears.
    list->refresh();
    if (!deleted) {
        inform(QStringLiteral("删除前的资产还未交接,不能正常删除!!!?"), this);
        return;
    }
    inform(QStringLiteral("删除成功!"), this);
    rebuildPersonnelTree();
}

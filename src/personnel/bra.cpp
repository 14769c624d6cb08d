/*
 * Adds and renames departments in the table bra through two small modal dialogs that share one
 * builder and the dataset dm->adobrapop. In both, run() prepares that dataset in FormShow and then
 * blocks until the dialog closes. OK trims the name, refuses an empty one or the departed label
 * with the dialog left open, and otherwise posts the row, rebuilds the personnel tree for that
 * department and accepts. A new department gets its number from a counter within a transaction; a
 * rename leaves the number as it is.
 */
#include "personnel/bra.h"

#include "data/counters.h"
#include "data/dm.h"
#include "data/oplog.h"
#include "data/text.h"
#include "data/transaction.h"
#include "personnel/emptree.h"
#include "widgets/controls.h"
#include "widgets/guard.h"
#include "widgets/messages.h"
#include "widgets/modal.h"

#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace {
const QString Important = QStringLiteral("重要提示");
const QString NotDeparted = QStringLiteral(" 部门不能为离职员工?");

// The shared look of both dialogs: a frame with one labelled box, OK and Cancel, no title-bar buttons.
QLineEdit* buildDialog(QDialog* dialog, const QString& label, const std::function<void()>& ok)
{
    dialog->setWindowTitle(QStringLiteral("部门："));
    auto* frame = named(new QGroupBox(QStringLiteral("部门变动状态：")), QStringLiteral("GroupBox1"));
    auto* row = new QHBoxLayout(frame);
    auto* edit = lineEdit(QStringLiteral("Edit1"));
    row->addWidget(new QLabel(label));
    row->addWidget(edit, 1);
    QPushButton* okButton = button(QStringLiteral("bitbtnok"), QStringLiteral("确定"));
    okButton->setDefault(true);
    QPushButton* cancel = button(QStringLiteral("bitbtncancel"), QStringLiteral("取消"));
    auto* layout = new QVBoxLayout(dialog);
    layout->addWidget(frame);
    layout->addLayout(buttonRow({okButton, cancel}));
    dialog->resize(340, 130);
    fixedDialog(dialog, false);
    // OK does not close the dialog by itself: the handler passed in decides, and calls accept()
    // once the row is posted. Cancel rejects at once, with nothing written.
    onEvent(okButton, &QPushButton::clicked, dialog, ok);
    QObject::connect(cancel, &QPushButton::clicked, dialog, &QDialog::reject);
    return edit;
}

void refuse(const QString& text, QWidget* owner)
{
    Messages::show(text, Important, Messages::Information, Messages::Ok, owner);
}
} // namespace

Tfrmbra::Tfrmbra(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("frmbra"));
    m_name = buildDialog(this, QStringLiteral("部门增加："), [this] { bitbtnokClick(); });
}

int Tfrmbra::run()
{
    FormShow();
    return execModal(this);
}

void Tfrmbra::FormShow()
{
    m_name->setFocus();
    // Opened to append the new department: no existing row is read.
    dm->adobrapop->close();
    // The condition 1=0 matches no row, yet the open dataset still has the columns of bra, which
    // append() and setValue() in bitbtnokClick work on.
    dm->adobrapop->open(QStringLiteral("select * from bra where 1=0"));
}

void Tfrmbra::bitbtnokClick()
{
    const Operation operation(QStringLiteral("新增部门"));
    const QString name = trimmed(m_name->text());
    if (name == DepartedLabel) {
        refuse(NotDeparted, this);
        m_name->clear();
        return;
    }
    if (name.isEmpty()) {
        refuse(QStringLiteral(" 部门增加不能为空，否则请取消?"), this);
        return;
    }
    qint64 number = 0;
    {
        // Taking the number and inserting the row belong to one unit: commit() comes after both,
        // so keep them together inside this block.
        Transaction unit(dm->conn);
        number = takeDepartmentNumber(dm->conn);
        Dataset* row = dm->adobrapop;
        if (!row->isOpen())
            row->open(QStringLiteral("select * from bra where 1=0"));
        row->append();
        row->setValue(QStringLiteral("branch"), number);
        row->setValue(QStringLiteral("name"), name);
        row->post();
        unit.commit();
    }
    m_name->clear();
    // number is declared outside the block so that it is still known here, after the commit, when
    // the tree needs it to find the new department.
    rebuildPersonnelTree({SavedNode::Department, number});
    accept();
}

Tfrmbracg::Tfrmbracg(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("frmbracg"));
    m_name = buildDialog(this, QStringLiteral("部门修改："), [this] { bitbtnokClick(); });
    // A reread of the shared row runs the query again for m_branch, and the stored name replaces
    // whatever has been typed.
    connect(dm->adobrapop, &Dataset::rowReread, this, [this] { FormShow(); });
}

int Tfrmbracg::run(int branch)
{
    // Must be set before FormShow, whose query selects the row by it.
    m_branch = branch;
    FormShow();
    return execModal(this);
}

void Tfrmbracg::FormShow()
{
    // By the number kept with the node, so that of two departments of one name the selected one changes.
    Dataset* row = dm->adobrapop;
    row->close();
    row->open(QStringLiteral("select * from bra where branch=?"), {m_branch});
    m_name->setText(row->text(QStringLiteral("name")));
    m_name->setFocus();
}

void Tfrmbracg::bitbtnokClick()
{
    const Operation operation(QStringLiteral("修改部门"));
    const QString name = trimmed(m_name->text());
    if (name.isEmpty()) {
        refuse(QStringLiteral(" 部门不能为空，否则请取消?"), this);
        return;
    }
    // The departed node's label is no department name, whether the department is new or renamed.
    if (name == DepartedLabel) {
        refuse(NotDeparted, this);
        m_name->clear();
        return;
    }
    Dataset* row = dm->adobrapop;
    row->edit();
    row->setValue(QStringLiteral("name"), name);
    row->post();
    rebuildPersonnelTree({SavedNode::Department, row->integer(QStringLiteral("branch"))});
    accept();
}

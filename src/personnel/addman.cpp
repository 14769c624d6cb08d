/*
 * Collects the data of a new employee and stores it under a number taken from the counter. run()
 * prepares the boxes through FormShow(), fills in the department and shows the dialog; save()
 * checks the required boxes, converts the number boxes, and writes counter and row in one
 * transaction. The personnel tree is rebuilt and the dialog accepted after the commit, so a write
 * that throws never reaches accept().
 */
#include "personnel/addman.h"

#include "data/counters.h"
#include "data/dataset.h"
#include "data/dm.h"
#include "data/oplog.h"
#include "data/text.h"
#include "data/transaction.h"
#include "personnel/emptree.h"
#include "widgets/messages.h"
#include "widgets/modal.h"
#include "widgets/picturebox.h"

#include <QComboBox>
#include <QDateEdit>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QLineEdit>

Tfrmaddman::Tfrmaddman(QWidget* parent)
    : TEmployeeDialog(QStringLiteral("frmaddman"), QStringLiteral("员工增加状态："), parent)
{
    // The department number is kept in this hidden box, beside the name in m_branchName; save()
    // reads it back from here.
    m_branch->hide();
    textBox(QStringLiteral("workyear"))->setText(QStringLiteral("1"));
    textBox(QStringLiteral("temppay"))->setText(QStringLiteral("0"));
    textBox(QStringLiteral("pay"))->setText(QStringLiteral("0"));
    for (const QString& column : EmployeeIntegerColumns)
        textBox(column)->installEventFilter(this);
    resize(sizeHint());
}

int Tfrmaddman::run(int branch, const QString& name)
{
    FormShow();
    m_branch->setText(QString::number(branch));
    m_branchName->setText(name);
    return execModal(this);
}

void Tfrmaddman::FormShow()
{
    for (const QString& column : EmployeeDateColumns)
        dateBox(column)->setDate(QDate::currentDate());
    comboxslt();
    showListDepartment();
    textBox(QStringLiteral("name"))->setFocus();
}

// Typing in the three number boxes takes digits and backspace only; pasted text is checked on save.
// Keys that type nothing (Delete brings the DEL character, arrows none) keep their editing; of what an
// input method commits only the digits go in.
bool Tfrmaddman::eventFilter(QObject* watched, QEvent* event)
{
    const auto digit = [](QChar c) { return c >= u'0' && c <= u'9'; };
    if (event->type() == QEvent::KeyPress) {
        // A typed 5 passes and a typed x is swallowed; backspace passes because its control
        // character is not printable.
        const QString text = static_cast<QKeyEvent*>(event)->text();
        if (!text.isEmpty() && text.at(0).isPrint() && !digit(text.at(0)))
            return true;
    } else if (event->type() == QEvent::InputMethod) {
        auto* input = static_cast<QInputMethodEvent*>(event);
        // A commit of 1二3 goes in as 13; full-width digits are dropped too, since digit() accepts
        // just ASCII 0 to 9.
        QString digits;
        for (QChar c : input->commitString())
            if (digit(c))
                digits += c;
        if (digits != input->commitString())
            input->setCommitString(digits, input->replacementStart(), input->replacementLength());
    }
    return TEmployeeDialog::eventFilter(watched, event);
}

void Tfrmaddman::save()
{
    const Operation operation(QStringLiteral("新增员工"));
    // The number boxes are tested without trimming.
    if (trimmedText(QStringLiteral("name")).isEmpty() || m_branch->text().isEmpty() ||
        textBox(QStringLiteral("workyear"))->text().isEmpty() ||
        textBox(QStringLiteral("temppay"))->text().isEmpty() ||
        textBox(QStringLiteral("pay"))->text().isEmpty()) {
        Messages::show(QStringLiteral("姓名，部门,工龄，工资为空，请检查！"), QStringLiteral("信息提示"),
                       Messages::Information, Messages::Ok, this);
        return;
    }
    // Everything is converted before the counter moves, so bad input writes nothing.
    const auto integers = integerFields();
    if (!integers)
        return;
    const int branch = trimmed(m_branch->text()).toInt();
    const QByteArray picture = m_photo->bytes();
    qint64 id = 0;
    {
        // The counter and the row share the transaction: if the post throws, the number is given
        // back as well.
        Transaction unit(dm->conn);
        id = takeEmployeeNumbers(dm->conn);
        Dataset row(&dm->conn);
        // The condition matches no row: the query opens an empty dataset with the table's columns,
        // ready for the append.
        row.open(QStringLiteral("select * from employee where 1=0"));
        row.append();
        row.setValue(QStringLiteral("id"), id);
        writeFields(&row, *integers);
        row.setValue(QStringLiteral("status"), 1);
        row.setValue(QStringLiteral("branch"), branch);
        // No picture is stored as NULL rather than as an empty blob.
        row.setValue(QStringLiteral("pic"), picture.isEmpty() ? QVariant() : QVariant(picture));
        row.post();
        unit.commit();
    }
    rebuildPersonnelTree({SavedNode::Employee, id});
    accept();
}

/*
 * Edits one employee in the shared row dm->ADOempcg, on top of the field layout and checks of
 * TEmployeeDialog. run() loads the row into the boxes through cgaddman(); OK reaches save(), which
 * checks the input, writes the fields and posts. While the dialog is open, the dossier edits the
 * same row and the print-out reads the boxes of this dialog, so typed but unsaved input matters to
 * both. m_photoChanged records whether the picture has to be written at all.
 */
#include "personnel/cgaddman.h"

#include "data/dataset.h"
#include "data/dm.h"
#include "data/oplog.h"
#include "data/text.h"
#include "movements/borallunit.h"
#include "personnel/empmemo.h"
#include "personnel/empprn.h"
#include "personnel/emptree.h"
#include "widgets/controls.h"
#include "widgets/datasource.h"
#include "widgets/guard.h"
#include "widgets/messages.h"
#include "widgets/modal.h"
#include "widgets/picturebox.h"
#include "widgets/registry.h"

#include <QComboBox>
#include <QDateEdit>
#include <QHBoxLayout>
#include <QIntValidator>
#include <QLineEdit>
#include <QPushButton>

Tfrmcgaddman::Tfrmcgaddman(int id, QWidget* parent)
    : TEmployeeDialog(QStringLiteral("frmcgaddman"), QStringLiteral("员工修改状态："), parent), m_id(id)
{
    // The validator narrows what can be typed, but an empty box or a lone "-" still gets through,
    // so integerFields() has to check again on saving.
    for (const QString& column : EmployeeIntegerColumns) {
        textBox(column)->setValidator(new QIntValidator(textBox(column)));
        limitLength(textBox(column), textLimit(column));
    }
    // Empty stored dates show blank: the lowest date of the box stands for them.
    for (const QString& column : EmployeeDateColumns)
        dateBox(column)->setSpecialValueText(QStringLiteral(" "));
    m_dossier =
        button(QStringLiteral("btnDossier"), QStringLiteral("工作简历  教育简历   培训记录  其它记录"));
    m_print = button(QStringLiteral("btnPrint"), QStringLiteral("报表打印"));
    m_assets = button(QStringLiteral("btnAssets"), QStringLiteral("资产借领情况一览"));
    // Counting from the end keeps the buttons in list order. With n items in the row at the start,
    // they go to positions n-3, n-2 and n-1, because each insertion raises count() by one.
    for (QPushButton* b : {m_dossier, m_print, m_assets}) {
        // Otherwise Enter would press one of these buttons when it has the focus, instead of OK.
        b->setAutoDefault(false);
        m_buttons->insertWidget(m_buttons->count() - 3, b);
    }
    // The stretch goes in front of the last two items of the row and pushes them away from the
    // added buttons.
    m_buttons->insertStretch(m_buttons->count() - 2);
    connect(m_photo, &PictureBox::pictureChanged, this, [this] { m_photoChanged = true; });
    // A reread of the shared row reloads the whole dialog, so input not yet saved is replaced by
    // the stored values.
    connect(dm->ADOempcg, &Dataset::rowReread, this, [this] { cgaddman(); });
    onEvent(m_dossier, &QPushButton::clicked, this, [this] { btnDossierClick(); });
    onEvent(m_print, &QPushButton::clicked, this, [this] { btnPrintClick(); });
    onEvent(m_assets, &QPushButton::clicked, this, [] {
        if (auto* loans = Registry::tryFind<Tfrmborall>())
            loans->run();
    });
    resize(sizeHint());
}

int Tfrmcgaddman::run()
{
    FormShow();
    return execModal(this);
}

void Tfrmcgaddman::FormShow()
{
    cgaddman();
}

// Can be called again at any time: it closes the shared row first and refills the boxes from a new
// query. With id 0 the row stays closed and the boxes are left as they are.
void Tfrmcgaddman::cgaddman()
{
    Dataset* row = dm->ADOempcg;
    row->close();
    if (m_id == 0)
        return;
    row->open(QStringLiteral("select * from employee where id=") + QString::number(m_id));
    const QString branch = row->text(QStringLiteral("branch"));
    m_branch->setText(branch);
    m_branchName->clear();
    if (!trimmed(branch).isEmpty()) {
        Dataset department(&dm->conn);
        department.open(QStringLiteral("select * from bra where branch=") +
                        QString::number(row->integer(QStringLiteral("branch"))));
        m_branchName->setText(department.text(QStringLiteral("name")));
        // Filling the list leaves no title selected, so this has to come before the loop below,
        // which puts the stored duty into the box.
        comboxslt();
    }
    // The text columns include the drop-down lists. setEditText also shows a stored value that is
    // not among the choices, which selecting by index could not do.
    for (const QString& column : EmployeeTextColumns) {
        if (QLineEdit* e = textBox(column)) {
            e->setText(row->text(column));
            e->setCursorPosition(0);
        } else if (QComboBox* c = list(column)) {
            c->setEditText(row->text(column));
        }
    }
    for (const QString& column : EmployeeIntegerColumns)
        textBox(column)->setText(row->text(column));
    for (const QString& column : EmployeeDateColumns) {
        QDateEdit* box = dateBox(column);
        const QDate date = row->date(column);
        box->setDate(date.isValid() ? date : box->minimumDate());
    }
    m_photo->setBytes(row->blob(QStringLiteral("pic")));
    // Reset after setBytes, so that a change signalled while loading does not count as an edit by
    // the operator.
    m_photoChanged = false;
}

// Called by bitbtnokClick once the dates have passed. Every check comes before row->edit(), so
// refused input leaves the shared row untouched and the dialog open.
void Tfrmcgaddman::save()
{
    const Operation operation(QStringLiteral("修改员工"));
    const QString info = QStringLiteral("信息提示");
    if (trimmed(m_branch->text()).isEmpty()) {
        Messages::show(QStringLiteral("部门编号为空，请检查！"), info, Messages::Information, Messages::Ok,
                       this);
        return;
    }
    // Blank numbers are caught here with a message of their own; integerFields() would report them
    // as not being integers.
    if (trimmedText(QStringLiteral("name")).isEmpty() || trimmedText(QStringLiteral("workyear")).isEmpty() ||
        trimmedText(QStringLiteral("temppay")).isEmpty() || trimmedText(QStringLiteral("pay")).isEmpty()) {
        Messages::show(QStringLiteral("姓名，工龄，工资为空，请检查！"), info, Messages::Information,
                       Messages::Ok, this);
        return;
    }
    const auto integers = integerFields();
    if (!integers)
        return;
    // An empty array is stored as null, not as a picture of zero length.
    const QByteArray picture = m_photo->bytes();
    Dataset* row = dm->ADOempcg;
    row->edit();
    writeFields(row, *integers);
    row->setValue(QStringLiteral("branch"), trimmed(m_branch->text()).toInt());
    // The picture is written only when the operator changed it.
    if (m_photoChanged)
        row->setValue(QStringLiteral("pic"), picture.isEmpty() ? QVariant() : QVariant(picture));
    row->post();
    rebuildPersonnelTree({SavedNode::Employee, row->integer(QStringLiteral("id"))});
    accept();
}

void Tfrmcgaddman::btnDossierClick()
{
    Dataset* row = dm->ADOempcg;
    // The fields here stand for the shared row: the dossier's post writes them too, while it is open.
    QObject whileOpen;
    // The hook is tied to whileOpen, a local that lives until run() returns, and run() blocks
    // while the dossier is shown.
    row->addPostHook(&whileOpen, [this, row] { writeTyped(row); });
    Registry::find<Tfrmempmemo>()->run();
}

void Tfrmcgaddman::btnPrintClick()
{
    // Passing this dialog lets the print-out show what is in the boxes now, saved or not.
    Registry::find<Tfrmempprn>()->run(this);
}

// Unlike save(), this shows no messages and skips values equal to the stored ones. Text columns go
// in untrimmed.
void Tfrmcgaddman::writeTyped(Dataset* row)
{
    for (const QString& column : EmployeeTextColumns) {
        QString text;
        if (QLineEdit* e = textBox(column))
            text = e->text();
        else if (QComboBox* c = list(column))
            text = c->currentText();
        if (text != row->text(column))
            row->setValue(column, text);
    }
    // Numbers that do not convert stay as stored; "确定" reports them.
    for (const QString& column : EmployeeIntegerColumns) {
        const QString text = trimmed(textBox(column)->text());
        bool ok = false;
        const int value = text.toInt(&ok);
        // With 5 stored, typing "12" writes 12, an emptied box writes null, and a lone "-" leaves
        // the 5.
        if (text != trimmed(row->text(column)) && (ok || text.isEmpty()))
            row->setValue(column, ok ? QVariant(value) : QVariant());
    }
    for (const QString& column : EmployeeDateColumns) {
        const QDate date = editorDate(dateBox(column));
        if (date != row->date(column))
            row->setValue(column, date);
    }
    // A blank department does not convert and so leaves the stored number alone; save() is the
    // place that refuses it.
    bool ok = false;
    const int branch = trimmed(m_branch->text()).toInt(&ok);
    if (ok && trimmed(m_branch->text()) != trimmed(row->text(QStringLiteral("branch"))))
        row->setValue(QStringLiteral("branch"), branch);
    // The flag stays set, so a later save() writes the picture once more.
    if (m_photoChanged) {
        const QByteArray picture = m_photo->bytes();
        row->setValue(QStringLiteral("pic"), picture.isEmpty() ? QVariant() : QVariant(picture));
    }
}

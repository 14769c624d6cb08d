/*
 * Builds the supplier form shared by the add and edit dialogs, and saves what is typed into the
 * purvey table. The list of columns in SupplierFormKind drives everything: the base constructor
 * makes one control per column and keeps it in m_fields, and saving walks the same list through
 * field(). Adding posts through a data set of its own and then refreshes the shared queries.
 * Editing works directly on the current row of dm->puralladoq, which stays in edit state from
 * FormShow() until it is posted or cancelled. Opening goes through run(), which calls FormShow()
 * before the dialog appears.
 */
#include "settings/seradd.h"

#include "data/dm.h"
#include "data/oplog.h"
#include "data/text.h"
#include "widgets/controls.h"
#include "widgets/datasource.h"
#include "widgets/guard.h"
#include "widgets/listfill.h"
#include "widgets/messages.h"
#include "widgets/modal.h"

#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

// DISTINCT alone keeps that order on the file only.
const QString SupplierCategorySql =
    QStringLiteral("select type from purvey group by type order by min(rowid)");

namespace {
const QString Hint = QStringLiteral("提示");
const QString JobTitleSql = QStringLiteral("select name from combounit where type=2");

// Refills a list without touching its text.
void refill(QComboBox* list, const QString& sql)
{
    // Taken before the refill and put back afterwards. setEditText() needs no matching entry, so a
    // value that is missing from the new list survives too.
    const QString text = list->currentText();
    fillList(list, &dm->conn, sql);
    list->setEditText(text);
}
} // namespace

TSupplierForm::TSupplierForm(const SupplierFormKind& kind, QWidget* parent) : QDialog(parent), m_kind(kind)
{
    setObjectName(kind.objectName);
    setWindowTitle(QStringLiteral("供应商信息："));

    // These controls are members because other methods use them by name. The loop below only
    // places them, so each needs its column in kind.columns to appear in the form.
    m_type = editableList(QStringLiteral("type"));
    m_sex = editableList(QStringLiteral("sex"));
    m_sex->addItems({QStringLiteral("男"), QStringLiteral("女")});
    // A combo box selects the first entry added to it. Without this the form would start with "男",
    // which could be saved without anyone choosing it.
    m_sex->setCurrentIndex(-1);
    m_duty = editableList(QStringLiteral("duty"));
    m_memo = memoBox(QStringLiteral("memo"));
    m_memo->setFixedHeight(70);

    // Two columns of fields, the remarks across the bottom.
    auto* grid = new QGridLayout;
    // With 14 columns half is 7: indexes 0 to 6 fill the left side, and from 7 on the right side
    // starts again at row 0. So index 5 goes to row 5, column 0, and index 7 to row 0, column 2.
    const int half = int(kind.columns.size()) / 2;
    for (int i = 0; i < kind.columns.size(); ++i) {
        const QString& column = kind.columns[i];
        QWidget* control;
        if (column == QLatin1String("type"))
            control = m_type;
        else if (column == QLatin1String("sex"))
            control = m_sex;
        else if (column == QLatin1String("duty"))
            control = m_duty;
        else if (column == QLatin1String("memo"))
            control = m_memo;
        else
            control = lineEdit(column);
        m_fields.insert(column, control);
        // These are the two columns refuseEmpty() insists on. The pair is written out in both
        // places, so change them together.
        const bool required = column == QLatin1String("inc") || column == QLatin1String("type");
        QLabel* label = required ? redLabel(kind.labels.value(i)) : new QLabel(kind.labels.value(i));
        if (column == QLatin1String("memo")) {
            // The first row below those filled so far: rows 0 to 6 are taken, so the remarks go to
            // row 7 and span columns 1 to 3. This relies on memo being the last column.
            const int row = grid->rowCount();
            grid->addWidget(label, row, 0, Qt::AlignTop);
            grid->addWidget(control, row, 1, 1, 3);
        } else {
            const int row = i < half ? i : i - half;
            const int col = i < half ? 0 : 2;
            grid->addWidget(label, row, col);
            grid->addWidget(control, row, col + 1);
        }
    }
    grid->setColumnStretch(1, 1);
    grid->setColumnStretch(3, 1);

    m_save = button(QStringLiteral("btnSave"), QStringLiteral("保存"));
    m_save->setDefault(true);
    m_cancel = button(QStringLiteral("btnCancel"), QStringLiteral("取消"));
    auto* buttons = buttonRow({m_save, m_cancel});

    auto* layout = new QVBoxLayout(this);
    if (kind.groupCaption.isEmpty()) {
        layout->addLayout(grid);
    } else {
        auto* group = named(new QGroupBox(kind.groupCaption), QStringLiteral("GroupBox1"));
        group->setLayout(grid);
        layout->addWidget(group);
    }
    layout->addLayout(buttons);
    resize(560, 360);

    // The save method is virtual, so a click reaches the version of the derived dialog.
    onEvent(m_save, &QPushButton::clicked, this, [this] { btnSaveClick(); });
    // reject() is virtual as well: in the edit dialog this ends in Tfrmseredit::reject(), which
    // drops the pending edit.
    connect(m_cancel, &QPushButton::clicked, this, &QDialog::reject);
}

int TSupplierForm::run()
{
    // Virtual: the add dialog only refills its lists, while the edit dialog also puts the supplier
    // row into edit state. Showing the dialog without run() would skip this.
    FormShow();
    return execModal(this);
}

void TSupplierForm::FormShow()
{
    fillChoices();
}

void TSupplierForm::fillChoices()
{
    fillList(m_type, &dm->conn, SupplierCategorySql);
    fillList(m_duty, &dm->conn, JobTitleSql);
}

QString TSupplierForm::field(const QString& column) const
{
    // A column without a control gives a null pointer. Every cast below then fails and the result
    // is an empty string.
    QWidget* w = m_fields.value(column);
    if (auto* e = qobject_cast<QLineEdit*>(w))
        return trimmed(e->text());
    if (auto* c = qobject_cast<QComboBox*>(w))
        return trimmed(c->currentText());
    if (auto* p = qobject_cast<QPlainTextEdit*>(w))
        return trimmed(p->toPlainText());
    return QString();
}

bool TSupplierForm::refuseEmpty()
{
    // The cast is unchecked: it holds because the constructor makes a plain line edit for "inc",
    // and it needs every kind to list that column.
    auto* company = static_cast<QLineEdit*>(m_fields.value(QStringLiteral("inc")));
    if (!company->text().isEmpty() && !m_type->currentText().isEmpty())
        return false;
    Messages::show(QStringLiteral("公司与类型不能为空!!"), Hint, Messages::Information, Messages::Ok, this);
    // True means refused: the message has been shown and the caller must stop before it writes.
    return true;
}

void TSupplierForm::savedMessage()
{
    Messages::show(QStringLiteral("保存完毕!!"), Hint, Messages::Information, Messages::Ok, this);
}

TFrmseradd::TFrmseradd(QWidget* parent)
    : TSupplierForm({QStringLiteral("Frmseradd"),
                     QString(),
                     {"inc", "type", "name", "sex", "duty", "tel", "fax", "handset", "email", "qq", "msn",
                      "post", "address", "memo"},
                     {QStringLiteral("公司[*]："), QStringLiteral("类型[*]："), QStringLiteral("姓名："),
                      QStringLiteral("性别："), QStringLiteral("职务："), QStringLiteral("电话："),
                      QStringLiteral("传真："), QStringLiteral("手机："), QStringLiteral("EMAIL:"),
                      QStringLiteral("QQ号："), QStringLiteral("MSN："), QStringLiteral("邮编："),
                      QStringLiteral("地址："), QStringLiteral("备注：")},
                     false},
                    parent)
{
}

void TFrmseradd::btnSaveClick()
{
    const Operation operation(QStringLiteral("新增供应商"));
    if (refuseEmpty())
        return;
    Dataset row(&dm->conn);
    // The condition is never true, so this loads no supplier but still gives the columns needed to
    // append a row.
    row.open(QStringLiteral("select * from purvey where 1=0"));
    row.append();
    for (const QString& column : m_kind.columns)
        row.setValue(column, field(column));
    row.post();
    // Runs after the post, so the new supplier is included. Either query may still be closed when
    // the dialog is used without the supplier list, hence the test.
    for (Dataset* q : {dm->puralladoq, dm->purADOQuery})
        if (q->isOpen())
            q->refresh();
    savedMessage();
    // The text boxes are emptied for the next supplier; the lists and the remarks stay.
    for (QWidget* w : std::as_const(m_fields))
        if (auto* e = qobject_cast<QLineEdit*>(w))
            e->clear();
}

Tfrmseredit::Tfrmseredit(QWidget* parent)
    : TSupplierForm({QStringLiteral("frmseredit"),
                     QStringLiteral("编辑信息："),
                     {"inc", "type", "name", "sex", "duty", "tel", "handset", "email", "fax", "qq", "msn",
                      "post", "address", "memo"},
                     {QStringLiteral("公司："), QStringLiteral("类型："), QStringLiteral("姓名："),
                      QStringLiteral("性别："), QStringLiteral("职务："), QStringLiteral("电话："),
                      QStringLiteral("手机："), QStringLiteral("EMAIL："), QStringLiteral("传真："),
                      QStringLiteral("QQ"), QStringLiteral("MSN"), QStringLiteral("邮编："),
                      QStringLiteral("地址："), QStringLiteral("备注：")},
                     true},
                    parent),
      m_source(new DataSource(dm->puralladoq, this))
{
    // The base constructor has already filled m_fields, so each control can be tied to its column
    // here.
    for (const QString& column : m_kind.columns)
        m_source->bind(m_fields.value(column), column);
}

void Tfrmseredit::FormShow()
{
    // The base version is not called: its fillList() would work on the bound boxes without keeping
    // their text, which refill() does.
    Dataset* suppliers = dm->puralladoq;
    refill(m_type, SupplierCategorySql);
    refill(m_duty, JobTitleSql);
    // With no supplier in the list there is no row to edit, so a new one is started and saving
    // adds it.
    if (suppliers->isEmpty())
        suppliers->append();
    else
        suppliers->edit();
    // Comes after edit() or append(), so that the fields show the row that is about to be saved.
    m_source->reload();
}

void Tfrmseredit::btnSaveClick()
{
    const Operation operation(QStringLiteral("修改供应商"));
    if (refuseEmpty())
        return;
    Dataset* suppliers = dm->puralladoq;
    // Written from the controls once more, so that the trimmed text is what gets posted.
    for (const QString& column : m_kind.columns)
        suppliers->setValue(column, field(column));
    suppliers->post();
    savedMessage();
    accept();
}

void Tfrmseredit::reject()
{
    // Escape and closing the window also end in reject(), so an abandoned edit does not stay open
    // on the shared data set. Saving leaves through accept() and does not pass here.
    dm->puralladoq->cancel();
    QDialog::reject();
}

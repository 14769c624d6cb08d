/*
 * Shows and saves the company's details, kept as one row of the corpname table. The constructor
 * builds one box per column and ties it to the table through m_source. FormShow opens the table,
 * puts a row into append or edit state and loads the boxes, so it has to run before btnOkClick,
 * which writes the changed boxes and posts that row.
 */
#include "settings/corpname.h"

#include "data/dataset.h"
#include "data/dm.h"
#include "data/oplog.h"
#include "data/text.h"
#include "widgets/controls.h"
#include "widgets/datasource.h"
#include "widgets/guard.h"
#include "widgets/modal.h"

#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

void openCompanyScreen(QWidget* owner)
{
    showFilled<Tfrmcorpname>(owner);
}

Tfrmcorpname::Tfrmcorpname(QWidget* parent)
    : QDialog(parent), m_table(new Dataset(&dm->conn, this)), m_source(new DataSource(m_table, this))
{
    setObjectName(QStringLiteral("frmcorpname"));
    setWindowTitle(QStringLiteral("公司："));

    const struct {
        const char* column;
        const char* label;
    } fields[] = {{"Unit", "公司:"},
                  {"Address", "地址："},
                  {"Tel", "电话："},
                  {"Post", "邮编："},
                  {"Email", "Email："}};
    auto* group = named(new QGroupBox(QStringLiteral("公司注册信息：")), QStringLiteral("GroupBox1"));
    auto* form = new QFormLayout(group);
    for (const auto& f : fields) {
        // The column name has to end up as the box's object name, because btnOkClick reads it back
        // from there to know which column to write.
        QLineEdit* box = lineEdit(QLatin1String(f.column));
        limitLength(box, NameLength);
        box->setMinimumWidth(280);
        form->addRow(QString::fromUtf8(f.label), box);
        m_source->bind(box, QLatin1String(f.column));
        m_boxes << box;
    }

    auto* ok = button(QStringLiteral("btnOk"), QStringLiteral("确定"));
    ok->setDefault(true);
    auto* cancel = button(QStringLiteral("btnCancel"), QStringLiteral("取消"));

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(group);
    layout->addLayout(buttonRow({ok, cancel}));

    onEvent(ok, &QPushButton::clicked, this, [this] { btnOkClick(); });
    connect(cancel, &QPushButton::clicked, this, &Tfrmcorpname::reject);
}

void Tfrmcorpname::FormShow()
{
    m_table->openTable(QStringLiteral("corpname"));
    if (m_table->isEmpty()) {
        m_table->append();
    } else {
        m_table->first();
        m_table->edit();
    }
    // Comes last, so that the boxes show the row just chosen or appended.
    m_source->reload();
}

void Tfrmcorpname::btnOkClick()
{
    const Operation operation(QStringLiteral("修改单位信息"));
    // Only what the operator changed is written, trimmed; an unchanged box leaves its column as stored.
    for (QLineEdit* box : std::as_const(m_boxes)) {
        const QString column = box->objectName();
        // With ABC stored, a box reading ABC and a trailing space counts as changed, and ABC is
        // written again.
        if (box->text() != m_table->text(column))
            m_table->setValue(column, trimmed(box->text()));
    }
    m_table->post();
    accept();
}

// The cancel button, Escape and the window's close button all arrive here; accept does not.
void Tfrmcorpname::reject()
{
    m_table->close();
    QDialog::reject();
}

/*
 * Edits the number of days that reminders look ahead. FormShow() loads the stored value into the
 * spin box, and btnOkClick() stores it, tells the onSaved listener and closes the dialog.
 * Cancelling stores nothing.
 */
#include "settings/remindset.h"

#include "data/dm.h"
#include "data/reminders.h"
#include "widgets/controls.h"
#include "widgets/guard.h"
#include "widgets/modal.h"

#include <QFormLayout>
#include <QGroupBox>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>

Tfrmremindset::Tfrmremindset(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("frmremindset"));
    setWindowTitle(QStringLiteral("提醒设置"));
    m_days = named(new QSpinBox, QStringLiteral("spnDays"));
    // The range also binds setValue(): a stored number outside it is shown as the nearest limit,
    // and OK then saves that limit.
    m_days->setRange(0, Reminders::MaxWindow);
    m_days->setSuffix(QStringLiteral(" 天"));
    auto* group = named(new QGroupBox(QStringLiteral("提醒：")), QStringLiteral("GroupBox1"));
    auto* form = new QFormLayout(group);
    form->addRow(QStringLiteral("提醒提前天数："), m_days);

    auto* ok = button(QStringLiteral("btnOk"), QStringLiteral("确定"));
    ok->setDefault(true);
    auto* cancel = button(QStringLiteral("btnCancel"), QStringLiteral("取消"));
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(group);
    layout->addLayout(buttonRow({ok, cancel}));
    fixedDialog(this, true);

    onEvent(ok, &QPushButton::clicked, this, [this] { btnOkClick(); });
    connect(cancel, &QPushButton::clicked, this, &Tfrmremindset::reject);
}

void Tfrmremindset::FormShow()
{
    m_days->setValue(Reminders::window(dm->conn));
}

void Tfrmremindset::btnOkClick()
{
    // Saved before onSaved runs, so a listener that reads the window gets the new value. The
    // listener is optional, and calling an empty std::function would throw.
    Reminders::setWindow(dm->conn, m_days->value());
    if (onSaved)
        onSaved();
    accept();
}

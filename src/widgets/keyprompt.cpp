/*
 * Runs one modal password dialog up to three times, testing each accepted key against the database
 * file. The dialog object is reused between tries, so a wrong key empties the box and reveals the
 * red line while the tick stays as it was. The outcome goes back to the caller as a value.
 */
#include "widgets/keyprompt.h"

#include "data/rekey.h"
#include "widgets/controls.h"
#include "widgets/modal.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

TDbKeyPrompt::TDbKeyPrompt(const QString& question, bool offerRemember, QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("dbkeyprompt"));
    setWindowTitle(QStringLiteral("Brimvale"));
    m_key = passwordBox(QStringLiteral("editKey"));
    m_remember = named(new QCheckBox(QStringLiteral("在本机记住密码")), QStringLiteral("cbRemember"));
    m_remember->setVisible(offerRemember);
    m_refused = named(redLabel(QStringLiteral("密码不对，请重新输入。")), QStringLiteral("lblRefused"));
    m_refused->hide();
    auto* ok = button(QStringLiteral("btnOk"), QStringLiteral("确定"));
    auto* exit = button(QStringLiteral("btnExit"), QStringLiteral("退出"));
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);
    connect(exit, &QPushButton::clicked, this, &QDialog::reject);
    // Enter in the password box is the same as "确定".
    connect(m_key, &QLineEdit::returnPressed, this, &QDialog::accept);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel(question));
    layout->addWidget(m_key);
    layout->addWidget(m_remember);
    layout->addWidget(m_refused);
    layout->addLayout(buttonRow({ok, exit}));
    setMinimumWidth(320);
}

QString TDbKeyPrompt::key() const
{
    return m_key->text();
}

bool TDbKeyPrompt::remember() const
{
    // isHidden sees only an explicit hide, so this still works once the dialog has closed, when
    // isVisible would be false. A box that was not offered counts as unticked.
    return !m_remember->isHidden() && m_remember->isChecked();
}

void TDbKeyPrompt::showRefused()
{
    m_key->clear();
    m_refused->show();
    m_key->setFocus();
}

AskedKey askKey(const QString& path, const QString& question, bool offerRemember, QWidget* owner)
{
    TDbKeyPrompt prompt(question, offerRemember, owner);
    for (int tries = 0; tries < 3; ++tries) {
        if (tries > 0)
            prompt.showRefused();
        // Quitting at any try sets quit, which distinguishes it from running out of tries.
        if (execModal(&prompt) != QDialog::Accepted)
            return AskedKey{QString(), false, true};
        if (keyOpens(path, prompt.key()))
            return AskedKey{prompt.key(), prompt.remember(), false};
    }
    // Tries 0, 1 and 2 were all refused: null key, quit false.
    return AskedKey{};
}

/*
 * Shows the about box: a fixed text that ends with the database in use, followed by a warning when
 * the local file still opens with the default password. The constructor composes the text once,
 * and run shows the dialog modally and returns its result.
 */
#include "shell/about.h"

#include "data/dm.h"
#include "data/settings.h"
#include "widgets/controls.h"
#include "widgets/modal.h"

#include <QGroupBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace {
// The database in use, so the operator knows which one to back up.
QString databaseLine()
{
    // An empty server address means a local file, which gets the file label.
    return (serverInUse().isEmpty() ? QStringLiteral("数据库文件：") : QStringLiteral("数据库：")) +
           databaseInUseName();
}
} // namespace

TForm2::TForm2(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("Form2"));
    setWindowTitle(QStringLiteral("版本说明："));
    setFixedSize(348, 244);
    auto* layout = new QVBoxLayout(this);
    QString about =
        QStringLiteral(
            "Brimvale\n资产与人事管理系统。\n本程序是自由软件，按 GNU 通用公共许可证第 3 版或（由您选择）"
            "任何更新的版本发布，不提供任何担保。\n使用说明：[帮助] → 使用说明，或在任何窗口按 F1。\n"
            "%1")
            .arg(databaseLine());
    // dm is tested first because the key is read through it. With a server in use the warning is
    // left out, since it concerns the password of the database file.
    if (dm && serverInUse().isEmpty() && dm->conn.key() == defaultDatabasePassword())
        about += QStringLiteral("\n\n数据库仍使用默认密码，任何人都能用本程序打开它。请用“[系统] → "
                                "数据库密码”改为本单位自己的密码。");
    auto* text = named(new QPlainTextEdit(about), QStringLiteral("Memo1"));
    text->setReadOnly(true);
    layout->addWidget(framed(QStringLiteral("关于版权："), text));
    auto* ok = button(QStringLiteral("BitBtn1"), QStringLiteral("确       定"));
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);
    layout->addWidget(ok, 0, Qt::AlignHCenter);
    fixedDialog(this, false); // no close box
}

int TForm2::run()
{
    return execModal(this);
}

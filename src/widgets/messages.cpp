#include "widgets/messages.h"

#include "widgets/modal.h"

#include <QAbstractButton>
#include <QApplication>
#include <QFontMetrics>
#include <QGridLayout>
#include <QMessageBox>
#include <QPushButton>

namespace Messages {
namespace {
Responder& responder()
{
    static Responder r;
    return r;
}

Responder& defaultResponder()
{
    static Responder r;
    return r;
}
} // namespace

void setResponder(Responder r)
{
    responder() = std::move(r);
}

void setDefaultResponder(Responder r)
{
    defaultResponder() = std::move(r);
}

namespace {
// What a title bar takes beside its title: the window icon, the buttons and the margins.
constexpr int TitleBarRoom = 96;
} // namespace

Answer show(const QString& text, const QString& title, Icon icon, Buttons buttons, QWidget* owner)
{
    if (const Responder& r = responder() ? responder() : defaultResponder())
        return r(Message{text, title, icon, buttons, owner});
    static const QMessageBox::Icon icons[] = {QMessageBox::NoIcon, QMessageBox::Information,
                                              QMessageBox::Warning, QMessageBox::Critical};
    const bool okOnly = buttons == Ok || buttons == ReloadOk;
    QMessageBox box(icons[icon], title, text, okOnly ? QMessageBox::Ok : QMessageBox::Yes | QMessageBox::No,
                    owner);
    QAbstractButton* reload = nullptr;
    if (buttons == ReloadOk)
        reload = box.addButton(QStringLiteral("刷新"), QMessageBox::AcceptRole);
    if (buttons == YesNoDefaultNo) {
        box.setDefaultButton(QMessageBox::No);
        box.setEscapeButton(QMessageBox::No);
    }
    // The buttons speak the interface's language, as the system's own boxes do on a Chinese desktop.
    const struct {
        QMessageBox::StandardButton button;
        const char* text;
    } captions[] = {{QMessageBox::Yes, "是(&Y)"}, {QMessageBox::No, "否(&N)"}, {QMessageBox::Ok, "确定"}};
    for (const auto& c : captions) {
        if (QAbstractButton* b = box.button(c.button))
            b->setText(QString::fromUtf8(c.text));
    }
    // Wide enough for its title whole in the window manager's title bar (bold, beside the window icon and
    // a close box): a short text would otherwise leave "保存完毕!!" cut to "…".
    QFont titleFont = box.font();
    titleFont.setBold(true);
    const int titleWidth = QFontMetrics(titleFont).horizontalAdvance(title) + TitleBarRoom;
    if (auto* grid = qobject_cast<QGridLayout*>(box.layout()))
        grid->addItem(new QSpacerItem(titleWidth, 0, QSizePolicy::Minimum, QSizePolicy::Fixed),
                      grid->rowCount(), 0, 1, grid->columnCount());
    keepOpenOnScreen(&box);
    const int result = execInPlace(&box);
    if (reload && box.clickedButton() == reload)
        return AnswerReload;
    if (okOnly)
        return AnswerOk;
    return result == QMessageBox::Yes ? AnswerYes : AnswerNo;
}

bool ask(const QString& text, const QString& title, Icon icon, QWidget* owner)
{
    return show(text, title, icon, YesNo, owner) == AnswerYes;
}

bool confirm(const QString& text, const QString& title, Icon icon, QWidget* owner)
{
    return show(text, title, icon, YesNoDefaultNo, owner) == AnswerYes;
}

void plain(const QString& text, QWidget* owner)
{
    show(text, QStringLiteral("Brimvale"), NoIcon, Ok, owner);
}

void warn(const QString& text, QWidget* owner)
{
    show(text, QStringLiteral("信息提示"), Warning, Ok, owner);
}
} // namespace Messages

#pragma once

#include <QString>
#include <functional>

class QWidget;

// Every message box of the program goes through here, so tests can script the answers.
namespace Messages {
enum Icon { NoIcon, Information, Warning, Critical };
// YesNoDefaultNo: a question before an irreversible step, whose default (Enter) is "否". ReloadOk: a
// refusal that offers to read the record again ("刷新"), or to go back to the typing ("确定").
enum Buttons { Ok, YesNo, YesNoDefaultNo, ReloadOk };
enum Answer { AnswerOk, AnswerYes, AnswerNo, AnswerReload };

struct Message {
    QString text;
    QString title;
    Icon icon;
    Buttons buttons;
    QWidget* owner;
};
using Responder = std::function<Answer(const Message&)>;

Answer show(const QString& text, const QString& title, Icon icon, Buttons buttons, QWidget* owner = nullptr);
// A Yes/No question; true on Yes.
bool ask(const QString& text, const QString& title, Icon icon, QWidget* owner = nullptr);
// A Yes/No question before a step that cannot be undone: Enter answers No. True on Yes.
bool confirm(const QString& text, const QString& title, Icon icon, QWidget* owner = nullptr);
// A plain box with the application's title and an OK button.
void plain(const QString& text, QWidget* owner = nullptr);
// "信息提示" with a warning icon and OK: the refusals and results of most screens.
void warn(const QString& text, QWidget* owner = nullptr);

// Replaces the real boxes (tests); an empty responder restores the default.
void setResponder(Responder responder);
// What answers while no responder is set, in place of the real boxes: a test environment's fails on any
// message. Empty: the real boxes.
void setDefaultResponder(Responder responder);
} // namespace Messages

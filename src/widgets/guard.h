#pragma once

#include <QObject>
#include <QString>
#include <functional>

// The general error box: shows an error's text; the program goes on.
void showError(const QString& text);

// Runs a handler and shows any error it does not catch itself in the general error box.
// Returns false when the handler ended with an error.
bool runGuarded(const std::function<void()>& handler);

// Connects a signal to a handler through runGuarded; the handler takes no arguments.
template <typename Sender, typename Signal, typename Handler>
QMetaObject::Connection onEvent(Sender* sender, Signal signal, QObject* context, Handler handler)
{
    return QObject::connect(sender, signal, context, [handler] { runGuarded(handler); });
}

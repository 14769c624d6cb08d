#pragma once

#include <QString>

class QObject;

#include <functional>

// The operator who logged in: empty at start, set by the login, updated by the own-account screen,
// cleared when the program ends.
namespace SignedIn {
QString name();
// "admin" (super user), "read" (management user) or empty.
QString rights();
bool isAdmin();
// The account's `id`; 0 when nobody logged in.
int userNumber();

void set(const QString& name, const QString& rights, int userNumber);
// The own account was changed: name and rights take the stored values.
void update(const QString& name, const QString& rights);
// Called after update() while the context lives, so that what shows the operator (the status bar) follows;
// replaces the earlier listener.
void onUpdate(QObject* context, const std::function<void()>& listener);
void clear();

// Whether the admin gate lets the signed-in operator through: rights "admin", or no account at all yet.
bool adminGateOpen();
} // namespace SignedIn

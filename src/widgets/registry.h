#pragma once

#include <QMetaObject>

class QObject;

// The screens that live for the whole run, found by their class: the shell registers them (its table, in
// their order of creation) and the main window its trees. A screen asks here for another one instead of
// holding a global.
namespace Registry {
// Registered until it is removed or destroyed; a later one of the same class stands in for an earlier one.
void add(QObject* screen);
void remove(QObject* screen);
QObject* findMade(const QMetaObject& type);
// The last registered object of exactly this class; null when there is none.
QObject* find(const QMetaObject& type);
// The screen of this class; one not made yet is an error naming the class (AppError), not a null to call.
template <class Screen> Screen* find()
{
    return static_cast<Screen*>(findMade(Screen::staticMetaObject));
}
// The same for a screen that may be absent (a tree when no main window is up): null then.
template <class Screen> Screen* tryFind()
{
    return static_cast<Screen*>(find(Screen::staticMetaObject));
}
} // namespace Registry

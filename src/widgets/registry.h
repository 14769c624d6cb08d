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
// The last registered object of exactly this class; null when there is none.
QObject* find(const QMetaObject& type);
template <class Screen> Screen* find()
{
    return static_cast<Screen*>(find(Screen::staticMetaObject));
}
} // namespace Registry

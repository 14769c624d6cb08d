/*
 * Keeps one process-wide list of object pointers in order of registration, searched from the
 * newest end by exact class; the destruction of an object takes it off the list.
 */
#include "widgets/registry.h"

#include "data/errors.h"

#include <QObject>
#include <QVector>

namespace Registry {
namespace {
QVector<QObject*>& entries()
{
    static QVector<QObject*> list;
    return list;
}
} // namespace

void add(QObject* screen)
{
    entries().append(screen);
    QObject::connect(screen, &QObject::destroyed, [screen] { remove(screen); });
}

void remove(QObject* screen)
{
    entries().removeAll(screen);
}

QObject* find(const QMetaObject& type)
{
    const QVector<QObject*>& list = entries();
    for (auto it = list.crbegin(); it != list.crend(); ++it) {
        // Meta-object addresses are compared, so an object of a derived class does not match its
        // base.
        if ((*it)->metaObject() == &type)
            return *it;
    }
    return nullptr;
}
QObject* findMade(const QMetaObject& type)
{
    if (QObject* screen = find(type))
        return screen;
    throw AppError(QStringLiteral("界面 %1 尚未创建").arg(QLatin1String(type.className())));
}
} // namespace Registry

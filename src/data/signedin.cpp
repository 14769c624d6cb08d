/*
 * Holds the signed-in operator and one listener in function-local statics that the functions here
 * share. set and clear change the operator silently, while update also calls the listener and
 * keeps the user number.
 */
#include "data/signedin.h"

#include "data/dataset.h"
#include "data/dm.h"

#include <QPointer>

namespace SignedIn {
namespace {
struct Operator {
    QString name;
    QString rights;
    int userNumber = 0;
};

Operator& current()
{
    static Operator op;
    return op;
}

struct Listener {
    // Turns null when the object is destroyed, so update skips the call instead of reaching into a
    // dead window.
    QPointer<QObject> context;
    std::function<void()> call;
};

Listener& listener()
{
    static Listener l;
    return l;
}
} // namespace

QString name()
{
    return current().name;
}

QString rights()
{
    return current().rights;
}

bool isAdmin()
{
    return current().rights == QLatin1String("admin");
}

int userNumber()
{
    return current().userNumber;
}

void set(const QString& name, const QString& rights, int userNumber)
{
    current() = Operator{name, rights, userNumber};
}

void update(const QString& name, const QString& rights)
{
    current().name = name;
    current().rights = rights;
    if (listener().context && listener().call)
        listener().call();
}

void onUpdate(QObject* context, const std::function<void()>& f)
{
    listener() = Listener{context, f};
}

void clear()
{
    current() = Operator();
}

bool adminGateOpen()
{
    if (isAdmin())
        return true;
    // Asked anew on every call by a non-admin, so the gate closes once a first account is stored.
    Dataset accounts(&dm->conn);
    accounts.open(QStringLiteral("select id from system"));
    return accounts.isEmpty();
}
} // namespace SignedIn

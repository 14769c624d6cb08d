#include "widgets/guard.h"

#include "data/errors.h"
#include "data/oplog.h"
#include "widgets/messages.h"

#include <QApplication>

void showError(const QString& text)
{
    if (QApplication::overrideCursor())
        QApplication::restoreOverrideCursor();
    Messages::show(text, QStringLiteral("Brimvale"), Messages::Critical, Messages::Ok);
}

bool runGuarded(const std::function<void()>& handler)
{
    // What the handler writes is an operator's operation and must carry its name.
    const HandlerScope scope;
    try {
        handler();
        return true;
    } catch (const AppError& e) {
        showError(e.message());
    } catch (const std::exception& e) {
        showError(QString::fromLocal8Bit(e.what()));
    }
    return false;
}

#include "widgets/guard.h"

#include "data/dataset.h"
#include "data/errors.h"
#include "data/oplog.h"
#include "widgets/messages.h"

#include <QApplication>
#include <QPointer>

void showError(const QString& text)
{
    // Pops one cursor override, so that a wait cursor does not stay over the message box.
    if (QApplication::overrideCursor())
        QApplication::restoreOverrideCursor();
    Messages::show(text, QStringLiteral("Brimvale"), Messages::Critical, Messages::Ok);
}

namespace {
// The typing stays on the screen; "刷新" gives it up for the record as it now stands.
void offerReread(const RowChangedError& e)
{
    if (QApplication::overrideCursor())
        QApplication::restoreOverrideCursor();
    const QPointer<Dataset> dataset = e.dataset();
    if (Messages::show(e.message(), QStringLiteral("信息提示"), Messages::Warning,
                       dataset ? Messages::ReloadOk : Messages::Ok) != Messages::AnswerReload ||
        !dataset)
        return;
    try {
        dataset->reread();
    } catch (const AppError& again) {
        showError(again.message());
    }
}
} // namespace

bool runGuarded(const std::function<void()>& handler)
{
    // What the handler writes is an operator's operation and must carry its name.
    const HandlerScope scope;
    try {
        handler();
        return true;
    } catch (const RowChangedError& e) {
        offerReread(e);
    } catch (const AppError& e) {
        showError(e.message());
    } catch (const std::exception& e) {
        showError(QString::fromLocal8Bit(e.what()));
    }
    return false;
}

#include "widgets/modal.h"

#include <QDialog>
#include <QFileDialog>
#include <QGuiApplication>
#include <QScreen>
#include <QQueue>
#include <QTimer>

namespace {
QQueue<std::function<void(QDialog*)>>& modalActions()
{
    static QQueue<std::function<void(QDialog*)>> actions;
    return actions;
}

struct QueuedFile {
    QString name;
    QString filter;
};

QQueue<QueuedFile>& fileNames()
{
    static QQueue<QueuedFile> names;
    return names;
}

// A queued name stands in for the dialog; false when none is queued.
bool takeQueued(QString* name, QString* pickedFilter)
{
    if (fileNames().isEmpty())
        return false;
    const QueuedFile f = fileNames().dequeue();
    *name = f.name;
    if (pickedFilter)
        *pickedFilter = f.filter;
    return true;
}

// The platform's "*.bmp|*.bmp" filter form becomes Qt's "(*.bmp)".
QString qtFilter(const QString& filter)
{
    const QStringList parts = filter.split(u'|');
    QStringList result;
    for (int i = 0; i + 1 < parts.size(); i += 2)
        result << QStringLiteral("%1 (%2)").arg(parts[i], parts[i + 1]);
    return result.isEmpty() ? filter : result.join(QStringLiteral(";;"));
}
} // namespace

int execModal(QDialog* dialog)
{
    if (!modalActions().isEmpty()) {
        auto action = modalActions().dequeue();
        QTimer::singleShot(0, dialog, [dialog, action] { action(dialog); });
    }
    return dialog->exec();
}

void queueModalAction(std::function<void(QDialog*)> action)
{
    modalActions().enqueue(std::move(action));
}

bool modalActionsPending()
{
    return !modalActions().isEmpty();
}

int execPreview(QDialog* preview)
{
    const QScreen* screen = preview->parentWidget() ? preview->parentWidget()->screen() : QGuiApplication::primaryScreen();
    if (screen) {
        const QRect area = screen->availableGeometry();
        preview->resize(area.width() * 9 / 10, area.height() * 9 / 10);
        preview->move(area.center() - preview->rect().center());
    }
    return execModal(preview);
}

QString chooseOpenFile(QWidget* parent, const QString& filter, const QString& start, QString* pickedFilter)
{
    QString name;
    if (takeQueued(&name, pickedFilter))
        return name;
    return QFileDialog::getOpenFileName(parent, QString(), start, qtFilter(filter), pickedFilter);
}

QString chooseSaveFile(QWidget* parent, const QString& filter, const QString& start, QString* pickedFilter)
{
    QString name;
    if (takeQueued(&name, pickedFilter))
        return name;
    return QFileDialog::getSaveFileName(parent, QString(), start, qtFilter(filter), pickedFilter,
                                        QFileDialog::DontConfirmOverwrite);
}

void queueFileName(const QString& name, const QString& pickedFilter)
{
    fileNames().enqueue({name, pickedFilter});
}

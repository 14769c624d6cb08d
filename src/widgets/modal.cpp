#include "widgets/modal.h"

#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QFileDialog>
#include <QPointer>
#include <QQueue>
#include <QScreen>
#include <QTimer>
#include <QWindow>

#include <exception>
#include <memory>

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

// Every preview makes its toolbar icons afresh, and the pixmap cache keeps the scaled pixmaps of each under
// that icon's own key: a long day of previews would fill the cache with pixmaps never drawn again. The
// icons of the first preview serve every later one, whose buttons then find their pixmaps in the cache.
void reuseToolbarIcons(QDialog* preview)
{
    static QHash<QString, QIcon> icons;
    static const bool dropped = [] {
        qAddPostRoutine([] { icons.clear(); }); // with the application, not after it
        return true;
    }();
    Q_UNUSED(dropped);
    for (QAction* action : preview->findChildren<QAction*>()) {
        if (action->icon().isNull())
            continue;
        const auto known = icons.constFind(action->text());
        if (known == icons.cend())
            icons.insert(action->text(), action->icon());
        else
            action->setIcon(*known);
    }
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

// A window manager's title bar and frame take about this much room around a window.
constexpr int FrameWidth = 8;
constexpr int FrameHeight = 40;

const QScreen* screenOf(const QWidget* dialog)
{
    const QWidget* owner = dialog->parentWidget() ? dialog->parentWidget()->window() : nullptr;
    return owner ? owner->screen() : QGuiApplication::primaryScreen();
}

// The largest window that fits the dialog's screen with its frame.
QSize screenRoom(const QWidget* dialog)
{
    const QScreen* screen = screenOf(dialog);
    if (!screen)
        return QSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
    return screen->availableGeometry().size() - QSize(FrameWidth, FrameHeight);
}

// Centres the dialog on its owner's window (the screen for a dialog without one) at every opening: a reused
// dialog would otherwise reopen where it was last, and under a window manager a little lower each time.
void centre(QDialog* dialog)
{
    if (!dialog->testAttribute(Qt::WA_Resized))
        dialog->adjustSize();
    // No larger than the screen, where the dialog can shrink (a high scale factor makes screens small).
    if (dialog->minimumSize() != dialog->maximumSize())
        dialog->resize(dialog->size().boundedTo(screenRoom(dialog)).expandedTo(dialog->minimumSizeHint()));
    const QWidget* owner = dialog->parentWidget() ? dialog->parentWidget()->window() : nullptr;
    const QScreen* screen = screenOf(dialog);
    QRect around = owner && owner->isVisible() ? owner->geometry()
                   : screen                    ? screen->availableGeometry()
                                               : QRect();
    if (around.isEmpty())
        return;
    QRect place(QPoint(0, 0), dialog->size());
    place.moveCenter(around.center());
    // Whole on the screen, even when the owner is partly off it.
    if (screen) {
        const QRect area = screen->availableGeometry();
        place.moveLeft(qBound(area.left(), place.left(), qMax(area.left(), area.right() - place.width())));
        place.moveTop(qBound(area.top(), place.top(), qMax(area.top(), area.bottom() - place.height())));
    }
    dialog->setGeometry(place);
}

std::function<void(const QString&)>& unscriptedHandler()
{
    static std::function<void(const QString&)> handler;
    return handler;
}

// The dialogs open through runModal, innermost last: every other modal window is one that nothing drives.
QList<const QWidget*>& drivenDialogs()
{
    static QList<const QWidget*> dialogs;
    return dialogs;
}

// Tells the handler and closes the window from its own loop (closing it before that loop runs would leave
// the loop running with nothing shown).
void closeUnscripted(QWidget* window)
{
    unscriptedHandler()(dialogName(window));
    QTimer::singleShot(0, window, [window] {
        if (auto* dialog = qobject_cast<QDialog*>(window))
            dialog->done(QDialog::Rejected);
        else
            window->close();
    });
}

class UnscriptedWindows : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Show && watched->isWidgetType() && unscriptedHandler()) {
            auto* window = static_cast<QWidget*>(watched);
            if (window->isWindow() && window->isModal() && !drivenDialogs().contains(window))
                closeUnscripted(window);
        }
        return false;
    }
};

int runModal(QDialog* dialog)
{
    // An exception may not pass through the dialog's event loop (it would leave the dialog bound to a loop
    // that is gone): one that the queued action throws ends the dialog and is thrown again once exec() has
    // returned.
    auto failure = std::make_shared<std::exception_ptr>();
    if (!modalActions().isEmpty()) {
        auto action = modalActions().dequeue();
        QTimer::singleShot(0, dialog, [dialog, action, failure] {
            try {
                action(dialog);
            } catch (...) {
                *failure = std::current_exception();
            }
            if (dialog->isVisible())
                dialog->done(QDialog::Rejected);
        });
    } else if (unscriptedHandler()) {
        QTimer::singleShot(0, dialog, [dialog] { closeUnscripted(dialog); });
    }
    drivenDialogs().append(dialog);
    struct Done {
        QDialog* dialog;
        ~Done() { drivenDialogs().removeOne(dialog); }
    } done{dialog};
    const int result = dialog->exec();
    if (*failure)
        std::rethrow_exception(*failure);
    return result;
}

QString runFileDialog(QWidget* parent, const QString& filter, const QString& start, QString* pickedFilter,
                      QFileDialog::AcceptMode mode)
{
    QString name;
    if (takeQueued(&name, pickedFilter))
        return name;
    QFileDialog dialog(parent, QString(), start, qtFilter(filter));
    dialog.setAcceptMode(mode);
    if (mode == QFileDialog::AcceptOpen)
        dialog.setFileMode(QFileDialog::ExistingFile);
    else
        dialog.setOption(QFileDialog::DontConfirmOverwrite);
    if (pickedFilter && !pickedFilter->isEmpty())
        dialog.selectNameFilter(*pickedFilter);
    keepOpenOnScreen(&dialog);
    if (runModal(&dialog) != QDialog::Accepted)
        return QString();
    if (pickedFilter)
        *pickedFilter = dialog.selectedNameFilter();
    return dialog.selectedFiles().value(0);
}
} // namespace

void keepOpenOnScreen(QDialog* dialog)
{
    if (QGuiApplication::platformName() != QLatin1String("xcb"))
        return;
    // Qt's X11 plugin takes the window type from this property of the window whenever its flags change;
    // the type is read by the window manager when the window is mapped.
    static const char* const TypeProperty = "_q_xcb_wm_window_type";
    constexpr int Toolbar = 0x8;
    dialog->winId();
    QWindow* window = dialog->windowHandle();
    if (!window || window->property(TypeProperty).toInt() == Toolbar)
        return;
    window->setProperty(TypeProperty, Toolbar);
    const Qt::WindowFlags flags = window->flags();
    window->setFlags(flags ^ Qt::WindowDoesNotAcceptFocus);
    window->setFlags(flags);
}

int execModal(QDialog* dialog)
{
    keepOpenOnScreen(dialog);
    centre(dialog);
    return runModal(dialog);
}

int execInPlace(QDialog* dialog)
{
    return runModal(dialog);
}

void fixedDialog(QDialog* dialog, bool closeBox)
{
    Qt::WindowFlags flags = Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint;
    if (closeBox)
        flags |= Qt::WindowCloseButtonHint;
    dialog->setWindowFlags(flags);
    if (!dialog->testAttribute(Qt::WA_Resized))
        dialog->adjustSize();
    dialog->setFixedSize(dialog->size().expandedTo(dialog->minimumSizeHint()).boundedTo(screenRoom(dialog)));
    keepOpenOnScreen(dialog);
}

void queueModalAction(std::function<void(QDialog*)> action)
{
    modalActions().enqueue(std::move(action));
}

bool modalActionsPending()
{
    return !modalActions().isEmpty();
}

int discardModalActions()
{
    const int count = int(modalActions().size());
    modalActions().clear();
    return count;
}

void setUnscriptedDialogHandler(std::function<void(const QString& dialog)> handler)
{
    static QPointer<UnscriptedWindows> windows;
    if (handler && !windows && qobject_cast<QApplication*>(QCoreApplication::instance())) {
        windows = new UnscriptedWindows(qApp);
        qApp->installEventFilter(windows);
    }
    unscriptedHandler() = std::move(handler);
}

QString dialogName(const QWidget* dialog)
{
    return QStringLiteral("%1 (%2, \"%3\")")
        .arg(dialog->objectName(), QLatin1String(dialog->metaObject()->className()), dialog->windowTitle());
}

int execPreview(QDialog* preview)
{
    keepOpenOnScreen(preview);
    const QScreen* screen =
        preview->parentWidget() ? preview->parentWidget()->screen() : QGuiApplication::primaryScreen();
    if (screen) {
        const QRect area = screen->availableGeometry();
        preview->resize(area.width() * 9 / 10, area.height() * 9 / 10);
        preview->move(area.center() - preview->rect().center());
    }
    reuseToolbarIcons(preview);
    return runModal(preview);
}

QString chooseOpenFile(QWidget* parent, const QString& filter, const QString& start, QString* pickedFilter)
{
    return runFileDialog(parent, filter, start, pickedFilter, QFileDialog::AcceptOpen);
}

QString chooseSaveFile(QWidget* parent, const QString& filter, const QString& start, QString* pickedFilter)
{
    return runFileDialog(parent, filter, start, pickedFilter, QFileDialog::AcceptSave);
}

void queueFileName(const QString& name, const QString& pickedFilter)
{
    fileNames().enqueue({name, pickedFilter});
}

int discardFileNames()
{
    const int count = int(fileNames().size());
    fileNames().clear();
    return count;
}

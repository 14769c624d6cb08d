#pragma once

#include <QString>
#include <functional>
#include <utility>

class QDialog;
class QWidget;

// Opens modal dialogs; tests queue actions that run inside the dialog's own event loop. The dialog opens no
// larger than its screen and cannot be minimised (keepOpenOnScreen).
int execModal(QDialog* dialog);
// A modal dialog that is minimised hides the program behind it with no way back. Window managers (openbox
// among them) ignore the title-bar hints that ask for no minimise button, but offer none for a window of
// the toolbar type, which the dialog is given under X11 (before it is shown).
void keepOpenOnScreen(QDialog* dialog);
// The same, where the dialog places itself (a message box centres itself on its owner once it has its size).
int execInPlace(QDialog* dialog);
// Opens a print preview over most of the screen, so a page can be read without resizing it first.
int execPreview(QDialog* preview);
// The action runs inside the next dialog's loop; a dialog it leaves open (an action that stopped early)
// is closed as rejected, so nothing waits on it.
void queueModalAction(std::function<void(QDialog*)> action);

// A dialog whose title bar offers a close box or nothing else: no minimise or maximise button. It is a
// toolbar window to the window manager (see keepOpenOnScreen), and its size is fixed at the laid-out one
// (no larger than the screen), since a resizable window keeps its maximise button under window managers
// that ignore the other hints. Call once the dialog is built and sized.
void fixedDialog(QDialog* dialog, bool closeBox);
bool modalActionsPending();
// Drops the queued actions that no dialog took; how many there were.
int discardModalActions();

// Tests: a dialog that no queued action drives is told to the handler by name and closed at once: one opened
// here without a queued action, a file dialog without a queued name, and any other modal window (Qt's own
// print or file dialogs, a dialog run by its own exec()). Without a handler every dialog waits for the
// operator.
void setUnscriptedDialogHandler(std::function<void(const QString& dialog)> handler);
// The dialog as a failure names it: object name, class and title.
QString dialogName(const QWidget* dialog);

// Creates the screen (its own arguments, then the owner), lets it fill itself and shows it modally.
template <class Screen, class... Args> int showFilled(QWidget* owner, Args&&... args)
{
    Screen screen(std::forward<Args>(args)..., owner);
    screen.FormShow();
    return execModal(&screen);
}

// File dialogs; tests queue the names they "pick" (an empty name is a cancel), and the filter picked with
// it when it matters; without a queued name the real dialog opens like any other modal dialog. Filters in the
// form "text|*.ext|text|*.ext"; the filter picked as Qt shows it, "text (*.ext)".
QString chooseOpenFile(QWidget* parent, const QString& filter, const QString& start = QString(),
                       QString* pickedFilter = nullptr);
QString chooseSaveFile(QWidget* parent, const QString& filter, const QString& start = QString(),
                       QString* pickedFilter = nullptr);
void queueFileName(const QString& name, const QString& pickedFilter = QString());
// Drops the queued names that no file dialog took; how many there were.
int discardFileNames();

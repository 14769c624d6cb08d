#pragma once

#include <QString>
#include <functional>

class QDialog;
class QWidget;

// Opens modal dialogs; tests queue actions that run inside the dialog's own event loop.
int execModal(QDialog* dialog);
void queueModalAction(std::function<void(QDialog*)> action);
bool modalActionsPending();

// File dialogs; tests queue the names they "pick" (an empty name is a cancel).
QString chooseOpenFile(QWidget* parent, const QString& filter, const QString& start = QString());
QString chooseSaveFile(QWidget* parent, const QString& filter, const QString& start = QString());
void queueFileName(const QString& name);

#pragma once

#include <QDialog>
#include <QString>

class QObject;
class QTextBrowser;
class QListWidget;

// The user guide ("使用说明"): HTML pages made from docs/guide at build time, shipped beside the template.
namespace Help {
// The folder of the guide's pages: the build folder's guide/ beside the program, or the installed one.
QString guideFolder();
// The section that tells of a screen (by the object name of the screen or of its menu item), as
// "page.html#anchor"; empty when none does.
QString sectionOf(const QString& screen);
// Every screen that has a section, with it.
const QVector<QPair<const char*, const char*>>& sections();
// The section of the screen that holds the widget (it or its nearest ancestor that has one); the guide's
// contents when none has.
QString sectionFor(const QObject* widget);
// Shows the guide at the section in a window of its own over owner (a modal dialog's window stays usable);
// the one window is reused.
QTextBrowser* show(QWidget* owner, const QString& section = QString());
// Answers F1 anywhere in the program with the section of the screen that has the focus.
void installF1(QObject* application);
} // namespace Help

// The guide's window: the chapters on the left, the page on the right.
class Tfrmhelp : public QDialog {
    Q_OBJECT
public:
    explicit Tfrmhelp(QWidget* parent = nullptr);
    void showSection(const QString& section);
    QTextBrowser* browser() const { return m_browser; }

private:
    QListWidget* m_chapters;
    QTextBrowser* m_browser;
};

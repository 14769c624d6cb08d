#pragma once

#include <QDialog>
#include <QStringList>

class QPlainTextEdit;
class QTabWidget;

// The dossier texts of an employee, their page titles and their labels on the print-out, in page order.
struct DossierText {
    const char* column;
    const char* page;
    const char* printLabel;
};
extern const DossierText DossierTexts[8];

// The employee dossier ("人事档案信息："): eight free texts of the record being edited, dm->ADOempcg.
// Lives for the whole run and opens on the page last used.
class Tfrmempmemo : public QDialog {
    Q_OBJECT
public:
    explicit Tfrmempmemo(QWidget* parent = nullptr);

    // Shows the row's texts and the dialog modally.
    int run();
    QTabWidget* pages() const { return m_pages; }

public slots:
    void FormShow();
    void bitbtnsaveClick();
    void bitbtncancelClick();

private:
    QTabWidget* m_pages;
    QList<QPlainTextEdit*> m_texts; // in page order
};

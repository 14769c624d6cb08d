#pragma once

#include "widgets/reportpage.h"

#include <QHash>
#include <QPointer>
#include <QWidget>

// The printed employee record ("报表打印："): one A4 page of the record being edited, dm->ADOempcg, as the
// edit dialog shows it now. Lives for the whole run; opened only while the edit dialog is open.
//
// The edit dialog's controls are read by their object names: each field control is named after its column
// (any letter case), the department's name box is "branchName" and the photo is its PictureBox. A field
// the dialog does not show prints from the row.
class Tfrmempprn : public QWidget {
    Q_OBJECT
public:
    explicit Tfrmempprn(QWidget* parent = nullptr);

    // Fills the date and department fields and shows the page in the report preview.
    void run(QWidget* editDialog);
    // The same page written to a PDF file.
    void renderPdf(QWidget* editDialog, const QString& path);

    const ReportPage& page() const { return m_page; }
    // A field's printed text: a column, "date" or "department".
    QString fieldText(const QString& name) const;

private:
    void prepare(QWidget* editDialog);
    ReportValues values() const;
    QImage photo() const;

    ReportPage m_page;
    QPointer<QWidget> m_dialog;
    QHash<QString, QWidget*> m_controls; // by lower-case object name
    QString m_date;
    QString m_department;
};

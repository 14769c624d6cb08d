#pragma once

#include "data/importer.h"

#include <QDialog>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QSpinBox;
class QStackedWidget;
class QTableWidget;

// "导入资产" / "导入员工": a spreadsheet file's sheet, header row and column mapping, a preview of the first
// rows with their verdicts, then the import and its report, from which the refused rows can be written to
// a file to be corrected.
class Tfrmimport : public QDialog {
    Q_OBJECT
public:
    // subclassId: the subclass assets go into unless a row names another; department: the department of
    // employee rows that name none (may be empty).
    Tfrmimport(ImportKind kind, qint64 subclassId, const QString& department, QWidget* parent = nullptr);

    // Asks for the file and reads it; false when the operator cancelled. Throws FileError for a file that
    // cannot be read as a spreadsheet.
    bool FormShow();
    // Reads the file (the CSV encoding detected unless given); throws FileError.
    void openFile(const QString& path, const QString& encoding = QString());
    // Rows written by "导入" (0 before).
    int imported() const { return m_report.imported; }

    static constexpr int PreviewRows = 20;
    // Rows of a large .xlsx read for the preview; the whole sheet is read for the import.
    static constexpr int PreviewReadRows = 200;

public slots:
    void btnimportClick();
    void btnexportClick();

private:
    void sheetChanged();
    void headerChanged();
    void fillMapping();
    void refreshPreview();
    ImportSetup setup() const;
    const Sheet& sheet() const;

    ImportKind m_kind;
    qint64 m_subclassId;
    QString m_department;
    QString m_path;
    Spreadsheet m_book;
    ImportReport m_report;
    bool m_filling = false;

    QStackedWidget* m_pages;
    QLineEdit* m_file;
    QComboBox* m_sheet;
    QSpinBox* m_header;
    QComboBox* m_encoding;
    QCheckBox* m_newDepartments = nullptr;
    QTableWidget* m_mapping;
    QTableWidget* m_preview;
    QLabel* m_summary;
    QPlainTextEdit* m_reportText;
    QPushButton* m_exportRefused;
};

// Opens the import of assets into the subclass (dictionary ID) or of employees (into the department where a
// row names none) and returns the rows written; the caller rebuilds its tree when any were.
int runImportDialog(ImportKind kind, qint64 subclassId, const QString& department, QWidget* owner);

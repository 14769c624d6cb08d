#pragma once

#include <QDialog>
#include <QStringList>

class QTableView;
class DataGrid;
class DataSource;
class Dataset;
class Tdm;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;

// What tells the four lookup screens apart; everything else is one design.
struct LookupKind {
    QString objectName;
    int type; // combounit.type
    QString groupCaption;
    QString nameLabel;
    QStringList titles; // name, memo
    QString emptyName;
    Dataset* Tdm::*dataset;
};

// The four lookup lists of combounit.
namespace Lookups {
extern const LookupKind Units;     // frmsetup, type 1
extern const LookupKind Rooms;     // frmsetup2, type 3
extern const LookupKind Purposes;  // frmsetup3, type 4
extern const LookupKind JobTitles; // frmsetup4, type 2
} // namespace Lookups

// Opens a lookup screen modally and discards it when it closes.
void openLookupScreen(QWidget* owner, const LookupKind& kind);

// A lookup list: the values of one type, added, changed and deleted one row at a time.
class Tfrmsetup : public QDialog {
    Q_OBJECT
public:
    Tfrmsetup(const LookupKind& kind, QWidget* parent = nullptr);
    ~Tfrmsetup() override;

    Dataset* dataset() const { return m_query; }

public slots:
    void FormShow();
    void btnAddClick();
    void btnSaveClick();
    void btnDeleteClick();
    void reject() override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    // Saves the row as "保存" does; false when the empty name was refused.
    bool save();
    // The boxes hold input that is not in the table yet: a new row, or a changed one.
    bool pending() const;
    bool entering() const;
    void setEntering(bool entering);
    // Drops the row "增加" opened, back to the row before it.
    void abandonNewRow();

    LookupKind m_kind;
    Dataset* m_query;
    DataSource* m_source;
    DataGrid* m_grid;
    // Kept at installation: compared while the grid may be going.
    QTableView* m_gridView = nullptr;
    QObject* m_gridViewport = nullptr;
    QLineEdit* m_name;
    QPlainTextEdit* m_memo;
    QPushButton* m_add;
    QPushButton* m_delete;
    QPushButton* m_save;
    QPushButton* m_cancel;
};

#pragma once

#include <QDate>
#include <QObject>
#include <QString>

class Dataset;
class DataSource;
class QDateEdit;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class EntryPages;

// The return page "归还资产" of the home tab: the loan record of the selected loan node
// (dm->ADOlastborrow, through dsrtn), returned with "归还" or its voucher printed with "打印".
class Treturnpage : public QObject {
    Q_OBJECT
public:
    Treturnpage(EntryPages& pages, QObject* parent);

    DataSource* dsrtn;

public slots:
    // Loads the record of the selected loan node.
    void lastborrow();
    void btnReturnClick();
    void btnPrintClick();
    void btnCancelClick();

private:
    EntryPages* m_pages;
    QPlainTextEdit* m_memo;
    QDateEdit* m_date;
};

// How an entry point returns a record.
struct ReturnDetails {
    bool fromReturnPage = false; // record first (with memo and return date), then the asset; else the reverse
    QString memo;
    QDate date;
};

// Returns the current row of the record dataset, an on-loan record: status 0, and its quantity taken off
// the out-count of the asset whose number it carries, both in one transaction. Only a record still in
// status 1 in the database is returned; false, with nothing changed, otherwise.
bool returnLoan(Dataset* record, const ReturnDetails& details);
// Whether the record of the dataset's current row is still on loan in the database.
bool stillOnLoan(const Dataset* record);

#pragma once

#include <QObject>
#include <QString>

class Dataset;
class QWidget;
struct ReportPage;
struct ReportValues;

// The four one-page loan vouchers: one layout, with the title, a few labels and the record they print
// changed by the variant.
enum class Voucher {
    LoanReturn,  // "资产借出归还单" (frmprn): the record of the return page
    Returned,    // "已还资产单" (frmprndetail): a row of the overview's returned list
    Requisition, // "已领资产单" (frmprndetail1): a row of the requisition list
    OnLoan,      // "在借资产单" (frmprndetail2): a row of the on-loan list
};

// The page of a voucher: texts, fields and ruled cells in millimetres on A4.
ReportPage voucherPage(Voucher voucher);
// The values of the dataset's current row as the voucher prints them; the made-on date is today's date
// each time the page is painted.
ReportValues voucherValues(const Dataset* record);

// Previews the voucher of the dataset's current row modally (the operator prints from the preview).
void printVoucher(Voucher voucher, const Dataset* record, QWidget* parent);
// The same page written to a PDF file; throws FileError.
void renderVoucherPdf(Voucher voucher, const Dataset* record, const QString& pdfPath);

// The report carrier of the loan-and-return voucher, created at start-up.
class Tfrmprn : public QObject {
    Q_OBJECT
public:
    explicit Tfrmprn(QObject* parent = nullptr);
    // Previews the voucher of the record loaded on the return page (dm->ADOlastborrow).
    void preview(QWidget* parent);
};

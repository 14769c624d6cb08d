#pragma once

#include "data/assetcard.h"

#include <QDialog>
#include <QImage>
#include <QStringList>
#include <QVector>

class Connection;
class PictureBox;
class QTableWidget;
struct ReportPage;
struct ReportValues;

// "资产卡片": one asset's fields, picture, depreciation terms and whole history; printed over as many pages
// as the history needs, each with the card's header, and the history exported.
class Tfrmcard : public QDialog {
    Q_OBJECT
public:
    Tfrmcard(const QString& listid, QWidget* parent = nullptr);

    // Shows the card of the asset modally; "没有这个资产！" when there is none.
    static void showCard(const QString& listid, QWidget* parent);

public slots:
    void FormShow();
    void btnPrintClick();
    void btnExportClick();
    void btnVoucherClick();

private:
    QString m_listid;
    QVector<QPair<QString, QString>> m_fields; // label and value, in the card's order
    QByteArray m_picture;
    QVector<AssetCard::Event> m_events;
    QTableWidget* m_fieldTable;
    PictureBox* m_pic;
    QTableWidget* m_history;
};

// The card's data for printing: fields as label and value, the picture's bytes and the events.
struct CardContent {
    QString company;
    QVector<QPair<QString, QString>> fields;
    QByteArray picture;
    QVector<AssetCard::Event> events;
};
CardContent cardContent(Connection* conn, const QString& listid);
// The pages of the card: the header (title, fields, picture, page number) on each, the history continued.
QVector<ReportPage> cardPages(const CardContent& card);
// The picture of the card for its pages.
ReportValues cardValues(const CardContent& card);

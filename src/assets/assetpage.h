#pragma once

#include <QModelIndex>
#include <QObject>
#include <QString>
#include <QVector>

class DataSource;
class DepreciationTermsBox;
class PictureBox;
class QComboBox;
class QDateEdit;
class QGroupBox;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QStackedWidget;
class EntryPages;
class QLabel;
struct RowChange;

// The asset entry page of the home tab: add and modify groups, lookup lists, pictures.
class Tassetpage : public QObject {
    Q_OBJECT
public:
    Tassetpage(EntryPages& pages, QObject* parent);

    // Movement buttons of the modify group's "使用情况：" box; the movement dialogs connect to them.
    QPushButton* btnBuy;
    QPushButton* btnXiu;
    QPushButton* btnBf;
    QPushButton* btnBorrow;
    QPushButton* btnGetuse;
    QPushButton* btnTransfer;
    QPushButton* btnCard;
    // "库存数量：": bought less scrapped less out; read by the lend command.
    QLineEdit* edtStock;
    // Binds the modify group to the catalogue cursor.
    DataSource* DataSource1;

public slots:
    // Lookup lists of the add group and of the modify group.
    void comboxselect();
    void dbcomboxselect();
    // Tree commands.
    void addAsset();
    void modAsset();
    // Add group.
    void btnNewIdClick();
    void addNumberChange();
    void btnAddOkClick();
    // Modify group.
    void btnModOkClick();
    void btnCancelClick();
    // "资产调拨" and "资产卡片" of the current asset (the page's buttons and the tree's menu).
    void transferAsset();
    void showCard();

public:
    // Another desk changed rows while the modify group is being typed into: says so above the buttons when
    // the asset being edited is one of them.
    void othersChanged(const QVector<RowChange>& changes);

public:
    // The boxes of what the reminders watch, in each group.
    struct ReminderBoxes {
        QLineEdit* warranty;    // 保修截止日期
        QLineEdit* cycle;       // 保养周期, months
        QLineEdit* lastService; // 上次保养日期
        QLineEdit* minStock;    // 库存下限, consumables only
    };

private:
    QGroupBox* buildAddGroup();
    QGroupBox* buildModGroup();
    QModelIndex selectedSubclass() const;
    // Shows the current row again, with the stock worked out from its counts.
    void showCounts();
    void choosePicture(PictureBox* box, QString& lastFile);

    EntryPages* m_pages;
    QStackedWidget* m_groups;
    QGroupBox* m_addGroup;
    QGroupBox* m_modGroup;

    // Add group.
    QLineEdit* m_addListid;
    QLineEdit* m_addCaption;
    QPlainTextEdit* m_addConfig;
    QComboBox* m_addType;
    QComboBox* m_addPurpose;
    QComboBox* m_addBuyman;
    QComboBox* m_addRoom;
    QComboBox* m_addUnit;
    QDateEdit* m_addBuydate;
    QLineEdit* m_addPrice;
    QLineEdit* m_addNumber;
    QLineEdit* m_addMoney;
    QPlainTextEdit* m_addMemo;
    QLineEdit* m_addSn;
    QComboBox* m_addBranch;
    QLineEdit* m_addKeeper;
    QLineEdit* m_addKeeperId;
    PictureBox* m_addPic;
    QString m_addPicFile; // the file the add group's dialog chose last
    ReminderBoxes m_addReminders;

    // Modify group.
    QLineEdit* m_modListid;
    QLineEdit* m_modCaption;
    QPlainTextEdit* m_modConfig;
    QLineEdit* m_modType;
    QLineEdit* m_modTypeText;
    QComboBox* m_modPurpose;
    QComboBox* m_modBuyman;
    QComboBox* m_modRoom;
    QComboBox* m_modUnit;
    QDateEdit* m_modBuydate;
    QPlainTextEdit* m_modMemo;
    QLineEdit* m_modSn;
    QLineEdit* m_modHolding; // department / place / custodian, changed by transfers only
    PictureBox* m_modPic;
    QString m_modPicFile;
    ReminderBoxes m_modReminders;
    DepreciationTermsBox* m_terms; // a fixed asset's depreciation terms
    QLabel* m_modChanged;          // the stored row changed since it was read
};

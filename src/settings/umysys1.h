#pragma once

#include <QDialog>

class Dataset;
class QLineEdit;
class QListWidget;
class QRadioButton;

// "密码设置": the account administration, for admins only (or while there is no account).
void openAccountAdmin(QWidget* owner);

// The account administration: add, change and delete accounts.
class TUmysys1 : public QDialog {
    Q_OBJECT
public:
    explicit TUmysys1(QWidget* parent = nullptr);

public slots:
    void FormShow();
    void ListBox1Click();
    void btnAddClick();
    void btnModifyClick();
    void btnDeleteClick();

private:
    void loadAccounts();
    void showRights(const QString& allow);
    QString chosenRights() const;
    void emptyBoxes();

    Dataset* m_accounts;
    QString m_chosen; // name of the account chosen in the list
    bool m_hasChosen = false;
    QListWidget* m_list;
    QLineEdit* m_user;
    QLineEdit* m_password;
    QRadioButton* m_admin;
    QRadioButton* m_read;
};

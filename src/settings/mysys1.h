#pragma once

#include <QDialog>

class QLabel;
class QLineEdit;
class QRadioButton;

// "用户权限": the operator's own account.
void openOwnAccount(QWidget* owner);

// Shared by the two account screens.
namespace Accounts {
// Whether any account has this name, without regard to letter case.
bool nameTaken(const QString& name);
// Clicking into the box selects all its text.
void selectAllOnClick(QLineEdit* box);
} // namespace Accounts

// The own-account screen: the operator changes his name, password and rights.
class Tmysys1 : public QDialog {
    Q_OBJECT
public:
    explicit Tmysys1(QWidget* parent = nullptr);

public slots:
    void FormShow();
    void btnChangeClick();

private:
    QLabel* m_operator;
    QLineEdit* m_user;
    QLineEdit* m_old;
    QLineEdit* m_new;
    QLineEdit* m_repeat;
    QRadioButton* m_admin;
    QRadioButton* m_read;
};

#pragma once

#include <QDialog>

class Tfrmmain;
class QLineEdit;
class QPushButton;

// Shows the login dialog modally; true after a successful login, false when the operator chose to
// leave the program.
bool runLogin(Tfrmmain* owner);

// The login dialog: it ends only by a successful login or by "退出".
class Tlogin1 : public QDialog {
    Q_OBJECT
public:
    explicit Tlogin1(Tfrmmain* owner);

public slots:
    void FormShow();
    void btnLoginClick();
    void btnExitClick();
    // "打开示例数据": the demo company's file beside the database (written at the first use), opened and
    // signed into instead of the empty register.
    void btnDemoClick();
    // Escape and the window manager's close do not end the dialog.
    void reject() override {}

protected:
    void showEvent(QShowEvent* event) override;

private:
    void refuse();

    Tfrmmain* m_owner;
    QLineEdit* m_user;
    QLineEdit* m_password;
    QPushButton* m_login;
    QPushButton* m_exit;
    QPushButton* m_demo;
};

#pragma once

#include <QDialog>

class QCheckBox;
class QLineEdit;

// "数据库密码": changes the key the database file is encrypted with (admins only, as "密码设置").
class Tdbpassword : public QDialog {
    Q_OBJECT
public:
    explicit Tdbpassword(QWidget* parent = nullptr);

public slots:
    void FormShow();
    void btnOkClick();

private:
    QLineEdit* m_old;
    QLineEdit* m_new;
    QLineEdit* m_again;
    QCheckBox* m_remember;
};

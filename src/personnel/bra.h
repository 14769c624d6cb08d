#pragma once

#include <QDialog>

class QLineEdit;
class QPushButton;

// "部门增加": adds a department numbered from the counter endid.branch (which holds the next number).
class Tfrmbra : public QDialog {
    Q_OBJECT
public:
    explicit Tfrmbra(QWidget* parent = nullptr);
    int run();

public slots:
    void FormShow();
    void bitbtnokClick();

private:
    QLineEdit* m_name;
};

// "部门修改": gives the department of one number a new name; its employees stay with it.
class Tfrmbracg : public QDialog {
    Q_OBJECT
public:
    explicit Tfrmbracg(QWidget* parent = nullptr);
    int run(int branch);

public slots:
    void FormShow();
    void bitbtnokClick();

private:
    QLineEdit* m_name;
    int m_branch = 0;
};

#pragma once

#include <QDialog>

class QLabel;
class QTableWidget;

// "在线用户": the desks connected to the server database (machine, account, since, last operation); on a
// file it says that only a server database has several desks.
class Tfrmonline : public QDialog {
    Q_OBJECT
public:
    explicit Tfrmonline(QWidget* parent = nullptr);

public slots:
    // Reads the desks again ("刷新").
    void FormShow();

private:
    QLabel* m_note;
    QTableWidget* m_desks;
};

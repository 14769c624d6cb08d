#pragma once

#include <QDialog>
#include <functional>

class QSpinBox;

// "提醒设置": how many days ahead the reminders look, kept in the file for every operator.
class Tfrmremindset : public QDialog {
    Q_OBJECT
public:
    explicit Tfrmremindset(QWidget* parent = nullptr);

    // Told after a new window was saved.
    std::function<void()> onSaved;

public slots:
    void FormShow();
    void btnOkClick();

private:
    QSpinBox* m_days;
};

#pragma once

#include "personnel/employeedialog.h"

// "员工增加": a new active employee numbered from the counter endid.employee (which holds the last number).
class Tfrmaddman : public TEmployeeDialog {
    Q_OBJECT
public:
    explicit Tfrmaddman(QWidget* parent = nullptr);
    // Opens with the department the command was given on (its number and name) chosen.
    int run(int branch, const QString& name);

public slots:
    void FormShow();

protected:
    void save() override;
    bool eventFilter(QObject* watched, QEvent* event) override;
};

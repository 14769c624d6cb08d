#pragma once

#include <QDialog>
#include <QString>
#include <optional>

class DataGrid;
class QLineEdit;
class QPushButton;
class QTreeWidget;

struct PickedEmployee {
    QString id;   // trimmed
    QString name; // trimmed
};

// Shows the employee picker modally; nothing when the operator cancelled.
std::optional<PickedEmployee> pickEmployee(QWidget* parent);
// Shows the picker and writes the chosen employee's name and number into the two boxes; cancelling empties
// both.
void pickEmployeeInto(QWidget* parent, QLineEdit* name, QLineEdit* id);

// The employee picker ("员工查询："): departments on the left, their employees on the right (dm->ADOemp),
// the current employee in the boxes at the bottom. The caller reads the boxes after it closed.
class Tfrmfindemp : public QDialog {
    Q_OBJECT
public:
    explicit Tfrmfindemp(QWidget* parent = nullptr);

    QString chosenId() const;
    QString chosenName() const;

public slots:
    void FormShow();
    void TreeView1Click();
    void bitbtnokClick();
    void bitbtncancelClick();
    void btnrefreshClick();
    // The close box and Esc cancel as "取消" does.
    void reject() override;

private:
    void showCurrent();

    QTreeWidget* m_tree;
    DataGrid* m_grid;
    QLineEdit* m_id;
    QLineEdit* m_gid;
    QLineEdit* m_name;
};

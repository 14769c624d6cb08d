#pragma once

#include "data/rowlock.h"

#include <QAbstractItemModel>
#include <QObject>
#include <QString>
#include <QVector>

class Dataset;
class QAbstractItemView;
class QAction;
class QMenu;
class QTreeView;
class QWidget;

// The label of the departed-employees node; never a department's name.
extern const QString DepartedLabel;
// Department nodes keep their department number under this role (the departed node has none).
extern const int BranchRole;

// The personnel tree's nodes in plain arrays: the departments in their order, then "离职员工", each with its
// employees. A top node's index carries 0, an employee's the row of its top node plus one.
class PersonnelModel : public QAbstractItemModel {
    Q_OBJECT
public:
    struct Employee {
        qint64 id;
        QString name;
    };
    struct Top {
        qint64 branch;
        QString name;
        int first; // its employees in the array
        int count;
        bool departed; // "离职员工", which is no department
    };

    using QAbstractItemModel::QAbstractItemModel;

    QModelIndex index(int row, int column, const QModelIndex& parent = QModelIndex()) const override;
    QModelIndex parent(const QModelIndex& child) const override;
    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    bool hasChildren(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

    // Replaces every node: the departments with their employees, then the departed node, the employees of
    // each top in its range of the array.
    void reset(QVector<Top> tops, QVector<Employee> employees);

private:
    QVector<Top> m_tops;
    QVector<Employee> m_employees;
};

Q_DECLARE_TYPEINFO(PersonnelModel::Employee, Q_RELOCATABLE_TYPE);
Q_DECLARE_TYPEINFO(PersonnelModel::Top, Q_RELOCATABLE_TYPE);

// Builds the tree's model anew from the departments (read into bra) and their active employees (each
// department's children in the reverse of the order read), then "离职员工" with every departed employee.
// Nothing is expanded or selected afterwards.
void buildemptree(Dataset* bra, PersonnelModel* model);
// The employee number before the first ")" of the selected node's trimmed text; 0 when there is none.
int nodeempid(const QAbstractItemView* tree);

// "12)张三": how an employee node reads.
QString employeeCaption(qint64 id, const QString& name);
// The node the operator selected, or invalid. The current index alone does not count: after a build Qt makes
// the first node current when the tree takes the focus, without anyone choosing it.
QModelIndex selectedNode(const QAbstractItemView* tree);
bool isDepartedNode(const QModelIndex& node);
// Whether the employee has a loan that is still out (requisitions and returned loans do not count).
bool hasLoanOut(qint64 employeeId);
// The employee's row and those loans, for a delete that asks again under the row's lock.
RecordUse loansOf(qint64 employeeId);

// The node a save leaves selected: a department by its number, an employee by theirs, or none.
struct SavedNode {
    enum Kind { None, Department, Employee };
    Kind kind = None;
    qint64 number = 0;
};

// The personnel tree of the main window with its context menu of department and employee commands.
class PersonnelTree : public QObject {
    Q_OBJECT
public:
    // page: the navigation tab page that holds the tree; right-clicking it shows the menu as well.
    PersonnelTree(QTreeView* tree, QWidget* page, QObject* parent = nullptr);

    QTreeView* tree() const { return m_tree; }
    PersonnelModel* model() const { return m_model; }
    QMenu* menu() const { return m_menu; }
    // buildemptree over the data module's braADOQuery.
    void build();
    // Builds the tree again after a save: the nodes that were open open again, and the saved node is selected
    // as a click selects it.
    void rebuild(const SavedNode& saved);
    // Builds it again after another desk's change: open nodes, the selection (untold) and the scrolling kept.
    void refresh();

    QAction* N_braadd;
    QAction* N_bracg;
    QAction* N_bradel;
    QAction* N_empadd;
    QAction* N_empcg;
    QAction* N_empdel;
    QAction* N_empimport;

public slots:
    void TreeView2Click();
    void TreeView2DblClick();
    void braaddClick();
    void bracgClick();
    void bradelClick();
    void empaddClick();
    void empcgClick();
    void empdelClick();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // Builds it again with the open nodes open and the saved node current; returns that node.
    QModelIndex rebuildKeeping(const SavedNode& saved);

    QTreeView* m_tree;
    PersonnelModel* m_model;
    QObject* m_viewport; // the filtered viewport, kept: the tree is no scroll area any more while it goes
    QWidget* m_page;
    QMenu* m_menu;
};

// Rebuilds the personnel tree after a change (PersonnelTree::rebuild); does nothing while there is none.
void rebuildPersonnelTree(const SavedNode& saved = {});
// "导入员工": the import dialog for employees (rows without a department go into the department selected in
// the personnel tree); the tree is rebuilt when any were imported.
void importEmployees(QWidget* owner);

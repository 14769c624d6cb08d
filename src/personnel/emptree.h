#pragma once

#include <QObject>
#include <QString>

class Dataset;
class QAction;
class QMenu;
class QTreeWidget;
class QTreeWidgetItem;
class QWidget;

// The label of the departed-employees node; never a department's name.
extern const QString DepartedLabel;
// Department nodes keep their department number under this role (the departed node has none).
extern const int BranchRole;

// Clears the tree and builds it from the departments and their active employees (each department's
// children in the reverse of the order read), then "离职员工" with every departed employee. Nothing is
// expanded or selected afterwards.
void buildemptree(Dataset* bra, Dataset* emp, QTreeWidget* tree);
// The employee number before the first ")" of the selected node's trimmed text; 0 when there is none.
int nodeempid(QTreeWidget* tree);

// "12)张三": how an employee node reads.
QString employeeCaption(qint64 id, const QString& name);
// The node the operator selected. The current item alone does not count: after a build Qt makes the
// first node current when the tree takes the focus, without anyone choosing it.
QTreeWidgetItem* selectedNode(QTreeWidget* tree);
bool isDepartedNode(const QTreeWidgetItem* item);
// Whether the employee has a loan that is still out (requisitions and returned loans do not count).
bool hasLoanOut(qint64 employeeId);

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
    PersonnelTree(QTreeWidget* tree, QWidget* page, QObject* parent = nullptr);

    QTreeWidget* tree() const { return m_tree; }
    QMenu* menu() const { return m_menu; }
    // buildemptree over the data module's braADOQuery and ADOQuery1.
    void build();
    // Builds the tree again after a save: the nodes that were open open again, and the saved node is selected
    // as a click selects it.
    void rebuild(const SavedNode& saved);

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
    QTreeWidget* m_tree;
    QObject* m_viewport; // the filtered viewport, kept: the tree is no scroll area any more while it goes
    QWidget* m_page;
    QMenu* m_menu;
};

// Rebuilds the personnel tree after a change (PersonnelTree::rebuild); does nothing while there is none.
void rebuildPersonnelTree(const SavedNode& saved = {});
// "导入员工": the import dialog for employees (rows without a department go into the department selected in
// the personnel tree); the tree is rebuilt when any were imported.
void importEmployees(QWidget* owner);

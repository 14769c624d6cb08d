#pragma once

#include <QString>

class QTreeWidget;
class QTreeWidgetItem;

// The small department tree of the employee picker and the list by department: "在职员工" with one child per
// department (dm->adobra, by department number), then "离职员工"; fully expanded.
void dotree(QTreeWidget* tree);

// That tree as both screens show it ("TreeView1"): no header, 170 wide, the selection kept beside the nodes.
QTreeWidget* departmentTree();

// "刷新": the departments and the employees read again, the tree built anew.
void refreshDepartments(QTreeWidget* tree);

// Opens dm->ADOemp at its first row on the employees of the tree's current node, selecting the given
// columns; false, opening nothing, when no node is current.
bool openNodeEmployees(const QTreeWidget* tree, const QString& columns);

// A left click beside the nodes of the tree selects nothing and keeps the selected node (Qt would clear
// it), so what the screen shows and prints for the selected group stays in step with its list.
void keepSelectionBesideNodes(QTreeWidget* tree);

// The number of the last department read whose name equals the text; 0 when none has it.
int branchByName(const QString& name);

// The employee statement for a node of that tree, selecting the given columns ("*" or a list);
// empty when no node is given.
QString employeeSelect(const QTreeWidget* tree, const QTreeWidgetItem* node, const QString& columns);

class DataGrid;

// The full employee list of the list by department and the record query: every column under its title, a
// count under "工号", display only, several rows selectable.
void setEmployeeListColumns(DataGrid* grid);

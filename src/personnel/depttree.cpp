/*
 * Fills a department tree and turns a node of it back into the query for its employees. The tree
 * has two fixed top nodes, with the departments under the first; a node carries only its caption,
 * so the way back goes from the caption through branchByName() to the department number.
 */
#include "personnel/depttree.h"

#include "data/dm.h"
#include "data/text.h"

#include <QApplication>
#include <QStyle>
#include <QTreeWidget>

void dotree(QTreeWidget* tree)
{
    const QIcon department = tree->style()->standardIcon(QStyle::SP_DirIcon);
    const QIcon group = tree->style()->standardIcon(QStyle::SP_DirOpenIcon);
    // Painting is held back until the tree is complete.
    tree->setUpdatesEnabled(false);
    tree->clear();
    Dataset* bra = dm->adobra;
    bra->open(QStringLiteral("select * from bra  order by branch"));
    bra->first();
    // Must be created first: employeeSelect() knows this node by its top-level index 0 and takes a
    // top-level node at another index for the departed staff.
    auto* active = new QTreeWidgetItem(tree, {QStringLiteral("在职员工")});
    active->setIcon(0, group);
    auto* departed = new QTreeWidgetItem(tree, {QStringLiteral("离职员工")});
    departed->setIcon(0, department);
    // Keeps controls attached to this shared dataset from following each step of the loop.
    bra->disableControls();
    for (bra->first(); !bra->eof(); bra->next()) {
        auto* item = new QTreeWidgetItem(active, {bra->text(QStringLiteral("name"))});
        item->setIcon(0, department);
    }
    bra->first();
    bra->enableControls();
    tree->setUpdatesEnabled(true);
    tree->expandAll();
}

int branchByName(const QString& name)
{
    Dataset bra(&dm->conn);
    bra.open(QStringLiteral("select * from bra"));
    int branch = 0;
    for (bra.first(); !bra.eof(); bra.next()) {
        // The loop runs on after a match, so of several departments with one name the last row
        // read counts. Without a match the result stays 0.
        if (bra.text(QStringLiteral("name")) == name)
            branch = int(bra.integer(QStringLiteral("branch")));
    }
    return branch;
}

QString employeeSelect(const QTreeWidget* tree, const QTreeWidgetItem* node, const QString& columns)
{
    // An empty string tells the caller that there is nothing to query.
    if (!node || tree->topLevelItemCount() == 0)
        return QString();
    const QString head = QStringLiteral("select %1 from employee where  ").arg(columns);
    // The two fixed nodes are told by their place: a department may carry either caption.
    if (!node->parent() && tree->indexOfTopLevelItem(const_cast<QTreeWidgetItem*>(node)) == 0)
        return head + QStringLiteral("status=1 order by branch");
    if (!node->parent())
        return head + QStringLiteral("status=0 order by branch");
    const int branch = branchByName(trimmed(node->text(0)));
    return head + QStringLiteral("status=1  and branch=") + QString::number(branch) +
           QStringLiteral(" order by branch");
}

#include "personnel/emptree.h"
#include "data/oplog.h"
#include "widgets/importdialog.h"

#include "data/convert.h"
#include "data/dataset.h"
#include "data/dm.h"
#include "data/text.h"
#include "personnel/addman.h"
#include "personnel/bra.h"
#include "personnel/cgaddman.h"
#include "widgets/guard.h"
#include "widgets/messages.h"
#include "widgets/registry.h"

#include <QApplication>
#include <QMenu>
#include <QMouseEvent>
#include <QStyle>
#include <QStyledItemDelegate>
#include <QTreeWidget>

const QString DepartedLabel = QStringLiteral("离职员工");
const int BranchRole = Qt::UserRole + 1;

namespace {
// Picture 0 for departments, the departed node and departed employees, 1 for active employees; the
// selected state shows picture 0 for every node.
const QIcon& picture(int index)
{
    static const QIcon icons[2] = {
        QApplication::style()->standardIcon(QStyle::SP_DirIcon),
        [] {
            QIcon icon = QApplication::style()->standardIcon(QStyle::SP_FileIcon);
            const QIcon selected = QApplication::style()->standardIcon(QStyle::SP_DirIcon);
            for (const QSize& size : selected.availableSizes())
                icon.addPixmap(selected.pixmap(size), QIcon::Selected);
            return icon;
        }(),
    };
    return icons[index];
}

QTreeWidgetItem* makeNode(const QString& text, int pictureIndex)
{
    auto* item = new QTreeWidgetItem(QStringList{text});
    item->setIcon(0, picture(pictureIndex));
    return item;
}

const QString Important = QStringLiteral("重要提示");

// The node under the mouse is drawn underlined in the highlight colour (the style draws no hover).
class HotTrack : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;

protected:
    void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override
    {
        QStyledItemDelegate::initStyleOption(option, index);
        if ((option->state & QStyle::State_MouseOver) && !(option->state & QStyle::State_Selected)) {
            option->font.setUnderline(true);
            option->palette.setColor(QPalette::Text, option->palette.color(QPalette::Highlight));
        }
    }
};
} // namespace

QString employeeCaption(qint64 id, const QString& name)
{
    return QString::number(id) + u')' + name;
}

void buildemptree(Dataset* bra, Dataset* emp, QTreeWidget* tree)
{
    Dataset departed(&dm->conn);
    tree->setUpdatesEnabled(false);
    bra->disableControls();
    emp->disableControls();
    // Resumed on the error path too; the nodes added before the error stay.
    struct Resume {
        QTreeWidget* tree;
        Dataset* bra;
        Dataset* emp;
        ~Resume()
        {
            emp->enableControls();
            bra->enableControls();
            tree->setUpdatesEnabled(true);
        }
    } resume{tree, bra, emp};

    bra->close();
    bra->open(QStringLiteral("select * from bra order by branch"));
    departed.open(QStringLiteral("Select id,gid,name,branch,status From employee  where status=0"));
    tree->clear();
    for (bra->first(); !bra->eof(); bra->next()) {
        const int branch = toInteger(bra->text(QStringLiteral("branch")));
        QTreeWidgetItem* department = makeNode(bra->text(QStringLiteral("name")), 0);
        department->setData(0, BranchRole, branch);
        tree->addTopLevelItem(department);
        // The number is bound, so one prepared statement serves every department.
        emp->close();
        emp->open(
            QStringLiteral("Select id,gid,name,branch,status From employee  where status=1\n and branch=?"),
            {branch});
        // Each employee goes in front of those before it: the children come in reverse order.
        QList<QTreeWidgetItem*> children;
        children.reserve(emp->recordCount());
        for (emp->first(); !emp->eof(); emp->next())
            children.prepend(makeNode(
                employeeCaption(emp->integer(QStringLiteral("id")), emp->text(QStringLiteral("name"))), 1));
        department->addChildren(children);
    }
    QTreeWidgetItem* departedNode = makeNode(DepartedLabel, 0);
    tree->addTopLevelItem(departedNode);
    QList<QTreeWidgetItem*> children;
    children.reserve(departed.recordCount());
    for (departed.first(); !departed.eof(); departed.next())
        children.append(makeNode(
            employeeCaption(departed.integer(QStringLiteral("id")), departed.text(QStringLiteral("name"))),
            0));
    departedNode->addChildren(children);
    tree->clearSelection();
    tree->setCurrentItem(nullptr);
}

QTreeWidgetItem* selectedNode(QTreeWidget* tree)
{
    const QList<QTreeWidgetItem*> selected = tree->selectedItems();
    return selected.isEmpty() ? nullptr : selected.first();
}

int nodeempid(QTreeWidget* tree)
{
    const QTreeWidgetItem* node = selectedNode(tree);
    const QString text = node ? trimmed(node->text(0)) : QString();
    const qsizetype end = text.indexOf(u')');
    if (end < 0)
        return 0;
    bool ok = false;
    const int id = text.left(end).toInt(&ok);
    return ok ? id : 0;
}

bool isDepartedNode(const QTreeWidgetItem* item)
{
    return item && !item->parent() && trimmed(item->text(0)) == DepartedLabel;
}

bool hasLoanOut(qint64 employeeId)
{
    Dataset loans(&dm->conn);
    loans.open(QStringLiteral("select eid from isborrow where borrowstatus=1 and eid=") +
               QString::number(employeeId));
    return !loans.isEmpty();
}

void rebuildPersonnelTree(const SavedNode& saved)
{
    if (auto* tree = Registry::tryFind<PersonnelTree>())
        tree->rebuild(saved);
}

PersonnelTree::PersonnelTree(QTreeWidget* tree, QWidget* page, QObject* parent)
    : QObject(parent), m_tree(tree), m_page(page), m_menu(new QMenu(tree))
{
    m_menu->setObjectName(QStringLiteral("empTreeMenu"));
    const struct {
        QAction** slot;
        const char* name;
        const char* text;
    } commands[] = {
        {&N_braadd, "N_braadd", "部门增加"}, {&N_bracg, "N_bracg", "部门修改"},
        {&N_bradel, "N_bradel", "部门删除"}, {nullptr, nullptr, nullptr},
        {&N_empadd, "N_empadd", "员工增加"}, {&N_empcg, "N_empcg", "员工修改"},
        {&N_empdel, "N_empdel", "员工删除"}, {nullptr, nullptr, nullptr},
        {&N_empimport, "N_empimport", "导入员工"},
    };
    for (const auto& c : commands) {
        if (!c.slot) {
            m_menu->addSeparator();
            continue;
        }
        *c.slot = m_menu->addAction(QString::fromUtf8(c.text));
        (*c.slot)->setObjectName(QLatin1String(c.name));
    }
    onEvent(N_braadd, &QAction::triggered, this, [this] { braaddClick(); });
    onEvent(N_bracg, &QAction::triggered, this, [this] { bracgClick(); });
    onEvent(N_bradel, &QAction::triggered, this, [this] { bradelClick(); });
    onEvent(N_empadd, &QAction::triggered, this, [this] { empaddClick(); });
    onEvent(N_empcg, &QAction::triggered, this, [this] { empcgClick(); });
    onEvent(N_empdel, &QAction::triggered, this, [this] { empdelClick(); });
    onEvent(N_empimport, &QAction::triggered, this, [this] { importEmployees(m_tree->window()); });

    tree->setEditTriggers(QAbstractItemView::NoEditTriggers);
    tree->setSelectionMode(QAbstractItemView::SingleSelection);
    tree->setMouseTracking(true);
    tree->setAttribute(Qt::WA_Hover);
    tree->viewport()->setAttribute(Qt::WA_Hover);
    tree->setItemDelegate(new HotTrack(tree));
    // The right button opens the menu here and leaves the selection alone.
    tree->setContextMenuPolicy(Qt::PreventContextMenu);
    m_viewport = tree->viewport();
    m_viewport->installEventFilter(this);
    onEvent(tree, &QTreeWidget::itemClicked, this, [this] { TreeView2Click(); });
    onEvent(tree, &QTreeWidget::itemDoubleClicked, this, [this] { TreeView2DblClick(); });
    if (page) {
        page->setContextMenuPolicy(Qt::CustomContextMenu);
        connect(page, &QWidget::customContextMenuRequested, this,
                [this](const QPoint& pos) { m_menu->popup(m_page->mapToGlobal(pos)); });
    }
}

void PersonnelTree::build()
{
    buildemptree(dm->braADOQuery, dm->ADOQuery1, m_tree);
}

void PersonnelTree::rebuild(const SavedNode& saved)
{
    // Departments are known by their number, the departed node by its label.
    const auto key = [](const QTreeWidgetItem* top) {
        return isDepartedNode(top) ? QVariant(DepartedLabel) : top->data(0, BranchRole);
    };
    QVariantList open;
    for (int i = 0; i < m_tree->topLevelItemCount(); ++i) {
        const QTreeWidgetItem* top = m_tree->topLevelItem(i);
        if (top->isExpanded())
            open << key(top);
    }
    build();
    const QString employee = QString::number(saved.number) + u')';
    QTreeWidgetItem* found = nullptr;
    for (int i = 0; i < m_tree->topLevelItemCount(); ++i) {
        QTreeWidgetItem* top = m_tree->topLevelItem(i);
        top->setExpanded(open.contains(key(top)));
        if (saved.kind == SavedNode::Department && !isDepartedNode(top) &&
            top->data(0, BranchRole).toLongLong() == saved.number)
            found = top;
        for (int c = 0; saved.kind == SavedNode::Employee && !found && c < top->childCount(); ++c) {
            if (trimmed(top->child(c)->text(0)).startsWith(employee))
                found = top->child(c);
        }
    }
    if (!found)
        return;
    m_tree->setCurrentItem(found);
    m_tree->scrollToItem(found);
    emit m_tree->itemClicked(found, 0);
}

bool PersonnelTree::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_viewport &&
        (event->type() == QEvent::MouseButtonPress || event->type() == QEvent::MouseButtonDblClick)) {
        auto* mouse = static_cast<QMouseEvent*>(event);
        if (mouse->button() == Qt::RightButton) {
            if (event->type() == QEvent::MouseButtonPress)
                m_menu->popup(mouse->globalPosition().toPoint());
            return true;
        }
        // A click beside the nodes selects nothing and so keeps the selected node (Qt would clear it);
        // the click and double-click handlers still run on that node.
        if (mouse->button() == Qt::LeftButton && !m_tree->itemAt(mouse->position().toPoint())) {
            m_tree->setFocus(Qt::MouseFocusReason);
            if (event->type() == QEvent::MouseButtonDblClick)
                runGuarded([this] { TreeView2DblClick(); });
            else
                runGuarded([this] { TreeView2Click(); });
            return true;
        }
    }
    return QObject::eventFilter(watched, event);
}

void PersonnelTree::TreeView2Click()
{
    const QTreeWidgetItem* node = selectedNode(m_tree);
    if (!node)
        return;
    if (!node->parent()) {
        if (node->text(0).isEmpty())
            return;
        for (QAction* a : {N_braadd, N_bracg, N_bradel, N_empadd})
            a->setEnabled(true);
        for (QAction* a : {N_empcg, N_empdel})
            a->setEnabled(false);
    } else {
        for (QAction* a : {N_braadd, N_bracg, N_bradel, N_empadd})
            a->setEnabled(false);
        for (QAction* a : {N_empcg, N_empdel})
            a->setEnabled(true);
    }
}

void PersonnelTree::TreeView2DblClick()
{
    TreeView2Click();
    const QTreeWidgetItem* node = selectedNode(m_tree);
    if (node && node->parent())
        empcgClick();
}

void PersonnelTree::braaddClick()
{
    const QTreeWidgetItem* node = selectedNode(m_tree);
    if (!node || node->parent())
        return;
    Registry::find<Tfrmbra>()->run();
}

void PersonnelTree::bracgClick()
{
    const QTreeWidgetItem* node = selectedNode(m_tree);
    if (!node || node->parent())
        return;
    if (isDepartedNode(node)) {
        Messages::show(QStringLiteral(" 离职员工不是部门不需要修改！"), Important, Messages::Information,
                       Messages::Ok, m_tree);
        return;
    }
    Registry::find<Tfrmbracg>()->run(node->data(0, BranchRole).toInt());
}

void PersonnelTree::bradelClick()
{
    const Operation operation(QStringLiteral("删除部门"));
    const QTreeWidgetItem* node = selectedNode(m_tree);
    if (!node || node->parent())
        return;
    if (node->childCount() > 0) {
        Messages::warn(QStringLiteral("有员工，不能删除！"), m_tree);
        return;
    }
    if (isDepartedNode(node))
        return;
    const QString question = QStringLiteral("             确定删除   '") + QStringLiteral("\r\n") +
                             node->text(0) +
                             QStringLiteral("'     吗?，请一定要谨慎处理，如果删除了，就不能恢复!!!?");
    if (!Messages::confirm(question, Important, Messages::Information, m_tree))
        return;
    // The number kept with the node: of two departments of one name, the one selected goes.
    Dataset* row = dm->adobrapop;
    row->close();
    row->open(QStringLiteral("select * from bra where branch=?"), {node->data(0, BranchRole).toInt()});
    if (!row->isEmpty())
        row->remove();
    build();
}

void PersonnelTree::empaddClick()
{
    const QTreeWidgetItem* node = selectedNode(m_tree);
    if (!node || node->parent())
        return;
    if (isDepartedNode(node)) {
        Messages::show(QStringLiteral(" 离职员工不是部门！"), Important, Messages::Information, Messages::Ok,
                       m_tree);
        return;
    }
    Tfrmaddman dialog(m_tree->window());
    dialog.run(node->data(0, BranchRole).toInt(), node->text(0));
}

void PersonnelTree::empcgClick()
{
    const QTreeWidgetItem* node = selectedNode(m_tree);
    if (!node || !node->parent())
        return;
    Tfrmcgaddman dialog(nodeempid(m_tree), m_tree->window());
    dialog.run();
}

void PersonnelTree::empdelClick()
{
    const Operation operation(QStringLiteral("删除员工"));
    const QTreeWidgetItem* node = selectedNode(m_tree);
    if (!node || !node->parent())
        return;
    const int id = nodeempid(m_tree);
    if (hasLoanOut(id)) {
        Messages::warn(QStringLiteral("有资产没有归还，不能删除！"), m_tree);
        return;
    }
    if (!Messages::confirm(QStringLiteral(" 确定删除吗?，请一定要谨慎处理，如果删除了，就不能恢复!!!?"),
                       Important, Messages::Information, m_tree))
        return;
    Dataset row(&dm->conn);
    row.open(QStringLiteral("select * from employee where id=") + QString::number(id));
    if (!row.isEmpty())
        row.remove();
    build();
}

void importEmployees(QWidget* owner)
{
    // Rows without a department go into the one selected in the tree, if any.
    QString department;
    if (auto* tree = Registry::tryFind<PersonnelTree>()) {
        const QTreeWidgetItem* node = selectedNode(tree->tree());
        if (node && !node->parent() && !isDepartedNode(node))
            department = trimmed(node->text(0));
    }
    if (runImportDialog(ImportKind::Employees, 0, department, owner) > 0)
        rebuildPersonnelTree();
}

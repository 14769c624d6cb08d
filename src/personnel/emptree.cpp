/*
 * Shows departments and their employees as a two-level tree and runs the department and employee
 * commands on the selected node. The tree is filled by two employee queries and one department
 * query, whose rows become plain arrays handed to the model in one reset. Because a reset drops
 * selection and expansion, open and selected nodes are noted before a rebuild and looked up again
 * by number afterwards. Command handlers take their target from the current selection and check
 * its kind themselves. Deletes rebuild the tree whether or not the row went.
 */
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
#include <QScrollBar>
#include <QSignalBlocker>
#include <QStyle>
#include <QStyledItemDelegate>
#include <QTreeView>

#include <algorithm>

// The extern declarations in the header give these two constants external linkage; without them a
// const at namespace scope would be local to one source file. The label doubles as an identity:
// isDepartedNode compares node texts with it.
const QString DepartedLabel = QStringLiteral("离职员工");
const int BranchRole = Qt::UserRole + 1;

namespace {
// Picture 0 for departments, the departed node and departed employees, 1 for active employees; the
// selected state shows picture 0 for every node.
const QIcon& picture(int index)
{
    // Built on the first call rather than at program start, because QApplication::style() belongs
    // to a running application.
    static const QIcon icons[2] = {
        QApplication::style()->standardIcon(QStyle::SP_DirIcon),
        [] {
            QIcon icon = QApplication::style()->standardIcon(QStyle::SP_FileIcon);
            const QIcon selected = QApplication::style()->standardIcon(QStyle::SP_DirIcon);
            // Adds the folder pixmaps in Selected mode only, so the file icon still serves the
            // normal state of an active employee.
            for (const QSize& size : selected.availableSizes())
                icon.addPixmap(selected.pixmap(size), QIcon::Selected);
            return icon;
        }(),
    };
    return icons[index];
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
        // The base call has to come first, since it fills in the font and palette changed here. A
        // selected node is left out because its background already has the highlight colour and
        // the text would vanish in it.
        if ((option->state & QStyle::State_MouseOver) && !(option->state & QStyle::State_Selected)) {
            option->font.setUnderline(true);
            option->palette.setColor(QPalette::Text, option->palette.color(QPalette::Highlight));
        }
    }
};
} // namespace

// nodeempid and rebuildKeeping read the number back from this text, so it must stay in front with
// the bracket directly behind it.
QString employeeCaption(qint64 id, const QString& name)
{
    return QString::number(id) + u')' + name;
}

// The internal id alone tells the levels apart. The employee in row 2 below top row 3 gets id 4,
// and parent() turns 4 back into top row 3; the plus one keeps children of top row 0 distinct from
// top nodes, which carry 0.
QModelIndex PersonnelModel::index(int row, int column, const QModelIndex& parent) const
{
    if (column != 0 || row < 0)
        return {};
    if (!parent.isValid())
        return row < m_tops.size() ? createIndex(row, 0, quintptr(0)) : QModelIndex();
    // Employees have no children, so a parent with a nonzero id yields an invalid index, as does a
    // row beyond the department's count.
    if (parent.internalId() != 0 || row >= m_tops[parent.row()].count)
        return {};
    return createIndex(row, 0, quintptr(parent.row() + 1));
}

QModelIndex PersonnelModel::parent(const QModelIndex& child) const
{
    if (!child.isValid() || child.internalId() == 0)
        return {};
    // A parent is itself a top node, hence id 0; any other id would make it compare unequal to the
    // index that index() hands out for the same row.
    return createIndex(int(child.internalId() - 1), 0, quintptr(0));
}

int PersonnelModel::rowCount(const QModelIndex& parent) const
{
    if (!parent.isValid())
        return int(m_tops.size());
    return parent.internalId() == 0 ? m_tops[parent.row()].count : 0;
}

int PersonnelModel::columnCount(const QModelIndex&) const
{
    return 1;
}

bool PersonnelModel::hasChildren(const QModelIndex& parent) const
{
    return rowCount(parent) > 0;
}

QVariant PersonnelModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid())
        return {};
    const bool top = index.internalId() == 0;
    // For an employee this is the top node it hangs under, for a top node the node itself.
    const Top& owner = m_tops[top ? index.row() : int(index.internalId() - 1)];
    // The departed employees show the department picture.
    const bool departed = !top && owner.departed;
    switch (role) {
    case Qt::DisplayRole: {
        if (top)
            return owner.name;
        // The row counts within the department while the array holds everyone: with first 5, row 2
        // is m_employees[7].
        const Employee& e = m_employees[owner.first + index.row()];
        return employeeCaption(e.id, e.name);
    }
    case Qt::DecorationRole:
        return picture(top || departed ? 0 : 1);
    default:
        // The departed node and employees fall through to an invalid value, which would convert to
        // number 0. Code that needs a department number therefore rules those nodes out first.
        if (role == BranchRole && top && !owner.departed)
            return owner.branch;
        return {};
    }
}

Qt::ItemFlags PersonnelModel::flags(const QModelIndex& index) const
{
    return index.isValid() ? Qt::ItemIsEnabled | Qt::ItemIsSelectable : Qt::NoItemFlags;
}

void PersonnelModel::reset(QVector<Top> tops, QVector<Employee> employees)
{
    // Attached views forget their indexes, expansion and selection here, so whatever is to survive
    // must be saved as numbers or labels beforehand.
    beginResetModel();
    m_tops = std::move(tops);
    m_employees = std::move(employees);
    endResetModel();
}

void buildemptree(Dataset* bra, PersonnelModel* model)
{
    bra->disableControls();
    // The destructor switches the controls back on along every way out, including an exception
    // from a query or from the loop below.
    struct Resume {
        Dataset* bra;
        ~Resume() { bra->enableControls(); }
    } resume{bra};

    bra->close();
    bra->open(QStringLiteral("select * from bra order by branch"));
    // The active employees in one pass, by department number in the order a department's own query reads
    // them; the nodes' texts go into plain arrays and the rows keep nothing.
    struct Group {
        qint64 branch;
        int first;
        int count;
    };
    QVector<PersonnelModel::Employee> active;
    // A new group starts whenever the department number changes, which works only because the
    // query sorts by branch. Rows of departments 1, 1, 3 give {1, first 0, count 2} and {3, first
    // 2, count 1}.
    QVector<Group> groups; // in the order of their numbers, as read
    Dataset employees(&dm->conn);
    const QStringList columns{QStringLiteral("id"), QStringLiteral("name"), QStringLiteral("branch")};
    employees.setSql(QStringLiteral(
        "select * from employee where status=1 and branch is not null order by branch, rowid"));
    // The cells are numbered by their place in columns: 0 is the id, 1 the name, 2 the department.
    // Reordering that list means changing both readers.
    employees.setRowReader(columns, [&](const RowCells& row) {
        const qint64 branch = row.integer(2);
        if (groups.isEmpty() || groups.constLast().branch != branch)
            groups.append({branch, int(active.size()), 0});
        ++groups.last().count;
        active.append({row.integer(0), row.text(1)});
    });
    employees.open();
    QVector<PersonnelModel::Employee> departed;
    Dataset leavers(&dm->conn);
    leavers.setSql(QStringLiteral("select * from employee where status=0"));
    leavers.setRowReader(columns, [&](const RowCells& row) {
        departed.append({row.integer(0), row.text(1)});
    });
    leavers.open();

    QVector<PersonnelModel::Top> tops;
    // One more than the departments, for the departed node at the end.
    tops.reserve(bra->recordCount() + 1);
    QVector<PersonnelModel::Employee> nodes;
    nodes.reserve(active.size() + departed.size());
    try {
        for (bra->first(); !bra->eof(); bra->next()) {
            const int branch = toInteger(bra->text(QStringLiteral("branch")));
            // The search needs groups in ascending order, which the query's sorting provides. It
            // finds the first number not below the one sought, so equality is tested as well: with
            // groups 1 and 3, department 2 lands on 3 and counts as having no employees.
            const auto group = std::lower_bound(groups.cbegin(), groups.cend(), branch,
                                                [](const Group& g, qint64 b) { return g.branch < b; });
            const bool has = group != groups.cend() && group->branch == branch;
            // The range start is the size of nodes before this department's employees are
            // appended, so the top must be added ahead of the loop that follows.
            tops.append({branch, bra->text(QStringLiteral("name")), int(nodes.size()), has ? group->count : 0,
                         false});
            // Each employee goes in front of those before it: the children come in reverse order.
            for (int i = has ? group->first + group->count - 1 : -1; has && i >= group->first; --i)
                nodes.append(active[i]);
        }
    } catch (...) {
        // The departments before the bad one stay shown.
        model->reset(std::move(tops), std::move(nodes));
        // The departed node is added only after the loop, so a tree cut short here ends with the
        // last department read.
        throw;
    }
    // Departed employees keep the order they were read in, unlike the reversed ones of a
    // department.
    tops.append({0, DepartedLabel, int(nodes.size()), int(departed.size()), true});
    nodes += departed;
    model->reset(std::move(tops), std::move(nodes));
}

QModelIndex selectedNode(const QAbstractItemView* tree)
{
    // A view without a model has no selection model yet; with an empty selection, value(0) yields
    // an invalid index instead of failing.
    return tree->selectionModel() ? tree->selectionModel()->selectedIndexes().value(0) : QModelIndex();
}

// For "12)张三" the bracket is at position 2 and the two characters before it give 12. Text before
// the bracket that is no number gives 0. A department's name could begin in the same way, so
// refresh, empcgClick and empdelClick first make sure that an employee is selected.
int nodeempid(const QAbstractItemView* tree)
{
    const QModelIndex node = selectedNode(tree);
    const QString text = node.isValid() ? trimmed(node.data().toString()) : QString();
    const qsizetype end = text.indexOf(u')');
    if (end < 0)
        return 0;
    bool ok = false;
    const int id = text.left(end).toInt(&ok);
    return ok ? id : 0;
}

// Only top nodes can match, so an employee's text is never taken for the label.
bool isDepartedNode(const QModelIndex& node)
{
    return node.isValid() && !node.parent().isValid() && trimmed(node.data().toString()) == DepartedLabel;
}

// The loan condition has to stay the same as in hasLoanOut: that one answers before the operator
// is asked, this one during the delete.
RecordUse loansOf(qint64 employeeId)
{
    return {QStringLiteral("select id from employee where id = ?"), employeeId,
            QStringLiteral("select eid from isborrow where borrowstatus = 1 and eid = ?"), employeeId};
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

PersonnelTree::PersonnelTree(QTreeView* tree, QWidget* page, QObject* parent)
    : QObject(parent), m_tree(tree), m_model(new PersonnelModel(tree)), m_page(page), m_menu(new QMenu(tree))
{
    tree->setModel(m_model);
    m_menu->setObjectName(QStringLiteral("empTreeMenu"));
    // A row with a null slot stands for a separator. The other rows point at the public action
    // members, which this loop must fill before the connections below use them.
    const struct {
        QAction** slot;
        const char* name;
        const char* text;
    } commands[] = {
        {&N_braadd, "N_braadd", "部门增加"},       {&N_bracg, "N_bracg", "部门修改"},
        {&N_bradel, "N_bradel", "部门删除"},       {nullptr, nullptr, nullptr},
        {&N_empadd, "N_empadd", "员工增加"},       {&N_empcg, "N_empcg", "员工修改"},
        {&N_empdel, "N_empdel", "员工删除"},       {nullptr, nullptr, nullptr},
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
    // Without tracking, the viewport hears of mouse moves only while a button is held, and
    // HotTrack's underline could not follow the pointer.
    tree->setMouseTracking(true);
    tree->setAttribute(Qt::WA_Hover);
    tree->viewport()->setAttribute(Qt::WA_Hover);
    tree->setItemDelegate(new HotTrack(tree));
    // The right button opens the menu here and leaves the selection alone.
    tree->setContextMenuPolicy(Qt::PreventContextMenu);
    m_viewport = tree->viewport();
    m_viewport->installEventFilter(this);
    // rebuild() emits this signal too, so a node selected after a save sets the menu commands just
    // as a real click does.
    onEvent(tree, &QTreeView::clicked, this, [this] { TreeView2Click(); });
    onEvent(tree, &QTreeView::doubleClicked, this, [this] { TreeView2DblClick(); });
    // The page may be null; the menu then opens from the tree alone.
    if (page) {
        page->setContextMenuPolicy(Qt::CustomContextMenu);
        connect(page, &QWidget::customContextMenuRequested, this,
                [this](const QPoint& pos) { m_menu->popup(m_page->mapToGlobal(pos)); });
    }
}

void PersonnelTree::build()
{
    buildemptree(dm->braADOQuery, m_model);
    // Leaves no node chosen, so the commands do nothing until the operator or rebuildKeeping picks
    // one.
    m_tree->clearSelection();
    m_tree->setCurrentIndex(QModelIndex());
}

QModelIndex PersonnelTree::rebuildKeeping(const SavedNode& saved)
{
    // Departments are known by their number, the departed node by its label.
    const auto key = [](const QModelIndex& top) {
        // The departed node has no number under BranchRole, so its label stands in and its open
        // state survives a rebuild as well.
        return isDepartedNode(top) ? QVariant(DepartedLabel) : top.data(BranchRole);
    };
    // Gathered before build(), whose reset collapses every node.
    QVariantList open;
    for (int i = 0; i < m_model->rowCount(); ++i) {
        const QModelIndex top = m_model->index(i, 0);
        if (m_tree->isExpanded(top))
            open << key(top);
    }
    build();
    // The bracket belongs to the search text: for number 1, "1)" does not match an employee whose
    // text starts with "12)".
    const QString employee = QString::number(saved.number) + u')';
    QModelIndex found;
    for (int i = 0; i < m_model->rowCount(); ++i) {
        const QModelIndex top = m_model->index(i, 0);
        m_tree->setExpanded(top, open.contains(key(top)));
        if (saved.kind == SavedNode::Department && !isDepartedNode(top) &&
            top.data(BranchRole).toLongLong() == saved.number)
            found = top;
        // Runs only for a saved employee and stops at the first match. The departed node is
        // searched like the others, so an employee who has just left is still found there.
        for (int c = 0; saved.kind == SavedNode::Employee && !found.isValid() && c < m_model->rowCount(top);
             ++c) {
            const QModelIndex node = m_model->index(c, 0, top);
            if (trimmed(node.data().toString()).startsWith(employee))
                found = node;
        }
    }
    // When the saved node no longer exists, the tree is left without a selection.
    if (found.isValid())
        m_tree->setCurrentIndex(found);
    return found;
}

// Setting the current index from code does not emit clicked, so it is emitted here for the
// handlers that depend on it. If the node was not found, nothing is scrolled or announced.
void PersonnelTree::rebuild(const SavedNode& saved)
{
    const QModelIndex found = rebuildKeeping(saved);
    if (!found.isValid())
        return;
    m_tree->scrollTo(found);
    emit m_tree->clicked(found);
}

void PersonnelTree::refresh()
{
    SavedNode selected;
    // The selection is turned into a number now because the index does not outlive the reset. With
    // nothing or the departed node selected, the kind stays None and no node is selected
    // afterwards.
    const QModelIndex node = selectedNode(m_tree);
    if (node.isValid() && node.parent().isValid())
        selected = {SavedNode::Employee, nodeempid(m_tree)};
    else if (node.isValid() && !isDepartedNode(node))
        selected = {SavedNode::Department, node.data(BranchRole).toLongLong()};
    const int scrolled = m_tree->verticalScrollBar()->value();
    {
        // Keeps the restored selection from being announced as a new choice. The view itself
        // learns of selection changes through the same signals, which is why the viewport is
        // repainted explicitly below.
        const QSignalBlocker quiet(m_tree->selectionModel());
        rebuildKeeping(selected);
    }
    m_tree->verticalScrollBar()->setValue(scrolled);
    m_tree->viewport()->update();
}

bool PersonnelTree::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_viewport &&
        (event->type() == QEvent::MouseButtonPress || event->type() == QEvent::MouseButtonDblClick)) {
        auto* mouse = static_cast<QMouseEvent*>(event);
        if (mouse->button() == Qt::RightButton) {
            if (event->type() == QEvent::MouseButtonPress)
                m_menu->popup(mouse->globalPosition().toPoint());
            // Consuming the event keeps the press from the tree, which would otherwise move the
            // selection. The second press of a right double-click is swallowed too, without
            // opening the menu again.
            return true;
        }
        // A click beside the nodes selects nothing and so keeps the selected node (Qt would clear it);
        // the click and double-click handlers still run on that node.
        if (mouse->button() == Qt::LeftButton && !m_tree->indexAt(mouse->position().toPoint()).isValid()) {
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

// Department commands are enabled on top nodes and employee commands on employees; the import
// command is left as it is. The departed node counts as a top node here, so the handlers deal with
// it themselves.
void PersonnelTree::TreeView2Click()
{
    const QModelIndex node = selectedNode(m_tree);
    if (!node.isValid())
        return;
    if (!node.parent().isValid()) {
        // A top node without a name leaves the commands as the previous click set them.
        if (node.data().toString().isEmpty())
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
    // Sets the commands first, so they fit the node before the edit dialog opens. On a top node
    // nothing more happens here.
    TreeView2Click();
    const QModelIndex node = selectedNode(m_tree);
    if (node.isValid() && node.parent().isValid())
        empcgClick();
}

void PersonnelTree::braaddClick()
{
    const QModelIndex node = selectedNode(m_tree);
    if (!node.isValid() || node.parent().isValid())
        return;
    // The selected node only permits the command; nothing of it is passed on, so the departed node
    // will do as well.
    Registry::find<Tfrmbra>()->run();
}

void PersonnelTree::bracgClick()
{
    const QModelIndex node = selectedNode(m_tree);
    if (!node.isValid() || node.parent().isValid())
        return;
    if (isDepartedNode(node)) {
        Messages::show(QStringLiteral(" 离职员工不是部门不需要修改！"), Important, Messages::Information,
                       Messages::Ok, m_tree);
        return;
    }
    Registry::find<Tfrmbracg>()->run(node.data(BranchRole).toInt());
}

// The employee count is checked twice: in the model before asking the operator, and in the
// database while deleting.
void PersonnelTree::bradelClick()
{
    const Operation operation(QStringLiteral("删除部门"));
    const QModelIndex node = selectedNode(m_tree);
    if (!node.isValid() || node.parent().isValid())
        return;
    // Comes before the departed check, so a departed node with employees gives this warning while
    // an empty one ends silently.
    if (m_model->rowCount(node) > 0) {
        Messages::warn(QStringLiteral("有员工，不能删除！"), m_tree);
        return;
    }
    if (isDepartedNode(node))
        return;
    const QString question = QStringLiteral("             确定删除   '") + QStringLiteral("\r\n") +
                             node.data().toString() +
                             QStringLiteral("'     吗?，请一定要谨慎处理，如果删除了，就不能恢复!!!?");
    if (!Messages::confirm(question, Important, Messages::Information, m_tree))
        return;
    // The number kept with the node: of two departments of one name, the one selected goes.
    const int branch = node.data(BranchRole).toInt();
    Dataset* row = dm->adobrapop;
    row->close();
    row->open(QStringLiteral("select * from bra where branch=?"), {branch});
    // Asked again in the deleting transaction: another desk may have added an employee since the tree was
    // built.
    const RecordUse use{QStringLiteral("select branch from bra where branch = ?"), branch,
                        QStringLiteral("select id from employee where status = 1 and branch = ?"), branch};
    // A department already removed elsewhere counts as deleted: the first test skips the delete
    // and no warning follows. Otherwise the row is removed by the callback, only if the second
    // query finds no active employee.
    const bool deleted = row->isEmpty() || deleteUnlessUsed(dm->conn, use, [row] { row->remove(); });
    // Rebuilt before the warning, so the employee who prevented the delete is already in the tree
    // when the message appears.
    build();
    if (!deleted)
        Messages::warn(QStringLiteral("有员工，不能删除！"), m_tree);
}

void PersonnelTree::empaddClick()
{
    const QModelIndex node = selectedNode(m_tree);
    if (!node.isValid() || node.parent().isValid())
        return;
    if (isDepartedNode(node)) {
        Messages::show(QStringLiteral(" 离职员工不是部门！"), Important, Messages::Information, Messages::Ok,
                       m_tree);
        return;
    }
    Tfrmaddman dialog(m_tree->window());
    dialog.run(node.data(BranchRole).toInt(), node.data().toString());
}

void PersonnelTree::empcgClick()
{
    const QModelIndex node = selectedNode(m_tree);
    if (!node.isValid() || !node.parent().isValid())
        return;
    // The dialog gets only the number taken from the node's text, not the name shown there.
    Tfrmcgaddman dialog(nodeempid(m_tree), m_tree->window());
    dialog.run();
}

void PersonnelTree::empdelClick()
{
    const Operation operation(QStringLiteral("删除员工"));
    const QModelIndex node = selectedNode(m_tree);
    if (!node.isValid() || !node.parent().isValid())
        return;
    const int id = nodeempid(m_tree);
    // Spares the operator a confirmation for a delete that cannot go through. A loan made while
    // the question is open is caught by loansOf below.
    if (hasLoanOut(id)) {
        Messages::warn(QStringLiteral("有资产没有归还，不能删除！"), m_tree);
        return;
    }
    if (!Messages::confirm(QStringLiteral(" 确定删除吗?，请一定要谨慎处理，如果删除了，就不能恢复!!!?"),
                           Important, Messages::Information, m_tree))
        return;
    Dataset row(&dm->conn);
    row.open(QStringLiteral("select * from employee where id=") + QString::number(id));
    // An empty result means the employee is already gone, which passes as success and just
    // refreshes the tree.
    const bool deleted = row.isEmpty() || deleteUnlessUsed(dm->conn, loansOf(id), [&row] { row.remove(); });
    build();
    if (!deleted)
        Messages::warn(QStringLiteral("有资产没有归还，不能删除！"), m_tree);
}

void importEmployees(QWidget* owner)
{
    // Rows without a department go into the one selected in the tree, if any.
    QString department;
    // The department is handed over by name, not by number. It stays empty when there is no tree,
    // or when an employee, the departed node or nothing is selected.
    if (auto* tree = Registry::tryFind<PersonnelTree>()) {
        const QModelIndex node = selectedNode(tree->tree());
        if (node.isValid() && !node.parent().isValid() && !isDepartedNode(node))
            department = trimmed(node.data().toString());
    }
    // Called without a saved node, so open departments stay open but nothing is selected after an
    // import.
    if (runImportDialog(ImportKind::Employees, 0, department, owner) > 0)
        rebuildPersonnelTree();
}

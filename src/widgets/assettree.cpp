/*
 * Shows the asset catalogue as a tree, with the loans out as rows beneath their asset, and ties it
 * to a dataset cursor over the same records. build reads the loans, then makes one node per
 * catalogue row while the cursor opens; AssetModel holds nodes and loans in flat vectors, and
 * NodeIndex finds a node by record ID. A node carries its record's bookmark, so makeCurrent can
 * move the cursor to it. A rebuild makes old indexes useless, so refresh and rebuildAfterSave
 * carry the selection and the open branches across it by record ID.
 */
#include "widgets/assettree.h"

#include "data/connection.h"
#include "data/convert.h"
#include "data/dataset.h"
#include "data/errors.h"
#include "data/oplog.h"
#include "data/rowlock.h"
#include "data/text.h"
#include "widgets/messages.h"

#include <QApplication>
#include <QBrush>
#include <QIcon>
#include <QScrollBar>
#include <QSignalBlocker>
#include <QStyle>
#include <QTreeView>
#include <algorithm>

namespace {
QIcon nodeIcon()
{
    // Made at the first call, when the application object and its style have to exist, and shared
    // by all rows after that.
    static const QIcon icon = QApplication::style()->standardIcon(QStyle::SP_FileIcon);
    return icon;
}

DbError badParent(qint64 pid, qint64 id)
{
    return DbError(
        QStringLiteral("'%1' is not a valid parent: catalogue row %2 has no parent row").arg(pid).arg(id));
}

// Due dates are ISO day texts, so they compare as text; an empty one is never overdue.
bool isOverdue(const QString& due, const QString& today)
{
    // The comparison is strict, so a loan due today is not overdue yet.
    return !due.isEmpty() && due < today;
}
} // namespace

// An index carries its vector position shifted left by one, with the low bit set for a loan: node
// 5 becomes 10 and loan 5 becomes 11. Loans come before child nodes under a parent, so with
// firstLoan 5 and two loans, rows 0 and 1 are loans 5 and 6 and row 2 is the first child.
QModelIndex AssetModel::index(int row, int column, const QModelIndex& parent) const
{
    if (column != 0 || row < 0)
        return QModelIndex();
    if (!parent.isValid())
        return row < m_top.size() ? createIndex(row, 0, quintptr(m_top[row]) << 1) : QModelIndex();
    if (isLoan(parent))
        return QModelIndex();
    const Node& n = m_nodes[numberOf(parent)];
    if (row < n.loans)
        return createIndex(row, 0, (quintptr(n.firstLoan + row) << 1) | 1);
    const int child = row - n.loans;
    return child < n.children.size() ? createIndex(row, 0, quintptr(n.children[child]) << 1) : QModelIndex();
}

QModelIndex AssetModel::nodeIndex(int node) const
{
    // Any number outside the vector gives an invalid index. Callers rely on this for -1, which
    // means the top level as a parent and "not found" as a lookup result.
    return node >= 0 && node < m_nodes.size() ? createIndex(m_nodes[node].row, 0, quintptr(node) << 1)
                                              : QModelIndex();
}

QModelIndex AssetModel::parent(const QModelIndex& child) const
{
    if (!child.isValid())
        return QModelIndex();
    // A loan finds its asset through m_loanAsset, which runs parallel to m_loans and has to grow
    // and be cleared together with it.
    return nodeIndex(isLoan(child) ? m_loanAsset[numberOf(child)] : m_nodes[numberOf(child)].parent);
}

int AssetModel::rowCount(const QModelIndex& parent) const
{
    if (!parent.isValid())
        return int(m_top.size());
    if (isLoan(parent) || parent.column() != 0)
        return 0;
    const Node& n = m_nodes[numberOf(parent)];
    return n.loans + int(n.children.size());
}

int AssetModel::columnCount(const QModelIndex&) const
{
    return 1;
}

bool AssetModel::hasChildren(const QModelIndex& parent) const
{
    return rowCount(parent) > 0;
}

QString AssetModel::loanCaption(int loan) const
{
    const Loan& l = m_loans[loan];
    return AssetTree::loanCaption(l.id, l.borrower, l.quantity);
}

QVariant AssetModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid())
        return QVariant();
    const bool loan = isLoan(index);
    switch (role) {
    case Qt::DisplayRole:
    case Qt::EditRole:
        return loan ? loanCaption(numberOf(index)) : m_nodes[numberOf(index)].caption;
    case Qt::DecorationRole:
        return nodeIcon();
    case Qt::ForegroundRole:
        return loan && m_loans[numberOf(index)].overdue ? QVariant(QBrush(Qt::red)) : QVariant();
    default:
        return QVariant();
    }
}

Qt::ItemFlags AssetModel::flags(const QModelIndex& index) const
{
    return index.isValid() ? Qt::ItemIsEnabled | Qt::ItemIsSelectable : Qt::NoItemFlags;
}

// Sends no signals of its own, so it has to run inside a model reset, as in build.
void AssetModel::clear()
{
    m_nodes.clear();
    m_top.clear();
    m_loans.clear();
    m_loanAsset.clear();
}

// Adds a node as the last row under its parent, or at the top level when the parent is invalid or
// a loan. With announce false no row signals are sent, which suits only a caller that holds the
// model in a reset.
QModelIndex AssetModel::append(qint64 id, qint64 mark, const QString& caption, const QModelIndex& parent,
                               const QVector<Loan>& loans, bool announce)
{
    const int node = int(m_nodes.size());
    const int p = parent.isValid() && !isLoan(parent) ? numberOf(parent) : -1;
    // Loans count as rows too: under a parent with two loans and three children the new node gets
    // row 5.
    const int row = p < 0 ? int(m_top.size()) : m_nodes[p].loans + int(m_nodes[p].children.size());
    if (announce)
        beginInsertRows(p < 0 ? QModelIndex() : parent, row, row);
    // The first loan's position is taken before the loans are appended. They must stay in one
    // unbroken run, because index finds them by adding the row to firstLoan.
    m_nodes.append(Node{id, mark, caption, {}, p, row, int(m_loans.size()), int(loans.size())});
    for (const Loan& loan : loans) {
        m_loans.append(loan);
        m_loanAsset.append(node);
    }
    if (p < 0)
        m_top.append(node);
    else
        m_nodes[p].children.append(node);
    if (announce)
        endInsertRows();
    return nodeIndex(node);
}

void AssetModel::setCaption(const QModelIndex& index, const QString& caption)
{
    // A loan is passed over because its caption is composed from its fields whenever it is asked
    // for.
    if (!index.isValid() || isLoan(index))
        return;
    m_nodes[numberOf(index)].caption = caption;
    emit dataChanged(index, index, {Qt::DisplayRole, Qt::EditRole});
}

qint64 AssetModel::idOf(const QModelIndex& index) const
{
    return index.isValid() && !isLoan(index) ? m_nodes[numberOf(index)].id : -1;
}

qint64 AssetModel::markOf(const QModelIndex& index) const
{
    return index.isValid() && !isLoan(index) ? m_nodes[numberOf(index)].mark : -1;
}

// A top-level row has level 0, and so has an invalid index, so callers that care have to check
// validity themselves.
int AssetModel::level(const QModelIndex& index)
{
    int depth = 0;
    for (QModelIndex p = index.parent(); p.isValid(); p = p.parent())
        ++depth;
    return depth;
}

AssetTree::AssetTree(QTreeView* view, Dataset* cursor, Connection* conn, QObject* parent)
    : QObject(parent), m_cursor(cursor), m_conn(conn), m_view(view), m_model(new AssetModel(this))
{
    // Setting the model also gives the view its selection model, which the selection code further
    // down uses.
    m_view->setModel(m_model);
}

int AssetTree::level(const QModelIndex& node)
{
    return AssetModel::level(node);
}

QString AssetTree::caption(const QModelIndex& node)
{
    return node.data().toString();
}

QString AssetTree::loanCaption(qint64 id, const QString& borrower, qint64 quantity)
{
    return QStringLiteral("%1)%2[借:%3]").arg(id).arg(borrower).arg(quantity);
}

// Takes the loan's number back out of a caption made by loanCaption: "12)A[借:3]" gives 12. Without
// a closing bracket, or with something other than a number before it, the result is 0.
int AssetTree::loanNumber(const QString& caption)
{
    const QString text = trimmed(caption);
    const qsizetype end = text.indexOf(u')');
    if (end <= 0)
        return 0;
    bool ok = false;
    const int number = text.left(end).toInt(&ok);
    return ok ? number : 0;
}

void AssetTree::readLoansOut()
{
    // One pass over the loans out instead of one query per asset. Record order, as the asset's own
    // query gives it: left to itself the engine may pick the index by lending day.
    m_loansOut.clear();
    Dataset loans(m_conn);
    loans.open(QStringLiteral("select aid, id, borrowname, borrownumber, duedate from isborrow where "
                              "borrowstatus=1 order by rowid"));
    // The day is read once, so all loans of this pass are judged against the same date.
    const QString today = dateToText(QDate::currentDate());
    m_overdue = 0;
    for (int row = 0; row < loans.recordCount(); ++row) {
        const bool overdue = isOverdue(loans.textAt(row, 4), today);
        m_overdue += overdue;
        // The key is folded in the same way as the one loansOf looks up; if the two differed,
        // assets would lose their loans in the tree.
        m_loansOut[nocaseKey(loans.textAt(row, 0))].append(
            Loan{loans.integerAt(row, 1), loans.integerAt(row, 3), loans.textAt(row, 2), overdue});
    }
}

// Rebuilds the whole tree from the database. It throws when a column is missing or a row has no
// parent, and the Resume destructor then still ends the reset and turns painting back on.
void AssetTree::build()
{
    m_view->setUpdatesEnabled(false);
    m_model->beginReset();
    m_model->clear();
    m_index.entries.clear();
    // Undoes the preparations on every way out, including an exception. Controls are enabled again
    // only if they were disabled, and painting resumes last, when the model is whole again.
    struct Resume {
        AssetTree* tree;
        bool controlsHeld = false;
        ~Resume()
        {
            tree->m_building = false;
            tree->m_loansOut.clear();
            if (controlsHeld)
                tree->m_cursor->enableControls();
            tree->m_model->endReset();
            tree->m_view->setUpdatesEnabled(true);
        }
    } resume{this};

    // The loans are read first: nothing else may use the connection while the catalogue is stepped over.
    readLoansOut();
    m_building = true;
    m_cursor->close();
    // The order by ID matters: a parent is found only if its row was read before its children's.
    m_cursor->setSql(QStringLiteral("SELECT * FROM dictionary ORDER BY ID "));
    // The nodes are made as the rows are read; the cursor keeps only the rows' marks, and the commands read
    // the fields of the row they work on. A damaged catalogue still shows the nodes before the bad row.
    int badRow = -1;
    qint64 badId = 0;
    qint64 badPid = 0;
    // The reader runs during open and gets the four columns by position. A PID of 0 marks a
    // top-level row, which is given no loans. The first row without a parent is noted and the rest
    // are skipped, so the open can finish before the error is raised.
    m_cursor->setRowReader(
        {QStringLiteral("ID"), QStringLiteral("PID"), QStringLiteral("caption"), QStringLiteral("listid")},
        [&](const RowCells& cells) {
            if (badRow >= 0)
                return;
            const qint64 id = cells.integer(0);
            const qint64 pid = cells.integer(1);
            const int parentNode = pid == 0 ? -1 : m_index.value(pid);
            if (pid != 0 && parentNode < 0) {
                // Each earlier row made exactly one node, so the node count is this row's position
                // counted from 0: with two nodes made, the bad row is record 2.
                badRow = m_model->nodeCount();
                badId = id;
                badPid = pid;
                return;
            }
            addNode(id, parentNode, cells.mark(), cells.text(2), pid == 0 ? QString() : cells.text(3), false);
        });
    m_cursor->open();
    m_cursor->disableControls();
    resume.controlsHeld = true;
    for (const char* column : {"ID", "PID", "caption", "listid"}) {
        if (!m_cursor->hasColumn(QLatin1String(column)))
            throw DbError(
                QStringLiteral("%1: 目录缺少 ID、PID、caption 或 listid 列").arg(m_cursor->objectName()));
    }
    if (badRow >= 0) {
        m_cursor->setRecNo(badRow);
        throw badParent(badPid, badId);
    }
    // The cursor stands on its last row, as after walking the rows.
    m_cursor->last();
    // The callback still runs inside the model reset and before the loan table is dropped, because
    // Resume acts only when this function is left.
    if (onBuilt)
        onBuilt();
}

// Collects record IDs instead of indexes, since indexes do not survive the rebuild that callers do
// next.
QVector<qint64> AssetTree::openNodes() const
{
    QVector<qint64> open;
    for (int node = 0; node < m_model->nodeCount(); ++node) {
        const QModelIndex index = m_model->nodeIndex(node);
        if (m_model->hasChildren(index) && m_view->isExpanded(index))
            open << m_model->idOf(index);
    }
    return open;
}

void AssetTree::reopen(const QVector<qint64>& open)
{
    for (const qint64 id : open) {
        const QModelIndex index = nodeOfId(id);
        if (index.isValid())
            m_view->setExpanded(index, true);
    }
}

// Rebuilds while keeping the cursor's row, the selection, the open branches and the scroll
// position. All of them are read before build, which discards the nodes they refer to.
void AssetTree::refresh()
{
    const qint64 currentId =
        m_cursor->isOpen() && m_cursor->recNo() >= 0 ? m_cursor->integer(QStringLiteral("ID")) : 0;
    const QModelIndex selected = selectedNode();
    const bool loan = level(selected) == LoanLevel;
    // A loan has no catalogue ID, so it is remembered as its asset's ID together with the loan
    // number from its caption.
    const qint64 selectedId = m_model->idOf(loan ? selected.parent() : selected);
    const int loanId = loan ? loanNumber(caption(selected)) : 0;
    const QVector<qint64> open = openNodes();
    const int scrolled = m_view->verticalScrollBar()->value();
    build();
    reopen(open);
    // If the row is gone, makeCurrent does nothing and the cursor stays on the last row, where
    // build left it.
    makeCurrent(nodeOfId(currentId));
    QModelIndex again = nodeOfId(selectedId);
    for (int row = 0; loan && again.isValid() && row < m_model->rowCount(again); ++row) {
        const QModelIndex child = m_model->index(row, 0, again);
        if (level(child) == LoanLevel && loanNumber(caption(child)) == loanId) {
            again = child;
            break;
        }
    }
    // A selected loan that has been returned meanwhile is not replaced by its asset; nothing is
    // selected then.
    if (again.isValid() && (!loan || level(again) == LoanLevel)) {
        // With its signals blocked, the selection model reports no change of selection. The view
        // is not told either, which is why the viewport is updated by hand at the end.
        const QSignalBlocker quiet(m_view->selectionModel());
        m_view->selectionModel()->setCurrentIndex(again, QItemSelectionModel::ClearAndSelect);
    }
    m_view->verticalScrollBar()->setValue(scrolled);
    m_view->viewport()->update();
}

void AssetTree::rebuildAfterSave()
{
    const qint64 savedId =
        m_cursor->isOpen() && m_cursor->recNo() >= 0 ? m_cursor->integer(QStringLiteral("ID")) : 0;
    const QVector<qint64> open = openNodes();
    build();
    reopen(open);
    const QModelIndex saved = nodeOfId(savedId);
    if (!saved.isValid())
        return;
    // Unlike refresh, this makes the saved row the selected one and scrolls to it, then calls
    // onSelected directly.
    m_view->setCurrentIndex(saved);
    m_view->scrollTo(saved);
    if (onSelected)
        onSelected(saved);
}

namespace {
template <class Entries> auto firstAtOrAfter(Entries& entries, qint64 id)
{
    // The binary search needs entries sorted by ascending ID, which insert and remove keep up.
    return std::lower_bound(entries.begin(), entries.end(), id,
                            [](const auto& e, qint64 key) { return e.id < key; });
}
} // namespace

void AssetTree::NodeIndex::insert(qint64 id, int node)
{
    // build adds rows in ID order, so nearly all inserts end here without a search. Otherwise the
    // place is looked up: 5 goes between 3 and 7, and an ID already present gets the new node
    // number.
    if (entries.isEmpty() || entries.constLast().id < id) {
        entries.append({id, node});
        return;
    }
    const auto at = firstAtOrAfter(entries, id);
    if (at != entries.end() && at->id == id)
        at->node = node;
    else
        entries.insert(at, {id, node});
}

void AssetTree::NodeIndex::remove(qint64 id)
{
    const auto at = firstAtOrAfter(entries, id);
    if (at != entries.end() && at->id == id)
        entries.erase(at);
}

int AssetTree::NodeIndex::value(qint64 id) const
{
    const auto at = firstAtOrAfter(entries, id);
    return at != entries.cend() && at->id == id ? at->node : -1;
}

QModelIndex AssetTree::nodeOfId(qint64 id) const
{
    return m_model->nodeIndex(m_index.value(id));
}

QModelIndex AssetTree::addNode(qint64 id, int parentNode, qint64 mark, const QString& caption,
                               const QString& listid, bool announce)
{
    static const QVector<Loan> none;
    const QModelIndex node = m_model->append(id, mark, caption, m_model->nodeIndex(parentNode),
                                             listid.isEmpty() ? none : loansOf(listid), announce);
    // The shift drops the loan bit and leaves the node's number.
    m_index.insert(id, node.internalId() >> 1);
    return node;
}

// Adds a node for the record the cursor stands on, without a rebuild. An unknown parent throws
// before the model is touched.
QModelIndex AssetTree::addCurrent(bool select)
{
    const qint64 id = m_cursor->integer(QStringLiteral("ID"));
    const qint64 pid = m_cursor->integer(QStringLiteral("PID"));
    const int parentNode = pid == 0 ? -1 : m_index.value(pid);
    if (pid != 0 && parentNode < 0)
        throw badParent(pid, id);
    const QModelIndex node =
        addNode(id, parentNode, m_cursor->bookmark(), m_cursor->text(QStringLiteral("caption")),
                pid == 0 ? QString() : m_cursor->text(QStringLiteral("listid")), true);
    if (select) {
        m_view->setCurrentIndex(node);
        m_view->setFocus();
    }
    return node;
}

QVector<AssetTree::Loan> AssetTree::loansOf(const QString& listid)
{
    // During a build the loans come from the table read beforehand, because the connection is busy
    // with the catalogue. At other times the asset's loans are queried afresh.
    if (m_building) {
        nocaseKeyInto(listid, m_loanKey);
        return m_loansOut.value(m_loanKey);
    }
    Dataset loans(m_conn);
    loans.open(
        QStringLiteral(
            "select id, borrowname, borrownumber, duedate from isborrow where borrowstatus=1 and aid=?"),
        {listid});
    const QString today = dateToText(QDate::currentDate());
    QVector<Loan> result;
    for (loans.first(); !loans.eof(); loans.next())
        result.append(Loan{loans.integer(QStringLiteral("id")), loans.integer(QStringLiteral("borrownumber")),
                           loans.text(QStringLiteral("borrowname")),
                           isOverdue(loans.text(QStringLiteral("duedate")), today)});
    return result;
}

bool AssetTree::makeCurrent(const QModelIndex& node)
{
    // Loans and invalid indexes have the mark -1, so for them the cursor stays where it is and the
    // result is false.
    const qint64 mark = m_model->markOf(node);
    if (mark < 0 || !m_cursor->isOpen())
        return false;
    return m_cursor->gotoBookmark(mark);
}

QModelIndex AssetTree::selectedNode() const
{
    const QModelIndex current = m_view->currentIndex();
    // The current index alone is not enough, since a row can be current without being selected.
    return current.isValid() && m_view->selectionModel()->isSelected(current) ? current : QModelIndex();
}

void AssetTree::setCaption(const QModelIndex& node, const QString& caption)
{
    m_model->setCaption(node, caption);
}

// Deletes the selected record unless something still depends on it. True means that the record is
// gone; this method does not itself take the row out of the model.
bool AssetTree::deleteSelected()
{
    const Operation operation(
        QString::fromUtf8(level(selectedNode()) == AssetLevel ? "删除资产" : "删除资产类别"));
    const QModelIndex node = selectedNode();
    if (!node.isValid())
        return false;
    static const char* refusals[] = {"有资产子项目，不能删除！", "有具体资产存有，不能删除！",
                                     "有相关资产借出事宜，不能删除！"};
    const int lvl = level(node);
    // Loan rows lie deeper than assets and are not deleted here. The check also keeps the level
    // within the refusal texts, which are indexed by it.
    if (lvl > AssetLevel)
        return false;
    // Loans count as rows, so this one test covers an asset that is lent out as well as a class
    // with entries below it.
    if (m_model->rowCount(node) > 0) {
        Messages::warn(QString::fromUtf8(refusals[lvl]));
        return false;
    }
    // The cursor has to stand on the node's record first, because the ID, the listid and the final
    // remove all refer to its current row.
    if (!makeCurrent(node))
        return false;
    // Asked again in the deleting transaction: another desk may have added a row below it or lent it
    // since the tree was built.
    const qint64 id = m_cursor->integer(QStringLiteral("ID"));
    const QString row = QStringLiteral("select ID from dictionary where ID = ?");
    // An asset is in use while a loan with status 1 names its listid; any other row is in use
    // while a catalogue row has it as its PID.
    const RecordUse use =
        lvl == AssetLevel
            ? RecordUse{row, id, QStringLiteral("select id from isborrow where borrowstatus = 1 and aid = ?"),
                        m_cursor->text(QStringLiteral("listid"))}
            : RecordUse{row, id, QStringLiteral("select ID from dictionary where PID = ?"), id};
    const bool deleted = deleteUnlessUsed(*m_cursor->connection(), use, [&] {
        if (lvl != AssetLevel)
            m_index.remove(id);
        m_cursor->remove();
    });
    if (!deleted)
        Messages::warn(QString::fromUtf8(refusals[lvl]));
    return deleted;
}

void AssetTree::setAllExpanded(bool expanded)
{
    if (expanded)
        m_view->expandAll();
    else
        m_view->collapseAll();
}

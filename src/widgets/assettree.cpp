#include "widgets/assettree.h"

#include "data/connection.h"
#include "data/convert.h"
#include "data/dataset.h"
#include "data/errors.h"
#include "data/text.h"
#include "widgets/messages.h"

#include <QApplication>
#include <algorithm>
#include <QBrush>
#include <QStyle>
#include <QTreeWidget>

const int AssetTree::MarkRole = Qt::UserRole + 1;

namespace {
QIcon nodeIcon()
{
    static const QIcon icon = QApplication::style()->standardIcon(QStyle::SP_FileIcon);
    return icon;
}

bool isCaptionRole(int role)
{
    return role == Qt::DisplayRole || role == Qt::EditRole;
}

// A node answers its caption, picture, row mark and colour itself instead of storing a copy of each in every
// node: the item's own column storage is made only when a caption is set afterwards.
class Node : public QTreeWidgetItem {
public:
    explicit Node(const QString& caption, qint64 mark = -1, bool overdue = false)
        : m_caption(caption), m_mark(mark), m_overdue(overdue)
    {
    }
    QVariant data(int column, int role) const override
    {
        if (column == 0 && isCaptionRole(role) && !m_captionSet)
            return m_caption;
        if (column == 0 && role == Qt::DecorationRole)
            return nodeIcon();
        if (column == 0 && role == AssetTree::MarkRole)
            return m_mark >= 0 ? QVariant(m_mark) : QVariant();
        if (column == 0 && role == Qt::ForegroundRole && m_overdue)
            return QBrush(Qt::red);
        return QTreeWidgetItem::data(column, role);
    }
    void setData(int column, int role, const QVariant& value) override
    {
        if (column == 0 && isCaptionRole(role) && !m_captionSet) {
            m_captionSet = true;
            m_caption = QString();
        }
        QTreeWidgetItem::setData(column, role, value);
    }

private:
    QString m_caption;
    qint64 m_mark;
    bool m_overdue;
    bool m_captionSet = false;
};

// Due dates are ISO day texts, so they compare as text; an empty one is never overdue.
bool isOverdue(const QString& due, const QString& today)
{
    return !due.isEmpty() && due < today;
}
} // namespace

AssetTree::AssetTree(QTreeWidget* tree, Dataset* cursor, Connection* conn, QObject* parent)
    : QObject(parent), m_cursor(cursor), m_conn(conn), m_tree(tree)
{
}

int AssetTree::level(const QTreeWidgetItem* item)
{
    int depth = 0;
    for (const QTreeWidgetItem* p = item ? item->parent() : nullptr; p; p = p->parent())
        ++depth;
    return depth;
}

QString AssetTree::loanCaption(qint64 id, const QString& borrower, qint64 quantity)
{
    return QStringLiteral("%1)%2[借:%3]").arg(id).arg(borrower).arg(quantity);
}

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

void AssetTree::build()
{
    m_tree->setUpdatesEnabled(false);
    m_index.entries.clear();
    m_tree->clear();
    struct Resume {
        QTreeWidget* tree;
        Dataset* cursor;
        bool controlsHeld = false;
        ~Resume()
        {
            if (controlsHeld)
                cursor->enableControls();
            tree->setUpdatesEnabled(true);
        }
    } resume{m_tree, m_cursor};

    m_cursor->close();
    m_cursor->setSql(QStringLiteral("SELECT * FROM dictionary ORDER BY ID "));
    // The tree reads only these; the commands read the other fields of the row they work on.
    m_cursor->setEagerColumns({QStringLiteral("ID"), QStringLiteral("PID"), QStringLiteral("caption"),
                               QStringLiteral("listid")});
    m_cursor->open();
    m_cursor->disableControls();
    resume.controlsHeld = true;
    m_tree->clear();
    m_index.entries.clear();
    // One pass over the loans out instead of one query per asset. Record order, as the asset's own
    // query gives it: left to itself the engine may pick the index by lending day.
    m_loansOut.clear();
    Dataset loans(m_conn);
    loans.open(QStringLiteral("select aid, id, borrowname, borrownumber, duedate from isborrow where borrowstatus=1 order by rowid"));
    const QString today = dateToText(QDate::currentDate());
    m_overdue = 0;
    for (int row = 0; row < loans.recordCount(); ++row) {
        const bool overdue = isOverdue(loans.textAt(row, 4), today);
        m_overdue += overdue;
        m_loansOut[nocaseKey(loans.textAt(row, 0))].append(
            Loan{loans.integerAt(row, 1), loans.textAt(row, 2), loans.integerAt(row, 3), overdue});
    }
    m_building = true;
    struct EndBuilding {
        AssetTree* tree;
        ~EndBuilding()
        {
            tree->m_building = false;
            tree->m_loansOut.clear();
        }
    } endBuilding{this};
    // The nodes are put together away from the view and handed to it at once: the view is told once,
    // not once per node. A damaged catalogue still shows the nodes built before the bad row.
    const Columns columns = cursorColumns();
    m_index.entries.reserve(m_cursor->recordCount());
    QList<QTreeWidgetItem*> top;
    struct HandOver {
        QTreeWidget* tree;
        QList<QTreeWidgetItem*>& items;
        ~HandOver() { tree->addTopLevelItems(items); }
    } handOver{m_tree, top};
    const int rows = m_cursor->recordCount();
    for (int row = 0; row < rows; ++row) {
        QTreeWidgetItem* parent = nullptr;
        QTreeWidgetItem* item = nullptr;
        try {
            item = makeNode(columns, row, parent);
        } catch (...) {
            m_cursor->setRecNo(row);
            throw;
        }
        if (parent)
            parent->addChild(item);
        else
            top.append(item);
    }
    // The cursor stands on its last row, as after walking the rows.
    m_cursor->last();
    if (onBuilt)
        onBuilt();
}

void AssetTree::rebuildAfterSave()
{
    const qint64 savedId = m_cursor->isOpen() && m_cursor->recNo() >= 0 ? m_cursor->integer(QStringLiteral("ID")) : 0;
    QVector<qint64> open;
    for (const NodeIndex::Entry& e : std::as_const(m_index.entries)) {
        if (e.node->isExpanded())
            open << e.id;
    }
    build();
    for (const qint64 id : std::as_const(open)) {
        if (QTreeWidgetItem* item = m_index.value(id))
            item->setExpanded(true);
    }
    QTreeWidgetItem* saved = m_index.value(savedId);
    if (!saved)
        return;
    m_tree->setCurrentItem(saved);
    m_tree->scrollToItem(saved);
    if (onSelected)
        onSelected(saved);
}

namespace {
template <class Entries> auto firstAtOrAfter(Entries& entries, qint64 id)
{
    return std::lower_bound(entries.begin(), entries.end(), id, [](const auto& e, qint64 key) { return e.id < key; });
}
} // namespace

void AssetTree::NodeIndex::insert(qint64 id, QTreeWidgetItem* node)
{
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

QTreeWidgetItem* AssetTree::NodeIndex::value(qint64 id) const
{
    const auto at = firstAtOrAfter(entries, id);
    return at != entries.cend() && at->id == id ? at->node : nullptr;
}

AssetTree::Columns AssetTree::cursorColumns() const
{
    Columns c;
    c.id = m_cursor->columnIndex(QStringLiteral("ID"));
    c.pid = m_cursor->columnIndex(QStringLiteral("PID"));
    c.caption = m_cursor->columnIndex(QStringLiteral("caption"));
    c.listid = m_cursor->columnIndex(QStringLiteral("listid"));
    if (c.id < 0 || c.pid < 0 || c.caption < 0 || c.listid < 0)
        throw DbError(QStringLiteral("%1: 目录缺少 ID、PID、caption 或 listid 列").arg(m_cursor->objectName()));
    return c;
}

QTreeWidgetItem* AssetTree::makeNode(const Columns& c, int row, QTreeWidgetItem*& parent)
{
    const qint64 pid = m_cursor->integerAt(row, c.pid);
    const qint64 id = m_cursor->integerAt(row, c.id);
    parent = nullptr;
    if (pid != 0) {
        parent = m_index.value(pid);
        if (!parent)
            throw DbError(QStringLiteral("'%1' is not a valid parent: catalogue row %2 has no parent row")
                              .arg(pid)
                              .arg(id));
    }
    auto* item = new Node(m_cursor->textAt(row, c.caption), m_cursor->markAt(row));
    if (parent) {
        const QString listid = m_cursor->textAt(row, c.listid);
        if (!listid.isEmpty()) {
            for (const Loan& loan : loansOf(listid)) {
                item->addChild(new Node(loanCaption(loan.id, loan.borrower, loan.quantity), -1, loan.overdue));
            }
        }
    }
    m_index.insert(id, item);
    return item;
}

QTreeWidgetItem* AssetTree::addCurrent(bool select)
{
    QTreeWidgetItem* parent = nullptr;
    QTreeWidgetItem* item = makeNode(cursorColumns(), m_cursor->recNo(), parent);
    if (parent)
        parent->addChild(item);
    else
        m_tree->addTopLevelItem(item);
    if (select) {
        m_tree->setCurrentItem(item);
        m_tree->setFocus();
    }
    return item;
}

QVector<AssetTree::Loan> AssetTree::loansOf(const QString& listid) const
{
    if (m_building) {
        nocaseKeyInto(listid, m_loanKey);
        return m_loansOut.value(m_loanKey);
    }
    Dataset loans(m_conn);
    loans.open(QStringLiteral("select id, borrowname, borrownumber, duedate from isborrow where borrowstatus=1 and aid=?"), {listid});
    const QString today = dateToText(QDate::currentDate());
    QVector<Loan> result;
    for (loans.first(); !loans.eof(); loans.next())
        result.append(Loan{loans.integer(QStringLiteral("id")), loans.text(QStringLiteral("borrowname")),
                           loans.integer(QStringLiteral("borrownumber")),
                           isOverdue(loans.text(QStringLiteral("duedate")), today)});
    return result;
}

bool AssetTree::makeCurrent(QTreeWidgetItem* item)
{
    const QVariant mark = item ? item->data(0, MarkRole) : QVariant();
    if (!mark.isValid() || !m_cursor->isOpen())
        return false;
    return m_cursor->gotoBookmark(mark.toLongLong());
}

QTreeWidgetItem* AssetTree::selectedNode() const
{
    QTreeWidgetItem* item = m_tree->currentItem();
    return item && item->isSelected() ? item : nullptr;
}

bool AssetTree::deleteSelected()
{
    QTreeWidgetItem* item = selectedNode();
    if (!item)
        return false;
    static const char* refusals[] = {"有资产子项目，不能删除！", "有具体资产存有，不能删除！",
                                     "有相关资产借出事宜，不能删除！"};
    const int lvl = level(item);
    if (lvl > AssetLevel)
        return false;
    if (item->childCount() > 0) {
        Messages::warn(QString::fromUtf8(refusals[lvl]));
        return false;
    }
    if (!makeCurrent(item))
        return false;
    if (lvl != AssetLevel)
        m_index.remove(m_cursor->integer(QStringLiteral("ID")));
    m_cursor->remove();
    return true;
}

void AssetTree::setAllExpanded(bool expanded)
{
    if (expanded)
        m_tree->expandAll();
    else
        m_tree->collapseAll();
}

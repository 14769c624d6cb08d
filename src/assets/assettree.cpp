/*
 * Fills a tree widget from the dictionary table and finds the table row behind a node again.
 * build() walks the shared cursor in ID order and has addCurrent hang each row under the item that
 * m_index holds for its PID, with the asset's loans out as children. Catalogue items carry the
 * row's cursor bookmark, which makeCurrent uses to move the cursor back; loan nodes carry none.
 * deleteSelected depends on that move, because the removal acts on the row the cursor stands on.
 */
#include "assets/assettree.h"

#include "data/connection.h"
#include "data/dataset.h"
#include "data/errors.h"
#include "data/text.h"
#include "widgets/messages.h"

#include <QApplication>
#include <QStyle>
#include <QTreeWidget>

const int AssetTree::MarkRole = Qt::UserRole + 1;

namespace {
QIcon nodeIcon()
{
    // Fetched on the first call rather than at static initialisation, because the style needs a
    // running QApplication.
    static const QIcon icon = QApplication::style()->standardIcon(QStyle::SP_FileIcon);
    return icon;
}
} // namespace

AssetTree::AssetTree(QTreeWidget* tree, Dataset* cursor, Connection* conn)
    : m_cursor(cursor), m_conn(conn), m_tree(tree)
{
}

int AssetTree::level(const QTreeWidgetItem* item)
{
    // Counts the ancestors, so a top-level item gives 0. A null item gives 0 as well, so callers
    // have to test for null themselves.
    int depth = 0;
    for (const QTreeWidgetItem* p = item ? item->parent() : nullptr; p; p = p->parent())
        ++depth;
    return depth;
}

QString AssetTree::loanCaption(qint64 id, const QString& borrower, qint64 quantity)
{
    // Loan 12 of 3 pieces to Li reads "12)Li[借:3]"; loanNumber depends on the number standing
    // before the first bracket.
    return QStringLiteral("%1)%2[借:%3]").arg(id).arg(borrower).arg(quantity);
}

int AssetTree::loanNumber(const QString& caption)
{
    // Takes the digits before the first ')', so "12)Li[借:3]" gives 12. A caption without the
    // bracket, with nothing before it, or with text that is no int gives 0.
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
    m_index.clear();
    m_tree->clear();
    // The destructor also runs when a query or addCurrent throws, so the widget does not stay
    // frozen. controlsHeld makes sure that enableControls only answers a disableControls that was
    // really made.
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
    // A parent has to come before its children, since addCurrent throws when the PID is not
    // indexed yet; ID order gives this as long as children have the larger IDs.
    m_cursor->setSql(QStringLiteral("SELECT * FROM dictionary ORDER BY ID "));
    m_cursor->open();
    m_cursor->disableControls();
    resume.controlsHeld = true;
    m_tree->clear();
    m_index.clear();
    // One pass over the loans out instead of one query per asset; the order per asset is the same.
    m_loansOut.clear();
    Dataset loans(m_conn);
    loans.open(QStringLiteral("select aid, id, borrowname, borrownumber from isborrow where borrowstatus=1"));
    for (loans.first(); !loans.eof(); loans.next())
        m_loansOut[nocaseKey(loans.text(QStringLiteral("aid")))].append(Loan{loans.integer(QStringLiteral("id")),
                                                                  loans.text(QStringLiteral("borrowname")),
                                                                  loans.integer(QStringLiteral("borrownumber"))});
    // While this is set loansOf answers from the map filled above. The guard below resets it even
    // on an exception, so that a later addCurrent queries the table instead of an emptied map.
    m_building = true;
    struct EndBuilding {
        AssetTree* tree;
        ~EndBuilding()
        {
            tree->m_building = false;
            tree->m_loansOut.clear();
        }
    } endBuilding{this};
    m_cursor->first();
    while (!m_cursor->eof()) {
        addCurrent(false);
        m_cursor->next();
    }
}

QTreeWidgetItem* AssetTree::addCurrent(bool select)
{
    const qint64 pid = m_cursor->integer(QStringLiteral("PID"));
    const QString id = m_cursor->text(QStringLiteral("ID"));
    auto* item = new QTreeWidgetItem(QStringList{m_cursor->text(QStringLiteral("caption"))});
    item->setIcon(0, nodeIcon());
    item->setData(0, MarkRole, m_cursor->bookmark());
    if (pid == 0) {
        m_tree->addTopLevelItem(item);
    } else {
        QTreeWidgetItem* parent = m_index.value(QString::number(pid));
        if (!parent) {
            // The item has no parent yet and nothing else would free it.
            delete item;
            throw DbError(QStringLiteral("'%1' is not a valid parent: catalogue row %2 has no parent row")
                              .arg(pid)
                              .arg(id));
        }
        parent->addChild(item);
        // Rows with a listid are the assets; class and subclass rows have none and get no loan
        // nodes.
        const QString listid = m_cursor->text(QStringLiteral("listid"));
        if (!listid.isEmpty()) {
            for (const Loan& loan : loansOf(listid)) {
                auto* node = new QTreeWidgetItem(QStringList{loanCaption(loan.id, loan.borrower, loan.quantity)});
                node->setIcon(0, nodeIcon());
                item->addChild(node);
            }
        }
    }
    m_index.insert(id, item);
    if (select) {
        m_tree->setCurrentItem(item);
        m_tree->setFocus();
    }
    return item;
}

QVector<AssetTree::Loan> AssetTree::loansOf(const QString& listid) const
{
    if (m_building)
        return m_loansOut.value(nocaseKey(listid));
    Dataset loans(m_conn);
    loans.open(QStringLiteral("select id, borrowname, borrownumber from isborrow where borrowstatus=1 and aid=?"), {listid});
    QVector<Loan> result;
    for (loans.first(); !loans.eof(); loans.next())
        result.append(Loan{loans.integer(QStringLiteral("id")), loans.text(QStringLiteral("borrowname")),
                           loans.integer(QStringLiteral("borrownumber"))});
    return result;
}

bool AssetTree::makeCurrent(QTreeWidgetItem* item)
{
    // No item, or a loan node, yields an invalid mark and leaves the cursor where it is.
    const QVariant mark = item ? item->data(0, MarkRole) : QVariant();
    if (!mark.isValid() || !m_cursor->isOpen())
        return false;
    return m_cursor->gotoBookmark(mark.toLongLong());
}

QTreeWidgetItem* AssetTree::selectedNode() const
{
    QTreeWidgetItem* item = m_tree->currentItem();
    // Qt can keep an item current after its selection is cleared; such an item does not count as
    // selected here.
    return item && item->isSelected() ? item : nullptr;
}

bool AssetTree::deleteSelected()
{
    QTreeWidgetItem* item = selectedNode();
    if (!item)
        return false;
    // Indexed by level, so the order must follow the depth: class, subclass, asset. Deeper nodes
    // are turned away before the lookup.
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
    // The ID must be read before remove() takes the row away from under the cursor.
    if (lvl != AssetLevel)
        m_index.remove(m_cursor->text(QStringLiteral("ID")));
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

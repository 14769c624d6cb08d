#pragma once

#include <QHash>
#include <functional>
#include <QMap>
#include <QObject>
#include <QString>
#include <QVector>

class Connection;
class Dataset;
class QTreeWidget;
class QTreeWidgetItem;

// The asset tree: classes, subclasses and assets of the catalogue cursor, and under each asset its
// loans still out. Class, subclass and asset nodes carry a mark of their cursor row.
class AssetTree : public QObject {
    Q_OBJECT
public:
    enum Level { ClassLevel = 0, SubclassLevel = 1, AssetLevel = 2, LoanLevel = 3 };
    static const int MarkRole;

    AssetTree(QTreeWidget* tree, Dataset* cursor, Connection* conn, QObject* parent = nullptr);

    // Replaces the whole tree with the catalogue and the loans still out; throws on a damaged catalogue.
    void build();
    // Builds the tree again after a save of the cursor's current row: the nodes that were open open again,
    // and that row's node is selected (the row current, onSelected told), the entry page left as it is.
    void rebuildAfterSave();
    // Adds the node of the cursor's current row (with its loans) to the existing tree.
    QTreeWidgetItem* addCurrent(bool select);
    // Deletes the selected node's row after the refusals; true when a row was deleted.
    bool deleteSelected();
    void setAllExpanded(bool expanded);
    // The node the operator selected, or null. The current item alone is not a choice: Qt makes the
    // first node current, unselected, when the focus comes back to a tree without a selection.
    QTreeWidgetItem* selectedNode() const;
    // Makes the node's row current; false for a node without a mark (a loan).
    bool makeCurrent(QTreeWidgetItem* item);

    static int level(const QTreeWidgetItem* item);
    static QString loanCaption(qint64 id, const QString& borrower, qint64 quantity);
    // The loan number written before the first ")" of the trimmed caption, 0 when there is none.
    static int loanNumber(const QString& caption);

    QTreeWidget* widget() const { return m_tree; }
    // Loans out past their due date, as of the last build.
    int overdueCount() const { return m_overdue; }
    // Told after each build.
    std::function<void()> onBuilt;
    // Told when a rebuild after a save selected the saved row's node, as a click would have.
    std::function<void(QTreeWidgetItem*)> onSelected;

private:
    struct Loan {
        qint64 id;
        QString borrower;
        qint64 quantity;
        bool overdue; // due before today: drawn in red
    };
    QVector<Loan> loansOf(const QString& listid) const;
    struct Columns {
        int id = -1;
        int pid = -1;
        int caption = -1;
        int listid = -1;
    };
    Columns cursorColumns() const;
    // The node of a cursor row with its loan nodes, not yet in the tree; parent is null for a class.
    QTreeWidgetItem* makeNode(const Columns& c, int row, QTreeWidgetItem*& parent);

    Dataset* m_cursor;
    Connection* m_conn;
    QTreeWidget* m_tree;
    // Row ID -> node, sorted by ID: the catalogue comes in ID order, so a build only appends.
    struct NodeIndex {
        struct Entry {
            qint64 id;
            QTreeWidgetItem* node;
        };
        QVector<Entry> entries;
        void insert(qint64 id, QTreeWidgetItem* node);
        void remove(qint64 id);
        QTreeWidgetItem* value(qint64 id) const;
    };
    NodeIndex m_index;
    // While building: every loan still out, by asset number, read in one pass.
    QHash<QString, QVector<Loan>> m_loansOut;
    mutable QString m_loanKey; // the asset number looked up, its storage reused
    bool m_building = false;
    int m_overdue = 0;
};

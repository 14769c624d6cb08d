#pragma once

#include <QAbstractItemModel>
#include <QHash>
#include <QObject>
#include <QString>
#include <QVector>
#include <functional>

class Connection;
class Dataset;
class QTreeView;
class RowCells;

// The asset tree's nodes in plain arrays: classes, subclasses and assets of the catalogue (children by
// index), and under each asset its loans still out. A node's index carries its place in the arrays.
class AssetModel : public QAbstractItemModel {
    Q_OBJECT
public:
    struct Loan {
        qint64 id;
        qint64 quantity;
        QString borrower;
        bool overdue; // due before today: drawn in red
    };

    using QAbstractItemModel::QAbstractItemModel;

    QModelIndex index(int row, int column, const QModelIndex& parent = QModelIndex()) const override;
    QModelIndex parent(const QModelIndex& child) const override;
    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    bool hasChildren(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

    void beginReset() { beginResetModel(); }
    void endReset() { endResetModel(); }
    void clear();
    // Appends a catalogue row's node as the last child of parent (a class when parent is invalid), with
    // its loans as its first children; inserted rows are announced unless the model is being reset.
    QModelIndex append(qint64 id, qint64 mark, const QString& caption, const QModelIndex& parent,
                       const QVector<Loan>& loans, bool announce);
    void setCaption(const QModelIndex& index, const QString& caption);
    // A catalogue node's ID and mark; -1 for a loan or an invalid index.
    qint64 idOf(const QModelIndex& index) const;
    qint64 markOf(const QModelIndex& index) const;
    int nodeCount() const { return int(m_nodes.size()); }
    QModelIndex nodeIndex(int node) const;
    static int level(const QModelIndex& index);

    // Public only so that it can be moved as bytes.
    struct Node {
        qint64 id;
        qint64 mark;
        QString caption;
        QVector<int> children; // node numbers, after the loans
        int parent;            // -1 for a class
        int row;               // among the parent's children, loans counted
        int firstLoan;
        int loans;
    };

private:
    // An index's internal id: a node's number times two, or a loan's number times two plus one.
    static bool isLoan(const QModelIndex& index) { return index.internalId() & 1; }
    static int numberOf(const QModelIndex& index) { return int(index.internalId() >> 1); }
    QString loanCaption(int loan) const;

    QVector<Node> m_nodes;
    QVector<int> m_top;
    QVector<Loan> m_loans;
    QVector<int> m_loanAsset; // the node each loan hangs under
};

Q_DECLARE_TYPEINFO(AssetModel::Node, Q_RELOCATABLE_TYPE);
Q_DECLARE_TYPEINFO(AssetModel::Loan, Q_RELOCATABLE_TYPE);

// The asset tree: classes, subclasses and assets of the catalogue cursor, and under each asset its
// loans still out. Class, subclass and asset nodes carry a mark of their cursor row.
class AssetTree : public QObject {
    Q_OBJECT
public:
    enum Level { ClassLevel = 0, SubclassLevel = 1, AssetLevel = 2, LoanLevel = 3 };

    AssetTree(QTreeView* view, Dataset* cursor, Connection* conn, QObject* parent = nullptr);

    // Replaces the whole tree with the catalogue and the loans still out; throws on a damaged catalogue.
    void build();
    // Builds the tree again after a save of the cursor's current row: the nodes that were open open again,
    // and that row's node is selected (the row current, onSelected told), the entry page left as it is.
    void rebuildAfterSave();
    // Builds the tree again after another desk's change: the nodes that were open open again, the selected
    // node (a loan by its number) is selected again without being told, the cursor stays on its row and the
    // view where it was scrolled to.
    void refresh();
    // Adds the node of the cursor's current row (with its loans) to the existing tree.
    QModelIndex addCurrent(bool select);
    // Deletes the selected node's row after the refusals; true when a row was deleted.
    bool deleteSelected();
    void setAllExpanded(bool expanded);
    // The node the operator selected, or invalid. The current index alone is not a choice: Qt makes the
    // first node current, unselected, when the focus comes back to a tree without a selection.
    QModelIndex selectedNode() const;
    // Makes the node's row current; false for a node without a mark (a loan).
    bool makeCurrent(const QModelIndex& node);
    // The node of the catalogue row with that ID, or invalid.
    QModelIndex nodeOfId(qint64 id) const;
    // Shows another caption on a class, subclass or asset node.
    void setCaption(const QModelIndex& node, const QString& caption);

    static int level(const QModelIndex& node);
    static QString caption(const QModelIndex& node);
    static QString loanCaption(qint64 id, const QString& borrower, qint64 quantity);
    // The loan number written before the first ")" of the trimmed caption, 0 when there is none.
    static int loanNumber(const QString& caption);

    QTreeView* widget() const { return m_view; }
    AssetModel* model() const { return m_model; }
    // Loans out past their due date, as of the last build.
    int overdueCount() const { return m_overdue; }
    // Told after each build.
    std::function<void()> onBuilt;
    // Told when a rebuild after a save selected the saved row's node, as a click would have.
    std::function<void(const QModelIndex&)> onSelected;

private:
    using Loan = AssetModel::Loan;
    // The ids of the open nodes, and opening them again after a build.
    QVector<qint64> openNodes() const;
    void reopen(const QVector<qint64>& open);
    QVector<Loan> loansOf(const QString& listid);
    // Reads the loans still out, by folded asset number, and counts the overdue ones.
    void readLoansOut();
    // The node of a catalogue row with its loans; parentNode is -1 for a class.
    QModelIndex addNode(qint64 id, int parentNode, qint64 mark, const QString& caption, const QString& listid,
                        bool announce);

    Dataset* m_cursor;
    Connection* m_conn;
    QTreeView* m_view;
    AssetModel* m_model;
    // Row ID -> node number, sorted by ID: the catalogue comes in ID order, so a build only appends.
    struct NodeIndex {
        struct Entry {
            qint64 id;
            int node;
        };
        QVector<Entry> entries;
        void insert(qint64 id, int node);
        void remove(qint64 id);
        int value(qint64 id) const;
    };
    NodeIndex m_index;
    // While building: every loan still out, by asset number, read in one pass.
    QHash<QString, QVector<Loan>> m_loansOut;
    QString m_loanKey; // the asset number looked up, its storage reused
    bool m_building = false;
    int m_overdue = 0;
};

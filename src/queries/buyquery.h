#pragma once

#include <QDialog>
#include <QStringList>
#include <QVector>

class DataGrid;
class DataSource;
class Dataset;
class QLineEdit;
class QTreeWidget;
class QTreeWidgetItem;

// What tells the purchase, repair and scrap histories apart; everything else is one design.
struct HistoryKind {
    QString objectName;
    QString groupCaption;
    QString table;
    QString printTitle;
    QStringList fields; // grid columns, left to right
    QStringList titles;
    QString centred; // a column whose cells are centred; empty for none
};

namespace HistoryKinds {
extern const HistoryKind Purchase; // frmbuyquery
extern const HistoryKind Repair;   // frmxiuquery
extern const HistoryKind Scrap;    // frmbadquery
} // namespace HistoryKinds

// A history dialog ("查询"): the catalogue tree beside the records of one history table.
class THistoryQuery : public QDialog {
    Q_OBJECT
public:
    THistoryQuery(const HistoryKind& kind, QWidget* parent = nullptr);

    const HistoryKind& kind() const { return m_kind; }
    Dataset* catalogue() const { return m_catalogue; }
    Dataset* result() const { return m_result; }

public slots:
    void FormShow();
    void TreeView1Click();
    void btnqueryClick();
    void btnallClick();
    void btnlistidClick();
    void btnprintClick();
    void btnexportClick();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void buildTree();
    // Columns fitted to their texts after each query, then widened in proportion to fill the grid.
    void fitToGrid();
    void stretchColumns();

    HistoryKind m_kind;
    Dataset* m_catalogue;
    Dataset* m_result;
    DataSource* m_idSource;
    DataSource* m_captionSource = nullptr; // only while an asset is chosen
    QTreeWidget* m_tree;
    QLineEdit* m_listidSearch;
    QLineEdit* m_caption;
    QLineEdit* m_listid;
    DataGrid* m_grid;
    QObject* m_gridViewport = nullptr; // kept at installation: compared while the grid may be going
    QVector<int> m_fitted;             // column widths before stretching
    bool m_stretching = false;
};

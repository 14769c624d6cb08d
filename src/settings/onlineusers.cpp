/*
 * Shows which desks are connected to the server database, or a note alone when a local file is in
 * use. FormShow() does all the reading: it fetches the desks, words the note and rebuilds the
 * table, and the refresh button simply runs it again. The constructor only lays out the widgets,
 * so the screen is empty until FormShow() has run.
 */
#include "settings/onlineusers.h"

#include "data/desks.h"
#include "data/dm.h"
#include "widgets/controls.h"
#include "widgets/guard.h"

#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

Tfrmonline::Tfrmonline(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("frmonline"));
    setWindowTitle(QStringLiteral("在线用户"));
    m_note = new QLabel;
    m_note->setObjectName(QStringLiteral("lblOnlineNote"));
    m_note->setWordWrap(true);
    m_note->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    m_desks = new QTableWidget(0, 4);
    m_desks->setObjectName(QStringLiteral("gridOnline"));
    m_desks->setHorizontalHeaderLabels({QStringLiteral("计算机"), QStringLiteral("用户"),
                                        QStringLiteral("登录时间"), QStringLiteral("最后操作")});
    m_desks->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_desks->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_desks->verticalHeader()->hide();
    m_desks->horizontalHeader()->setStretchLastSection(true);
    auto* refresh = button(QStringLiteral("btnRefresh"), QStringLiteral("刷新"));
    auto* exit = button(QStringLiteral("btnExit"), QStringLiteral("退出"));
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_note);
    layout->addWidget(m_desks, 1);
    layout->addLayout(buttonRow({refresh, exit}));
    onEvent(refresh, &QPushButton::clicked, this, [this] { FormShow(); });
    connect(exit, &QPushButton::clicked, this, &QDialog::reject);
    resize(640, 360);
}

void Tfrmonline::FormShow()
{
    const bool server = dm->conn.isServer();
    const QVector<Desks::Desk> desks = Desks::connected(dm->conn);
    m_note->setText(server ? QStringLiteral("连接到%1的终端：%2 台（本机加粗显示）。")
                                 .arg(dm->conn.displayName())
                                 .arg(desks.size())
                           : QStringLiteral("正在使用本机数据库文件：只有服务器数据库才能由多台终端同时使用，"
                                            "这里只有本机一台。"));
    // A hidden table takes no room in the layout, so this must come before the height is cut down
    // at the end.
    m_desks->setVisible(server);
    // Surplus rows from an earlier reading are dropped here, and setItem() below deletes the item
    // it replaces, so refreshing leaves nothing behind.
    m_desks->setRowCount(int(desks.size()));
    for (int row = 0; row < desks.size(); ++row) {
        const Desks::Desk& d = desks.at(row);
        // A desk without an operation gets an empty cell instead of a lone time.
        const QString last = d.lastOperation.isEmpty() ? QString() : d.lastAt + u' ' + d.lastOperation;
        // Same order as the four header labels set in the constructor.
        const QString cells[] = {d.machine, d.account, d.since, last};
        for (int column = 0; column < 4; ++column) {
            auto* item = new QTableWidgetItem(cells[column]);
            // font() returns a copy, so the changed font has to be set back on the item.
            QFont font = item->font();
            font.setBold(d.own);
            item->setFont(font);
            m_desks->setItem(row, column, item);
        }
    }
    m_desks->resizeColumnsToContents();
    // Without the list, the note alone: no empty room under it.
    if (!server)
        resize(width(), minimumSizeHint().height());
}

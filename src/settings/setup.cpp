#include "settings/setup.h"

#include "data/dm.h"
#include "data/oplog.h"
#include "data/text.h"
#include "widgets/controls.h"
#include "widgets/datagrid.h"
#include "widgets/datasource.h"
#include "widgets/guard.h"
#include "widgets/messages.h"
#include "widgets/modal.h"

#include <QCloseEvent>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTableView>
#include <QVBoxLayout>

namespace Lookups {
// The number selects the rows by combounit.type. The query's number does not follow it: Purposes
// pairs type 4 with set2ADOQuery, JobTitles type 2 with set4ADOQuery.
const LookupKind Units{QStringLiteral("frmsetup"),
                       1,
                       QStringLiteral("计量单位设置："),
                       QStringLiteral("计量单位:[***]"),
                       {QStringLiteral("计量单位"), QStringLiteral("描  述")},
                       QStringLiteral("红字栏提示输入不能为空!!"),
                       &Tdm::set1ADOQuery};
const LookupKind Rooms{QStringLiteral("frmsetup2"),
                       3,
                       QStringLiteral("存放位置设置："),
                       QStringLiteral("存放单位:[***]"),
                       {QStringLiteral("存放单位"), QStringLiteral("描  述")},
                       QStringLiteral("存放单位不能为空!!"),
                       &Tdm::set3ADOQuery};
const LookupKind Purposes{QStringLiteral("frmsetup3"),
                          4,
                          QStringLiteral("资产用途设置："),
                          QStringLiteral("资产用途:[***]"),
                          {QStringLiteral("用   途"), QStringLiteral("描    述")},
                          QStringLiteral("用途不能为空!!"),
                          &Tdm::set2ADOQuery};
const LookupKind JobTitles{QStringLiteral("frmsetup4"),
                           2,
                           QStringLiteral("职务设置："),
                           QStringLiteral("职务情况:[***]"),
                           {QStringLiteral("职   务"), QStringLiteral("描    述")},
                           QStringLiteral("职务不能为空!!"),
                           &Tdm::set4ADOQuery};
} // namespace Lookups

void openLookupScreen(QWidget* owner, const LookupKind& kind)
{
    showFilled<Tfrmsetup>(owner, kind);
}

Tfrmsetup::Tfrmsetup(const LookupKind& kind, QWidget* parent)
    : QDialog(parent), m_kind(kind), m_query(dm->*kind.dataset)
{
    setObjectName(kind.objectName);
    setWindowTitle(QStringLiteral("参数设置："));

    m_grid = named(new DataGrid, QStringLiteral("DBGridEh1"));
    m_grid->setColumns({QStringLiteral("name"), QStringLiteral("memo")}, kind.titles);
    m_grid->setDataset(m_query);
    m_grid->setMinimumWidth(300);
    m_grid->view()->horizontalHeader()->setStretchLastSection(true);

    m_name = lineEdit(QStringLiteral("edtName"));
    m_memo = memoBox(QStringLiteral("memMemo"));
    m_source = new DataSource(m_query, this);
    m_source->bind(m_name, QStringLiteral("name"));
    m_source->bind(m_memo, QStringLiteral("memo"));

    QLabel* nameLabel = redLabel(kind.nameLabel);
    m_add = button(QStringLiteral("btnAdd"), QStringLiteral("增加"));
    m_delete = button(QStringLiteral("btnDelete"), QStringLiteral("删除"));
    m_save = button(QStringLiteral("btnSave"), QStringLiteral("保存"));
    m_cancel = button(QStringLiteral("btnCancel"), QStringLiteral("取消"));
    // "增加" and "删除" never become the default: a pressed "增加" disables itself, and a disabled default
    // would swallow Enter.
    for (QPushButton* b : {m_add, m_delete})
        b->setAutoDefault(false);

    auto* group = named(new QGroupBox(kind.groupCaption), QStringLiteral("GroupBox1"));
    auto* fields = new QVBoxLayout(group);
    fields->addWidget(nameLabel);
    fields->addWidget(m_name);
    fields->addWidget(new QLabel(QStringLiteral("备注：")));
    fields->addWidget(m_memo, 1);
    auto* commands = new QHBoxLayout;
    commands->addWidget(m_add);
    commands->addWidget(m_delete);
    commands->addWidget(m_save);
    fields->addLayout(commands);

    auto* right = new QVBoxLayout;
    right->addWidget(group, 1);
    right->addLayout(buttonRow({m_cancel}, Qt::AlignRight));

    auto* layout = new QHBoxLayout(this);
    layout->addWidget(m_grid, 3);
    layout->addLayout(right, 2);
    resize(620, 340);
    fixedDialog(this, false);
    // Enter in the name box saves. Marked once the button is in the dialog: only then does the dialog keep
    // it as the default to return to after another button had the focus.
    m_save->setDefault(true);

    onEvent(m_add, &QPushButton::clicked, this, [this] { btnAddClick(); });
    onEvent(m_save, &QPushButton::clicked, this, [this] { btnSaveClick(); });
    onEvent(m_delete, &QPushButton::clicked, this, [this] { btnDeleteClick(); });
    connect(m_cancel, &QPushButton::clicked, this, &Tfrmsetup::reject);

    // Moving to another row first saves what the boxes hold, or stays where it is.
    m_gridView = m_grid->view();
    m_gridView->installEventFilter(this);
    m_gridViewport = m_gridView->viewport();
    m_gridViewport->installEventFilter(this);
}

Tfrmsetup::~Tfrmsetup()
{
    // The query is the data module's: a row left half-entered must not be posted by its next user.
    m_query->cancel();
}

void Tfrmsetup::FormShow()
{
    // Rooms, for example, runs this with type=3. The query's record numbers serve directly as grid
    // rows below.
    m_query->open(QStringLiteral("select * from combounit where type=%1 order by id").arg(m_kind.type));
    m_grid->setColumns({QStringLiteral("name"), QStringLiteral("memo")}, m_kind.titles);
    m_grid->setColumnWidth(0, 140);
    // New columns leave the grid without a current row; show the one the boxes edit.
    if (m_query->recNo() >= 0)
        m_grid->view()->selectRow(m_query->recNo());
}

bool Tfrmsetup::entering() const
{
    // Asking the query avoids a separate flag that could disagree with it after a failed post() or
    // a cancel().
    return m_query->state() == Dataset::Insert;
}

void Tfrmsetup::setEntering(bool entering)
{
    m_save->setEnabled(entering);
    // "取消" stays: it gives up the new row.
    for (QPushButton* b : {m_add, m_delete})
        b->setEnabled(!entering);
}

void Tfrmsetup::abandonNewRow()
{
    // The cancel has to come first: it ends the Insert state, and recNo() then gives the row to
    // select again, or a negative number when there is none.
    m_query->cancel();
    setEntering(false);
    if (m_query->recNo() >= 0)
        m_grid->view()->selectRow(m_query->recNo());
}

bool Tfrmsetup::pending() const
{
    if (entering())
        return true;
    if (!m_query->isOpen() || m_query->recNo() < 0)
        return false;
    // The raw box text is compared, although save() trims it: a stored "kg" with "kg " in the box
    // is pending, and the save writes "kg" again.
    return m_name->text() != m_query->text(QStringLiteral("name")) ||
           m_memo->toPlainText() != m_query->text(QStringLiteral("memo"));
}

void Tfrmsetup::btnAddClick()
{
    m_query->first();
    m_query->append();
    // No row of the grid is the one being entered: a click on any of them is a move away from it.
    m_grid->view()->selectionModel()->clear();
    setEntering(true);
    m_name->setFocus();
}

bool Tfrmsetup::save()
{
    const Operation operation(QStringLiteral("修改选项"));
    const QString name = trimmed(m_name->text());
    if (name.isEmpty()) {
        Messages::show(m_kind.emptyName, QStringLiteral("提示"), Messages::Information, Messages::Ok, this);
        return false;
    }
    const QString memo = trimmed(m_memo->toPlainText());
    m_query->edit();
    m_query->setValue(QStringLiteral("type"), m_kind.type);
    m_query->setValue(QStringLiteral("name"), name);
    m_query->setValue(QStringLiteral("memo"), memo);
    try {
        m_query->post();
    } catch (...) {
        setEntering(entering());
        throw;
    }
    setEntering(false);
    return true;
}

void Tfrmsetup::btnSaveClick()
{
    save();
}

void Tfrmsetup::btnDeleteClick()
{
    const Operation operation(QStringLiteral("删除选项"));
    if (!Messages::confirm(QStringLiteral("请确定您已经准备删除了，否则取消!!"), QStringLiteral("提示"),
                           Messages::Information, this))
        return;
    m_query->remove();
}

void Tfrmsetup::reject()
{
    // Escape and "取消" first give up a new row, with nothing written; the next one closes the screen.
    if (entering()) {
        abandonNewRow();
        return;
    }
    QDialog::reject();
}

void Tfrmsetup::closeEvent(QCloseEvent* event)
{
    // Closing the window gives up a new row and closes.
    if (entering())
        abandonNewRow();
    // QDialog::closeEvent calls reject() on a visible dialog. With the new row still open, that
    // call would just give up the row and the window would stay, hence the order.
    QDialog::closeEvent(event);
}

bool Tfrmsetup::eventFilter(QObject* watched, QEvent* event)
{
    QTableView* view = m_gridView;
    bool moves = false;
    if (watched == m_gridViewport &&
        (event->type() == QEvent::MouseButtonPress || event->type() == QEvent::MouseButtonDblClick)) {
        const QModelIndex at = view->indexAt(static_cast<QMouseEvent*>(event)->position().toPoint());
        // A press on the current row is no move. After btnAddClick() has cleared the selection
        // model the current row is -1, so even row 0 counts as one: 0 != -1.
        moves = at.isValid() && at.row() != view->currentIndex().row();
    } else if (watched == view && event->type() == QEvent::KeyPress) {
        switch (static_cast<QKeyEvent*>(event)->key()) {
        case Qt::Key_Up:
        case Qt::Key_Down:
        case Qt::Key_PageUp:
        case Qt::Key_PageDown:
        case Qt::Key_Home:
        case Qt::Key_End:
            // The key alone decides, without looking at where it leads: Down on the last row still
            // saves pending input.
            moves = true;
            break;
        default:
            break;
        }
    }
    if (!moves || !pending())
        return QDialog::eventFilter(watched, event);
    bool saved = false;
    // saved stays false when save() throws, so an error counts like a refusal and the event is
    // swallowed. After a good save the event goes on to the grid, which then moves the row.
    runGuarded([this, &saved] { saved = save(); });
    // A refused or failed save keeps the row where it is, with the operator's input.
    return !saved;
}

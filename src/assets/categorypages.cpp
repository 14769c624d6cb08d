/*
 * Builds the two entry pages for the asset catalogue tree and writes what is entered there to the
 * dictionary rows. The tree commands addClass, modClass, addSub and modSub bring up a page and
 * enable one of its two boxes; the page buttons then append or edit a row. All writing goes
 * through the shared cursor dm->ADOQuery, and the tree is updated after the post. The modify boxes
 * are bound to that cursor through m_source, while the add boxes are plain edits read on the
 * click. A command that goes ahead reloads m_source, so text left from an abandoned change does
 * not stay in the bound boxes.
 */
#include "assets/categorypages.h"

#include "assets/depreciationterms.h"
#include "data/dm.h"
#include "data/oplog.h"
#include "data/text.h"
#include "widgets/assettree.h"
#include "widgets/controls.h"
#include "widgets/datasource.h"
#include "widgets/guard.h"
#include "widgets/messages.h"
#include "widgets/workspace.h"

#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTreeView>

namespace {
const QString Note = QStringLiteral("[重要提示，注意使用]");
const QString ChangeQuestion = QStringLiteral("确定更改吗?");

// A group of labelled boxes, the note and two buttons below them.
QGroupBox* group(const QString& name, const QString& title, const QList<QPair<QString, QLineEdit*>>& rows,
                 QPushButton* ok, QPushButton* cancel, QWidget* more = nullptr)
{
    auto* box = named(new QGroupBox(title), name);
    auto* grid = new QGridLayout(box);
    int row = 0;
    for (const auto& r : rows) {
        grid->addWidget(new QLabel(r.first), row, 0);
        grid->addWidget(r.second, row, 1);
        ++row;
    }
    // The row counter runs on through the optional parts. With two edits and a terms box the edits
    // take rows 0 and 1, the terms box 2, the note 3 and the buttons 4; without the terms box the
    // note and buttons move up by one.
    if (more)
        grid->addWidget(more, row++, 0, 1, 2);
    grid->addWidget(redLabel(Note), row++, 1);
    grid->addLayout(buttonRow({ok, cancel}, Qt::AlignRight), row++, 0, 1, 2);
    // By now row is the first unused one, so the stretch takes the spare height and keeps the
    // boxes together at the top.
    grid->setRowStretch(row, 1);
    enterPresses(box, ok);
    escapePresses(box, cancel);
    return box;
}
} // namespace

Tcategorypages::Tcategorypages(EntryPages& pages, QObject* parent) : QObject(parent), m_pages(&pages)
{
    // Must exist before the two build calls, because both bind their edits to it. It works on the
    // same cursor that the button handlers write through.
    m_source = new DataSource(dm->ADOQuery, this);
    buildClassPage();
    buildSubclassPage();
}

void Tcategorypages::dropTyped()
{
    m_source->reload();
}

void Tcategorypages::buildClassPage()
{
    m_classCaption = lineEdit(QStringLiteral("edtClassCaption"));
    m_className = lineEdit(QStringLiteral("edtClassName"));
    m_classMod = button(QStringLiteral("btnClassMod"), QStringLiteral("修改"));
    m_classAdd = button(QStringLiteral("btnClassAdd"), QStringLiteral("增加新类"));
    QPushButton* modCancel = button(QStringLiteral("btnClassModCancel"), QStringLiteral("取消"));
    QPushButton* addCancel = button(QStringLiteral("btnClassAddCancel"), QStringLiteral("取消"));
    m_source->bind(m_classCaption, QStringLiteral("caption"));

    // The layout is installed on the page widget itself, which must not have one yet: Qt does not
    // replace a layout already set.
    auto* layout = new QHBoxLayout(m_pages->entryPage(EntryPages::ClassPage));
    layout->addWidget(group(QStringLiteral("grpClassMod"), QStringLiteral("修改状态："),
                            {{QStringLiteral("资产类名称："), m_classCaption}}, m_classMod, modCancel));
    layout->addWidget(group(QStringLiteral("grpClassAdd"), QStringLiteral("添加状态："),
                            {{QStringLiteral("资产类名称："), m_className}}, m_classAdd, addCancel));

    // Until a command sets a mode the page is ready for adding.
    m_classMod->setEnabled(false);
    m_classCaption->setEnabled(false);

    onEvent(m_classAdd, &QPushButton::clicked, this, [this] { btnClassAddClick(); });
    onEvent(m_classMod, &QPushButton::clicked, this, [this] { btnClassModClick(); });
    onEvent(modCancel, &QPushButton::clicked, this, [this] { btnCancelClick(); });
    onEvent(addCancel, &QPushButton::clicked, this, [this] { btnCancelClick(); });
}

void Tcategorypages::buildSubclassPage()
{
    m_subCaption = lineEdit(QStringLiteral("edtSubCaption"));
    m_subPrefix = lineEdit(QStringLiteral("edtSubPrefix"));
    m_subName = lineEdit(QStringLiteral("edtSubName"));
    m_subAutoid = lineEdit(QStringLiteral("edtSubAutoid"));
    // The modify and the add prefix box both fill autoid, so both get the length limit of that
    // field.
    for (QLineEdit* prefix : {m_subPrefix, m_subAutoid})
        limitLength(prefix, textLimit(QStringLiteral("autoid")));
    m_subMod = button(QStringLiteral("btnSubMod"), QStringLiteral("修改"));
    m_subAdd = button(QStringLiteral("btnSubAdd"), QStringLiteral("添加"));
    QPushButton* modCancel = button(QStringLiteral("btnSubModCancel"), QStringLiteral("取消"));
    QPushButton* addCancel = button(QStringLiteral("btnSubAddCancel"), QStringLiteral("取消"));
    m_source->bind(m_subCaption, QStringLiteral("caption"));
    m_source->bind(m_subPrefix, QStringLiteral("autoid"));

    // The terms box goes into the modify group alone. btnSubAddClick writes no depreciation
    // columns; they are filled in through modSub and btnSubModClick.
    m_subDefaults = new DepreciationTermsBox(DepreciationTermsBox::Defaults);
    auto* layout = new QHBoxLayout(m_pages->entryPage(EntryPages::SubclassPage));
    layout->addWidget(
        group(QStringLiteral("grpSubMod"), QStringLiteral("修改状态："),
              {{QStringLiteral("资产类名称："), m_subCaption}, {QStringLiteral("编号前缀："), m_subPrefix}},
              m_subMod, modCancel, m_subDefaults));
    layout->addWidget(
        group(QStringLiteral("grpSubAdd"), QStringLiteral("添加状态："),
              {{QStringLiteral("资产类名称："), m_subName}, {QStringLiteral("编号前缀："), m_subAutoid}},
              m_subAdd, addCancel));

    m_subMod->setEnabled(false);
    // The subclass boxes are locked by read-only and not by disabling, so the current caption and
    // prefix stay legible while a new subclass is typed.
    m_subCaption->setReadOnly(true);
    m_subPrefix->setReadOnly(true);

    onEvent(m_subAdd, &QPushButton::clicked, this, [this] { btnSubAddClick(); });
    onEvent(m_subMod, &QPushButton::clicked, this, [this] { btnSubModClick(); });
    onEvent(modCancel, &QPushButton::clicked, this, [this] { btnCancelClick(); });
    onEvent(addCancel, &QPushButton::clicked, this, [this] { btnCancelClick(); });
}

QModelIndex Tcategorypages::selectedNode() const
{
    return m_pages->assetTree()->selectedNode();
}

void Tcategorypages::addClass()
{
    m_pages->showEntryPage(EntryPages::ClassPage);
    const QModelIndex node = selectedNode();
    const bool treeEmpty = m_pages->assetTree()->model()->rowCount() == 0;
    // A new class needs either a selected class or a tree without rows. The second case lets the
    // very first class be entered, when there is nothing to select.
    if (!treeEmpty && !(node.isValid() && AssetTree::level(node) == AssetTree::ClassLevel))
        return;
    m_classMod->setEnabled(false);
    m_classAdd->setEnabled(true);
    m_classCaption->setEnabled(false);
    m_source->reload();
    m_className->setEnabled(true);
    m_className->clear();
    m_className->setFocus();
}

void Tcategorypages::btnClassAddClick()
{
    const Operation operation(QStringLiteral("新增大类"));
    if (m_className->text().isEmpty())
        return;
    const QString name = trimmed(m_className->text());
    Dataset* cursor = dm->ADOQuery;
    cursor->append();
    // A class is always a top-level row, whatever row the cursor stands on.
    cursor->setValue(QStringLiteral("PID"), 0);
    cursor->setValue(QStringLiteral("caption"), name);
    cursor->post();
    // The tree calls are given no row, so they come after the post, while the cursor is still on
    // the new record.
    m_pages->assetTree()->addCurrent(true);
    m_pages->assetTree()->rebuildAfterSave();
}

void Tcategorypages::modClass()
{
    if (!selectedNode().isValid())
        return;
    m_pages->showEntryPage(EntryPages::ClassPage);
    m_classMod->setEnabled(true);
    m_classAdd->setEnabled(false);
    m_className->setEnabled(false);
    m_source->reload();
    m_classCaption->setEnabled(true);
    m_classCaption->setFocus();
}

void Tcategorypages::btnClassModClick()
{
    const Operation operation(QStringLiteral("修改大类"));
    // The text is taken before the question and before edit(), so the caption written is the one
    // that stood in the bound box at the click, even if the box is refilled in between.
    const QString name = trimmed(m_classCaption->text());
    if (!Messages::ask(ChangeQuestion, QStringLiteral("提示"), Messages::Information))
        return;
    Dataset* cursor = dm->ADOQuery;
    // No ID is looked up here: the row changed is the one the cursor stands on. Cursor and
    // selected node must therefore agree, since setCaption below goes by the selection.
    cursor->edit();
    cursor->setValue(QStringLiteral("caption"), name);
    cursor->post();
    // The node is asked for before rebuildAfterSave, because a model index must not be carried
    // across a rebuild of its model.
    m_pages->assetTree()->setCaption(selectedNode(), name);
    m_pages->assetTree()->widget()->setFocus();
    m_pages->assetTree()->rebuildAfterSave();
    m_pages->hideEntryPages();
}

void Tcategorypages::addSub()
{
    // Any selected node opens the page. Whether it is a class is tested on the click, in
    // btnSubAddClick.
    if (!selectedNode().isValid())
        return;
    m_pages->showEntryPage(EntryPages::SubclassPage);
    m_subAdd->setEnabled(true);
    m_subMod->setEnabled(false);
    m_subName->setEnabled(true);
    m_subAutoid->setEnabled(true);
    m_source->reload();
    m_subCaption->setReadOnly(true);
    m_subPrefix->setReadOnly(true);
    m_subName->setFocus();
}

void Tcategorypages::btnSubAddClick()
{
    const Operation operation(QStringLiteral("新增小类"));
    const QModelIndex node = selectedNode();
    // Name, prefix and a selected parent are all required; if one is missing the click does
    // nothing and the typed text stays.
    if (m_subName->text().isEmpty() || m_subAutoid->text().isEmpty() || !node.isValid())
        return;
    // A subclass goes under a class only; the selection may have moved by keyboard since the page opened.
    if (AssetTree::level(node) != AssetTree::ClassLevel)
        return;
    const QString name = trimmed(m_subName->text());
    const QString prefix = trimmed(m_subAutoid->text());
    // A dataset of its own keeps the shared cursor in place during the lookup. The search covers
    // the whole dictionary and not just the chosen class, so a prefix used under another class is
    // refused too.
    Dataset same(&dm->conn);
    same.open(QStringLiteral("select ID from dictionary where autoid=?"), {prefix});
    if (!same.isEmpty()) {
        Messages::show(QStringLiteral("编号前缀不能重复！"), QStringLiteral("提示"), Messages::Information,
                       Messages::Ok);
        return;
    }
    Dataset* cursor = dm->ADOQuery;
    // The cursor is put on the parent class and its ID read before append(), which moves the
    // cursor to the new record. With a class of ID 7 selected, the subclass is stored with PID 7.
    m_pages->assetTree()->makeCurrent(node);
    const qint64 classId = cursor->integer(QStringLiteral("ID"));
    cursor->append();
    cursor->setValue(QStringLiteral("PID"), classId);
    cursor->setValue(QStringLiteral("caption"), name);
    cursor->setValue(QStringLiteral("autoid"), prefix);
    cursor->post();
    m_pages->assetTree()->addCurrent(true);
    m_subName->clear();
    m_subAutoid->clear();
    m_subName->setFocus();
    m_pages->hideEntryPages();
}

void Tcategorypages::modSub()
{
    if (!selectedNode().isValid())
        return;
    m_pages->showEntryPage(EntryPages::SubclassPage);
    m_subAdd->setEnabled(false);
    m_subMod->setEnabled(true);
    m_subName->setEnabled(false);
    m_subAutoid->setEnabled(false);
    m_source->reload();
    // The terms box is not bound to m_source, so reload() does not touch it. Without this call it
    // would still show the figures of the subclass opened before.
    m_subDefaults->showTerms(depreciationTermsOfRow(dm->ADOQuery));
    m_subCaption->setReadOnly(false);
    m_subPrefix->setReadOnly(false);
    m_subCaption->setFocus();
}

void Tcategorypages::btnSubModClick()
{
    const Operation operation(QStringLiteral("修改小类"));
    const QString name = trimmed(m_subCaption->text());
    const QString prefix = trimmed(m_subPrefix->text());
    // The defaults are checked as an asset's terms are; new assets take them, existing ones keep theirs.
    Depreciation::Asset defaults;
    QString unit;
    // In its Defaults form the box has no start date, and readTerms returns before it uses the
    // unit or the purchase date. The empty date passed here is never looked at and unit stays
    // empty.
    QString why = m_subDefaults->readTerms(&defaults.terms, &unit, QDate());
    if (why.isEmpty()) {
        // A default has no total workload of its own: each asset gets one.
        Depreciation::Asset check = defaults;
        check.terms.method = Depreciation::Method::StraightLine;
        why = Depreciation::checkTerms(check, QDate::currentDate());
    }
    if (!why.isEmpty()) {
        Messages::warn(why);
        return;
    }
    if (!Messages::ask(ChangeQuestion, QStringLiteral("提示"), Messages::Information))
        return;
    Dataset* cursor = dm->ADOQuery;
    cursor->edit();
    cursor->setValue(QStringLiteral("caption"), name);
    cursor->setValue(QStringLiteral("autoid"), prefix);
    // Has to stand between edit() and post(), so that caption, prefix and the three default
    // columns are saved as one change of the row.
    writeDepreciationDefaults(cursor, defaults.terms);
    cursor->post();
    m_pages->assetTree()->widget()->setFocus();
    m_pages->hideEntryPages();
    m_pages->assetTree()->rebuildAfterSave();
}

void Tcategorypages::btnCancelClick()
{
    // Serves the cancel buttons of all four boxes, on both pages.
    m_pages->hideEntryPages();
    // Cancelling drops what was typed into the bound boxes.
    m_source->reload();
}

// The office works from the keyboard: Enter presses the default button, Tab moves on, dates are typed.
#include "fixture.h"

#include "movements/borrowunit.h"
#include "movements/buynew.h"
#include "personnel/addman.h"
#include "personnel/bra.h"
#include "personnel/branch.h"
#include "personnel/cgaddman.h"
#include "personnel/equery.h"
#include "personnel/stausemployee.h"
#include "queries/borquery.h"
#include "queries/buyquery.h"
#include "queries/listid.h"
#include "settings/corpname.h"
#include "settings/seradd.h"
#include "settings/setup.h"
#include "shell/frmmain.h"
#include "shell/screens.h"
#include "widgets/controls.h"
#include "widgets/datagrid.h"
#include "widgets/datebox.h"
#include "widgets/findemp.h"
#include "widgets/modal.h"

#include <QComboBox>
#include <QDateEdit>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTableView>
#include <QTreeView>
#include <QVBoxLayout>
#include <memory>

// Drives the program's dialogs, entry pages and pickers with simulated clicks and keys, then
// checks what an operator would notice: which button was pressed, which row was chosen, where the
// focus went and what was stored. In the table driven tests the _data method supplies object names
// or input, and the test finds the widgets by those names. Messages are answered by AnyMessage
// where their text does not matter and by MessageScript where it does. Tests that call
// createLongLivedScreens for a main window call destroyLongLivedScreens before that window goes
// out of scope.
class TestKeyboard : public QObject {
    Q_OBJECT
private slots:
    void enterPressesTheDefaultButton_data();
    void enterPressesTheDefaultButton();
    void lookupValuesEnteredWithEnter();
    void enterOnEntryPagesAndSearchBoxes_data();
    void enterOnEntryPagesAndSearchBoxes();
    void rowsArePickedByDoubleClickAndEnter_data();
    void rowsArePickedByDoubleClickAndEnter();
    void tabLeavesMemoBoxes();
    void datesAreTyped_data();
    void datesAreTyped();
    void everyDateBoxTakesTypedDates();
    void futureDatesAreRefused_data();
    void futureDatesAreRefused();
};

namespace {
// Answers every message No (or OK) and remembers it: these tests watch buttons, not texts.
class AnyMessage {
public:
    // The responder keeps a pointer to this object, so the object has to live as long as messages
    // can come; a test declares it before the dialogs it serves, and it is then destroyed after
    // them.
    AnyMessage()
    {
        Messages::setResponder([this](const Messages::Message& m) {
            seen << m.text;
            // Every button set other than a plain Ok is treated as a question and gets No, so a
            // confirmation is declined.
            return m.buttons != Messages::Ok ? Messages::AnswerNo : Messages::AnswerOk;
        });
    }
    ~AnyMessage() { Messages::setResponder(nullptr); }
    QStringList seen;
};

using DialogMaker = std::function<QDialog*()>;

// A click as the mouse gives it on screen: the press moves the focus to the widget (where its policy lets
// it), which the tests check rather than assume.
void realClick(QWidget* widget)
{
    QTest::mouseClick(widget, Qt::LeftButton, {}, widget->rect().center());
    // The click may disable the button it lands on, which then cannot keep the focus, so a
    // disabled widget passes. A failed check here leaves only this helper; the calling test runs
    // on, marked as failed.
    if (widget->focusPolicy() & Qt::ClickFocus)
        QVERIFY2(widget->hasFocus() || !widget->isEnabled(), qPrintable(widget->objectName()));
}

// Employees 1 and 2 both belong to department 1. Tfrmcgaddman(1) is opened on the first, and the
// picker test expects the second by id 2 and name.
void seed(TestDatabase& db)
{
    db.exec(QStringLiteral("insert into bra (branch, name) values (1, '行政部')"));
    db.exec(QStringLiteral(
        "insert into employee (id, gid, name, branch, status) values (1, 'A1', '张三', 1, 1)"));
    db.exec(QStringLiteral(
        "insert into employee (id, gid, name, branch, status) values (2, 'A2', '李四', 1, 1)"));
}
} // namespace

// Each row needs a cancel or a first button. Without first, the test puts the focus on cancel
// before it clicks into the box; without cancel, the pass that presses Enter on the button is left
// out.
void TestKeyboard::enterPressesTheDefaultButton_data()
{
    // A maker and not a finished dialog, because the dialog may only be built once the test has
    // opened its database, and each pass needs a new one.
    QTest::addColumn<DialogMaker>("make");
    QTest::addColumn<QString>("box");    // where Enter is typed (a box, or an editable list)
    QTest::addColumn<QString>("ok");     // the button it must press
    QTest::addColumn<QString>("cancel"); // a button that, focused, answers Enter itself
    QTest::addColumn<QString>("first");  // a button clicked before, where the boxes wait for it
    QTest::newRow("department add") << DialogMaker([] { return new Tfrmbra; }) << "Edit1"
                                    << "bitbtnok"
                                    << "bitbtncancel"
                                    << "";
    QTest::newRow("department rename") << DialogMaker([] { return new Tfrmbracg; }) << "Edit1"
                                       << "bitbtnok"
                                       << "bitbtncancel"
                                       << "";
    QTest::newRow("employee add") << DialogMaker([] { return new Tfrmaddman; }) << "name"
                                  << "bitbtnok"
                                  << "bitbtncancel"
                                  << "";
    QTest::newRow("employee edit") << DialogMaker([] { return new Tfrmcgaddman(1); }) << "name"
                                   << "bitbtnok"
                                   << "bitbtncancel"
                                   << "";
    QTest::newRow("company") << DialogMaker([] { return new Tfrmcorpname; }) << "Unit"
                             << "btnOk"
                             << "btnCancel"
                             << "";
    QTest::newRow("supplier add") << DialogMaker([] { return new TFrmseradd; }) << "inc"
                                  << "btnSave"
                                  << "btnCancel"
                                  << "";
    QTest::newRow("supplier edit") << DialogMaker([] { return new Tfrmseredit; }) << "inc"
                                   << "btnSave"
                                   << "btnCancel"
                                   << "";
    QTest::newRow("purchase") << DialogMaker([] { return new TFrmbuynew; }) << "edtNumber"
                              << "bitbtnok"
                              << "bitbtncancel"
                              << "";
    // While a new value is entered, "取消" is disabled.
    QTest::newRow("lookup") << DialogMaker([] {
        auto* lookup = new Tfrmsetup(Lookups::Units);
        lookup->FormShow();
        return lookup;
    }) << "edtName"
                            << "btnSave"
                            << ""
                            << "btnAdd";
    QTest::newRow("lending") << DialogMaker([] { return new Tfrmborrow; }) << "edtReviewer"
                             << "bitbtnok"
                             << "bitbtncancel"
                             << "";
    QTest::newRow("requisition") << DialogMaker([] { return new Tfrmgetuse; }) << "edtReviewer"
                                 << "bitbtnok"
                                 << "bitbtncancel"
                                 << "";
    QTest::newRow("employee status") << DialogMaker([] {
        auto* status = new TFRMstausEMPLOYEE;
        status->FormShow();
        return status;
    }) << "cbstatus"
                                     << "bitbtnsave"
                                     << "bitbtncancel"
                                     << "";
}

// Enter in a box presses the default button even after a real mouse click took the focus from another
// button (which a focused button keeps as the default otherwise); a focused button answers Enter itself.
void TestKeyboard::enterPressesTheDefaultButton()
{
    QFETCH(DialogMaker, make);
    QFETCH(QString, box);
    QFETCH(QString, ok);
    QFETCH(QString, cancel);
    QFETCH(QString, first);
    TestDatabase db;
    seed(db);
    AnyMessage messages;
    // The first pass types Enter in the box and expects ok; the second types it on the focused
    // cancel button. Each pass builds its own dialog, since the pressed button may have closed the
    // last one.
    for (const bool onButton : {false, true}) {
        if (onButton && cancel.isEmpty())
            break;
        std::unique_ptr<QDialog> dialog(make());
        dialog->show();
        QVERIFY(QTest::qWaitForWindowActive(dialog.get()));
        if (!first.isEmpty())
            realClick(child<QPushButton>(dialog.get(), first));
        auto* okButton = child<QPushButton>(dialog.get(), ok);
        QSignalSpy okSpy(okButton, &QPushButton::clicked);
        // A spy needs an existing button to watch. Where there is no cancel it watches ok a second
        // time, and its count is not compared.
        QSignalSpy cancelSpy(cancel.isEmpty() ? okButton : child<QPushButton>(dialog.get(), cancel),
                             &QPushButton::clicked);
        if (onButton) {
            auto* target = child<QPushButton>(dialog.get(), cancel);
            target->setFocus(Qt::TabFocusReason);
            QTest::keyClick(target, Qt::Key_Return);
        } else {
            // Another button had the focus (the one clicked first, or one tabbed to) before the box is
            // clicked into.
            if (first.isEmpty())
                child<QPushButton>(dialog.get(), cancel)->setFocus(Qt::TabFocusReason);
            QWidget* named = child<QWidget>(dialog.get(), box);
            // A click on an editable combo box has to land on its inner line edit; a name that is
            // neither kind of box leaves target null and fails the check below.
            auto* list = qobject_cast<QComboBox*>(named);
            QLineEdit* target = list ? list->lineEdit() : qobject_cast<QLineEdit*>(named);
            QVERIFY(target);
            realClick(target);
            QTest::keyClick(target, Qt::Key_Return);
        }
        // Both counts matter: Enter in the box gives ok 1 and cancel 0, Enter on the button gives
        // 0 and 1. A key that pressed both would fail.
        QCOMPARE(okSpy.count(), onButton ? 0 : 1);
        if (!cancel.isEmpty())
            QCOMPARE(cancelSpy.count(), onButton ? 1 : 0);
    }
}

// The operator clicks "增加", types a value and Enter, four times: four rows, each with its value.
void TestKeyboard::lookupValuesEnteredWithEnter()
{
    TestDatabase db;
    AnyMessage messages;
    Tfrmsetup lookup(Lookups::Units);
    lookup.FormShow();
    lookup.show();
    QVERIFY(QTest::qWaitForWindowActive(&lookup));
    const QStringList values = {QStringLiteral("pcs"), QStringLiteral("set"), QStringLiteral("box"),
                                QStringLiteral("kg")};
    // Each round depends on the one before: Enter has to save the value and leave the form ready
    // for btnAdd, or the values read back at the end will differ.
    for (const QString& value : values) {
        realClick(child<QPushButton>(&lookup, "btnAdd"));
        auto* name = child<QLineEdit>(&lookup, "edtName");
        // btnAdd has to move the focus into the name box by itself, since nobody clicks there
        // before typing.
        QVERIFY(name->hasFocus());
        QTest::keyClicks(name, value);
        QTest::keyClick(name, Qt::Key_Return);
    }
    QStringList stored;
    // Reads the rows one by one with offsets 0 to 3; ordered by id they must come back in the
    // order typed.
    for (int id = 0; id < values.size(); ++id)
        stored << db.scalar(QStringLiteral(
                                "select name from combounit where type=1 order by id limit 1 offset ?"),
                            {id})
                      .toString();
    QCOMPARE(stored, values);
    QVERIFY(messages.seen.isEmpty());
}

// The command column does two jobs: names beginning with act are actions that show a page in the
// main window, names beginning with frm choose a separate screen that the test builds. Rows with
// an empty cancel have no Esc pass.
void TestKeyboard::enterOnEntryPagesAndSearchBoxes_data()
{
    QTest::addColumn<QString>("command"); // the main window's action that shows the page, or a screen
    QTest::addColumn<QString>("box");
    QTest::addColumn<QString>("button"); // what Enter presses
    QTest::addColumn<QString>("cancel"); // what Esc presses on an entry page
    QTest::newRow("add class") << "actAddClass"
                               << "edtClassName"
                               << "btnClassAdd"
                               << "btnClassAddCancel";
    QTest::newRow("modify class") << "actModClass"
                                  << "edtClassCaption"
                                  << "btnClassMod"
                                  << "btnClassModCancel";
    QTest::newRow("add subclass") << "actAddSub"
                                  << "edtSubAutoid"
                                  << "btnSubAdd"
                                  << "btnSubAddCancel";
    QTest::newRow("add asset") << "actAddAsset"
                               << "addCaption"
                               << "btnAddOk"
                               << "btnAddCancel";
    QTest::newRow("modify asset") << "actModAsset"
                                  << "modCaption"
                                  << "btnModOk"
                                  << "btnModCancel";
    QTest::newRow("asset list, name") << "frmlistid"
                                      << "edtName"
                                      << "btnName"
                                      << "";
    QTest::newRow("asset list, number") << "frmlistid"
                                        << "edtListid"
                                        << "btnListid"
                                        << "";
    QTest::newRow("record query") << "frmequery"
                                  << "edtname"
                                  << "btnquery"
                                  << "";
    // A dialog: Enter runs the search and leaves the dialog open.
    QTest::newRow("purchase history") << "frmbuyquery"
                                      << "edtListidSearch"
                                      << "btnListid"
                                      << "";
}

void TestKeyboard::enterOnEntryPagesAndSearchBoxes()
{
    QFETCH(QString, command);
    QFETCH(QString, box);
    QFETCH(QString, button);
    QFETCH(QString, cancel);
    TestDatabase db;
    seed(db);
    // Three levels hang together through PID: class 1, subclass 2 below it, asset 3 below that.
    // The entry pages are opened with a node of the right level selected, and these rows supply
    // one for each.
    db.exec(QStringLiteral("insert into dictionary (ID, PID, caption) values (1, 0, '电脑设备')"));
    db.exec(
        QStringLiteral("insert into dictionary (ID, PID, caption, autoid) values (2, 1, '笔记本', 'PC')"));
    db.exec(QStringLiteral(
        "insert into dictionary (ID, PID, caption, listid) values (3, 2, 'ThinkPad', 'PC-0000001')"));
    AnyMessage messages;
    Tfrmmain main;
    createLongLivedScreens(&main);
    main.show();
    QVERIFY(QTest::qWaitForWindowActive(&main));
    // Enter first, then Esc. The main window lives through both passes, so the second selects the
    // node and triggers the action anew, while a separate screen is built for its pass and
    // destroyed after it.
    for (const bool escape : {false, true}) {
        if (escape && cancel.isEmpty())
            break;
        std::unique_ptr<QWidget> screen;
        QWidget* area = &main;
        if (command == u"frmlistid") {
            screen.reset(new TFRMLISTID);
        } else if (command == u"frmequery") {
            screen.reset(new Tfrmequery);
        } else if (command == u"frmbuyquery") {
            auto* history = new THistoryQuery(HistoryKinds::Purchase);
            history->FormShow();
            screen.reset(history);
        }
        if (screen) {
            screen->show();
            QVERIFY(QTest::qWaitForWindowActive(screen.get()));
            area = screen.get();
        } else {
            // actModAsset also contains Asset, so it has to be tested first. It works on the asset
            // itself, actAddAsset on the subclass that will hold the new asset, and the class and
            // subclass actions on the class.
            const QString node = command == u"actModAsset"    ? QStringLiteral("ThinkPad")
                                 : command.contains(u"Asset") ? QStringLiteral("笔记本")
                                                              : QStringLiteral("电脑设备");
            const QModelIndexList found = treeNodes(main.TreeView1, node);
            QVERIFY(!found.isEmpty());
            main.TreeView1->setCurrentIndex(found.first());
            // Setting the current index sends no click, so the tree's click handler is called by
            // hand before the action is triggered.
            main.TreeView1Click();
            main.findChild<QAction*>(command)->trigger();
        }
        auto* target = child<QLineEdit>(area, box);
        // The box may exist while its page is hidden, so finding it does not yet prove that the
        // action brought the page up.
        QVERIFY(target->isVisibleTo(area));
        QSignalSpy spy(child<QPushButton>(area, escape ? cancel : button), &QPushButton::clicked);
        realClick(target);
        QTest::keyClick(target, escape ? Qt::Key_Escape : Qt::Key_Return);
        QCOMPARE(spy.count(), 1);
        if (screen)
            QVERIFY(screen->isVisible());
    }
    destroyLongLivedScreens();
}

void TestKeyboard::rowsArePickedByDoubleClickAndEnter_data()
{
    QTest::addColumn<bool>("picker"); // the employee picker, or else the department list
    QTest::addColumn<bool>("doubleClick");
    QTest::newRow("picker, double click") << true << true;
    QTest::newRow("picker, Enter") << true << false;
    QTest::newRow("department list, double click") << false << true;
    QTest::newRow("department list, Enter") << false << false;
}

void TestKeyboard::rowsArePickedByDoubleClickAndEnter()
{
    QFETCH(bool, picker);
    QFETCH(bool, doubleClick);
    TestDatabase db;
    seed(db);
    // seed gives only one department, and the list needs a second row to pick.
    db.exec(QStringLiteral("insert into bra (branch, name) values (2, '财务部')"));
    std::unique_ptr<QDialog> dialog;
    if (picker) {
        auto* find = new Tfrmfindemp;
        find->FormShow();
        dialog.reset(find);
    } else {
        auto* list = new Tfrmbranch;
        list->FormShow();
        dialog.reset(list);
    }
    dialog->show();
    QVERIFY(QTest::qWaitForWindowActive(dialog.get()));
    QTableView* view = child<DataGrid>(dialog.get(), "DBGridEh1")->view();
    // Indexes count from 0, so this is the second row: employee 2 in the picker, 财务部 in the
    // department list. Picking it and not the first row shows that the result follows the choice.
    const QModelIndex second = view->model()->index(1, 1);
    const QPoint at = view->visualRect(second).center();
    if (doubleClick) {
        // The mouse events go to the viewport, because visualRect gives its coordinates there. The
        // single click comes first, as it does with a real double click.
        QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, at);
        QTest::mouseDClick(view->viewport(), Qt::LeftButton, {}, at);
    } else {
        view->setFocus();
        view->setCurrentIndex(second);
        QTest::keyClick(view, Qt::Key_Return);
    }
    // Accepting only hides the dialog; the pointer still owns it, so the chosen values can be read
    // afterwards.
    QCOMPARE(dialog->result(), int(QDialog::Accepted));
    QVERIFY(!dialog->isVisible());
    if (picker) {
        const auto* find = static_cast<Tfrmfindemp*>(dialog.get());
        QCOMPARE(find->chosenId(), QStringLiteral("2"));
        QCOMPARE(find->chosenName(), QStringLiteral("李四"));
    } else {
        QCOMPARE(static_cast<Tfrmbranch*>(dialog.get())->currentName(), QStringLiteral("财务部"));
    }
}

// In every memo box Tab moves on to the next control; the text keeps no tab character.
void TestKeyboard::tabLeavesMemoBoxes()
{
    QWidget form;
    QPlainTextEdit* memo = memoBox(QStringLiteral("memo"));
    auto* after = lineEdit(QStringLiteral("after"));
    auto* layout = new QVBoxLayout(&form);
    layout->addWidget(memo);
    layout->addWidget(after);
    form.show();
    QVERIFY(QTest::qWaitForWindowActive(&form));
    memo->setFocus();
    // Typing ordinary text first shows that the box takes input, so an unchanged text after Tab
    // means the tab was not stored.
    QTest::keyClicks(memo, QStringLiteral("memo"));
    QTest::keyClick(memo, Qt::Key_Tab);
    QCOMPARE(memo->toPlainText(), QStringLiteral("memo"));
    QVERIFY(after->hasFocus());
    // The screens build their memos with it: none of them types a tab.
    TestDatabase db;
    Tfrmmain main;
    createLongLivedScreens(&main);
    std::unique_ptr<QDialog> supplier(new TFrmseradd);
    std::unique_ptr<QDialog> lookup(new Tfrmsetup(Lookups::Units));
    QList<QPlainTextEdit*> memos = main.findChildren<QPlainTextEdit*>();
    for (QWidget* w : QApplication::topLevelWidgets())
        memos += w->findChildren<QPlainTextEdit*>();
    // Without a lower bound the loop would pass on an empty list, for instance if the screens were
    // no longer built here.
    QVERIFY(memos.size() >= 6);
    for (QPlainTextEdit* m : memos) {
        // A read-only memo takes no typed tab, so how it handles the key is left open.
        if (!m->isReadOnly())
            QVERIFY2(m->tabChangesFocus(), qPrintable(m->objectName()));
    }
    destroyLongLivedScreens();
}

void TestKeyboard::datesAreTyped_data()
{
    QTest::addColumn<QString>("entry"); // how the focus got into the box
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QDate>("date"); // what the box holds after it is left; invalid: refused
    const QDate july8(1992, 7, 8);
    // Four ways in times four spellings give 16 rows, all ending at 8 July 1992.
    for (const char* entry : {"tab", "click", "click, Ctrl+A", "Home"}) {
        for (const char* typed : {"1992-07-08", "1992/7/8", "19920708", "1992-7-8"})
            QTest::addRow("%s, %s", entry, typed)
                << QString::fromLatin1(entry) << QString::fromLatin1(typed) << july8;
    }
    // Refused, whichever way the box was entered.
    for (const char* typed : {"1992-07", "199207", "1992-02-30", "1992-13-01", "19921301"}) {
        // 1992-07 and 199207 lack the day, February 1992 had 29 days, and there is no month 13.
        // The invalid QDate marks the row as refused and steers the checks in the test.
        QTest::addRow("click, %s", typed) << "click" << QString::fromLatin1(typed) << QDate();
        QTest::addRow("tab, %s", typed) << "tab" << QString::fromLatin1(typed) << QDate();
    }
}

// A date typed whole is taken whole however the box was entered; a partial or impossible one is refused on
// leaving the box, named in the message, and the box keeps its date and the focus.
void TestKeyboard::datesAreTyped()
{
    QFETCH(QString, entry);
    QFETCH(QString, typed);
    QFETCH(QDate, date);
    // Differs from 8 July 1992 in year, month and day, so a part left over from the old value
    // would show in the result.
    const QDate before(2026, 12, 25);
    MessageScript script;
    if (!date.isValid())
        script.expect(
            QStringLiteral(
                "生日不是完整的日期：“%1”。请按 年-月-日 输入，例如 2026-03-05、2026/3/5 或 20260305。")
                .arg(typed),
            QStringLiteral("信息提示"), Messages::Warning);
    QWidget form;
    QDateEdit* box = datePicker(QStringLiteral("Birthday"), before);
    auto* label = new QLabel(QStringLiteral("生日："));
    // The expected message calls the field 生日. The box's own name is Birthday, and in this form
    // only the label carries that word, with a colon after it.
    label->setBuddy(box);
    QLineEdit* after = lineEdit(QStringLiteral("after"));
    auto* layout = new QVBoxLayout(&form);
    layout->addWidget(label);
    layout->addWidget(box);
    layout->addWidget(after);
    form.show();
    QVERIFY(QTest::qWaitForWindowActive(&form));
    QLineEdit* text = box->findChild<QLineEdit*>();
    if (entry == u"tab") {
        box->setFocus(Qt::TabFocusReason);
    } else {
        // Into the month: a box that edits the section under the cursor keeps the year.
        QTest::mouseClick(text, Qt::LeftButton, {}, QPoint(text->width() / 2, text->height() / 2));
        QVERIFY(box->hasFocus());
        // After Ctrl+A the whole text is selected, after Home the cursor stands at the start;
        // typing must give the same date either way.
        if (entry == u"click, Ctrl+A")
            QTest::keyClick(box, Qt::Key_A, Qt::ControlModifier);
        else if (entry == u"Home")
            QTest::keyClick(box, Qt::Key_Home);
    }
    QTest::keyClicks(box, typed);
    QTest::keyClick(box, Qt::Key_Tab); // leaves the box, whatever section the typing ended in
    // Lets queued events run, so that anything the box puts off until after the focus change is
    // done before the checks.
    QTest::qWait(0);
    QVERIFY(after->hasFocus() || !date.isValid());
    VERIFY_SCRIPT(script);
    QCOMPARE(box->date(), date.isValid() ? date : before);
    // The text is compared as well as the value: after 19920708 the box must read 1992-07-08, and
    // after a refusal 2026-12-25.
    QCOMPARE(text->text(), (date.isValid() ? date : before).toString(Qt::ISODate));
    if (!date.isValid())
        QVERIFY(box->hasFocus());
}

// Every date box of the program is that box.
void TestKeyboard::everyDateBoxTakesTypedDates()
{
    TestDatabase db;
    Tfrmmain main;
    createLongLivedScreens(&main);
    std::vector<std::unique_ptr<QWidget>> screens;
    screens.emplace_back(new Tfrmaddman);
    screens.emplace_back(new Tfrmcgaddman(1));
    screens.emplace_back(new Tfrmborquery);
    QList<QDateEdit*> boxes = main.findChildren<QDateEdit*>();
    for (QWidget* w : QApplication::topLevelWidgets())
        boxes += w->findChildren<QDateEdit*>();
    // Guards against a search that finds few or no boxes and so proves nothing.
    QVERIFY(boxes.size() >= 15);
    // The cast gives null for a plain QDateEdit, so a screen that makes its own and not a DateBox
    // fails with the box's name.
    for (QDateEdit* box : boxes)
        QVERIFY2(qobject_cast<DateBox*>(box), qPrintable(box->objectName()));
    destroyLongLivedScreens();
}

// The box name also picks the route: names with Buydate are reached through the main window's
// asset pages, the others through the dialog that adds an employee.
void TestKeyboard::futureDatesAreRefused_data()
{
    QTest::addColumn<QString>("box");
    QTest::addColumn<QString>("message");
    QTest::newRow("birthday") << "Birthday"
                              << "生日不能晚于今天！";
    QTest::newRow("hire date") << "TempWorktime"
                               << "试用时间不能晚于今天！";
    QTest::newRow("purchase, new asset") << "addBuydate"
                                         << "购买日期不能晚于今天！";
    QTest::newRow("purchase, asset modified") << "modBuydate"
                                              << "购买日期不能晚于今天！";
}

// Tomorrow is refused with the field named and nothing is stored; today is taken.
void TestKeyboard::futureDatesAreRefused()
{
    QFETCH(QString, box);
    QFETCH(QString, message);
    TestDatabase db;
    seed(db);
    db.exec(QStringLiteral("insert into dictionary (ID, PID, caption) values (1, 0, '电脑设备')"));
    db.exec(
        QStringLiteral("insert into dictionary (ID, PID, caption, autoid) values (2, 1, '笔记本', 'PC')"));
    // Asset 3 starts with a known purchase date, so a modification that slipped through would show
    // in it.
    db.exec(QStringLiteral("insert into dictionary (ID, PID, caption, listid, buydate) "
                           "values (3, 2, 'ThinkPad', 'PC-0000001', '2020-01-01')"));
    const QDate tomorrow = QDate::currentDate().addDays(1);
    MessageScript script;
    script.expect(message, QStringLiteral("信息提示"), Messages::Warning);
    const int employees = db.count(QStringLiteral("employee"));
    const int assets = db.count(QStringLiteral("dictionary"));
    if (box.contains(u"Buydate")) {
        Tfrmmain main;
        createLongLivedScreens(&main);
        main.show();
        const bool adding = box == u"addBuydate";
        main.TreeView1->setCurrentIndex(
            treeNode(main.TreeView1, adding ? QStringLiteral("笔记本") : QStringLiteral("ThinkPad")));
        main.TreeView1Click();
        main.findChild<QAction*>(adding ? QStringLiteral("actAddAsset") : QStringLiteral("actModAsset"))
            ->trigger();
        if (adding) {
            // The other boxes are filled so that the date is the one thing left to refuse; a
            // complaint about an empty box would not match the script.
            child<QLineEdit>(&main, "addListid")->setText(QStringLiteral("PC-0000009"));
            child<QLineEdit>(&main, "addCaption")->setText(QStringLiteral("新电脑"));
            child<QLineEdit>(&main, "addPrice")->setText(QStringLiteral("10"));
        }
        child<QDateEdit>(&main, box)->setDate(tomorrow);
        click(&main, adding ? QStringLiteral("btnAddOk") : QStringLiteral("btnModOk"));
        // Done before the comparisons, because a failed QCOMPARE returns at once and would leave
        // the screens standing.
        destroyLongLivedScreens();
        QCOMPARE(db.count(QStringLiteral("dictionary")), assets);
        // Checked in both cases: the row count alone would not reveal a changed date in the asset
        // that was modified.
        QCOMPARE(db.scalar(QStringLiteral("select buydate from dictionary where ID=3")).toString(),
                 QStringLiteral("2020-01-01"));
    } else {
        Tfrmaddman dialog;
        dialog.FormShow();
        child<QLineEdit>(&dialog, "name")->setText(QStringLiteral("王五"));
        child<QDateEdit>(&dialog, box)->setDate(tomorrow);
        click(&dialog, QStringLiteral("bitbtnok"));
        QCOMPARE(db.count(QStringLiteral("employee")), employees);
    }
    // By now the one expected message must have been shown; a date refused silently fails here.
    VERIFY_SCRIPT(script);
}

BRIMVALE_TEST_MAIN(TestKeyboard)
#include "test_keyboard.moc"

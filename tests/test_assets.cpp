/*
 * Drives the real main window through its asset tree and entry pages, then checks what the
 * commands leave in the database, in the tree and in the boxes. A test function makes its own
 * TestDatabase, seeds the rows it needs and only then builds the window, so the tree it shows
 * already has them. The helpers find controls by object name in the window made last, so they work
 * only while such a window exists. A MessageScript, where one is used, must hold the expected
 * messages before the button that raises them is pressed, and is checked at the end. Amounts in
 * the database are whole ten-thousandths: 25000 is 2.5.
 */
#include "fixture.h"

#include <QBuffer>

#include "data/convert.h"
#include "data/errors.h"
#include "shell/frmmain.h"
#include "widgets/assettree.h"
#include "widgets/modal.h"
#include "widgets/picturebox.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDateEdit>
#include <QFileDialog>
#include <QImage>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStackedWidget>
#include <QTabWidget>
#include <QTreeView>

namespace {
// Searches the main window for a control by type and object name. The result is never null,
// because a missing control ends the whole test program; the callers use it without a check.
template <typename T> T* ui(const char* name)
{
    T* w = mainWindow()->findChild<T*>(QLatin1String(name));
    if (!w)
        qFatal("no control %s", name);
    return w;
}

QLineEdit* edit(const char* name)
{
    return ui<QLineEdit>(name);
}

QComboBox* list(const char* name)
{
    return ui<QComboBox>(name);
}

void press(const char* name)
{
    ui<QPushButton>(name)->click();
}

// Looks the caption up anew at each call. The result is a plain index, so take it again after a
// step that changes the tree instead of keeping it.
QModelIndex node(const QString& caption)
{
    return assetNode(caption);
}

// Selects the node as a mouse click does.
void click(const QString& caption)
{
    clickAssetNode(caption);
}

void doubleClick(const QString& caption)
{
    clickAssetNode(caption, true);
}

// Typing marks a bound box as changed, unlike setText (ASCII only, as QTest types it).
void typeInto(QLineEdit* box, const QString& text)
{
    // The old text goes first, because the key clicks only add characters where the cursor stands.
    box->clear();
    QTest::keyClicks(box, text);
}

// The entries in list order, so that a comparison also checks the sorting and finds surplus
// entries.
QStringList items(QComboBox* box)
{
    QStringList result;
    for (int i = 0; i < box->count(); ++i)
        result << box->itemText(i);
    return result;
}

// Writes a small one-colour picture and returns the bytes read back from the file, not the image.
// Tests compare these with what the database holds, which shows that the file was stored as it is
// and not encoded again.
QByteArray writeBmp(const QString& path, QColor color)
{
    QImage image(5, 3, QImage::Format_RGB32);
    image.fill(color);
    if (!image.save(path, "BMP"))
        qFatal("cannot write %s", qPrintable(path));
    QFile file(path);
    file.open(QIODevice::ReadOnly);
    return file.readAll();
}

// Runs the action for its error text, so that a test expects the program's own wording without
// repeating it. Gives an empty string when nothing is thrown; an exception of another type passes
// through to the caller.
QString errorOf(const std::function<void()>& action)
{
    try {
        action();
    } catch (const AppError& e) {
        return e.message();
    }
    return QString();
}

// Reads the picture through dictionary by the asset's number, while seedAsset puts it into
// dictionary_pic by ID. It uses the data module's own connection.
QByteArray storedPicture(TestDatabase& db, const QString& listid)
{
    Dataset q(&db.dm->conn);
    q.open(QStringLiteral("select pic from dictionary where listid=?"), {listid});
    return q.blob(QStringLiteral("pic"));
}

// One class (ID 1) with the subclass 笔记本 (ID 2, prefix PC, nothing issued yet).
void seedCatalogue(TestDatabase& db)
{
    // PID 0 marks a top-level class. The IDs are fixed because the tests name them in their SQL: 1
    // is the class, 2 the subclass.
    db.exec(QStringLiteral("insert into dictionary (ID, PID, caption) values (1, 0, '电脑设备')"));
    db.exec(
        QStringLiteral("insert into dictionary (ID, PID, caption, autoid) values (2, 1, '笔记本', 'PC')"));
}

// Adds an asset under the subclass with ID 2, so seedCatalogue must run first. The amounts agree
// with each other: 3 pieces at 25000 (2.5) make 75000 (7.5). With 1 scrapped and 0 lent, 2 are
// left in stock.
void seedAsset(TestDatabase& db, int id, const QString& listid, const QString& caption, int type,
               const QByteArray& pic = QByteArray())
{
    db.exec(
        QStringLiteral("insert into dictionary (ID, PID, caption, listid, type, purpose, buydate, buynumber, "
                       "buyprice, buymoney, badnumber, borrow) "
                       "values (?, 2, ?, ?, ?, '办公', '2020-05-06', 3, 25000, 75000, 1, 0)"),
        {id, caption, listid, type});
    // Without a picture there is no row in dictionary_pic at all, rather than a row with empty
    // bytes.
    if (!pic.isEmpty())
        db.exec(QStringLiteral("insert into dictionary_pic (ID, pic) values (?, ?)"), {id, pic});
}

// The text shown when price or quantity is zero or missing; two tests expect it.
const QString NeedPriceAndNumber = QStringLiteral("要有单价或者数量！");
} // namespace

// QtTest runs the private slots in the order of declaration. A slot whose name ends in _data
// supplies rows, and the function of the same name without the ending runs once for each row. The
// class has no fields, so nothing passes from one test to the next through it.
class TestAssets : public QObject {
    Q_OBJECT
private slots:
    void addClassStoresTrimmedTopLevelRow_data();
    void addClassStoresTrimmedTopLevelRow();
    void renameClassAsksFirst();
    void addSubclassRefusesPrefixInOtherCase();
    void renameSubclassSkipsPrefixCheck();
    void numbersAreIssuedAtOnce_data();
    void numbersAreIssuedAtOnce();
    void abandonedEditIsNotPostedWithNumber();
    void lookupListsFilledInOrder();
    void addAssetWritesPurchaseThenAsset();
    void moneyIsExact_data();
    void moneyIsExact();
    void addAssetRefusals_data();
    void addAssetRefusals();
    void failedAssetRowWritesNeitherAndRetryWritesOnce();
    void modifyAssetWritesNamedColumns();
    void modifyKeepsAnEmptyDateEmpty();
    void modifyShowsPriceAndMoneyAsCurrency_data();
    void modifyShowsPriceAndMoneyAsCurrency();
    void modifyOfAssetDeletedMeanwhileIsAnError();
    void typeEnablesLendOrRequisition();
    void entryPagesComeToTheFront_data();
    void entryPagesComeToTheFront();
    void pictureDialogReloadsAndRefusesBadFiles();
    void storedPicturesShowAndStayByteForByte();
};

// The typed text and the caption expected in the database, which differ where blanks surround the
// name.
void TestAssets::addClassStoresTrimmedTopLevelRow_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("stored");
    QTest::newRow("plain") << "办公设备"
                           << "办公设备";
    QTest::newRow("blanks around") << " \t电脑 "
                                   << "电脑";
    // Three blanks are not an empty box: the row is added and its caption is the empty string left
    // after trimming. A box with no text at all adds nothing, as the test checks first.
    QTest::newRow("blanks only") << "   "
                                 << "";
}

void TestAssets::addClassStoresTrimmedTopLevelRow()
{
    QFETCH(QString, typed);
    QFETCH(QString, stored);
    TestDatabase db;
    // A script with no expectations means that a message box of any kind fails the test.
    MessageScript script;
    Tfrmmain main;
    main.show();

    // An empty catalogue: nothing is selected, the command still opens the class page for adding.
    main.actAddClass->trigger();
    QVERIFY(main.entryPagesVisible());
    // Just one of the four entry pages has a visible tab, the one that belongs to the command.
    for (int i = 0; i < 4; ++i)
        QCOMPARE(main.PageControl1->isTabVisible(i), i == Tfrmmain::ClassPage);
    QVERIFY(ui<QPushButton>("btnClassAdd")->isEnabled());
    QVERIFY(!ui<QPushButton>("btnClassMod")->isEnabled());
    // The class page serves both adding and renaming. In add mode the rename box and its button
    // are off, so a press cannot change an existing class.
    QVERIFY(!edit("edtClassCaption")->isEnabled());

    press("btnClassAdd"); // empty box: nothing
    QCOMPARE(db.count("dictionary"), 0);

    // The boxes for adding take setText. The bound boxes used for renaming need typeInto, or the
    // change would not be noticed.
    edit("edtClassName")->setText(typed);
    press("btnClassAdd");
    QCOMPARE(db.count("dictionary", "PID=0 and caption=?", {stored}), 1);
    // The tree shows the new class without being opened again, with the trimmed caption and not
    // the typed one.
    QCOMPARE(main.TreeView1->model()->rowCount(), 1);
    QCOMPARE(main.TreeView1->model()->index(0, 0).data().toString(), stored);
    // The page stays in add mode with the name, so it can be added again.
    QVERIFY(main.entryPagesVisible());
    QCOMPARE(edit("edtClassName")->text(), typed);
    press("btnClassAdd");
    // Two classes may have the same caption: the second press adds a second row and asks nothing.
    QCOMPARE(db.count("dictionary", "PID=0 and caption=?", {stored}), 2);
    VERIFY_SCRIPT(script);
}

void TestAssets::renameClassAsksFirst()
{
    TestDatabase db;
    seedCatalogue(db);
    MessageScript script;
    // The answers are used in this order, so the first press of the rename button meets No and the
    // second meets Yes.
    script.expect("确定更改吗?", "提示", Messages::Information, Messages::AnswerNo)
        .expect("确定更改吗?", "提示", Messages::Information, Messages::AnswerYes);
    Tfrmmain main;
    main.show();

    doubleClick("电脑设备");
    QVERIFY(main.entryPagesVisible());
    QVERIFY(main.PageControl1->isTabVisible(Tfrmmain::ClassPage));
    QLineEdit* caption = edit("edtClassCaption");
    QVERIFY(caption->isEnabled());
    QVERIFY(!edit("edtClassName")->isEnabled());
    QCOMPARE(caption->text(), QStringLiteral("电脑设备"));

    typeInto(caption, "  Office IT ");
    press("btnClassMod");
    // After No the row keeps its old caption, though the box holds the new one.
    QCOMPARE(db.scalar("select caption from dictionary where ID=1").toString(), QStringLiteral("电脑设备"));

    // With a subclass selected (no click), adding a class leaves the page as it was.
    main.TreeView1->setCurrentIndex(node("笔记本"));
    // The command is triggered while the page still stands in rename mode from the double click.
    // The two buttons show that it did not switch to add mode.
    main.actAddClass->trigger();
    QVERIFY(ui<QPushButton>("btnClassMod")->isEnabled());
    QVERIFY(!ui<QPushButton>("btnClassAdd")->isEnabled());

    click("电脑设备");
    main.actModClass->trigger();
    // The text is typed again in full, since the page was opened anew for the class. The blanks
    // around it test the trimming: "Office IT" is what the row gets.
    typeInto(caption, "  Office IT ");
    press("btnClassMod");
    QCOMPARE(db.scalar("select caption from dictionary where ID=1").toString(), QStringLiteral("Office IT"));
    QVERIFY(node("Office IT").isValid());
    // A rename that succeeds closes the entry pages.
    QVERIFY(!main.entryPagesVisible());
    VERIFY_SCRIPT(script);
}

// A new prefix is compared with the existing ones after trimming and without regard to letter
// case: " pc " clashes with the PC of the seeded subclass, while " DT " is free and is stored as
// DT.
void TestAssets::addSubclassRefusesPrefixInOtherCase()
{
    TestDatabase db;
    seedCatalogue(db);
    MessageScript script;
    script.expect("编号前缀不能重复！", "提示", Messages::Information);
    Tfrmmain main;
    main.show();

    click("电脑设备");
    // Valid for as long as the tree is not built again.
    const QPersistentModelIndex classNode = node("电脑设备");
    main.actAddSub->trigger();
    QVERIFY(main.PageControl1->isTabVisible(Tfrmmain::SubclassPage));
    QVERIFY(edit("edtSubCaption")->isReadOnly());
    QVERIFY(edit("edtSubName")->isEnabled());

    edit("edtSubName")->setText("台式机");
    edit("edtSubAutoid")->setText(" pc ");
    press("btnSubAdd");
    QCOMPARE(db.count("dictionary"), 2);
    // The refused text stays in the box exactly as typed, blanks included, so it can be corrected.
    QCOMPARE(edit("edtSubAutoid")->text(), QStringLiteral(" pc "));

    edit("edtSubAutoid")->setText(" DT ");
    press("btnSubAdd");
    // A new subclass starts with an empty lastid, which means that no number has been issued from
    // it yet.
    QCOMPARE(db.count("dictionary", "PID=1 and caption='台式机' and autoid='DT' and lastid is null"), 1);
    // Added without a rebuild: the new subclass is selected, the commands are still those of the class.
    QVERIFY(classNode.isValid());
    QCOMPARE(node("电脑设备"), QModelIndex(classNode));
    QCOMPARE(main.TreeView1->currentIndex().data().toString(), QStringLiteral("台式机"));
    QCOMPARE(AssetTree::level(main.TreeView1->currentIndex()), int(AssetTree::SubclassLevel));
    // The new subclass is selected by the program and not by a click, so the enabled commands do
    // not follow the selection: adding another subclass to the same class stays possible at once.
    QVERIFY(main.actAddSub->isEnabled());
    QVERIFY(!main.actModSub->isEnabled());
    QVERIFY(edit("edtSubName")->text().isEmpty());
    QVERIFY(edit("edtSubAutoid")->text().isEmpty());
    QVERIFY(!main.entryPagesVisible());
    VERIFY_SCRIPT(script);
}

// Renaming does not make the comparison of prefixes that adding makes. The subclass with ID 3 may
// take "pc" although ID 2 already has PC, and the prefix keeps the letter case that was typed.
void TestAssets::renameSubclassSkipsPrefixCheck()
{
    TestDatabase db;
    seedCatalogue(db);
    db.exec("insert into dictionary (ID, PID, caption, autoid) values (3, 1, '台式机', 'DT')");
    MessageScript script;
    script.expect("确定更改吗?", "提示", Messages::Information, Messages::AnswerNo)
        .expect("确定更改吗?", "提示", Messages::Information, Messages::AnswerYes);
    Tfrmmain main;
    main.show();

    doubleClick("台式机");
    QVERIFY(main.PageControl1->isTabVisible(Tfrmmain::SubclassPage));
    QVERIFY(!edit("edtSubName")->isEnabled());
    QCOMPARE(edit("edtSubPrefix")->text(), QStringLiteral("DT"));
    typeInto(edit("edtSubCaption"), " Desktop ");
    typeInto(edit("edtSubPrefix"), " pc ");
    press("btnSubMod"); // No
    // No leaves both columns as they were and the page open for another try.
    QCOMPARE(db.count("dictionary", "ID=3 and caption='台式机' and autoid='DT'"), 1);
    QVERIFY(main.entryPagesVisible());

    // Another subclass's prefix, in other letter case, is accepted on renaming.
    typeInto(edit("edtSubCaption"), " Desktop ");
    typeInto(edit("edtSubPrefix"), " pc ");
    press("btnSubMod"); // Yes
    QCOMPARE(db.count("dictionary", "ID=3 and caption='Desktop' and autoid='pc'"), 1);
    QVERIFY(node("Desktop").isValid());
    QVERIFY(!main.entryPagesVisible());
    VERIFY_SCRIPT(script);
}

// A number is the prefix, a hyphen, six zeros and then the plain count; it is not padded to a
// fixed width. After 9 comes 10, giving PC-00000010 with eight digits, and after 999999 comes
// 1000000, giving PC-0000001000000 with thirteen.
void TestAssets::numbersAreIssuedAtOnce_data()
{
    QTest::addColumn<QString>("prefix");
    QTest::addColumn<QVariant>("lastid");
    QTest::addColumn<QString>("first");
    QTest::addColumn<QString>("second");
    QTest::newRow("never issued") << "PC" << QVariant() << "PC-0000001"
                                  << "PC-0000002";
    QTest::newRow("tenth unpadded") << "PC" << QVariant(9) << "PC-00000010"
                                    << "PC-00000011";
    QTest::newRow("past six digits") << "PC" << QVariant(999999) << "PC-0000001000000"
                                     << "PC-0000001000001";
    // Without a prefix the hyphen is still written, so the number begins with it.
    QTest::newRow("empty prefix") << "" << QVariant(0) << "-0000001"
                                  << "-0000002";
}

void TestAssets::numbersAreIssuedAtOnce()
{
    QFETCH(QString, prefix);
    QFETCH(QVariant, lastid);
    QFETCH(QString, first);
    QFETCH(QString, second);
    TestDatabase db;
    db.exec("insert into dictionary (ID, PID, caption) values (1, 0, 'C')");
    db.exec("insert into dictionary (ID, PID, caption, autoid, lastid) values (2, 1, 'S', ?, ?)",
            {prefix, lastid});
    MessageScript script;
    Tfrmmain main;
    main.show();

    click("S");
    main.actAddAsset->trigger();
    QCOMPARE(ui<QStackedWidget>("stkAsset")->currentWidget()->objectName(), QStringLiteral("grpAssetAdd"));
    // An empty lastid converts to 0, so the first number issued from it is 1.
    const qint64 base = lastid.toLongLong();
    press("btnNewId");
    QCOMPARE(edit("addListid")->text(), first);
    // The count is saved when the button is pressed, before there is an asset that uses the
    // number. A second press therefore gives the next number, and one that was taken but not used
    // does not come back.
    QCOMPARE(db.scalar("select lastid from dictionary where ID=2").toLongLong(), base + 1);
    press("btnNewId");
    QCOMPARE(edit("addListid")->text(), second);
    QCOMPARE(db.scalar("select lastid from dictionary where ID=2").toLongLong(), base + 2);
    VERIFY_SCRIPT(script);
}

void TestAssets::abandonedEditIsNotPostedWithNumber()
{
    TestDatabase db;
    seedCatalogue(db);
    MessageScript script;
    Tfrmmain main;
    main.show();

    // Typed into the bound boxes, then left by a click on the same node: issuing a number posts the
    // subclass row, which must not carry the abandoned text.
    doubleClick("笔记本");
    typeInto(edit("edtSubCaption"), "typed");
    typeInto(edit("edtSubPrefix"), "XX");
    // The current node does not change here, so the edit has to be dropped by the click itself and
    // not by a change of selection.
    click("笔记本");
    main.actAddAsset->trigger();
    press("btnNewId");
    QCOMPARE(edit("addListid")->text(), QStringLiteral("PC-0000001"));
    // Caption and prefix are the seeded ones and only lastid has moved, which shows that the post
    // carried the new count and nothing else.
    QCOMPARE(db.count("dictionary", "ID=2 and caption='笔记本' and autoid='PC' and lastid=1"), 1);
    VERIFY_SCRIPT(script);
}

// The choices come from combounit, split by type (1 units, 3 rooms, 4 purposes), and from purvey
// for the buyman lists. The type 2 row 经理 must appear in none of the lists checked here.
void TestAssets::lookupListsFilledInOrder()
{
    TestDatabase db;
    seedCatalogue(db);
    seedAsset(db, 3, "PC-0000001", "ThinkPad", 0);
    for (const auto& [name, type] :
         {std::pair{"台", 1}, {"经理", 2}, {"个", 1}, {"仓库", 3}, {"办公", 4}, {"研发", 4}})
        db.exec("insert into combounit (name, type) values (?, ?)", {QString::fromUtf8(name), type});
    // Inserted in the reverse of the expected order, so the test fails if the list simply follows
    // insertion. The expected order agrees with the type column, a before b.
    db.exec("insert into purvey (inc, type) values ('乙公司', 'b'), ('甲公司', 'a')");
    MessageScript script;
    Tfrmmain main;
    main.show();

    const struct {
        const char* add;
        const char* mod;
        QStringList expected;
    } lists[] = {
        {"addUnit", "modUnit", {"台", "个"}},
        {"addRoom", "modRoom", {"仓库"}},
        {"addPurpose", "modPurpose", {"办公", "研发"}},
        {"addBuyman", "modBuyman", {"甲公司", "乙公司"}},
    };
    for (const auto& l : lists) {
        QCOMPARE(items(list(l.add)), l.expected);
        // Nothing is chosen beforehand in the lists for adding, so a user cannot save a first
        // entry by oversight.
        QCOMPARE(list(l.add)->currentIndex(), -1);
        QVERIFY(list(l.add)->currentText().isEmpty());
        QCOMPARE(items(list(l.mod)), l.expected);
    }
    // Refilling a bound list keeps the value of the row it shows (the cursor stands on the asset).
    QCOMPARE(list("modPurpose")->currentText(), QStringLiteral("办公"));

    // The add group keeps its input between openings; the lookup lists are refilled empty.
    click("笔记本");
    main.actAddAsset->trigger();
    // Two kinds of input are left behind before cancelling, because they fare differently: the
    // text box keeps its draft, the combo box is emptied when the group opens again.
    edit("addCaption")->setText("草稿");
    list("addRoom")->setEditText("仓库");
    press("btnAddCancel");
    QVERIFY(!main.entryPagesVisible());
    main.actAddAsset->trigger();
    QCOMPARE(edit("addCaption")->text(), QStringLiteral("草稿"));
    QVERIFY(list("addRoom")->currentText().isEmpty());
    VERIFY_SCRIPT(script);
}

// Follows one asset from the form to the database and back. Saving writes a purchase record to
// isbuy and the asset to dictionary with the same amounts, adds the node to the tree, closes the
// pages and resets the form. The last part shows that the reset form cannot be saved as it stands.
void TestAssets::addAssetWritesPurchaseThenAsset()
{
    TestDatabase db;
    seedCatalogue(db);
    const QByteArray picture = writeBmp(db.folder() + "/pc.bmp", Qt::blue);
    MessageScript script;
    // This message belongs to the second save at the end of the test; the first one must go
    // through without a message.
    script.expect(NeedPriceAndNumber, "信息提示", Messages::Warning);
    Tfrmmain main;
    main.show();

    click("笔记本");
    main.actAddAsset->trigger();
    QVERIFY(main.PageControl1->isTabVisible(Tfrmmain::AssetPage));
    QDateEdit* date = ui<QDateEdit>("addBuydate");
    QCOMPARE(date->displayFormat(), QStringLiteral("yyyy-MM-dd"));
    QCOMPARE(date->date(), QDate::currentDate());
    QCOMPARE(edit("addPrice")->text(), QStringLiteral("1"));
    QCOMPARE(edit("addNumber")->text(), QStringLiteral("1"));
    QCOMPARE(edit("addMoney")->text(), QStringLiteral("1"));

    press("btnNewId");
    edit("addCaption")->setText(" 笔记本电脑 ");
    ui<QPlainTextEdit>("addConfig")->setPlainText(" 16G ");
    list("addType")->setCurrentText("消耗品");
    list("addPurpose")->setEditText(" 办公 ");
    list("addBuyman")->setEditText("甲公司");
    list("addRoom")->setEditText("仓库");
    list("addUnit")->setEditText("台");
    date->setDate(QDate(2024, 3, 5));
    edit("addPrice")->setText("2.5");
    edit("addNumber")->setText("3");
    // The total is worked out from the boxes, 2.5 x 3 = 7.5, and nobody types it.
    QCOMPARE(edit("addMoney")->text(), QStringLiteral("7.5"));
    ui<QPlainTextEdit>("addMemo")->setPlainText("备用");
    edit("addSn")->setText(" SN1 ");
    // The name must be queued before the press, since the file dialog is modal and the press does
    // not return until it has been answered.
    queueFileName(db.folder() + "/pc.bmp");
    press("btnAddPic");
    press("btnAddOk");

    QCOMPARE(db.count("isbuy",
                      "DID='PC-0000001' and name='笔记本电脑' and buynumber=3 and buyprice=25000 and "
                      "buymoney=75000 and buydate='2024-03-05'"),
             1);
    // The texts are stored without the blanks typed around them, and 消耗品 becomes type 1.
    // Quantities lent and scrapped stay empty on a new asset rather than 0.
    QCOMPARE(
        db.count(
            "dictionary",
            "PID=2 and listid='PC-0000001' and caption='笔记本电脑' and config='16G' and type=1 and "
            "purpose='办公' and buyman='甲公司' and room='仓库' and unit='台' and memo='备用' and sn='SN1' "
            "and buydate='2024-03-05' and buynumber=3 and buyprice=25000 and buymoney=75000 and "
            "lastid is null and borrow is null and badnumber is null"),
        1);
    QCOMPARE(storedPicture(db, "PC-0000001"), picture);
    QVERIFY(!main.entryPagesVisible());
    const QModelIndex asset = node("笔记本电脑");
    QVERIFY(asset.isValid() && asset.parent() == node("笔记本"));

    // Reset for the next asset; serial number, picture and date stay.
    for (const char* name : {"addListid", "addCaption"})
        QVERIFY(edit(name)->text().isEmpty());
    QVERIFY(ui<QPlainTextEdit>("addConfig")->toPlainText().isEmpty());
    QVERIFY(ui<QPlainTextEdit>("addMemo")->toPlainText().isEmpty());
    for (const char* name : {"addPurpose", "addBuyman", "addRoom", "addUnit"})
        QVERIFY(list(name)->currentText().isEmpty());
    QCOMPARE(list("addType")->currentText(), QStringLiteral("固定资产"));
    // The form opens at first with 1 in these boxes but is reset to 0 after a save. Zero is
    // refused, so price and quantity cannot slip from one asset into the next.
    QCOMPARE(edit("addPrice")->text(), QStringLiteral("0"));
    QCOMPARE(edit("addNumber")->text(), QStringLiteral("0"));
    QCOMPARE(edit("addMoney")->text(), QStringLiteral("0"));
    // The box keeps the blanks as typed, though the stored serial number has none.
    QCOMPARE(edit("addSn")->text(), QStringLiteral(" SN1 "));
    QCOMPARE(ui<PictureBox>("addPic")->bytes(), picture);
    QCOMPARE(date->date(), QDate(2024, 3, 5));

    // Opened again, the asset shows its stored values and picture.
    doubleClick("笔记本电脑");
    QCOMPARE(ui<QStackedWidget>("stkAsset")->currentWidget()->objectName(), QStringLiteral("grpAssetMod"));
    QCOMPARE(edit("modListid")->text(), QStringLiteral("PC-0000001"));
    // The page for changing an asset shows money as currency with two decimals, unlike the plain
    // 7.5 of the page for adding.
    QCOMPARE(edit("modMoney")->text(), QStringLiteral("¥7.50"));
    QCOMPARE(ui<PictureBox>("modPic")->bytes(), picture);

    // The next asset needs a new price and quantity.
    click("笔记本");
    main.actAddAsset->trigger();
    press("btnNewId");
    edit("addCaption")->setText("第二台");
    press("btnAddOk");
    // The refused second asset left no purchase record either: the one counted belongs to the
    // first.
    QCOMPARE(db.count("isbuy"), 1);
    QCOMPARE(db.count("dictionary", "listid is not null"), 1);
    VERIFY_SCRIPT(script);
}

void TestAssets::moneyIsExact_data()
{
    QTest::addColumn<QString>("price");
    QTest::addColumn<QString>("number");
    QTest::addColumn<QString>("money");
    QTest::newRow("3 x 2.5") << "2.5"
                             << "3"
                             << "7.5";
    QTest::newRow("four decimals") << "1234.5678"
                                   << "3"
                                   << "3703.7034";
    // In binary floating point 0.1 x 3 gives 0.30000000000000004. In ten-thousandths it is 1000 x
    // 3 = 3000, exactly 0.3.
    QTest::newRow("tenths do not drift") << "0.1"
                                         << "3"
                                         << "0.3";
    QTest::newRow("blanks around") << " 0.0001 "
                                   << " 7 "
                                   << "0.0007";
}

void TestAssets::moneyIsExact()
{
    QFETCH(QString, price);
    QFETCH(QString, number);
    QFETCH(QString, money);
    TestDatabase db;
    seedCatalogue(db);
    MessageScript script;
    Tfrmmain main;
    main.show();

    click("笔记本");
    main.actAddAsset->trigger();
    press("btnNewId");
    edit("addCaption")->setText("A");
    edit("addPrice")->setText(price);
    edit("addNumber")->setText(number);
    QCOMPARE(edit("addMoney")->text(), money);
    press("btnAddOk");
    // Stored as the same exact amounts, not as binary floating point.
    const auto stored = [&db](const char* sql) { return db.scalar(sql).value<Money>().units(); };
    QCOMPARE(stored("select buymoney from isbuy"), Money::parse(money).units());
    QCOMPARE(stored("select buymoney from dictionary where listid='PC-0000001'"),
             Money::parse(money).units());
    QCOMPARE(stored("select buyprice from dictionary where listid='PC-0000001'"),
             Money::parse(price).units());
    VERIFY_SCRIPT(script);
}

// Lists what keeps an asset from being saved. whileTyping holds the messages that already appear
// while the boxes are filled; onSave, title and icon describe the one that the save itself shows.
void TestAssets::addAssetRefusals_data()
{
    QTest::addColumn<bool>("numbered");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("price");
    QTest::addColumn<QString>("number");
    QTest::addColumn<QStringList>("whileTyping");
    QTest::addColumn<QString>("onSave");
    QTest::addColumn<QString>("title");
    QTest::addColumn<int>("icon");
    const QString empty = QStringLiteral("编号或者资产名称不能为空");
    // These two texts come from the program's own conversions, so the rows stay right when the
    // wording changes.
    const QString notWhole = errorOf([] { toInteger("2.5"); });
    const QString notMoney = errorOf([] { Money::parse("abc"); });
    QTest::newRow("no number") << false << "A"
                               << "2"
                               << "3" << QStringList() << empty << "Brimvale" << int(Messages::Information);
    QTest::newRow("no name") << true << ""
                             << "2"
                             << "3" << QStringList() << empty << "Brimvale" << int(Messages::Information);
    QTest::newRow("quantity 0") << true << "A"
                                << "2"
                                << "0" << QStringList() << NeedPriceAndNumber << "信息提示"
                                << int(Messages::Warning);
    // An erased quantity is reported twice, once as the box becomes empty and once on saving,
    // whereas a typed 0 is reported only on saving.
    QTest::newRow("quantity erased") << true << "A"
                                     << "2"
                                     << "" << QStringList{NeedPriceAndNumber} << NeedPriceAndNumber
                                     << "信息提示" << int(Messages::Warning);
    QTest::newRow("price 0") << true << "A"
                             << "0"
                             << "3" << QStringList() << NeedPriceAndNumber << "信息提示"
                             << int(Messages::Warning);
    // Zero by value, not only the text "0".
    QTest::newRow("quantity 00") << true << "A"
                                 << "2"
                                 << "00" << QStringList() << NeedPriceAndNumber << "信息提示"
                                 << int(Messages::Warning);
    QTest::newRow("price 0.00") << true << "A"
                                << "0.00"
                                << "3" << QStringList() << NeedPriceAndNumber << "信息提示"
                                << int(Messages::Warning);
    // Input that cannot be converted at all comes up as an error with the critical icon; a value
    // that is merely zero gets a warning.
    QTest::newRow("quantity not whole")
        << true << "A"
        << "2"
        << "2.5" << QStringList{notWhole} << notWhole << "Brimvale" << int(Messages::Critical);
    QTest::newRow("price not a number")
        << true << "A"
        << "abc"
        << "3" << QStringList{notMoney} << notMoney << "Brimvale" << int(Messages::Critical);
}

void TestAssets::addAssetRefusals()
{
    QFETCH(bool, numbered);
    QFETCH(QString, name);
    QFETCH(QString, price);
    QFETCH(QString, number);
    QFETCH(QStringList, whileTyping);
    QFETCH(QString, onSave);
    QFETCH(QString, title);
    QFETCH(int, icon);
    TestDatabase db;
    seedCatalogue(db);
    MessageScript script;
    // The order matters, because the script is matched in sequence: messages from filling the
    // boxes come before the one from saving. For the former only the text is checked.
    for (const QString& text : whileTyping)
        script.expect(text);
    script.expect(onSave, title, Messages::Icon(icon));
    Tfrmmain main;
    main.show();

    click("笔记本");
    main.actAddAsset->trigger();
    // Without this press the number box stays empty, which is what the first row tests.
    if (numbered)
        press("btnNewId");
    edit("addCaption")->setText(name);
    edit("addPrice")->setText(price);
    edit("addNumber")->setText(number);
    press("btnAddOk");
    // No purchase record may remain from a refused save, and the two rows left in dictionary are
    // the seeded class and subclass.
    QCOMPARE(db.count("isbuy"), 0);
    QCOMPARE(db.count("dictionary"), 2);
    QVERIFY(main.entryPagesVisible());
    VERIFY_SCRIPT(script);
}

void TestAssets::failedAssetRowWritesNeitherAndRetryWritesOnce()
{
    TestDatabase db;
    seedCatalogue(db);
    const QByteArray picture = writeBmp(db.folder() + "/pc.bmp", Qt::red);
    // The condition limits the refusal to new rows with a number, that is, assets. Issuing the
    // number updates the subclass row and so still works.
    db.refuse("insert", "dictionary", "asset refused", "new.listid is not null");
    MessageScript script;
    script.expect("asset refused", "Brimvale", Messages::Critical);
    Tfrmmain main;
    main.show();

    click("笔记本");
    main.actAddAsset->trigger();
    press("btnNewId");
    edit("addCaption")->setText("A");
    edit("addPrice")->setText("2");
    edit("addNumber")->setText("3");
    queueFileName(db.folder() + "/pc.bmp");
    press("btnAddPic");
    press("btnAddOk");
    // The purchase record and the asset succeed or fail together: a refused asset row must not
    // leave its purchase behind.
    QCOMPARE(db.count("isbuy"), 0);
    QCOMPARE(db.count("dictionary"), 2);
    QCOMPARE(db.count("dictionary_pic"), 0);
    // The issued number was saved by its own press and survives the failed save, so the second try
    // uses PC-0000001 and leaves no gap.
    QCOMPARE(db.scalar("select lastid from dictionary where ID=2").toInt(), 1);
    // The input stays for another press, which adds the asset under the subclass, not under what
    // the failed row held, and writes one purchase record for it.
    QCOMPARE(edit("addCaption")->text(), QStringLiteral("A"));
    QVERIFY(main.entryPagesVisible());
    db.refuseNoMore("dictionary");
    press("btnAddOk");
    QCOMPARE(db.count("isbuy", "DID='PC-0000001' and name='A' and buynumber=3 and buymoney=60000"), 1);
    QCOMPARE(db.count("isbuy"), 1);
    QCOMPARE(db.count("dictionary", "PID=2 and listid='PC-0000001' and caption='A' and buymoney=60000"), 1);
    QCOMPARE(db.count("dictionary"), 3);
    // The picture was still held after the failure and is stored by the second press without being
    // chosen again.
    QCOMPARE(storedPicture(db, "PC-0000001"), picture);
    const QModelIndex asset = node("A");
    QVERIFY(asset.isValid() && asset.parent() == node("笔记本"));
    VERIFY_SCRIPT(script);
}

void TestAssets::modifyAssetWritesNamedColumns()
{
    TestDatabase db;
    seedCatalogue(db);
    const QByteArray picture = writeBmp(db.folder() + "/old.bmp", Qt::red);
    seedAsset(db, 3, "PC-0000001", "ThinkPad", 0, picture);
    // The only purpose in the lookup table is one the asset does not have. The page must show the
    // stored 办公 all the same, although its list offers just 研发.
    db.exec("insert into combounit (name, type) values ('研发', 4)");
    MessageScript script;
    Tfrmmain main;
    main.show();

    doubleClick("ThinkPad");
    QVERIFY(main.PageControl1->isTabVisible(Tfrmmain::AssetPage));
    QCOMPARE(edit("modCaption")->text(), QStringLiteral("ThinkPad"));
    QCOMPARE(edit("modPrice")->text(), QStringLiteral("¥2.50"));
    QCOMPARE(edit("modMoney")->text(), QStringLiteral("¥7.50"));
    QCOMPARE(edit("modNumber")->text(), QStringLiteral("3"));
    QCOMPARE(edit("modBad")->text(), QStringLiteral("1"));
    QCOMPARE(list("modPurpose")->currentText(), QStringLiteral("办公"));
    QCOMPARE(items(list("modPurpose")), QStringList{"研发"});
    QCOMPARE(ui<QDateEdit>("modBuydate")->date(), QDate(2020, 5, 6));
    QCOMPARE(ui<PictureBox>("modPic")->bytes(), picture);
    QCOMPARE(edit("edtStock")->text(), QStringLiteral("2")); // 3 bought, 1 scrapped, none out

    typeInto(edit("modCaption"), "  ThinkPad X1 ");
    typeInto(edit("modSn"), " S-9 ");
    list("modPurpose")->setEditText(" 研发 ");
    list("modRoom")->setEditText("三楼");
    ui<QPlainTextEdit>("modConfig")->setPlainText(" 32G ");
    ui<QPlainTextEdit>("modMemo")->setPlainText("换过屏幕 ");
    ui<QDateEdit>("modBuydate")->setDate(QDate(2021, 7, 8));
    // Clearing only empties the box; the stored picture goes when the asset is saved.
    press("btnModClearPic");
    press("btnModOk");

    QCOMPARE(db.count("dictionary",
                      "ID=3 and caption='ThinkPad X1' and sn='S-9' and purpose='研发' and room='三楼' "
                      "and config='32G' and memo='换过屏幕' and buydate='2021-07-08'"),
             1);
    QVERIFY(storedPicture(db, "PC-0000001").isEmpty());
    // Number, type, price, money and quantities are not the modify group's to change.
    QCOMPARE(db.count("dictionary", "ID=3 and listid='PC-0000001' and type=0 and buyprice=25000 and "
                                    "buymoney=75000 and buynumber=3 and badnumber=1 and borrow=0"),
             1);
    QVERIFY(node("ThinkPad X1").isValid());
    QVERIFY(!main.entryPagesVisible());
    VERIFY_SCRIPT(script);
}

// A QDateEdit always holds some date, so an empty one in the database cannot be told from what the
// box shows. Saving without touching it must leave the column null and not write the displayed
// day.
void TestAssets::modifyKeepsAnEmptyDateEmpty()
{
    TestDatabase db;
    seedCatalogue(db);
    seedAsset(db, 3, "PC-0000001", "ThinkPad", 0);
    db.exec("update dictionary set buydate=null where ID=3");
    MessageScript script;
    Tfrmmain main;
    main.show();
    doubleClick("ThinkPad");
    press("btnModOk");
    QVERIFY(db.scalar("select buydate from dictionary where ID=3").isNull());
    QCOMPARE(db.scalar("select caption from dictionary where ID=3").toString(), QStringLiteral("ThinkPad"));
    VERIFY_SCRIPT(script);
}

// The stored units are rounded to cents for display: 12345678 is 1234.5678 and shows as ¥1,234.57;
// 50 is 0.0050 and goes up to ¥0.01, while 49 goes down to ¥0.00.
void TestAssets::modifyShowsPriceAndMoneyAsCurrency_data()
{
    QTest::addColumn<QVariant>("stored"); // ten-thousandths
    QTest::addColumn<QString>("shown");
    QTest::newRow("two decimals") << QVariant(75000) << "¥7.50";
    QTest::newRow("whole") << QVariant(30000) << "¥3.00";
    QTest::newRow("rounded half up") << QVariant(12345678) << "¥1,234.57";
    QTest::newRow("half a cent") << QVariant(50) << "¥0.01";
    QTest::newRow("below half a cent") << QVariant(49) << "¥0.00";
    // This value does not fit into 32 bits, hence the explicit 64-bit type.
    QTest::newRow("millions") << QVariant(qint64(10000000000)) << "¥1,000,000.00";
    QTest::newRow("negative") << QVariant(-12355) << "-¥1.24";
    // An empty amount shows as an empty box, so it can be told from a price of zero.
    QTest::newRow("empty") << QVariant() << "";
}

void TestAssets::modifyShowsPriceAndMoneyAsCurrency()
{
    QFETCH(QVariant, stored);
    QFETCH(QString, shown);
    TestDatabase db;
    seedCatalogue(db);
    seedAsset(db, 3, "PC-0000001", "ThinkPad", 0);
    db.exec("update dictionary set buyprice=?, buymoney=? where ID=3", {stored, stored});
    MessageScript script;
    Tfrmmain main;
    main.show();
    doubleClick("ThinkPad");
    QCOMPARE(edit("modPrice")->text(), shown);
    QCOMPARE(edit("modMoney")->text(), shown);
    // Shown, never written back: saving leaves the stored values as they were.
    typeInto(edit("modCaption"), "X1");
    press("btnModOk");
    // The comparison uses "is" because "=" does not match null with null, and the row with the
    // empty amount would never be counted.
    QCOMPARE(
        db.count("dictionary", "ID=3 and caption='X1' and buyprice is ? and buymoney is ?", {stored, stored}),
        1);
    VERIFY_SCRIPT(script);
}

void TestAssets::modifyOfAssetDeletedMeanwhileIsAnError()
{
    TestDatabase db;
    seedCatalogue(db);
    seedAsset(db, 3, "PC-0000001", "ThinkPad", 0);
    MessageScript script;
    script.expect(QStringLiteral("记录已不存在"), QStringLiteral("Brimvale"), Messages::Critical);
    Tfrmmain main;
    main.show();
    doubleClick("ThinkPad");
    // The row goes while the page already shows it, as if another program had deleted it between
    // opening and saving.
    db.exec("delete from dictionary where ID=3");
    typeInto(edit("modCaption"), "X1");
    press("btnModOk");
    VERIFY_SCRIPT(script);
    // The failed save must not bring the asset back as a new row.
    QCOMPARE(db.count("dictionary", "listid is not null"), 0);
}

void TestAssets::typeEnablesLendOrRequisition()
{
    TestDatabase db;
    seedCatalogue(db);
    seedAsset(db, 3, "PC-0000001", "固定件", 0);
    seedAsset(db, 4, "PC-0000002", "耗材", 1);
    MessageScript script;
    Tfrmmain main;
    main.show();

    // The consumable comes both first and last, so the buttons have to switch in both directions
    // and cannot pass by keeping an earlier state.
    for (const char* asset : {"耗材", "固定件", "耗材"}) {
        const bool fixed = asset == QStringLiteral("固定件");
        doubleClick(asset);
        QCOMPARE(edit("modType")->text(), QString::number(fixed ? 0 : 1));
        QCOMPARE(edit("modTypeText")->text(), fixed ? QStringLiteral("固定资产") : QStringLiteral("消耗品"));
        // A fixed asset (type 0) can be lent and a consumable (type 1) can be requisitioned; just
        // one of the two buttons is enabled at a time.
        QCOMPARE(ui<QPushButton>("btnBorrow")->isEnabled(), fixed);
        QCOMPARE(ui<QPushButton>("btnGetuse")->isEnabled(), !fixed);
    }
    for (const char* name : {"btnBuy", "btnXiu", "btnBf", "btnBorrow", "btnGetuse"})
        QCOMPARE(ui<QPushButton>(name)->parent()->objectName(), QStringLiteral("grpUsage"));
    VERIFY_SCRIPT(script);
}

// The tree's commands show their page on the home tab even while a query tab is in front.
void TestAssets::entryPagesComeToTheFront_data()
{
    QTest::addColumn<QString>("caption");
    QTest::addColumn<QString>("command"); // an action, or empty for a double click
    QTest::addColumn<QString>("group");
    QTest::newRow("add asset") << "笔记本"
                               << "actAddAsset"
                               << "grpAssetAdd";
    QTest::newRow("double click on an asset") << "ThinkPad"
                                              << ""
                                              << "grpAssetMod";
    // The group is empty here because the subclass page does not use the stack of asset groups, so
    // the test skips that check.
    QTest::newRow("add subclass") << "电脑设备"
                                  << "actAddSub"
                                  << "";
}

void TestAssets::entryPagesComeToTheFront()
{
    QFETCH(QString, caption);
    QFETCH(QString, command);
    QFETCH(QString, group);
    TestDatabase db;
    seedCatalogue(db);
    seedAsset(db, 3, "PC-0000001", "ThinkPad", 0);
    Tfrmmain main;
    main.show();
    // A blank widget is enough, since the test only needs some other tab in front of the home tab.
    auto* query = new QWidget;
    main.workspace->addTab(query, QStringLiteral("借用查询"));
    main.workspace->setCurrentWidget(query);

    if (command.isEmpty()) {
        doubleClick(caption);
    } else {
        click(caption);
        main.findChild<QAction*>(command)->trigger();
    }
    // Index 0 is the home tab, which holds the entry pages. They must be really visible and not
    // just switched on behind the query tab.
    QCOMPARE(main.workspace->currentIndex(), 0);
    QVERIFY(main.entryPagesVisible());
    QVERIFY(main.PageControl1->isVisible());
    if (!group.isEmpty())
        QCOMPARE(ui<QStackedWidget>("stkAsset")->currentWidget()->objectName(), group);
}

// A picture stored in any of the three formats (an older file's BMP among them) shows on the asset page,
// and saving the asset keeps its bytes as they are.
void TestAssets::storedPicturesShowAndStayByteForByte()
{
    QImage image(30, 20, QImage::Format_RGB32);
    image.fill(Qt::blue);
    // Each format gets a database and a window of its own, so no picture is left over from the
    // format before.
    for (const char* format : {"BMP", "PNG", "JPEG"}) {
        QByteArray picture;
        QBuffer buffer(&picture);
        buffer.open(QIODevice::WriteOnly);
        QVERIFY(image.save(&buffer, format));
        TestDatabase db;
        seedCatalogue(db);
        seedAsset(db, 3, "PC-0000001", "ThinkPad", 0, picture);
        MessageScript script;
        Tfrmmain main;
        main.show();
        doubleClick("ThinkPad");
        const QImage shown = ui<PictureBox>("modPic")->image();
        QVERIFY2(!shown.isNull(), format);
        QCOMPARE(shown.size(), image.size());
        // The caption is changed so that the save has something to write; the check of the new
        // caption then proves that a save took place before the bytes are compared.
        typeInto(edit("modCaption"), "ThinkPad X1");
        press("btnModOk");
        QCOMPARE(db.count("dictionary", "ID=3 and caption='ThinkPad X1'"), 1);
        // Compares bytes and not pixels: encoding the picture again could look the same and still
        // alter the file, above all with JPEG, which loses detail. The format is named on failure
        // because the loop hides which one it was.
        QVERIFY2(storedPicture(db, "PC-0000001") == picture, format);
        VERIFY_SCRIPT(script);
    }
}

void TestAssets::pictureDialogReloadsAndRefusesBadFiles()
{
    TestDatabase db;
    seedCatalogue(db);
    const QString good = db.folder() + "/good.bmp";
    const QByteArray goodBytes = writeBmp(good, Qt::green);
    const QByteArray stored = writeBmp(db.folder() + "/stored.bmp", Qt::red);
    const QString bad = db.folder() + "/bad.bmp";
    {
        // The inner block closes the file before it is used, so its first half is really on disk
        // when the picture box reads it.
        QFile file(bad);
        file.open(QIODevice::WriteOnly);
        file.write(goodBytes.left(goodBytes.size() / 2));
    }
    seedAsset(db, 3, "PC-0000001", "ThinkPad", 0, stored);
    MessageScript script;
    // Loads the broken file into a spare picture box just to learn the error text, so the file
    // must already be written at this point.
    script.expect(errorOf([&bad] { PictureBox().loadFromFile(bad); }), "Brimvale", Messages::Critical);
    Tfrmmain main;
    main.show();

    // A cancelled dialog loads the file chosen the time before.
    click("笔记本");
    main.actAddAsset->trigger();
    PictureBox* addPic = ui<PictureBox>("addPic");
    queueFileName(good);
    press("btnAddPic");
    QCOMPARE(addPic->bytes(), goodBytes);
    // The box is emptied first; otherwise the old picture would still be there and a reload could
    // not be seen.
    press("btnAddClearPic");
    QVERIFY(addPic->isEmpty());
    // An empty file name stands for a cancelled dialog.
    queueFileName(QString());
    press("btnAddPic");
    QCOMPARE(addPic->bytes(), goodBytes);
    // The real dialog opens holding that file; cancelling it loads the file again.
    press("btnAddClearPic");
    QStringList held;
    // Set up before the press, because the steps run inside the dialog's modal loop. If another
    // kind of dialog opened, held would stay empty and the comparison below would fail.
    inDialog([&held](QDialog* d) {
        if (auto* dialog = qobject_cast<QFileDialog*>(d)) {
            held = dialog->selectedFiles();
            dialog->reject();
        }
    });
    press("btnAddPic");
    QCOMPARE(held, QStringList{good});
    QCOMPARE(addPic->bytes(), goodBytes);

    // A truncated file is refused; the box and the stored picture keep the old one.
    doubleClick("ThinkPad");
    queueFileName(bad);
    press("btnModPic");
    QCOMPARE(ui<PictureBox>("modPic")->bytes(), stored);
    // Saving after the refusal shows that nothing of the broken file was kept for the row either.
    press("btnModOk");
    QCOMPARE(storedPicture(db, "PC-0000001"), stored);
    VERIFY_SCRIPT(script);
}

// Builds main, which switches to the Chinese interface before a window exists; the tests compare
// Chinese texts. The include after it brings in the generated meta-object code, needed here
// because the Q_OBJECT class is defined in a source file and not in a header.
BRIMVALE_TEST_MAIN(TestAssets)
#include "test_assets.moc"

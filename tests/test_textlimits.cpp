// Single-line boxes take a length that fits their column: typing stops at the limit, a longer paste is
// refused with a message instead of being cut, and a stored value is shown whole.
#include "fixture.h"

#include "personnel/addman.h"
#include "personnel/bra.h"
#include "settings/corpname.h"
#include "settings/seradd.h"
#include "settings/setup.h"
#include "widgets/controls.h"

#include <QClipboard>
#include <QComboBox>
#include <QLineEdit>
#include <QRegularExpressionValidator>
#include <memory>

class TestTextLimits : public QObject {
    Q_OBJECT
private slots:
    void boxesTakeTheirColumnsLength_data();
    void boxesTakeTheirColumnsLength();
    void numberBoxKeepsItsOwnCheck();
};

namespace {
QString tooLong(int limit)
{
    return QStringLiteral("粘贴的文字太长：这一栏最多 %1 个字符。没有粘贴任何文字。").arg(limit);
}

// The screen of a row, made without showing it.
std::unique_ptr<QWidget> makeScreen(const QString& screen)
{
    if (screen == QLatin1String("frmbra"))
        return std::make_unique<Tfrmbra>();
    if (screen == QLatin1String("frmaddman"))
        return std::make_unique<Tfrmaddman>();
    if (screen == QLatin1String("Frmseradd"))
        return std::make_unique<TFrmseradd>();
    if (screen == QLatin1String("frmcorpname"))
        return std::make_unique<Tfrmcorpname>();
    return std::make_unique<Tfrmsetup>(Lookups::Rooms);
}

QLineEdit* boxIn(QWidget* screen, const QString& name)
{
    if (auto* list = screen->findChild<QComboBox*>(name))
        return list->lineEdit();
    return child<QLineEdit>(screen, name);
}
} // namespace

void TestTextLimits::boxesTakeTheirColumnsLength_data()
{
    QTest::addColumn<QString>("screen");
    QTest::addColumn<QString>("box");
    QTest::addColumn<int>("limit");
    QTest::newRow("department name") << "frmbra"
                                     << "Edit1" << 50;
    QTest::newRow("employee name") << "frmaddman"
                                   << "name" << 50;
    QTest::newRow("employee staff number") << "frmaddman"
                                           << "gid" << 20;
    QTest::newRow("employee identity number") << "frmaddman"
                                              << "sfid" << 20;
    QTest::newRow("employee address") << "frmaddman"
                                      << "Address" << 100;
    QTest::newRow("employee job title list") << "frmaddman"
                                             << "duty" << 50;
    QTest::newRow("supplier company") << "Frmseradd"
                                      << "inc" << 50;
    QTest::newRow("supplier category list") << "Frmseradd"
                                            << "type" << 50;
    QTest::newRow("supplier postcode") << "Frmseradd"
                                       << "post" << 10;
    QTest::newRow("lookup name") << "frmsetup2"
                                 << "edtName" << 50;
    QTest::newRow("company postcode, 50 as fixed") << "frmcorpname"
                                                   << "Post" << 50;
}

void TestTextLimits::boxesTakeTheirColumnsLength()
{
    QFETCH(QString, screen);
    QFETCH(QString, box);
    QFETCH(int, limit);
    TestDatabase db;
    const std::unique_ptr<QWidget> w = makeScreen(screen);
    QLineEdit* edit = boxIn(w.get(), box);

    // Typed: the characters beyond the limit are not taken, without a word.
    {
        MessageScript quiet;
        QTest::keyClicks(edit, QString(limit + 5, u'x'));
        QCOMPARE(edit->text(), QString(limit, u'x'));
        QCoreApplication::processEvents();
        VERIFY_SCRIPT(quiet);
    }
    // Pasted: beyond the limit the whole paste is refused and said so; within it, taken.
    edit->clear();
    QGuiApplication::clipboard()->setText(QString(99992, u'长'));
    {
        MessageScript script;
        script.expect(tooLong(limit), QStringLiteral("信息提示"), Messages::Warning);
        edit->paste();
        QCOMPARE(edit->text(), QString());
        QTRY_VERIFY2_WITH_TIMEOUT(script.done(), qPrintable(script.report()), 2000);
    }
    QGuiApplication::clipboard()->setText(QString(limit, u'好'));
    edit->paste();
    QCOMPARE(edit->text(), QString(limit, u'好'));

    // A longer stored value is shown whole, without a word, and may be shortened, not lengthened.
    MessageScript quiet;
    edit->setText(QString(limit + 10, u'旧'));
    QCOMPARE(edit->text().size(), limit + 10);
    QCoreApplication::processEvents();
    QTest::keyClick(edit, Qt::Key_End);
    QTest::keyClick(edit, Qt::Key_Backspace);
    QCOMPARE(edit->text().size(), limit + 9);
    QTest::keyClicks(edit, QStringLiteral("n"));
    QCOMPARE(edit->text().size(), limit + 9);
    VERIFY_SCRIPT(quiet);
}

void TestTextLimits::numberBoxKeepsItsOwnCheck()
{
    // A number box's own check still holds under the limit: digits only, and no more than the limit.
    QLineEdit box;
    box.setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]*")), &box));
    limitLength(&box, 5);
    QTest::keyClicks(&box, QStringLiteral("12a3456789"));
    QCOMPARE(box.text(), QStringLiteral("12345"));
}

BRIMVALE_TEST_MAIN(TestTextLimits)
#include "test_textlimits.moc"

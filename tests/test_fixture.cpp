// The checks that every test program runs under, seen from outside: a child copy of this program runs test
// functions that each make one mistake, and its report must name each mistake while the run goes on.
#include "fixture.h"

#include "data/errors.h"
#include "widgets/modal.h"

#include <QDialog>
#include <QPrintDialog>
#include <QPrinter>

// Run only as the child: each function makes one mistake, in this order.
class FixtureFaults : public QObject {
    Q_OBJECT
private slots:
    void leavesDialogAction()
    {
        queueModalAction([](QDialog*) {});
    }
    // Also shows that the action left above was dropped instead of taken by this dialog.
    void opensUnscriptedDialog()
    {
        QDialog dialog;
        dialog.setObjectName(QStringLiteral("frmplanted"));
        dialog.setWindowTitle(QStringLiteral("埋设"));
        QCOMPARE(execModal(&dialog), int(QDialog::Rejected));
    }
    void opensUnscriptedFileDialog()
    {
        QVERIFY(chooseOpenFile(nullptr, QStringLiteral("文本|*.txt")).isEmpty());
    }
    void opensQtPrintDialog()
    {
        QPrinter printer;
        QPrintDialog dialog(&printer);
        dialog.setObjectName(QStringLiteral("printdialog"));
        dialog.exec();
    }
    void leavesFileName() { queueFileName(QStringLiteral("/tmp/never.xls")); }
    void leavesExpectedMessage()
    {
        MessageScript script;
        script.expect(QStringLiteral("从未显示"));
    }
    void throwsAppError() { throw AppError(QStringLiteral("数据库已损坏")); }
    void throwsOther() { throw 7; }
    // The dialog outlives its loop; before, an exception through the loop crashed its destruction.
    void throwsInsideDialog()
    {
        QDialog dialog;
        inDialog([](QDialog*) { throw AppError(QStringLiteral("对话框里出错")); });
        execModal(&dialog);
    }
    void scriptedDialogPasses()
    {
        QDialog dialog;
        QString seen;
        inDialog([](QDialog* d) { d->accept(); }, &seen);
        dialog.setObjectName(QStringLiteral("frmscripted"));
        QCOMPARE(execModal(&dialog), int(QDialog::Accepted));
        QCOMPARE(seen, QStringLiteral("frmscripted"));
    }
};

class TestFixture : public QObject {
    Q_OBJECT
private slots:
    void eachMistakeFailsItsOwnTestAndTheRunGoesOn();
};

void TestFixture::eachMistakeFailsItsOwnTestAndTheRunGoesOn()
{
    // Within a minute, where a dialog left waiting would hold the child until it is killed.
    const ProgramRun run =
        runBrimvale({QStringLiteral("--faults")}, {}, QCoreApplication::applicationFilePath());
    QVERIFY2(run.status == 9,
             qPrintable(QStringLiteral("status %1\n%2%3").arg(run.status).arg(run.out, run.err)));
    const struct {
        const char* function;
        const char* report; // part of the FAIL line
    } cases[] = {
        {"leavesDialogAction", "left over after the test: 1 queued dialog action(s) that no dialog took"},
        {"opensUnscriptedDialog", "unscripted dialog frmplanted (QDialog, \"埋设\")"},
        {"opensUnscriptedFileDialog", "unscripted dialog QFileDialog (QFileDialog"},
        {"opensQtPrintDialog", "unscripted dialog printdialog (QPrintDialog"},
        {"leavesFileName", "left over after the test: 1 queued file name(s) that no file dialog took"},
        {"leavesExpectedMessage", "left over after the test: expected \"从未显示\" was not shown"},
        {"throwsAppError", "exception escaped the test: 数据库已损坏"},
        {"throwsOther", "exception escaped the test: an exception of unknown type"},
        {"throwsInsideDialog", "exception escaped the test: 对话框里出错"},
    };
    const QStringList lines = run.out.split(u'\n');
    for (const auto& c : cases) {
        const QString fail = QStringLiteral("FAIL!  : FixtureFaults::%1() ").arg(QLatin1String(c.function));
        const QString line = lines.filter(fail).value(0);
        QVERIFY2(line.contains(QString::fromUtf8(c.report)), qPrintable(c.function + (u'\n' + line)));
    }
    QVERIFY2(run.out.contains(QStringLiteral("PASS   : FixtureFaults::scriptedDialogPasses()")),
             qPrintable(run.out));
    QVERIFY2(run.out.contains(QStringLiteral("Totals: 3 passed, 9 failed")), qPrintable(run.out));
}

int main(int argc, char** argv)
{
    prepareTestEnvironment();
    QApplication app(argc, argv);
    if (argc == 2 && qstrcmp(argv[1], "--faults") == 0)
        return execTests<FixtureFaults>(1, argv);
    return execTests<TestFixture>(argc, argv);
}

#include "test_fixture.moc"

#include "fixture.h"

#include "widgets/modal.h"
#include "widgets/reportpage.h"

#include <QDialog>
#include <QPrintPreviewDialog>
#include <QPrintPreviewWidget>
#include <QProcess>

namespace {
// Qt's PDF maps a few ideographs to the Kangxi radicals drawn with the same glyph; NFKC folds them back
// (and full-width punctuation to ASCII, so expected texts are folded too).
QString folded(const QString& text)
{
    return text.normalized(QString::NormalizationForm_KC);
}

// The text of a PDF file; with a crop box (in PDF points at 72 per inch) only what lies inside it.
QString pdfText(const QString& path, const QRectF& crop = QRectF())
{
    QStringList args{QStringLiteral("-enc"), QStringLiteral("UTF-8")};
    if (!crop.isNull())
        args << QStringLiteral("-x") << QString::number(int(crop.x())) << QStringLiteral("-y")
             << QString::number(int(crop.y())) << QStringLiteral("-W") << QString::number(int(crop.width()))
             << QStringLiteral("-H") << QString::number(int(crop.height())) << QStringLiteral("-r")
             << QStringLiteral("72");
    args << path << QStringLiteral("-");
    QProcess p;
    p.start(QStringLiteral("pdftotext"), args);
    p.waitForFinished(60000);
    return folded(QString::fromUtf8(p.readAllStandardOutput()));
}

int pdfPageCount(const QString& path)
{
    QProcess p;
    p.start(QStringLiteral("pdfinfo"), {path});
    p.waitForFinished(60000);
    const QString info = QString::fromUtf8(p.readAllStandardOutput());
    const int at = info.indexOf(QStringLiteral("Pages:"));
    return at < 0 ? -1 : info.mid(at + 6).section(u'\n', 0, 0).trimmed().toInt();
}

int pdfImageCount(const QString& path)
{
    QProcess p;
    p.start(QStringLiteral("pdfimages"), {QStringLiteral("-list"), path});
    p.waitForFinished(60000);
    // Two heading lines, then one line per image.
    return QString::fromUtf8(p.readAllStandardOutput()).split(u'\n', Qt::SkipEmptyParts).size() - 2;
}

// Millimetres on the page (printable area origin at the margins) to PDF points.
QRectF pointsOf(const QRectF& mm, const QMarginsF& margins)
{
    const qreal k = 72.0 / 25.4;
    return QRectF((mm.x() + margins.left()) * k, (mm.y() + margins.top()) * k, mm.width() * k, mm.height() * k);
}

void drainModalActions()
{
    while (modalActionsPending()) {
        QDialog dummy;
        execModal(&dummy);
    }
}
} // namespace

class TestLoans : public QObject {
    Q_OBJECT
private slots:
    void cleanup() { drainModalActions(); }

    void reportPagePlacesTextsAndFieldsInMillimetres();
    void reportPageClipsTextToItsBox();
    void reportPageValuesAreReadOnEveryPainting();
};

void TestLoans::reportPagePlacesTextsAndFieldsInMillimetres()
{
    QTemporaryDir dir;
    ReportPage page;
    page.title = QStringLiteral("试验单");
    page.margins = QMarginsF(10, 10, 10, 50);
    page.elements = {
        ReportElement::text(20, 5, QStringLiteral("资产编号："), QStringLiteral("黑体"), 12, ReportElement::Bold),
        ReportElement::field(60, 5, QStringLiteral("aid"), QStringLiteral("宋体"), 11),
        ReportElement::text(20, 100, QStringLiteral("备注："), QStringLiteral("宋体"), 12),
        ReportElement::field(60, 100, QStringLiteral("memo"), QStringLiteral("宋体"), 11),
        ReportElement::rect(5, 0, 180, 120),
        ReportElement::line(5, 60, 180, 0),
        ReportElement::picture(QRectF(150, 20, 30, 40), QStringLiteral("pic")),
        ReportElement::picture(QRectF(150, 70, 30, 40), QStringLiteral("nopic")),
    };
    QStringList asked;
    ReportValues values;
    values.text = [&asked](const QString& name) {
        asked << name;
        return name == QStringLiteral("aid") ? QStringLiteral("PC-0000007") : QStringLiteral("左上边有划痕");
    };
    values.picture = [](const QString& name) {
        if (name != QStringLiteral("pic"))
            return QImage();
        QImage photo(60, 80, QImage::Format_RGB32);
        photo.fill(Qt::darkBlue);
        return photo;
    };
    const QString path = dir.filePath(QStringLiteral("page.pdf"));
    renderReportPdf(page, values, path);

    QCOMPARE(pdfPageCount(path), 1);
    QCOMPARE(pdfImageCount(path), 1); // an empty picture leaves its box empty
    QCOMPARE(asked, (QStringList{QStringLiteral("aid"), QStringLiteral("memo")}));
    // Each text sits in its own millimetre box: the top row holds the number and its label only, the row
    // 95 mm lower the memo only.
    const QString top = pdfText(path, pointsOf(QRectF(15, 3, 120, 10), page.margins));
    QVERIFY2(top.contains(folded(QStringLiteral("资产编号：PC-0000007"))) ||
                 (top.contains(folded(QStringLiteral("资产编号："))) && top.contains(QStringLiteral("PC-0000007"))),
             qPrintable(top));
    QVERIFY(!top.contains(QStringLiteral("划痕")));
    const QString low = pdfText(path, pointsOf(QRectF(15, 98, 120, 10), page.margins));
    QVERIFY2(low.contains(QStringLiteral("左上边有划痕")), qPrintable(low));
    QVERIFY(!low.contains(QStringLiteral("PC-0000007")));
    // The bottom margin does not move the top: nothing printed 10 mm above the band.
    QVERIFY(pdfText(path, QRectF(0, 0, 595, 10 * 72 / 25.4 - 2)).trimmed().isEmpty());
}

void TestLoans::reportPageClipsTextToItsBox()
{
    QTemporaryDir dir;
    ReportPage page;
    // A memo box with room for two lines of 10 pt "宋体" and a one-line value that would run past the right
    // edge of the page.
    const QString longMemo = QStringLiteral("第一行说明\n第二行说明\n第三行不应出现\n第四行不应出现");
    QString wide = QStringLiteral("开头");
    for (int i = 0; i < 40; ++i)
        wide += QStringLiteral("中间");
    wide += QStringLiteral("结尾ZZ");
    page.elements = {
        ReportElement::memo(QRectF(20, 20, 150, 8), QStringLiteral("memo"), QStringLiteral("宋体"), 10,
                            ReportElement::Underline),
        ReportElement::field(120, 60, QStringLiteral("wide"), QStringLiteral("宋体"), 11),
    };
    ReportValues values;
    values.text = [&](const QString& name) { return name == QStringLiteral("memo") ? longMemo : wide; };
    const QString path = dir.filePath(QStringLiteral("clip.pdf"));
    renderReportPdf(page, values, path);

    const QString text = pdfText(path);
    QVERIFY2(text.contains(QStringLiteral("第一行说明")) && text.contains(QStringLiteral("第二行说明")),
             qPrintable(text));
    QVERIFY2(!text.contains(QStringLiteral("第三行")), qPrintable(text));
    QVERIFY(!text.contains(QStringLiteral("第四行")));
    QVERIFY(text.contains(QStringLiteral("开头")));
    QVERIFY2(!text.contains(QStringLiteral("结尾")), qPrintable(text));
}

void TestLoans::reportPageValuesAreReadOnEveryPainting()
{
    ReportPage page;
    page.elements = {ReportElement::field(10, 10, QStringLiteral("today"), QStringLiteral("宋体"), 14)};
    int paintings = 0;
    ReportValues values;
    values.text = [&paintings](const QString&) { return QString::number(++paintings); };
    int pages = -1;
    queueModalAction([&pages](QDialog* d) {
        auto* preview = d->findChild<QPrintPreviewWidget*>();
        QVERIFY(preview);
        QCOMPARE(d->objectName(), QStringLiteral("reportpreview"));
        preview->updatePreview();
        pages = preview->pageCount();
        d->reject();
    });
    previewReport(page, values, nullptr);
    QCOMPARE(pages, 1);
    // The preview painted the page when it was shown and again on the update.
    QVERIFY2(paintings >= 2, qPrintable(QString::number(paintings)));
}

BRIMVALE_TEST_MAIN(TestLoans)
#include "test_loans.moc"

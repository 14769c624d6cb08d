/*
 * Collects the choices for a batch of asset labels in a modal dialog and turns them into a print
 * preview or a PDF file. printTreeLabels resolves a tree node to a catalogue id, reads the assets
 * below it and passes them to printLabels, which opens the dialog only when there is something to
 * label. Inside the dialog the chosen sheet decides which positions and code kinds are offered.
 * Both output buttons build a fresh LabelJob from the controls, check that it yields labels and
 * hand its pages to the report functions.
 */
#include "assets/labeldialog.h"

#include "data/dm.h"
#include "widgets/assettree.h"
#include "widgets/controls.h"
#include "widgets/guard.h"
#include "widgets/messages.h"
#include "widgets/modal.h"

#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QVBoxLayout>

void printLabels(const QVector<LabelAsset>& assets, QWidget* owner)
{
    if (assets.isEmpty()) {
        Messages::warn(noLabelsText(), owner);
        return;
    }
    Tfrmlabels dialog(assets, owner);
    execModal(&dialog);
}

void printTreeLabels(AssetTree* tree, QWidget* owner)
{
    // A loan node stands below its asset, so its parent is the node whose ID is wanted.
    QModelIndex node = tree->selectedNode();
    if (node.isValid() && AssetTree::level(node) == AssetTree::LoanLevel)
        node = node.parent();
    // 0 asks assetsUnder for the whole catalogue, and it stays 0 when no row can be made current
    // for the node.
    qint64 id = 0;
    if (tree->makeCurrent(node))
        id = dm->ADOQuery->integer(QStringLiteral("ID"));
    printLabels(assetsUnder(&dm->conn, id), owner);
}

Tfrmlabels::Tfrmlabels(const QVector<LabelAsset>& assets, QWidget* parent) : QDialog(parent), m_assets(assets)
{
    setObjectName(QStringLiteral("frmlabels"));
    setWindowTitle(QStringLiteral("打印标签"));

    m_sheet = named(new QComboBox, QStringLiteral("cbSheet"));
    for (const LabelSheet& sheet : labelSheets())
        m_sheet->addItem(QString::fromUtf8(sheet.title), QString::fromLatin1(sheet.key));
    m_first = named(new QSpinBox, QStringLiteral("spFirst"));
    m_code = named(new QComboBox, QStringLiteral("cbCode"));
    m_perRow = named(new QRadioButton(QStringLiteral("每项资产一张")), QStringLiteral("rbPerRow"));
    m_perUnit = named(new QRadioButton(QStringLiteral("每件在库一张")), QStringLiteral("rbPerUnit"));
    m_perRow->setChecked(true);
    auto* count = new QHBoxLayout;
    count->addWidget(m_perRow);
    count->addWidget(m_perUnit);
    count->addStretch();

    auto* form = new QFormLayout;
    form->addRow(QStringLiteral("标签纸："), m_sheet);
    form->addRow(QStringLiteral("起始位置："), m_first);
    form->addRow(QStringLiteral("条码类型："), m_code);
    form->addRow(QStringLiteral("标签数量："), count);

    auto* preview = button(QStringLiteral("btnPreview"), QStringLiteral("打印预览"));
    auto* pdf = button(QStringLiteral("btnPdf"), QStringLiteral("保存PDF"));
    auto* close = button(QStringLiteral("btnClose"), QStringLiteral("关闭"));
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addLayout(buttonRow({preview, pdf, close}));

    // The first call fills the code list and the position range, since the signal is connected
    // only afterwards.
    sheetChanged();
    connect(m_sheet, &QComboBox::currentIndexChanged, this, [this] { sheetChanged(); });
    onEvent(preview, &QPushButton::clicked, this, [this] { btnPreviewClick(); });
    onEvent(pdf, &QPushButton::clicked, this, [this] { btnPdfClick(); });
    connect(close, &QPushButton::clicked, this, &QDialog::reject);
}

void Tfrmlabels::sheetChanged()
{
    const LabelSheet* sheet = findLabelSheet(m_sheet->currentData().toString());
    // Narrowing the range also pulls the value in: position 24 on a 3×8 sheet becomes 14 on a 2×7
    // one.
    m_first->setRange(1, sheet->perSheet());
    // Only the codes that a phone reads on this sheet's labels; the choice stays where it still can.
    const QVariant chosen = m_code->currentData();
    m_code->clear();
    m_code->addItem(QStringLiteral("二维码"), int(LabelCode::Qr));
    if (sheet->barcodes) {
        m_code->addItem(QStringLiteral("Code 128 条码"), int(LabelCode::Code128));
        m_code->addItem(QStringLiteral("二维码和条码"), int(LabelCode::Both));
    }
    // findData gives -1 when the earlier choice is gone, and qMax turns that into the QR entry at
    // index 0. So "both" chosen on 3x8 falls back to QR on 4x10, which has no barcodes.
    m_code->setCurrentIndex(qMax(0, m_code->findData(chosen)));
}

LabelJob Tfrmlabels::job() const
{
    LabelJob job;
    job.sheet = findLabelSheet(m_sheet->currentData().toString());
    job.code = LabelCode(m_code->currentData().toInt());
    job.firstPosition = m_first->value();
    job.perUnit = m_perUnit->isChecked();
    job.company = companyName(&dm->conn);
    job.assets = m_assets;
    return job;
}

namespace {
// The asset list can be non-empty and still give no labels: with one label per unit, assets with
// none on hand contribute nothing.
bool hasLabels(const LabelJob& job)
{
    if (!labelsOf(job).isEmpty())
        return true;
    Messages::warn(noLabelsText());
    return false;
}
} // namespace

void Tfrmlabels::btnPreviewClick()
{
    // One snapshot serves both the check and the pages, so they cannot differ.
    const LabelJob labels = job();
    if (hasLabels(labels))
        previewReport(labelPages(labels), ReportValues(), this);
}

void Tfrmlabels::btnPdfClick()
{
    const LabelJob labels = job();
    if (!hasLabels(labels))
        return;
    // An empty path means that no file was chosen, and nothing is written.
    const QString path = chooseSaveFile(this, QStringLiteral("PDF (*.pdf)"), QStringLiteral("标签.pdf"));
    if (!path.isEmpty())
        renderReportPdf(labelPages(labels), ReportValues(), path);
}

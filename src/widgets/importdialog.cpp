/*
 * Takes a spreadsheet or CSV file through two pages: a setup page with column mapping and preview,
 * then a report of the import. Opening a file fills the sheet box, which leads to the header row,
 * then the mapping table, then the preview, each step recomputing the ones after it. The widgets
 * hold the operator's choices, and setup() gathers them for both the preview check and the import,
 * so the two go by the same settings. The m_filling flag silences the change handlers while code
 * fills the widgets; it must be cleared before the next step is called, since those steps return
 * at once while it is set.
 */
#include "widgets/importdialog.h"

#include "data/convert.h"

#include "data/dm.h"
#include "data/errors.h"
#include "data/sheetwriter.h"
#include "widgets/busycursor.h"
#include "widgets/controls.h"
#include "widgets/gridoutput.h"
#include "widgets/guard.h"
#include "widgets/messages.h"
#include "widgets/modal.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QStackedWidget>
#include <QTableWidget>
#include <QVBoxLayout>

namespace {
constexpr int ShownCharacters = 200; // of a cell in the preview

// Entry 0 of each mapping box, so a box index is one more than the field's index; fillMapping()
// and setup() both rely on that shift.
const QString Ignored = QStringLiteral("（不导入）");

// Turns a cell value into one line of text for display, and serves the blank-row count in
// refreshPreview() too. The import itself works on the sheet's values, so shortening here loses no
// data.
QString shown(const QVariant& v)
{
    QString text;
    switch (v.metaType().id()) {
    case QMetaType::QDate:
        text = v.toDate().toString(Qt::ISODate);
        break;
    case QMetaType::QDateTime:
        text = v.toDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
        break;
    case QMetaType::Double:
        text = numberText(v.toDouble());
        break;
    default:
        text = v.toString();
    }
    text.replace(u'\n', u' ');
    // A text of 250 characters shows as its first 200 and "…"; one of exactly 200 stays whole.
    return text.size() > ShownCharacters ? text.left(ShownCharacters) + QStringLiteral("…") : text;
}

QTableWidget* table(const QString& name)
{
    auto* t = named(new QTableWidget, name);
    // Typing in a cell would not reach the import, which reads the sheet. The mapping's combo
    // boxes are cell widgets and still work.
    t->setEditTriggers(QAbstractItemView::NoEditTriggers);
    t->setSelectionBehavior(QAbstractItemView::SelectRows);
    t->verticalHeader()->hide();
    return t;
}
} // namespace

Tfrmimport::Tfrmimport(ImportKind kind, qint64 subclassId, const QString& department, QWidget* parent)
    : QDialog(parent), m_kind(kind), m_subclassId(subclassId), m_department(department)
{
    setObjectName(QStringLiteral("frmimport"));
    setWindowTitle(kind == ImportKind::Assets ? QStringLiteral("导入资产") : QStringLiteral("导入员工"));
    m_pages = named(new QStackedWidget, QStringLiteral("pages"));

    // The file, its sheet and header row, and where the rows go.
    auto* setupPage = new QWidget;
    m_file = lineEdit(QStringLiteral("edtFile"), true);
    m_sheet = named(new QComboBox, QStringLiteral("cbSheet"));
    m_header = named(new QSpinBox, QStringLiteral("spHeader"));
    m_header->setMinimum(1);
    m_encoding = named(new QComboBox, QStringLiteral("cbEncoding"));
    m_encoding->addItems(csvEncodings());
    auto* fileRow = new QHBoxLayout;
    fileRow->addWidget(new QLabel(QStringLiteral("文件：")));
    fileRow->addWidget(m_file, 1);
    auto* optionRow = new QHBoxLayout;
    optionRow->addWidget(new QLabel(QStringLiteral("工作表：")));
    optionRow->addWidget(m_sheet, 1);
    optionRow->addWidget(new QLabel(QStringLiteral("标题行：")));
    optionRow->addWidget(m_header);
    optionRow->addWidget(new QLabel(QStringLiteral("文字编码：")));
    optionRow->addWidget(m_encoding);
    auto* targetRow = new QHBoxLayout;
    QString target;
    if (kind == ImportKind::Assets) {
        Dataset sub(&dm->conn);
        sub.open(QStringLiteral("select caption, autoid from dictionary where ID=") +
                 QString::number(subclassId));
        // The two-argument arg() fills both places in one pass, so a caption that itself contains
        // "%2" is left as it is.
        target = QStringLiteral("没有“小类”的行导入到小类：%1（%2）")
                     .arg(sub.text(QStringLiteral("caption")), sub.text(QStringLiteral("autoid")));
    } else {
        target = QStringLiteral("没有“部门”的行导入到部门：%1")
                     .arg(department.isEmpty() ? QStringLiteral("（无）") : department);
    }
    targetRow->addWidget(named(new QLabel(target), QStringLiteral("lblTarget")), 1);
    if (kind == ImportKind::Employees) {
        // Made for employees alone; the connection below and setup() test the pointer before using
        // it.
        m_newDepartments =
            named(new QCheckBox(QStringLiteral("新建缺少的部门")), QStringLiteral("chkNewDepartments"));
        targetRow->addWidget(m_newDepartments);
    }

    m_mapping = table(QStringLiteral("gridMapping"));
    m_mapping->setColumnCount(3);
    m_mapping->setHorizontalHeaderLabels(
        {QStringLiteral("列"), QStringLiteral("文件中的标题"), QStringLiteral("导入到")});
    m_mapping->horizontalHeader()->setSectionResizeMode(1, QHeaderView::Stretch);
    m_preview = table(QStringLiteral("gridPreview"));
    m_summary = named(new QLabel, QStringLiteral("lblSummary"));
    auto* import = button(QStringLiteral("btnImport"), QStringLiteral("导入"));
    auto* cancel = button(QStringLiteral("btnCancel"), QStringLiteral("取消"));

    auto* middle = new QHBoxLayout;
    middle->addWidget(framed(QStringLiteral("列的对应："), m_mapping), 2);
    middle->addWidget(framed(QStringLiteral("预览（前 %1 行）：").arg(PreviewRows), m_preview), 5);
    auto* setupLayout = new QVBoxLayout(setupPage);
    setupLayout->addLayout(fileRow);
    setupLayout->addLayout(optionRow);
    setupLayout->addLayout(targetRow);
    setupLayout->addLayout(middle, 1);
    setupLayout->addWidget(m_summary);
    setupLayout->addLayout(buttonRow({import, cancel}, Qt::AlignRight));

    // The report after the import.
    auto* reportPage = new QWidget;
    m_reportText = named(new QPlainTextEdit, QStringLiteral("memoReport"));
    m_reportText->setReadOnly(true);
    m_exportRefused = button(QStringLiteral("btnExportRefused"), QStringLiteral("导出未导入行"));
    auto* close = button(QStringLiteral("btnClose"), QStringLiteral("关闭"));
    auto* reportLayout = new QVBoxLayout(reportPage);
    reportLayout->addWidget(framed(QStringLiteral("导入结果："), m_reportText), 1);
    reportLayout->addLayout(buttonRow({m_exportRefused, close}, Qt::AlignRight));

    // The order fixes the page numbers: setup is 0 and shown first, the report is 1, which
    // btnimportClick() switches to.
    m_pages->addWidget(setupPage);
    m_pages->addWidget(reportPage);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_pages);
    resize(960, 640);

    // Connected after the widgets are built and the encodings added, so building the dialog starts
    // no reading or preview.
    onEvent(m_sheet, &QComboBox::currentIndexChanged, this, [this] { sheetChanged(); });
    onEvent(m_header, &QSpinBox::valueChanged, this, [this] { headerChanged(); });
    onEvent(m_encoding, &QComboBox::currentIndexChanged, this, [this] {
        if (m_filling)
            return;
        const QString previous = m_book.encoding;
        try {
            openFile(m_path, m_encoding->currentText());
        } catch (...) {
            // When the file cannot be read in the new encoding, openFile() has not yet touched the
            // old book, so the box goes back to that book's encoding. The flag keeps this from
            // starting another read; the rethrow lets runGuarded show the error.
            m_filling = true;
            m_encoding->setCurrentText(previous);
            m_filling = false;
            throw;
        }
    });
    if (m_newDepartments)
        onEvent(m_newDepartments, &QCheckBox::toggled, this, [this] { refreshPreview(); });
    onEvent(import, &QPushButton::clicked, this, [this] { btnimportClick(); });
    onEvent(cancel, &QPushButton::clicked, this, [this] { reject(); });
    onEvent(m_exportRefused, &QPushButton::clicked, this, [this] { btnexportClick(); });
    onEvent(close, &QPushButton::clicked, this, [this] { accept(); });
}

// Asks for the file and loads it before the dialog is on the screen; false means the operator
// chose none. An error from reading goes on to the caller, as no onEvent handler stands around
// this call.
bool Tfrmimport::FormShow()
{
    const QString path =
        chooseOpenFile(this, QStringLiteral("电子表格（Excel、CSV）|*.xls *.xlsx *.csv *.txt|所有文件|*"));
    if (path.isEmpty())
        return false;
    openFile(path);
    return true;
}

void Tfrmimport::openFile(const QString& path, const QString& encoding)
{
    const BusyCursor busy;
    // Read into a local first: if this throws, the book, path and widgets still belong together.
    // The row limit keeps opening quick for long sheets, and btnimportClick() reads the rest.
    Spreadsheet book = readSpreadsheet(path, encoding, PreviewReadRows);
    const bool sameFile = path == m_path;
    // Taken before the box is cleared and m_path replaced. Rereading the same file in another
    // encoding keeps the chosen sheet; another file starts at its first.
    const int sheetIndex = sameFile ? m_sheet->currentIndex() : 0;
    m_book = std::move(book);
    m_path = path;
    m_filling = true;
    m_file->setText(QDir::toNativeSeparators(path));
    m_sheet->clear();
    for (const Sheet& s : m_book.sheets)
        m_sheet->addItem(s.name);
    // If the fourth sheet (index 3) was chosen and the file now has two, qBound(0, 3, 1) picks
    // index 1, the last.
    m_sheet->setCurrentIndex(qBound(0, sheetIndex, int(m_book.sheets.size()) - 1));
    const bool csv = m_book.format == Spreadsheet::Csv;
    m_encoding->setEnabled(csv);
    m_encoding->setCurrentText(csv ? m_book.encoding : QString());
    // Index -1 leaves the box blank, as the choice of encoding is for CSV files.
    if (!csv)
        m_encoding->setCurrentIndex(-1);
    m_filling = false;
    sheetChanged();
}

const Sheet& Tfrmimport::sheet() const
{
    // Static because a reference is returned; it stands in as an empty sheet while none is
    // selected.
    static const Sheet none;
    const int i = m_sheet->currentIndex();
    return i >= 0 && i < m_book.sheets.size() ? m_book.sheets[i] : none;
}

void Tfrmimport::sheetChanged()
{
    if (m_filling)
        return;
    m_filling = true;
    // Lowering the maximum can change the value and emit a signal, hence the flag. The maximum
    // stays at 1 or more, matching the box's minimum, even for a sheet without rows.
    m_header->setMaximum(qMax(1, int(sheet().rows.size())));
    // Rows are counted from 0 in the sheet and from 1 in the box: a header found at index 2 shows
    // as 3.
    m_header->setValue(findHeaderRow(m_kind, sheet()) + 1);
    m_filling = false;
    // Called directly, because the signal was silenced, and would not come at all if the new sheet
    // has its header in the same row.
    headerChanged();
}

void Tfrmimport::headerChanged()
{
    if (m_filling)
        return;
    fillMapping();
    refreshPreview();
}

// Rebuilds one mapping row per column, with the preset field chosen; choices made by hand for the
// former header row are dropped.
void Tfrmimport::fillMapping()
{
    // With 3 in the box the header is at index 2 and the data begins at index 3, so the box value
    // serves as the first data index. value() gives an empty list when there is no such row.
    const QVariantList header = sheet().rows.value(m_header->value() - 1);
    int columns = int(header.size());
    const int last = qMin(int(sheet().rows.size()), m_header->value() + PreviewRows);
    // Data rows may be wider than the header; with 4 titles and a previewed row of 6 cells, 6
    // columns can be mapped.
    for (int r = m_header->value(); r < last; ++r)
        columns = qMax(columns, int(sheet().rows[r].size()));
    const QVector<int> preset = presetMapping(m_kind, header);
    const QVector<ImportField>& fields = importFields(m_kind);
    m_mapping->setRowCount(columns);
    for (int c = 0; c < columns; ++c) {
        m_mapping->setItem(c, 0, new QTableWidgetItem(columnName(c)));
        m_mapping->setItem(c, 1, new QTableWidgetItem(shown(header.value(c))));
        auto* choice = named(new QComboBox, QStringLiteral("cbField%1").arg(c));
        choice->addItem(Ignored);
        for (const ImportField& f : fields)
            choice->addItem(f.title());
        // A preset of -1, or none for this column, selects entry 0, "（不导入）"; field 2 selects entry
        // 3.
        choice->setCurrentIndex(preset.value(c, -1) + 1);
        // Connected after the preset is set; otherwise each preset would run a preview on a
        // half-filled table.
        onEvent(choice, &QComboBox::currentIndexChanged, this, [this] { refreshPreview(); });
        m_mapping->setCellWidget(c, 2, choice);
    }
    m_mapping->resizeColumnToContents(0);
    m_mapping->resizeColumnToContents(2);
}

ImportSetup Tfrmimport::setup() const
{
    ImportSetup s;
    s.kind = m_kind;
    s.headerRow = m_header->value() - 1;
    for (int c = 0; c < m_mapping->rowCount(); ++c) {
        // Undoes the shift by one: entry 0 gives -1 for a column left out, entry 3 gives field 2.
        auto* choice = qobject_cast<QComboBox*>(m_mapping->cellWidget(c, 2));
        s.mapping << (choice ? choice->currentIndex() - 1 : -1);
    }
    s.subclassId = m_subclassId;
    s.department = m_department;
    s.createDepartments = m_newDepartments && m_newDepartments->isChecked();
    return s;
}

// Checks the first rows with the current choices and redraws the table and summary; runs after
// each change of sheet, header row, mapping or the new-departments box.
void Tfrmimport::refreshPreview()
{
    if (m_filling)
        return;
    const ImportReport preview = checkImport(dm->conn, sheet(), setup(), PreviewRows);
    const QVariantList header = sheet().rows.value(m_header->value() - 1);
    const int columns = m_mapping->rowCount();
    m_preview->clear();
    // Row number and status come first, so file column c stands in table column c + 2. The count
    // must be set before the titles, which are given to existing columns.
    m_preview->setColumnCount(2 + columns);
    QStringList titles = {QStringLiteral("行"), QStringLiteral("状态")};
    for (int c = 0; c < columns; ++c) {
        const QString title = shown(header.value(c));
        titles << (title.isEmpty() ? columnName(c) : title);
    }
    m_preview->setHorizontalHeaderLabels(titles);
    m_preview->setRowCount(int(preview.rows.size()));
    int acceptable = 0;
    for (int r = 0; r < preview.rows.size(); ++r) {
        const ImportRow& row = preview.rows[r];
        m_preview->setItem(r, 0, new QTableWidgetItem(QString::number(row.row)));
        // An empty reason means the row can be imported; a warning is added to the text but
        // changes neither the colour nor the count.
        QString said = row.reason.isEmpty() ? QStringLiteral("可导入") : row.reason;
        if (!row.warning.isEmpty())
            said += QStringLiteral("（%1）").arg(row.warning);
        auto* verdict = new QTableWidgetItem(said);
        if (row.reason.isEmpty())
            ++acceptable;
        else
            verdict->setForeground(Qt::red);
        m_preview->setItem(r, 1, verdict);
        for (int c = 0; c < columns; ++c)
            m_preview->setItem(r, 2 + c, new QTableWidgetItem(shown(row.cells.value(c))));
    }
    m_preview->resizeColumnsToContents();
    // For a sheet read in part the total comes from its row count, blank rows included: 500 rows
    // with the header in row 3 give 497.
    int dataRows = qMax(0, sheet().rowCount - m_header->value());
    if (sheet().complete) {
        // With all rows at hand, count those having at least one cell that is not blank; the first
        // such cell settles the row.
        dataRows = 0;
        for (int r = m_header->value(); r < sheet().rows.size(); ++r)
            for (const QVariant& v : sheet().rows[r])
                if (!shown(v).trimmed().isEmpty()) {
                    ++dataRows;
                    break;
                }
    }
    QString summary = QStringLiteral("标题行以下共 %1 行；预览 %2 行：可导入 %3 行，不能导入 %4 行。")
                          .arg(dataRows)
                          .arg(preview.rows.size())
                          .arg(acceptable)
                          .arg(preview.rows.size() - acceptable);
    if (!preview.newDepartments.isEmpty())
        summary += QStringLiteral("将新建部门：%1").arg(preview.newDepartments.join(QStringLiteral("、")));
    m_summary->setText(summary);
}

void Tfrmimport::btnimportClick()
{
    {
        const BusyCursor busy;
        // The preview may hold only the first rows of the sheet.
        if (!sheet().complete) {
            // The boxes are not refilled after the full read, so the sheet is found again by its
            // index, and the header row and mapping chosen in the preview still apply.
            const int index = m_sheet->currentIndex();
            m_book = readSpreadsheet(m_path, m_book.encoding);
            if (index >= m_book.sheets.size())
                throw FileError(
                    QStringLiteral("文件 '%1' 在预览之后改变了。").arg(QFileInfo(m_path).fileName()));
        }
        // The throw above comes before this, so a file that lost the chosen sheet imports nothing
        // and the setup page stays.
        m_report = runImport(dm->conn, sheet(), setup());
    }
    m_reportText->setPlainText(m_report.text());
    m_exportRefused->setEnabled(m_report.refused() > 0);
    m_pages->setCurrentIndex(1);
}

void Tfrmimport::btnexportClick()
{
    // Suggests a name beside the source file: "a.b.xlsx" gives "a.b-未导入" in the same folder.
    const QFileInfo source(m_path);
    SheetWriter::Format format = SheetWriter::Xls;
    const QString name = chooseExportFile(
        this, &format, source.dir().filePath(source.completeBaseName() + QStringLiteral("-未导入")));
    if (name.isEmpty())
        return;
    const QVector<QVariantList> rows = refusedRowsTable(sheet().rows.value(m_header->value() - 1), m_report);
    writeSheetFile(name, format, int(rows.size()), {}, [&rows](SheetWriter& writer) {
        for (const QVariantList& row : rows)
            writer.addRow(row);
    });
    Messages::warn(QStringLiteral("未导入的 %1 行已写入文件“%2”。").arg(m_report.refused()).arg(name), this);
}

// Returns 0 when no file was chosen. Otherwise the dialog's own count is returned however it was
// closed, as the result of the modal run is not looked at.
int runImportDialog(ImportKind kind, qint64 subclassId, const QString& department, QWidget* owner)
{
    Tfrmimport dialog(kind, subclassId, department, owner);
    if (!dialog.FormShow())
        return 0;
    execModal(&dialog);
    return dialog.imported();
}

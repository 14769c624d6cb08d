/*
 * Shows and edits the eight dossier texts of the employee in the shared row dm->ADOempcg, one tab
 * page per text. The table DossierTexts drives the pages, and the print-out uses it too. run()
 * fills the boxes from the row before showing the dialog; saving writes them back and posts, which
 * also runs any hook the edit dialog has put on that row.
 */
#include "personnel/empmemo.h"

#include "data/dm.h"
#include "data/oplog.h"
#include "data/text.h"
#include "widgets/controls.h"
#include "widgets/guard.h"
#include "widgets/modal.h"

#include <QHBoxLayout>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QVBoxLayout>

// Page order and print order both follow this table. The print-out divides its space by a literal
// 8, so a change in the number of entries has to be made there as well.
const DossierText DossierTexts[8] = {
    {"job", "工作简历", "工作简历："},       {"study", "教育简历", "教育简历："},
    {"family", "家庭成员", "家庭成员："},    {"baktel", "备用联系", "备用联系："},
    {"Card", "卡证信息", "证卡："},          {"Award", "奖罚记录", "奖罚记录："},
    {"Cultivate", "培训记录", "培训记录："}, {"memo", "其它备注", "其他："},
};

Tfrmempmemo::Tfrmempmemo(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("frmempmemo"));
    setWindowTitle(QStringLiteral("人事档案信息："));

    m_pages = named(new QTabWidget, QStringLiteral("PageControl1"));
    for (const DossierText& d : DossierTexts) {
        auto* text = memoBox(QLatin1String(d.column));
        text->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
        m_pages->addTab(text, QString::fromUtf8(d.page));
        // Index i in m_texts matches entry i of DossierTexts, which FormShow relies on.
        m_texts << text;
    }
    auto* save = button(QStringLiteral("bitbtnsave"), QStringLiteral("保存"));
    save->setDefault(true);
    auto* cancel = button(QStringLiteral("bitbtncancel"), QStringLiteral("取消"));
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_pages, 1);
    layout->addLayout(buttonRow({save, cancel}));
    resize(680, 420); // room for all eight page tabs
    // No close box: the window closes through its two buttons.
    fixedDialog(this, false);

    onEvent(save, &QPushButton::clicked, this, [this] { bitbtnsaveClick(); });
    // A reread of the shared row replaces unsaved text in the boxes with the stored text.
    connect(dm->ADOempcg, &Dataset::rowReread, this, [this] { FormShow(); });
    onEvent(cancel, &QPushButton::clicked, this, [this] { bitbtncancelClick(); });
}

int Tfrmempmemo::run()
{
    FormShow();
    return execModal(this);
}

void Tfrmempmemo::FormShow()
{
    Dataset* row = dm->ADOempcg;
    // Without a loaded employee the boxes are blanked, so texts of the one shown before do not
    // remain.
    const bool loaded = row->isOpen() && !row->isEmpty();
    for (int i = 0; i < m_texts.size(); ++i)
        m_texts[i]->setPlainText(loaded ? row->text(QLatin1String(DossierTexts[i].column)) : QString());
}

void Tfrmempmemo::bitbtnsaveClick()
{
    const Operation operation(QStringLiteral("修改员工档案"));
    static const char* const writeOrder[] = {"job",  "study",     "baktel", "family",
                                             "Card", "Cultivate", "Award",  "memo"};
    Dataset* row = dm->ADOempcg;
    row->edit();
    for (const char* column : writeOrder) {
        // The box is found by its object name, and that match is case-sensitive: "Card" must be
        // spelled as in DossierTexts.
        auto* text = findChild<QPlainTextEdit*>(QLatin1String(column));
        row->setValue(QLatin1String(column), trimmed(text->toPlainText()));
    }
    row->post();
    accept();
}

void Tfrmempmemo::bitbtncancelClick()
{
    reject();
}

/*
 * Lets depreciation terms be typed and checked for form, and carries them between the controls and
 * a dataset row. The box has a Full form for one asset and a shorter one for the defaults of a
 * subclass; the controls missing from the shorter form stay null, and the methods test for that.
 * Terms travel from the row through depreciationTermsOfRow and showTerms to the controls, and back
 * through readTerms and one of the write functions. Values that were not given keep their meaning
 * on the way: an empty box becomes an empty or zero member and is stored as null.
 */
#include "assets/depreciationterms.h"

#include "data/dataset.h"
#include "data/errors.h"
#include "data/money.h"
#include "data/text.h"
#include "widgets/controls.h"
#include "widgets/datasource.h"

#include <QComboBox>
#include <QDateEdit>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

using namespace Depreciation;

namespace {
QHBoxLayout* pair(QWidget* a, QWidget* b)
{
    auto* layout = new QHBoxLayout;
    layout->setContentsMargins(0, 0, 0, 0);
    // The stretch gives spare width to the first widget; the second, a unit or button, keeps its
    // own size.
    layout->addWidget(a, 1);
    layout->addWidget(b);
    return layout;
}

// A money box's value, or why it is not one naming the field.
QString readMoney(const QLineEdit* box, const QString& field, std::optional<Money>* value)
{
    const QString text = trimmed(box->text());
    // Cleared first, so an empty box succeeds with no value. The caller can tell "not entered"
    // from an entered 0.
    value->reset();
    if (text.isEmpty())
        return QString();
    try {
        *value = Money::parse(text);
    } catch (const ConvertError&) {
        return QStringLiteral("%1“%2”不是数字").arg(field, text.left(40));
    }
    return QString();
}
} // namespace

DepreciationTermsBox::DepreciationTermsBox(Parts parts, QWidget* parent)
    : QGroupBox(parts == Full ? QString() : QStringLiteral("折旧默认值："), parent)
{
    setObjectName(parts == Full ? QStringLiteral("grpDepreciation")
                                : QStringLiteral("grpDepreciationDefaults"));
    method = named(new QComboBox, QStringLiteral("cmbDepMethod"));
    // The list index is cast to and from Method in showTerms and readTerms, so methodNames() must
    // keep the order of the enum.
    method->addItems(methodNames());
    life = lineEdit(QStringLiteral("edtDepLife"));
    life->setMaxLength(3);
    years = named(new QLabel, QStringLiteral("lblDepYears"));
    rate = lineEdit(QStringLiteral("edtDepRate"));
    rate->setMaxLength(8);
    auto* grid = new QGridLayout(this);
    grid->setVerticalSpacing(3);
    int row = 0;
    // Takes either a single control or a layout of two. The row counter is shared between calls,
    // so the order of the calls is the order on screen.
    const auto add = [&](const QString& label, QWidget* control, QLayout* controls = nullptr) {
        grid->addWidget(new QLabel(label), row, 0);
        if (controls)
            grid->addLayout(controls, row, 1);
        else
            grid->addWidget(control, row, 1);
        ++row;
    };
    add(QStringLiteral("折旧方法："), method);
    add(QStringLiteral("预计使用月数："), nullptr, pair(life, years));
    add(QStringLiteral("预计净残值率："), nullptr, pair(rate, new QLabel(QStringLiteral("%"))));
    // These controls exist in the Full form alone. showTerms and readTerms test start to stand for
    // the whole set, so they must be created together.
    if (parts == Full) {
        start = datePicker(QStringLiteral("edtDepStart"));
        opening = lineEdit(QStringLiteral("edtDepOpening"));
        opening->setMaxLength(20);
        workload = lineEdit(QStringLiteral("edtDepWorkload"));
        workload->setMaxLength(20);
        workUnit = lineEdit(QStringLiteral("edtDepWorkUnit"));
        workUnit->setMaxLength(10);
        workUnit->setMaximumWidth(56);
        workUnit->setPlaceholderText(QStringLiteral("单位"));
        net = named(new QLabel, QStringLiteral("lblDepNet"));
        plan = button(QStringLiteral("btnDepPlan"), QStringLiteral("折旧计划"));
        add(QStringLiteral("开始使用日期："), start);
        add(QStringLiteral("期初累计折旧："), opening);
        add(QStringLiteral("预计总工作量："), nullptr, pair(workload, workUnit));
        add(QStringLiteral("净值："), nullptr, pair(net, plan));
    }
    grid->setRowStretch(row, 1);
    // Also fires when showTerms fills the box, so the years need no separate update there.
    connect(life, &QLineEdit::textChanged, this, [this] { showYears(); });
}

void DepreciationTermsBox::showTerms(const Terms& terms, const QString& unit, const QDate& purchase)
{
    method->setCurrentIndex(int(terms.method));
    life->setText(QString::number(terms.lifeMonths));
    rate->setText(rateText(terms.residualRate));
    if (start) {
        // An invalid start stands for "from the purchase date", so that date is shown in its
        // place.
        start->setDate(terms.start.isValid() ? terms.start : purchase);
        opening->setText(terms.opening ? terms.opening->toString() : QString());
        // A zero total is shown as an empty box, and readTerms turns the empty box back into zero.
        // The opening figure differs: a 0 there is shown as a value.
        workload->setText(terms.totalWorkload.isZero() ? QString() : terms.totalWorkload.toString());
        workUnit->setText(unit);
    }
}

QString DepreciationTermsBox::readTerms(Terms* terms, QString* unit, const QDate& purchase) const
{
    // The terms are filled in as the reading goes on, so after an error they are half new; the
    // caller must discard them when the returned text is not empty.
    terms->method = Method(method->currentIndex());
    bool ok = false;
    const QString months = trimmed(life->text());
    // Empty text or "12.5" fails here, while 0 or a negative number gets through, as this step
    // does not look at the range.
    terms->lifeMonths = months.toInt(&ok);
    if (!ok)
        return QStringLiteral("预计使用月数“%1”不是整数").arg(months);
    const std::optional<int> r = parseRate(rate->text());
    if (!r)
        return QStringLiteral("预计净残值率“%1”不是百分数（可写作 5、5% 或 5.00%）")
            .arg(trimmed(rate->text()));
    terms->residualRate = *r;
    if (!start)
        return QString();
    const QDate day = editorDate(start);
    // The reverse of showTerms: a date equal to the purchase date is kept as "none". With both on
    // 15 March nothing is stored, and if the purchase date is changed later, the start shown moves
    // with it.
    terms->start = day == purchase ? QDate() : day;
    QString why = readMoney(opening, QStringLiteral("期初累计折旧"), &terms->opening);
    if (!why.isEmpty())
        return why;
    std::optional<Money> total;
    if (!(why = readMoney(workload, QStringLiteral("预计总工作量"), &total)).isEmpty())
        return why;
    terms->totalWorkload = total.value_or(Money());
    *unit = trimmed(workUnit->text());
    return QString();
}

void DepreciationTermsBox::setNetValue(const QString& text)
{
    if (net)
        net->setText(text);
}

void DepreciationTermsBox::showYears()
{
    bool ok = false;
    const int months = trimmed(life->text()).toInt(&ok);
    // Three significant digits: 60 months give 5, 50 give 4.17 and 6 give 0.5. Text that is no
    // number, or not above zero, clears the label.
    years->setText(ok && months > 0 ? QStringLiteral("（%1 年）").arg(QString::number(months / 12.0, 'g', 3))
                                    : QString());
}

Terms depreciationTermsOfRow(const Dataset* row)
{
    Terms t;
    // Null columns leave the member as Terms sets it up, and a method code that is not known falls
    // back to straight line.
    if (!row->isNull(QStringLiteral("dmethod")))
        t.method = methodOfCode(row->integer(QStringLiteral("dmethod"))).value_or(Method::StraightLine);
    if (!row->isNull(QStringLiteral("dlife")))
        t.lifeMonths = int(row->integer(QStringLiteral("dlife")));
    if (!row->isNull(QStringLiteral("drate")))
        t.residualRate = int(row->integer(QStringLiteral("drate")));
    t.start = row->date(QStringLiteral("dstart"));
    if (!row->isNull(QStringLiteral("dopening")))
        t.opening = row->money(QStringLiteral("dopening"));
    t.totalWorkload = row->money(QStringLiteral("dworkload"));
    return t;
}

void writeDepreciationDefaults(Dataset* row, const Terms& terms)
{
    // The row must already be in edit or append state, and the caller posts it; the same holds for
    // writeDepreciationTerms.
    row->setValue(QStringLiteral("dmethod"), int(terms.method));
    row->setValue(QStringLiteral("dlife"), terms.lifeMonths);
    row->setValue(QStringLiteral("drate"), terms.residualRate);
}

void writeDepreciationTerms(Dataset* row, const Terms& terms, const QString& unit)
{
    writeDepreciationDefaults(row, terms);
    // What was not given goes in as null: no own start date, no opening figure, a zero workload,
    // an empty unit. An opening figure of 0 is stored as 0, so it comes back as entered.
    row->setValue(QStringLiteral("dstart"), terms.start.isValid() ? QVariant(terms.start) : QVariant());
    row->setValue(QStringLiteral("dopening"),
                  terms.opening ? QVariant::fromValue(*terms.opening) : QVariant());
    row->setValue(QStringLiteral("dworkload"),
                  terms.totalWorkload.isZero() ? QVariant() : QVariant::fromValue(terms.totalWorkload));
    row->setValue(QStringLiteral("dworkunit"), unit.isEmpty() ? QVariant() : QVariant(unit));
}

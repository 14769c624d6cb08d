#include "data/reminders.h"

#include "data/connection.h"
#include "data/convert.h"
#include "data/dataset.h"
#include "data/errors.h"
#include "data/oplog.h"
#include "data/options.h"
#include "data/stock.h"
#include "data/text.h"

#include <QRegularExpression>

namespace Reminders {
namespace {
const QString WindowOption = QStringLiteral("reminderdays");

// An asset row still in use: not every unit scrapped. A scrapped asset never reminds.
const QString InUse = QStringLiteral("d.listid > '' and coalesce(d.badnumber, 0) < coalesce(d.buynumber, 0)");

// Each part gives the same columns; ?1 is today, ?2 the last day of the window. rank keeps the kinds in
// the choice's order among rows of the same day. Each part's condition stands alone too, for the count.
// As the overdue list counts them: due before today.
const QString LoansDue =
    QStringLiteral("from isborrow b where b.borrowstatus = 1 and b.duedate > '' and b.duedate < ?1");
QString loansPart()
{
    return QStringLiteral(
               "select '逾期未还' as kind, b.aid as listid, b.borcaption as caption, b.borrowname as place, "
               "b.duedate as date, cast(julianday(b.duedate) - julianday(?1) as integer) as days, "
               "'单号 ' || b.id || '，借用数量 ' || coalesce(b.borrownumber, 0) as note, 1 as rank, "
               "null as assetid, b.id as loanid %1")
        .arg(LoansDue);
}

// The conditions name the partial indexes' own terms (warranty > '', servicecycle > 0, minstock > 0), so that
// only the assets that have a term are read.
QString warrantyDue()
{
    return QStringLiteral("from dictionary d where d.warranty > '' and d.warranty <= ?2 and %1").arg(InUse);
}
QString warrantyPart()
{
    return QStringLiteral(
               "select '保修到期' as kind, d.listid as listid, d.caption as caption, d.room as place, "
               "d.warranty as date, cast(julianday(d.warranty) - julianday(?1) as integer) as days, "
               "case when d.warranty < ?1 then '保修已过期' else '保修即将到期' end as note, 2 as rank, "
               "d.ID as assetid, null as loanid %1")
        .arg(warrantyDue());
}

// The next service is a whole number of months after the last one (or the purchase): the same day of the
// month, or the month's last day when it has no such day (the 31st, then the 30th or the 28th).
QString nextService()
{
    const QString base = QStringLiteral("coalesce(nullif(d.lastservice, ''), d.buydate)");
    const QString month =
        QStringLiteral("date(%1, 'start of month', '+' || d.servicecycle || ' months')").arg(base);
    return QStringLiteral("min(date(%1, '+' || (cast(strftime('%d', %2) as integer) - 1) || ' days'), "
                          "date(%1, '+1 month', '-1 day'))")
        .arg(month, base);
}
QString servicesDue()
{
    return QStringLiteral(
               "from (select d.ID, d.listid, d.caption, d.room, d.servicecycle, d.lastservice, %1 as next "
               "from dictionary d where d.servicecycle > 0 and %2) where next <= ?2")
        .arg(nextService(), InUse);
}
QString servicePart()
{
    return QStringLiteral("select '保养到期' as kind, listid, caption, room as place, next as date, "
                          "cast(julianday(next) - julianday(?1) as integer) as days, "
                          "'保养周期 ' || servicecycle || ' 个月，上次保养：' || "
                          "coalesce(nullif(lastservice, ''), '无') as note, "
                          "3 as rank, ID as assetid, null as loanid %1")
        .arg(servicesDue());
}

QString stockLow()
{
    return QStringLiteral("from dictionary d where d.minstock > 0 and d.type = 1 and %1 and %2 < d.minstock")
        .arg(InUse, QLatin1String(OnSiteSql));
}
QString lowStockPart()
{
    return QStringLiteral(
               "select '库存不足' as kind, d.listid as listid, d.caption as caption, d.room as place, "
               "null as date, cast(null as integer) as days, '库存 ' || %1 || '，下限 ' || d.minstock as "
               "note, "
               "4 as rank, "
               "d.ID as assetid, null as loanid %2")
        .arg(QLatin1String(OnSiteSql), stockLow());
}

QString unionOf(Choice choice)
{
    switch (choice) {
    case Choice::Overdue:
        return loansPart();
    case Choice::Warranty:
        return warrantyPart();
    case Choice::Service:
        return servicePart();
    case Choice::LowStock:
        return lowStockPart();
    case Choice::All:
        break;
    }
    return QStringList{loansPart(), warrantyPart(), servicePart(), lowStockPart()}.join(
        QStringLiteral(" union all "));
}

// The values of the parts' parameters: overdue loans look at today alone, stock at no day.
QVariantList paramsOf(Choice choice, const QDate& today, int window)
{
    if (choice == Choice::LowStock)
        return {};
    if (choice == Choice::Overdue)
        return {dateToText(today)};
    return {dateToText(today), dateToText(today.addDays(window))};
}

// A whole number in the range, or the refusal naming the field.
QString wholeNumber(const QString& text, const QString& field, int max, QVariant* value)
{
    static const QRegularExpression digits(QStringLiteral("^-?[0-9]{1,9}$"));
    if (text.isEmpty())
        return QString();
    if (!digits.match(text).hasMatch())
        return QStringLiteral("%1应为整数！").arg(field);
    const int n = text.toInt();
    if (n < 0)
        return QStringLiteral("%1不能小于 0！").arg(field);
    if (n > max)
        return QStringLiteral("%1不能大于 %2！").arg(field).arg(max);
    *value = n;
    return QString();
}

QString dateField(const QString& text, const QString& field, QDate* date)
{
    if (text.isEmpty())
        return QString();
    // Typed as in every date box: 2027-03-05, 2027/3/5 or 20270305.
    *date = typedDate(text);
    if (!date->isValid())
        return QStringLiteral("%1“%2”不是有效的日期（年-月-日）！").arg(field, text.left(20));
    return QString();
}
} // namespace

QString choiceName(Choice choice)
{
    static const char* const names[ChoiceCount] = {"全部", "逾期未还", "保修到期", "保养到期", "库存不足"};
    return QString::fromUtf8(names[int(choice)]);
}

const QVector<ReportColumn>& columns()
{
    static const QVector<ReportColumn> list = {
        {"kind", "类别"}, {"listid", "资产编号"}, {"caption", "资产名称"}, {"place", "存放部门"},
        {"date", "日期"}, {"days", "剩余天数"},   {"note", "说明"},
    };
    return list;
}

ReportQuery listQuery(Choice choice, const QDate& today, int window)
{
    return {
        QStringLiteral("select * from (%1) order by coalesce(days, 0), rank, listid").arg(unionOf(choice)),
        paramsOf(choice, today, window)};
}

int count(Connection& conn, const QDate& today, int window)
{
    // Counted part by part on the conditions alone: the rows' texts are not made for a count.
    QStringList counts;
    for (const QString& from : {LoansDue, warrantyDue(), servicesDue(), stockLow()})
        counts << QStringLiteral("(select count(*) %1)").arg(from);
    Dataset n(&conn);
    n.open(QStringLiteral("select ") + counts.join(QStringLiteral(" + ")),
           paramsOf(Choice::All, today, window));
    return int(n.integerAt(0, 0));
}

void writeCsv(Connection& conn, const QDate& today, int window, QIODevice* out)
{
    writeQueryCsv(conn, listQuery(Choice::All, today, window), columns(), out);
}

int window(Connection& conn)
{
    bool ok = false;
    const int days = storedOption(conn, WindowOption).toInt(&ok);
    return ok && days >= 0 && days <= MaxWindow ? days : DefaultWindow;
}

void setWindow(Connection& conn, int days)
{
    const Operation operation(QStringLiteral("修改提醒设置"));
    if (days < 0 || days > MaxWindow)
        throw ConvertError(QStringLiteral("提醒提前天数应在 0 到 %1 之间").arg(MaxWindow));
    storeOption(conn, WindowOption, QString::number(days));
}

int remindersCommand(const QString& file, const QString& key, std::optional<int> within)
{
    return reportCommand(file, key, [within](Connection& conn, QIODevice* out) {
        writeCsv(conn, QDate::currentDate(), within ? *within : window(conn), out);
        return 0;
    });
}

QString checkTerms(const Terms& terms, const QDate& purchase, Values* values)
{
    Values v;
    QDate warranty, lastService;
    QString why = dateField(terms.warranty, QStringLiteral("保修截止日期"), &warranty);
    if (why.isEmpty() && warranty.isValid() && purchase.isValid() && warranty < purchase)
        why = QStringLiteral("保修截止日期不能早于购买日期！");
    if (why.isEmpty())
        why = wholeNumber(terms.cycle, QStringLiteral("保养周期"), MaxCycle, &v.cycle);
    if (why.isEmpty())
        why = dateField(terms.lastService, QStringLiteral("上次保养日期"), &lastService);
    if (why.isEmpty())
        why = wholeNumber(terms.minStock, QStringLiteral("库存下限"), 999999999, &v.minStock);
    if (!why.isEmpty())
        return why;
    if (warranty.isValid())
        v.warranty = dateToText(warranty);
    if (lastService.isValid())
        v.lastService = dateToText(lastService);
    *values = v;
    return QString();
}

} // namespace Reminders

/*
 * Works out an asset's depreciation month by month in whole cents, with months held as plain
 * running numbers. month() does one step: it takes the position reached so far, picks an anchor
 * (the point the plan is spread from) and asks timePlan() for the amount, or works it out from the
 * month's workload. schedule() chains such steps, feeding each result back as the next position,
 * and openingBefore() sums the plan up to a given month. termsKey() ties the steps together, since
 * a position whose key no longer matches the asset makes the plan start afresh from there. The
 * remaining functions turn months, rates and method names to and from text or codes and check
 * entered terms.
 */
#include "data/depreciation.h"

#include "data/text.h"

#include <QRegularExpression>

#include <algorithm>
#include <charconv>

namespace Depreciation {
namespace {
constexpr qint64 UnitsPerCent = 100;

// Rounded half away from zero; den > 0.
qint64 roundDiv(__int128 num, __int128 den)
{
    // Integer division cuts toward zero, so half the divisor is added first and a negative number
    // is rounded by its magnitude: -250 / 100 gives -((250 + 50) / 100) = -3.
    const __int128 half = den / 2;
    const __int128 q = num >= 0 ? (num + half) / den : -((-num + half) / den);
    return qint64(q);
}

qint64 cents(Money m)
{
    return roundDiv(m.units(), UnitsPerCent);
}

Money fromCents(qint64 c)
{
    return Money::fromUnits(c * UnitsPerCent);
}

// Years of the life for 年数总和法: a shorter last year counts as a year of its own.
int lifeYears(int life)
{
    // A life of 30 months counts as 3 years.
    return (life + 11) / 12;
}

int monthsInYear(int life, int year)
{
    return std::min(12, life - 12 * year);
}

// 年数总和法's weight of a month: the remaining years of its year spread over that year's months, on a
// common denominator (12 × the months of the last year).
qint64 yearsWeight(int life, int index)
{
    const int years = lifeYears(life);
    const int year = index / 12;
    const qint64 scale = 12 * monthsInYear(life, years - 1);
    // The division is exact. With a life of 30 months the last year has 6, so the scale is 72 and
    // the months of the three years weigh 3 × 72 / 12 = 18, 2 × 72 / 12 = 12 and 1 × 72 / 6 = 12;
    // summed by year that is 216, 144 and 72, or 3 : 2 : 1.
    return (years - year) * scale / monthsInYear(life, year);
}

// The plan of a time method from the anchor: the amounts of the life months anchor.index .. until (in
// cents), each rounded, the last month of the life taking what is left.
QVector<qint64> timePlan(const Asset& a, const Anchor& from, int until)
{
    const int life = a.terms.lifeMonths;
    const qint64 total = cents(depreciableTotal(a));
    const qint64 cost = a.cost.units();
    qint64 done = cents(from.accumulated);
    const int switchAt = std::max(0, life - 24);
    qint64 weightLeft = 0;
    if (a.terms.method == Method::SumOfYears)
        for (int k = from.index; k < life; ++k)
            weightLeft += yearsWeight(life, k);
    const qint64 base = total - done; // what the plan spreads
    qint64 per = 0;
    QVector<qint64> out;
    // Replayed from the anchor even when only the last amount is wanted, because the amounts
    // depend on the rounded sum of those before them.
    for (int k = from.index; k <= until; ++k) {
        // Zero when more has been booked than the terms now allow, as after the cost was lowered;
        // the plan then adds nothing.
        const qint64 left = std::max<qint64>(0, total - done);
        qint64 amount = 0;
        // Tested before the methods so that the rounding differences end up here: 1000.00 over 12
        // months gives 11 times 83.33 and then 83.37. It also keeps the divisors life - from.index
        // and life - k below above zero.
        if (k >= life - 1) {
            amount = left;
        } else {
            switch (a.terms.method) {
            case Method::StraightLine:
                if (k == from.index)
                    per = roundDiv(base, life - from.index);
                amount = per;
                break;
            case Method::SumOfYears:
                amount = weightLeft > 0 ? roundDiv(__int128(base) * yearsWeight(life, k), weightLeft) : 0;
                break;
            case Method::DoubleDeclining:
                // On the net book value at the start of each year of the life, the residual value left
                // out; the last two years in equal amounts of what is left above the residual value.
                if (k >= switchAt) {
                    // A plan anchored inside the last two years has missed switchAt, so it sets
                    // its amount at its own first month.
                    if (k == switchAt || k == from.index)
                        per = roundDiv(total - done, life - k);
                } else if (k == from.index || k % 12 == 0) {
                    // Cost 12000.00 over 60 months gives 12000 × 2 / 60 = 400.00 a month in the
                    // first year, then (12000 - 4800) × 2 / 60 = 240.00 in the second. Years count
                    // from the start of the life, not from the anchor, so a plan anchored in
                    // mid-year sets its amount again at the next year boundary.
                    per = roundDiv(__int128(cost - done * UnitsPerCent) * 2, __int128(life) * UnitsPerCent);
                }
                amount = per;
                break;
            case Method::Workload:
            case Method::None:
                break;
            }
            amount = std::clamp<qint64>(amount, 0, left);
        }
        done += amount;
        out << amount;
    }
    return out;
}

bool startsPlan(const Asset& a)
{
    return a.terms.method != Method::None && a.cost.units() > 0 && a.terms.lifeMonths > 0 &&
           a.terms.start.isValid();
}
} // namespace

const QStringList& methodNames()
{
    // The order must follow the numbers of Method, as methodName() and methodOfName() use the
    // position as the number.
    static const QStringList names = {QStringLiteral("年限平均法"), QStringLiteral("双倍余额递减法"),
                                      QStringLiteral("年数总和法"), QStringLiteral("工作量法"),
                                      QStringLiteral("不提折旧")};
    return names;
}

QString methodName(Method method)
{
    return methodNames().value(int(method));
}

std::optional<Method> methodOfCode(qint64 code)
{
    // Relies on None having the highest number of the methods.
    if (code < 0 || code > qint64(Method::None))
        return std::nullopt;
    return Method(code);
}

std::optional<Method> methodOfName(const QString& name)
{
    const int i = methodNames().indexOf(trimmed(name));
    if (i < 0)
        return std::nullopt;
    return Method(i);
}

int monthOf(const QDate& day)
{
    return monthOf(day.year(), day.month());
}

int monthOf(int year, int month)
{
    // Consecutive months differ by 1 across year ends, so they can be subtracted and compared:
    // 2024-03 is 2024 × 12 + 2 = 24290.
    return year * 12 + month - 1;
}

QString monthText(int month)
{
    return QStringLiteral("%1-%2")
        .arg(month / 12, 4, 10, QLatin1Char('0'))
        .arg(month % 12 + 1, 2, 10, QLatin1Char('0'));
}

std::optional<int> parseMonth(const QString& text)
{
    static const QRegularExpression form(QStringLiteral("^(\\d{4})-(\\d{2})$"));
    const QRegularExpressionMatch m = form.match(trimmed(text));
    if (!m.hasMatch())
        return std::nullopt;
    const int year = m.captured(1).toInt();
    const int mon = m.captured(2).toInt();
    if (year < 1900 || mon < 1 || mon > 12)
        return std::nullopt;
    return monthOf(year, mon);
}

int monthKey(int month)
{
    // The readable form, 202403 for 2024-03. Keys sort like months but must not be subtracted, as
    // they jump at each year end.
    return (month / 12) * 100 + month % 12 + 1;
}

int monthFromKey(int key)
{
    return monthOf(key / 100, key % 100);
}

std::optional<int> parseRate(const QString& text)
{
    QString s = trimmed(text);
    if (s.endsWith(u'%') || s.endsWith(u'％'))
        s = trimmed(s.chopped(1));
    static const QRegularExpression form(QStringLiteral("^-?\\d+(\\.\\d{1,2})?$"));
    if (!form.match(s).hasMatch())
        return std::nullopt;
    const Money value = Money::parse(s);
    if (value.units() > qint64(1000000) * 10000 || value.units() < -qint64(1000000) * 10000)
        return std::nullopt;
    // In hundredths of a percent: "5" and "5%" both give 500. With at most two decimals nothing is
    // cut off, and the limit above keeps the result within an int. Negative rates pass here and
    // are refused by checkTerms().
    return int(value.units() / 100);
}

QString rateText(int rate)
{
    return QString::asprintf("%d.%02d", rate / 100, rate % 100);
}

int firstMonth(const Asset& asset)
{
    // Depreciation begins the month after the asset is put to use: a start on 2024-03-15 gives
    // 2024-04.
    return monthOf(asset.terms.start) + 1;
}

Money depreciableTotal(const Asset& asset)
{
    // Rounded to the cent once, here; 999.99 at a residual rate of 5% gives 949.99.
    // residualValue() subtracts this from the cost, so the two always add up to it.
    return fromCents(roundDiv(__int128(asset.cost.units()) * (10000 - asset.terms.residualRate),
                              __int128(10000) * UnitsPerCent));
}

Money residualValue(const Asset& asset)
{
    return asset.cost - depreciableTotal(asset);
}

QString termsKey(const Asset& asset)
{
    // Appended into one reserved string, without a temporary per number: the monthly run makes one for each
    // of tens of thousands of assets.
    const Terms& t = asset.terms;
    // Whatever changes this text restarts the plan in month(). The scrap month is left out, so
    // scrapping an asset only ends its plan and does not spread it anew.
    QString key;
    key.reserve(80);
    char buf[24];
    const auto number = [&](qint64 n) {
        key += QLatin1String(buf, std::to_chars(buf, buf + sizeof buf, n).ptr);
    };
    const auto padded = [&](int n, int width) {
        for (int i = width - 1; i >= 0; --i, n /= 10)
            buf[i] = char('0' + n % 10);
        key += QLatin1String(buf, width);
    };
    number(int(t.method));
    key += u'|';
    number(t.lifeMonths);
    key += u'|';
    number(t.residualRate);
    key += u'|';
    int year = 0, mon = 0, day = 0;
    t.start.getDate(&year, &mon, &day);
    if (year >= 1000 && year <= 9999) {
        padded(year, 4);
        key += u'-';
        padded(mon, 2);
        key += u'-';
        padded(day, 2);
    } else {
        // Other years and an invalid date are left to Qt; the quick branch above must write the
        // same form as Qt::ISODate.
        key += t.start.toString(Qt::ISODate);
    }
    key += u'|';
    if (t.opening)
        number(t.opening->units());
    else
        key += u'-';
    key += u'|';
    // The dash above keeps a missing opening apart from one of 0, which month() treats
    // differently.
    number(asset.cost.units());
    key += u'|';
    number(t.totalWorkload.units());
    return key;
}

Month month(const Asset& asset, const std::optional<Position>& last, int month, Money workload)
{
    Month out;
    out.accumulated = last ? last->accumulated : Money();
    out.workload = last ? last->workload : Money();
    // Without a plan, before the first month or after the scrap month, the totals so far are
    // carried on with no amount. The scrap month itself is still depreciated.
    if (!startsPlan(asset))
        return out;
    const int first = firstMonth(asset);
    const int life = asset.terms.lifeMonths;
    const int index = month - first;
    if (index < 0 || (asset.scrapMonth >= 0 && month > asset.scrapMonth))
        return out;
    out.remainingMonths = std::max(0, life - index - 1);
    // The plan goes on from where it started while the terms stay as booked; after a change it spreads
    // what is left from this month on. A first month with an entered opening starts from that opening.
    if (last && last->terms == termsKey(asset)) {
        out.anchor = last->anchor;
    } else if (last) {
        // If the life changes after 12 booked months from 60 to 48, the anchor is index 12 and
        // what is left spreads over the remaining 36 months.
        out.anchor = Anchor{index, last->accumulated, last->workload};
    } else if (asset.terms.opening) {
        out.accumulated = *asset.terms.opening;
        out.anchor = Anchor{index, out.accumulated, Money()};
    } else {
        // The months before this first one as the rules give them, the plan going on from the start.
        out.accumulated = openingBefore(asset, month);
    }
    const qint64 total = cents(depreciableTotal(asset));
    const qint64 left = std::max<qint64>(0, total - cents(out.accumulated));
    qint64 amount = 0;
    if (asset.terms.method == Method::Workload) {
        const Money workLeft = asset.terms.totalWorkload - out.anchor.workload;
        out.workload += workload;
        if (workload.units() > 0 && workLeft.units() > 0) {
            // With 9000.00 to spread over 1000 units of work left at the anchor, a month of 50
            // takes 450.00. Once the work since the anchor reaches what was left then, the month
            // takes the whole remainder, rounding differences included.
            const qint64 base = total - cents(out.anchor.accumulated);
            amount = out.workload.units() - out.anchor.workload.units() >= workLeft.units()
                         ? left
                         : roundDiv(__int128(base) * workload.units(), workLeft.units());
        }
    } else if (index >= life - 1) {
        amount = left;
    } else {
        amount = timePlan(asset, out.anchor, index).constLast();
    }
    // The plan is replayed from the anchor while left comes from the accumulated amount actually
    // reached; where the two differ, this keeps the total from passing the depreciable amount.
    amount = std::clamp<qint64>(amount, 0, left);
    out.amount = fromCents(amount);
    out.accumulated += out.amount;
    return out;
}

Money openingBefore(const Asset& asset, int month)
{
    if (asset.terms.opening)
        return *asset.terms.opening;
    // Workload amounts depend on each month's work, which is not known here, so such an asset
    // opens at zero.
    if (!startsPlan(asset) || asset.terms.method == Method::Workload)
        return Money();
    const int first = firstMonth(asset);
    int until = month - 1;
    if (asset.scrapMonth >= 0)
        until = std::min(until, asset.scrapMonth);
    if (until < first)
        return Money();
    qint64 sum = 0;
    // The anchor's index counts from the first month, hence until - first; months past the end of
    // the life add nothing.
    for (qint64 c : timePlan(asset, Anchor{}, std::min(until - first, asset.terms.lifeMonths - 1)))
        sum += c;
    return fromCents(sum);
}

QVector<ScheduleRow> schedule(const Asset& asset, const QVector<BookedMonth>& booked,
                              const std::optional<Position>& last, int firstHere)
{
    QVector<ScheduleRow> rows;
    const bool planned = startsPlan(asset) && asset.terms.method != Method::Workload;
    const int first = firstMonth(asset);
    int end = first + asset.terms.lifeMonths - 1;
    if (asset.scrapMonth >= 0)
        end = std::min(end, asset.scrapMonth);
    std::optional<Position> at;
    // The months before the register's first booked one, as the rules gave them for its opening (an
    // entered opening stands for them).
    if (planned && !booked.isEmpty() && !asset.terms.opening) {
        // Takes booked to be in ascending order, as only its first month bounds this loop.
        for (int m = first; m < booked.first().month && m <= end; ++m) {
            const Month next = month(asset, at, m);
            rows.append({m, next.amount, next.accumulated, false});
            at = Position{m, next.accumulated, next.workload, next.anchor, termsKey(asset)};
        }
    }
    for (const BookedMonth& b : booked)
        rows.append({b.month, b.amount, b.accumulated, true});
    if (!planned)
        return rows;
    // The position built up for the months before the register is dropped; the forecast goes on
    // from the last booked one.
    at = last;
    // With an entered opening and nothing booked, rows begin no earlier than firstHere, and
    // month() anchors the plan there with that opening.
    int from = last ? last->month + 1 : (asset.terms.opening ? std::max(first, firstHere) : first);
    for (int m = std::max(from, first); m <= end; ++m) {
        const Month next = month(asset, at, m);
        rows.append({m, next.amount, next.accumulated, false});
        at = Position{m, next.accumulated, next.workload, next.anchor, termsKey(asset)};
    }
    return rows;
}

QString checkTerms(const Asset& asset, const QDate& today)
{
    // Returns the first problem found, or an empty string. A missing start date passes, and
    // startsPlan() then keeps the asset without a plan.
    const Terms& t = asset.terms;
    if (t.lifeMonths < 1 || t.lifeMonths > MaxLifeMonths)
        return QStringLiteral("预计使用月数必须在 1 到 %1 之间").arg(MaxLifeMonths);
    if (t.residualRate < 0 || t.residualRate >= 10000)
        return QStringLiteral("预计净残值率必须不小于 0 且小于 100%");
    if (t.start.isValid() && t.start > today)
        return QStringLiteral("开始使用日期不能晚于今天");
    if (t.opening && t.opening->units() < 0)
        return QStringLiteral("期初累计折旧不能小于 0");
    // An opening equal to the depreciable total is allowed: the asset is then fully depreciated
    // and its further months come to zero.
    if (t.opening && t.opening->units() > depreciableTotal(asset).units())
        return QStringLiteral("期初累计折旧不能大于应计折旧额 %1")
            .arg(depreciableTotal(asset).toCurrencyString());
    if (t.totalWorkload.units() < 0 || (t.method == Method::Workload && t.totalWorkload.units() == 0))
        return QStringLiteral("预计总工作量必须大于 0");
    return QString();
}

QString checkWorkload(Money workload)
{
    return workload.units() < 0 ? QStringLiteral("本月工作量不能小于 0") : QString();
}

} // namespace Depreciation

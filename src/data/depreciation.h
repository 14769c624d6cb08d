#pragma once

#include "data/money.h"

#include <QDate>
#include <QString>
#include <QStringList>
#include <QVector>
#include <optional>

// Monthly depreciation of a fixed asset as Chinese accounting books it: a pure calculation over the
// asset's cost and terms and what earlier months booked. Amounts are whole cents.
namespace Depreciation {

enum class Method { StraightLine = 0, DoubleDeclining = 1, SumOfYears = 2, Workload = 3, None = 4 };
// "年限平均法", "双倍余额递减法", "年数总和法", "工作量法", "不提折旧" in the order of the codes.
const QStringList& methodNames();
QString methodName(Method method);
// The method of a stored code or a name; nullopt for anything else.
std::optional<Method> methodOfCode(qint64 code);
std::optional<Method> methodOfName(const QString& name);

constexpr int MaxLifeMonths = 600;
constexpr int DefaultLifeMonths = 60;
constexpr int DefaultResidualRate = 500; // hundredths of a percent

struct Terms {
    Method method = Method::StraightLine;
    int lifeMonths = DefaultLifeMonths;
    int residualRate = DefaultResidualRate; // 预计净残值率 in hundredths of a percent (500 = 5.00 %)
    QDate start;                            // 开始使用日期
    std::optional<Money> opening;           // 期初累计折旧, when entered
    Money totalWorkload;                    // 预计总工作量 (工作量法)
};

// Months are counted serially: year * 12 + month - 1.
int monthOf(const QDate& day);
int monthOf(int year, int month);
// "2026-03"; the serial month of such a text, nullopt when it is not one.
QString monthText(int month);
std::optional<int> parseMonth(const QString& text);
// As stored: 202603.
int monthKey(int month);
int monthFromKey(int key);

// The rate text of the asset page and the import: "5", "5%", "5.00%" and "5.00 %" are 5 %; at most two
// decimals. nullopt when it is not such a number.
std::optional<int> parseRate(const QString& text);
QString rateText(int rate); // "5.00"

struct Asset {
    Money cost; // 原值
    Terms terms;
    int scrapMonth = -1; // the month it was scrapped in, -1 while in use
};

// The first month depreciated: the one after the month of the start date.
int firstMonth(const Asset& asset);
// 原值 × (1 − 预计净残值率), to the cent: the most the asset's life depreciates, the opening included.
Money depreciableTotal(const Asset& asset);
Money residualValue(const Asset& asset);
// Names what changes the plan: a booked month remembers it, so a later change re-spreads what is left.
QString termsKey(const Asset& asset);

// Where a plan starts: the month of the asset's life (0 = its first month), what had been depreciated
// before that month (the opening included) and, for 工作量法, the workload used before it.
struct Anchor {
    int index = 0;
    Money accumulated;
    Money workload;
};

// What the asset's last booked month left.
struct Position {
    int month = -1;
    Money accumulated; // after that month, the opening included
    Money workload;    // used up to that month
    Anchor anchor;
    QString terms; // termsKey when it was booked
};

struct Month {
    Money amount;
    Money accumulated; // after the month
    Money workload;    // used up to the month
    Anchor anchor;
    int remainingMonths = 0; // of the life after this month
};

// The month's depreciation, the position after the last booked month given (none: the asset was never
// booked). workload is the month's for 工作量法, ignored otherwise. Zero before the first month, after
// the scrap month, past the life and for an asset with nothing left to depreciate.
Month month(const Asset& asset, const std::optional<Position>& last, int month, Money workload = Money());

// What the rules give as depreciated before the month: the entered opening, or for an asset that began
// before it the months the rules give up to the month before (工作量法 assets: the entered opening only).
Money openingBefore(const Asset& asset, int month);

struct BookedMonth {
    int month;
    Money amount;
    Money accumulated;
};
struct ScheduleRow {
    int month;
    Money amount;
    Money accumulated;
    bool booked;
};
// Every month of the life: booked months as booked (in order), the others as the rules give them, those
// before the first booked one being what its opening stands for, those after it following the last booked one
// (工作量法: booked months only, the workload of later months being unknown). firstHere is the first month
// the register books the asset when it has no booked month yet: an entered opening stands for the months
// before it.
QVector<ScheduleRow> schedule(const Asset& asset, const QVector<BookedMonth>& booked,
                              const std::optional<Position>& last, int firstHere);

// Why the terms cannot be kept, naming the field in Chinese; empty when they can.
QString checkTerms(const Asset& asset, const QDate& today);
QString checkWorkload(Money workload);

} // namespace Depreciation

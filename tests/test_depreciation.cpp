/*
 * Checks depreciation in three layers: the rules applied to an Asset built in memory, months
 * booked in a test database, and the windows, reports and command line that show or book them. The
 * calculation tests chain month() calls, packing each result into the Position handed to the next,
 * so an error in one month carries into the later ones. The database tests start from a Register
 * of fixed assets and have to book January before February, since months are accepted only in
 * order. The window tests queue the expected messages in a MessageScript, or the output file name,
 * before the click that calls for it. Amounts are compared as Money, so the rounding of each month
 * is under test too.
 */
#include "fixture.h"

#include "data/connection.h"
#include "data/depreciation.h"
#include "data/depreciationbook.h"
#include "data/dm.h"

#include "assets/depreciate.h"
#include "data/signedin.h"
#include "queries/deprreports.h"
#include "shell/frmmain.h"
#include "widgets/datagrid.h"
#include "widgets/gridoutput.h"
#include "widgets/modal.h"

#include <QAction>
#include <QComboBox>
#include <QDateEdit>
#include <QJsonArray>
#include <QLabel>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QTabWidget>

using namespace Depreciation;

namespace {
// Amounts are written as decimal text, so an expected figure such as 1583.33 never passes through
// a binary floating-point value.
Money yuan(const char* text)
{
    return Money::parse(QString::fromLatin1(text));
}

// The rate is in hundredths of a percent: 500 is 5 %, 9999 is 99.99 %. Fields not set here keep
// the defaults of Asset; a test that needs an opening, a total workload or a scrap month sets it
// on the result.
Asset assetOf(const char* cost, Method method, int life, int rate, const QDate& start)
{
    Asset a;
    a.cost = yuan(cost);
    a.terms.method = method;
    a.terms.lifeMonths = life;
    a.terms.residualRate = rate;
    a.terms.start = start;
    return a;
}

// Books the months one after the other as the monthly run does, each from the position the last left.
QVector<Month> bookMonths(const Asset& a, int from, int count, std::optional<Position> at = std::nullopt,
                          const QVector<Money>& workloads = {})
{
    // Without a position the first month() call has to find the opening by itself from the terms.
    // With one, the chain continues after a month that is already booked.
    QVector<Month> out;
    for (int i = 0; i < count; ++i) {
        // QVector::value() gives a default Money past the end of the list, so the methods that go
        // by time need no workloads at all.
        const Month m = month(a, at, from + i, workloads.value(i));
        out << m;
        // The position records the key of the terms this month was computed under. The next
        // month() call meets the same key and carries on with the running plan; a different key
        // makes it spread what is left anew.
        at = Position{from + i, m.accumulated, m.workload, m.anchor, termsKey(a)};
    }
    return out;
}

// An empty list sums to a default Money, which is zero.
Money sum(const QVector<Month>& months)
{
    Money s;
    for (const Month& m : months)
        s += m.amount;
    return s;
}
} // namespace

// Qt Test runs the private slots in the order declared here. A slot ending in _data is not a test
// of its own: it runs before its namesake and fills the rows that the namesake is then called
// with, once per row.
class TestDepreciation : public QObject {
    Q_OBJECT
private slots:
    void timeMethodsOverTheWholeLife_data();
    void timeMethodsOverTheWholeLife();
    void workloadTruckNeverPassesTheDepreciableAmount();
    void startAndScrapMonths_data();
    void startAndScrapMonths();
    void openingDepreciation();
    void changeAfterABookedMonthSpreadsWhatIsLeft();
    void nothingToDepreciate();
    void termsKeyKeepsItsStoredForm();
    void scheduleKeepsBookedMonths();
    void termsAreCheckedNamingTheField_data();
    void termsAreCheckedNamingTheField();
    void ratesAndMonthsAsTyped_data();
    void ratesAndMonthsAsTyped();
    void monthsBookInOrderAndUndo();
    void monthListTakesEachAssetsOwnLastRow();
    void summaryByClassAndDepartment();
    void secondProcessReadsAndBooksMonths();
    void subclassDefaultsAndAssetTermsOnTheirPages();
    void monthlyRunReviewsBooksAndUndoes();
    void reportsListPrintAndExport();
};

// 原值 100,000.00, 预计净残值率 5 %, 60 months, in use from 2026-01-15: first month 2026-02, depreciable
// 95,000.00. Each row: months of the life (1-based, inclusive) and the amount of each.
void TestDepreciation::timeMethodsOverTheWholeLife_data()
{
    // The method travels as an int and is cast back in the test, so the column needs no meta-type
    // for the enum.
    QTest::addColumn<int>("method");
    QTest::addColumn<QVector<QVector<QString>>>("runs"); // {first, last, amount}
    // 年限平均法: 95,000.00 / 60 = 1,583.333 → 1,583.33 for months 1-59 (93,416.47);
    // month 60 takes 95,000.00 − 93,416.47 = 1,583.53.
    QTest::newRow("年限平均法") << int(Method::StraightLine)
                                << QVector<QVector<QString>>{{"1", "59", "1583.33"}, {"60", "60", "1583.53"}};
    // 双倍余额递减法, yearly rate 2 / 5 = 40 % of the net book value at the start of the life year:
    // year 1: 100,000.00 × 40 % / 12 = 3,333.333 → 3,333.33 (39,999.96; net 60,000.04)
    // year 2: 60,000.04 × 40 % / 12 = 2,000.0013 → 2,000.00 (24,000.00; net 36,000.04)
    // year 3: 36,000.04 × 40 % / 12 = 1,200.0013 → 1,200.00 (14,400.00; net 21,600.04)
    // years 4-5: (21,600.04 − 5,000.00) / 24 = 691.668 → 691.67 for months 37-59 (15,908.41);
    // month 60: 16,600.04 − 15,908.41 = 691.63. Sum 95,000.00.
    QTest::newRow("双倍余额递减法") << int(Method::DoubleDeclining)
                                    << QVector<QVector<QString>>{{"1", "12", "3333.33"},
                                                                 {"13", "24", "2000"},
                                                                 {"25", "36", "1200"},
                                                                 {"37", "59", "691.67"},
                                                                 {"60", "60", "691.63"}};
    // 年数总和法, sum of the digits 15: year n gives 95,000.00 × (6 − n) / 15 / 12:
    // year 1: 2,638.889 → 2,638.89 (31,666.68); year 2: 2,111.111 → 2,111.11 (25,333.32);
    // year 3: 1,583.333 → 1,583.33 (18,999.96); year 4: 1,055.556 → 1,055.56 (12,666.72);
    // year 5: 527.778 → 527.78 for months 49-59 (5,805.58); month 60: 95,000.00 − 94,472.26 = 527.74.
    QTest::newRow("年数总和法") << int(Method::SumOfYears)
                                << QVector<QVector<QString>>{{"1", "12", "2638.89"},  {"13", "24", "2111.11"},
                                                             {"25", "36", "1583.33"}, {"37", "48", "1055.56"},
                                                             {"49", "59", "527.78"},  {"60", "60", "527.74"}};
}

void TestDepreciation::timeMethodsOverTheWholeLife()
{
    QFETCH(int, method);
    QFETCH(QVector<QVector<QString>>, runs);
    // A start in mid-January makes February the first month, so index 0 of the list below is
    // 2026-02 and index 59 is 2031-01.
    const Asset a = assetOf("100000", Method(method), 60, 500, QDate(2026, 1, 15));
    QCOMPARE(firstMonth(a), monthOf(2026, 2));
    QCOMPARE(depreciableTotal(a), yuan("95000"));
    QCOMPARE(residualValue(a), yuan("5000"));
    // Two months more than the life are booked, so that indexes 60 and 61 show what happens after
    // the end.
    const QVector<Month> life = bookMonths(a, firstMonth(a), 62);
    // The runs count months from 1 and include both ends, while the list counts from 0, hence m -
    // 1. A failing month is reported with its number and the amount it got.
    for (const QVector<QString>& run : runs)
        for (int m = run[0].toInt(); m <= run[1].toInt(); ++m)
            QVERIFY2(life[m - 1].amount == Money::parse(run[2]),
                     qPrintable(QStringLiteral("month %1: %2").arg(m).arg(life[m - 1].amount.toString())));
    // Rounding each month to 0.01 leaves a difference that the last month has to take up. For the
    // straight line, 60 × 1,583.33 would stop at 94,999.80, and 0.20 would never be depreciated.
    QCOMPARE(sum(life), yuan("95000"));
    QCOMPARE(life[59].accumulated, yuan("95000"));
    // The figure counts the months still to come after the one booked, so the 60th month gives 0
    // and the 59th gives 1.
    QCOMPARE(life[59].remainingMonths, 0);
    QCOMPARE(life[58].remainingMonths, 1);
    // Past the life: nothing, though the asset is still in use.
    QCOMPARE(life[60].amount, Money());
    QCOMPARE(life[61].accumulated, yuan("95000"));
}

// A truck: 原值 300,000.00, 5 %, 预计总工作量 500,000 km: depreciable 285,000.00, 0.57 per km.
void TestDepreciation::workloadTruckNeverPassesTheDepreciableAmount()
{
    Asset truck = assetOf("300000", Method::Workload, 96, 500, QDate(2026, 1, 5));
    // Workloads are held as Money too, which keeps a figure such as 12,345.6 km exact. The amount
    // per unit follows from this total: 285,000.00 / 500,000 = 0.57.
    truck.terms.totalWorkload = yuan("500000");
    // The fourth workload takes the total past 500,000 km, and a fifth follows to show that
    // nothing more is depreciated afterwards.
    const QVector<Month> months =
        bookMonths(truck, monthOf(2026, 2), 5, std::nullopt,
                   {yuan("8000"), yuan("12345.6"), yuan("0"), yuan("480000"), yuan("100")});
    QCOMPARE(months[0].amount, yuan("4560"));    // 8,000 × 0.57
    QCOMPARE(months[1].amount, yuan("7036.99")); // 12,345.6 × 0.57 = 7,036.992
    QCOMPARE(months[2].amount, Money());         // no work, no depreciation
    // 480,000 km would give 273,600.00; only 285,000.00 − 11,596.99 = 273,403.01 is left.
    QCOMPARE(months[3].amount, yuan("273403.01"));
    QCOMPARE(months[3].accumulated, yuan("285000"));
    QCOMPARE(months[4].amount, Money());
    // The workload goes on adding up after the amount is used up: 8,000 + 12,345.6 + 0 + 480,000 +
    // 100 = 500,445.6, above the planned total.
    QCOMPARE(months[4].workload, yuan("500445.6"));
}

void TestDepreciation::startAndScrapMonths_data()
{
    // A scrap month of -1 stands for an asset still in use. The other value is a month count from
    // monthOf(), not a YYYYMM number.
    QTest::addColumn<QDate>("start");
    QTest::addColumn<int>("scrapMonth");
    QTest::addColumn<QVector<QString>>(
        "amounts"); // 2026-01 .. 2026-04, 年限平均法 100,000.00, 5 %, 60 months
    // 当月增加的当月不计提: bought on the last day of January, first depreciated in February.
    QTest::newRow("last day of a month")
        << QDate(2026, 1, 31) << -1 << QVector<QString>{"0", "1583.33", "1583.33", "1583.33"};
    QTest::newRow("first day of a month")
        << QDate(2026, 2, 1) << -1 << QVector<QString>{"0", "0", "1583.33", "1583.33"};
    // 当月减少的当月照提: scrapped in March, depreciated for March, not for April.
    QTest::newRow("scrapped mid-life")
        << QDate(2025, 12, 20) << monthOf(2026, 3) << QVector<QString>{"1583.33", "1583.33", "1583.33", "0"};
}

void TestDepreciation::startAndScrapMonths()
{
    QFETCH(QDate, start);
    QFETCH(int, scrapMonth);
    QFETCH(QVector<QString>, amounts);
    Asset a = assetOf("100000", Method::StraightLine, 60, 500, start);
    a.scrapMonth = scrapMonth;
    // The four months are the same for each row and the start date moves instead. In the scrapped
    // row the start in December 2025 makes January the first depreciated month, so the three
    // amounts before the zero are ordinary ones.
    const QVector<Month> months = bookMonths(a, monthOf(2026, 1), 4);
    for (int i = 0; i < 4; ++i)
        QCOMPARE(months[i].amount, Money::parse(amounts[i]));
}

// In use since 2023-06-10 (first month 2023-07), brought into a register that starts in 2026-01: the
// months 2023-07 to 2025-12 are 30 of the 60.
void TestDepreciation::openingDepreciation()
{
    Asset a = assetOf("100000", Method::StraightLine, 60, 500, QDate(2023, 6, 10));
    // This is the month the register starts with, not the month the asset came into use. What
    // falls before it is the opening.
    const int start = monthOf(2026, 1);
    // Not entered: what the rules give, 30 × 1,583.33 = 47,499.90; the plan goes on as before.
    QCOMPARE(openingBefore(a, start), yuan("47499.9"));
    // No position is given, so month() must count the opening itself: 47,499.90 + 1,583.33 =
    // 49,083.23 after the first month. January 2026 is the 31st month of the life, which makes
    // index 29 the 60th and last, with the rounding difference in it.
    const QVector<Month> computed = bookMonths(a, start, 30);
    QCOMPARE(computed[0].amount, yuan("1583.33"));
    QCOMPARE(computed[0].accumulated, yuan("49083.23"));
    QCOMPARE(computed[29].amount, yuan("1583.53"));
    QCOMPARE(computed[29].accumulated, yuan("95000"));

    // Entered 50,000.00: the 45,000.00 left spread over the 30 months left, 1,500.00 each.
    a.terms.opening = yuan("50000");
    QCOMPARE(openingBefore(a, start), yuan("50000"));
    // One month more than the 30 left is booked. The rate derived from the entered opening,
    // 45,000.00 / 30, divides evenly, so the last month has no difference to take up and index 30
    // must be zero.
    const QVector<Month> entered = bookMonths(a, start, 31);
    QCOMPARE(entered[0].amount, yuan("1500"));
    QCOMPARE(entered[0].accumulated, yuan("51500"));
    QCOMPARE(sum(entered), yuan("45000"));
    QCOMPARE(entered[29].accumulated, yuan("95000"));
    QCOMPARE(entered[30].amount, Money());

    // Double-declining brought in at the start of its fourth year: the rules give the first three years,
    // 39,999.96 + 24,000.00 + 14,400.00 = 78,399.96.
    Asset d = assetOf("100000", Method::DoubleDeclining, 60, 500, QDate(2022, 12, 1));
    // In use from 2022-12-01 means a first month of 2023-01, so exactly 36 months lie before the
    // register's start. A fourth-year month counted by mistake would show as an extra 691.67.
    QCOMPARE(openingBefore(d, start), yuan("78399.96"));
    // The 工作量法 has no rule without the workloads: only an entered opening counts.
    Asset w = assetOf("100000", Method::Workload, 60, 500, QDate(2022, 12, 1));
    // The total workload alone tells how much one unit costs, not how many units were used before
    // the register began, so the opening stays at zero.
    w.terms.totalWorkload = yuan("1000");
    QCOMPARE(openingBefore(w, start), Money());
}

// February booked at 1,583.33; then the amount becomes 112,000.00 (depreciable 106,400.00). March on spreads
// 106,400.00 − 1,583.33 = 104,816.67 over the 59 months left: 1,776.553 → 1,776.55, and stays with it.
void TestDepreciation::changeAfterABookedMonthSpreadsWhatIsLeft()
{
    Asset a = assetOf("100000", Method::StraightLine, 60, 500, QDate(2026, 1, 15));
    const Month feb = month(a, std::nullopt, monthOf(2026, 2));
    QCOMPARE(feb.amount, yuan("1583.33"));
    // The key has to be taken before the cost changes. Taken afterwards it would match the new
    // terms, and March would go on with the old plan instead of spreading the 104,816.67.
    const Position booked{monthOf(2026, 2), feb.accumulated, feb.workload, feb.anchor, termsKey(a)};
    a.cost = yuan("112000");
    // March is the second month of the life, so 59 months run to its end, and index 58 is the last
    // one.
    const QVector<Month> rest = bookMonths(a, monthOf(2026, 3), 59, booked);
    QCOMPARE(rest[0].amount, yuan("1776.55"));
    QCOMPARE(rest[1].amount, yuan("1776.55")); // booked under the new terms: no second re-spread
    QCOMPARE(rest[57].amount, yuan("1776.55"));
    // 104,816.67 − 58 × 1,776.55 = 1,776.77 in the last month.
    QCOMPARE(rest[58].amount, yuan("1776.77"));
    QCOMPARE(rest[58].accumulated, yuan("106400"));

    // The same after a booked month of 年数总和法: what is left is spread by the remaining years' weights.
    Asset s = assetOf("100000", Method::SumOfYears, 60, 500, QDate(2026, 1, 15));
    const Month first = month(s, std::nullopt, monthOf(2026, 2));
    // The workload is left at zero because this method goes by time. The key again holds the terms
    // from before the rate changes.
    const Position sb{monthOf(2026, 2), first.accumulated, Money(), first.anchor, termsKey(s)};
    s.terms.residualRate = 0; // now 100,000.00 to depreciate
    const QVector<Month> srest = bookMonths(s, monthOf(2026, 3), 59, sb);
    // Only the total is checked here: 2,638.89 booked in February and the 59 months after it must
    // reach the new depreciable amount of 100,000.00 exactly, whatever the rounding of the single
    // months.
    QCOMPARE(sum(srest) + first.amount, yuan("100000"));
}

void TestDepreciation::nothingToDepreciate()
{
    // With this start the months booked below are the 12th to 14th of the life. A zero there comes
    // from the asset having nothing to depreciate, not from its being too new or past its end.
    const QDate start(2025, 1, 1);
    // The last case has a residual value of 0.009999 on a cost of 0.01. The depreciable remainder
    // of 0.000001 is far below the smallest amount that can be booked and must not turn into a
    // month of 0.01.
    const struct {
        const char* name;
        Asset asset;
    } cases[] = {
        {"amount 0", assetOf("0", Method::StraightLine, 60, 500, start)},
        {"不提折旧", assetOf("1000", Method::None, 60, 500, start)},
        {"rate 99.99 % of 0.01", assetOf("0.01", Method::StraightLine, 60, 9999, start)},
    };
    for (const auto& c : cases) {
        const QVector<Month> months = bookMonths(c.asset, monthOf(2026, 1), 3);
        // The name of the case is the failure message, since a plain comparison in a loop would
        // not tell which asset failed.
        QVERIFY2(sum(months).isZero(), c.name);
    }
}

void TestDepreciation::termsKeyKeepsItsStoredForm()
{
    // Every booked row keeps the key it was booked under: a key written differently would read as changed
    // terms and re-spread every asset of an existing file. Amounts in ten-thousandths.
    Asset truck = assetOf("300000", Method::Workload, 120, 0, QDate(2025, 12, 5));
    // Setting an opening puts its amount into the fifth part of the key. The other two cases have
    // none entered and show "-" there.
    truck.terms.opening = yuan("1234.5");
    truck.terms.totalWorkload = yuan("500000");
    // The parts are method, life, rate, start, opening, cost and total workload, in that order. A
    // cost of 100,000.00 reads 1000000000, an opening of 1,234.50 reads 12345000, and a date that
    // is not set leaves its part empty. The method is stored as its enum number, so the values 0,
    // 3 and 4 of StraightLine, Workload and None may not move.
    const struct {
        Asset asset;
        const char* key;
    } cases[] = {
        {assetOf("100000", Method::StraightLine, 60, 500, QDate(2026, 1, 15)),
         "0|60|500|2026-01-15|-|1000000000|0"},
        {truck, "3|120|0|2025-12-05|12345000|3000000000|5000000000"},
        {assetOf("0", Method::None, 600, 9999, QDate()), "4|600|9999||-|0|0"},
    };
    for (const auto& c : cases)
        QCOMPARE(termsKey(c.asset), QLatin1String(c.key));
}

void TestDepreciation::scheduleKeepsBookedMonths()
{
    Asset a = assetOf("100000", Method::StraightLine, 60, 500, QDate(2026, 1, 15));
    // Booked February at an amount the current terms would not give (booked before a change).
    const QVector<BookedMonth> booked{{monthOf(2026, 2), yuan("2000"), yuan("2000")}};
    // The key matches no terms, so the plan after February is spread afresh from the 2,000.00
    // booked instead of following the usual 1,583.33.
    const Position last{monthOf(2026, 2), yuan("2000"), Money(), Anchor{}, QStringLiteral("earlier terms")};
    const QVector<ScheduleRow> rows = schedule(a, booked, last, monthOf(2026, 2));
    // The schedule covers the whole life: the booked months come as they were booked, and the
    // planned ones fill it up to 60 rows.
    QCOMPARE(rows.size(), 60);
    QVERIFY(rows[0].booked);
    QCOMPARE(rows[0].amount, yuan("2000"));
    QVERIFY(!rows[1].booked);
    // 93,000.00 over the 59 months left: 1,576.271 → 1,576.27.
    QCOMPARE(rows[1].amount, yuan("1576.27"));
    // Booked and planned rows share one running total, so the last row must still end at the
    // depreciable amount even though the first was booked at an unusual figure.
    QCOMPARE(rows[59].accumulated, yuan("95000"));
    QCOMPARE(rows[59].month, monthOf(2031, 1));

    // First booked in the register's first month, 2026-04: January to March are what its opening stood for.
    const QVector<BookedMonth> april{{monthOf(2026, 4), yuan("1583.33"), yuan("6333.32")}};
    const Position afterApril{monthOf(2026, 4), yuan("6333.32"), Money(), Anchor{}, termsKey(a)};
    const Asset b = assetOf("100000", Method::StraightLine, 60, 500, QDate(2025, 12, 10));
    const QVector<ScheduleRow> withOpening = schedule(b, april, afterApril, monthOf(2026, 5));
    QCOMPARE(withOpening.size(), 60);
    // The asset came into use in December 2025, so its rows begin in January, three months before
    // the first booked one. April is therefore at index 3.
    QCOMPARE(withOpening[0].month, monthOf(2026, 1));
    QVERIFY(!withOpening[2].booked);
    // The months the opening stands for are listed as not booked but still add up: 3 × 1,583.33 =
    // 4,749.99. The booked row after them then continues at 6,333.32 without a jump.
    QCOMPARE(withOpening[2].accumulated, yuan("4749.99"));
    QVERIFY(withOpening[3].booked);
    QCOMPARE(withOpening[59].accumulated, yuan("95000"));
}

void TestDepreciation::termsAreCheckedNamingTheField_data()
{
    QTest::addColumn<int>("life");
    QTest::addColumn<int>("rate");
    QTest::addColumn<QDate>("start");
    QTest::addColumn<QString>("opening");
    QTest::addColumn<QString>("field"); // empty: accepted
    // The date is fixed so that the rows do not depend on the clock. The test passes the same date
    // to checkTerms(); the two must be changed together, or "start tomorrow" is no longer one day
    // late.
    const QDate today(2026, 5, 10);
    // The opening equals the whole depreciable amount, 100,000.00 less 5 %. That is the highest
    // one accepted; a row below goes 0.01 over it and is refused.
    QTest::newRow("valid") << 60 << 500 << today << "95000"
                           << "";
    QTest::newRow("life 0") << 0 << 500 << today << ""
                            << "预计使用月数";
    QTest::newRow("life 600") << 600 << 500 << today << ""
                              << "";
    QTest::newRow("life 601") << 601 << 500 << today << ""
                              << "预计使用月数";
    QTest::newRow("rate below 0") << 60 << -1 << today << ""
                                  << "预计净残值率";
    // Together with the next row this fixes the upper bound: 9999 passes, while 10000 would make
    // the residual value equal to the cost.
    QTest::newRow("rate 99.99 %") << 60 << 9999 << today << ""
                                  << "";
    QTest::newRow("rate 100 %") << 60 << 10000 << today << ""
                                << "预计净残值率";
    QTest::newRow("start tomorrow") << 60 << 500 << today.addDays(1) << ""
                                    << "开始使用日期";
    QTest::newRow("opening above") << 60 << 500 << today << "95000.01"
                                   << "期初累计折旧";
    QTest::newRow("opening below 0") << 60 << 500 << today << "-1"
                                     << "期初累计折旧";
}

void TestDepreciation::termsAreCheckedNamingTheField()
{
    QFETCH(int, life);
    QFETCH(int, rate);
    QFETCH(QDate, start);
    QFETCH(QString, opening);
    QFETCH(QString, field);
    Asset a = assetOf("100000", Method::StraightLine, life, rate, start);
    // No entered opening and an opening of zero are different states of the terms, so an empty
    // text must leave the field unset rather than be parsed.
    if (!opening.isEmpty())
        a.terms.opening = Money::parse(opening);
    // The message has to begin with the name of the field, which is how a row tells that the right
    // rule refused it. An empty message means accepted.
    const QString message = checkTerms(a, QDate(2026, 5, 10));
    if (field.isEmpty())
        QCOMPARE(message, QString());
    else
        QVERIFY2(message.startsWith(field), qPrintable(message));
    // This and the lines below use no data of the row. A workload of zero is valid, because an
    // asset may stand idle for a month, and only a negative one is refused.
    QVERIFY(checkWorkload(yuan("-0.01")).contains(QStringLiteral("工作量")));
    QVERIFY(checkWorkload(Money()).isEmpty());
    // The total workload is left at its default of zero. The amount per unit is found by dividing
    // by it, so such terms have to be refused.
    Asset w = assetOf("100", Method::Workload, 60, 500, QDate(2026, 1, 1));
    QVERIFY(checkTerms(w, QDate(2026, 5, 10)).startsWith(QStringLiteral("预计总工作量")));
}

void TestDepreciation::ratesAndMonthsAsTyped_data()
{
    QTest::addColumn<QString>("text");
    // No valid rate is below 0, so -1 can stand for a refused text and be compared as an ordinary
    // int.
    QTest::addColumn<int>("rate"); // -1: refused
    QTest::newRow("5") << "5" << 500;
    QTest::newRow("5%") << "5%" << 500;
    // Spaces around the text and before the percent sign are accepted, and so is the full-width
    // sign in the next row.
    QTest::newRow("5.00 %") << " 5.00 %" << 500;
    QTest::newRow("full-width %") << "3.5％" << 350;
    QTest::newRow("0") << "0" << 0;
    // A rate has two decimals at most. 5.005 would not fit into whole hundredths of a percent and
    // is refused instead of being rounded.
    QTest::newRow("three decimals") << "5.005" << -1;
    QTest::newRow("words") << "五" << -1;
    QTest::newRow("empty") << "" << -1;
}

void TestDepreciation::ratesAndMonthsAsTyped()
{
    QFETCH(QString, text);
    QFETCH(int, rate);
    const std::optional<int> parsed = parseRate(text);
    QCOMPARE(parsed.value_or(-1), rate);
    // Whatever text rateText() shows for a rate must read back as the same rate, or saving an
    // unchanged page would alter the terms.
    if (parsed)
        QCOMPARE(parseRate(rateText(*parsed)), parsed);
    QCOMPARE(parseMonth(QStringLiteral("2026-03")), monthOf(2026, 3));
    QCOMPARE(monthText(monthOf(2026, 3)), QStringLiteral("2026-03"));
    // A month is handled as a running count, so that adding 1 to December gives January, while the
    // database stores YYYYMM, where 202612 is followed by 202701. December is the month in which
    // an error of one in the conversion would show.
    QCOMPARE(monthFromKey(monthKey(monthOf(2026, 12))), monthOf(2026, 12));
    QCOMPARE(monthKey(monthOf(2026, 12)), 202612);
    // Typed months must be in the strict form YYYY-MM: the month number has to exist and has to
    // have two digits.
    QVERIFY(!parseMonth(QStringLiteral("2026-13")));
    QVERIFY(!parseMonth(QStringLiteral("2026-3")));
}

namespace {
// A class 设备 with subclasses 电脑 (PC) and 车辆 (CAR). PC-0000001: 100,000.00 年限平均法 in use from
// 2025-12-10 (first month 2026-01), 行政部. CAR-0000001: a truck of 300,000.00, 工作量法 over 500,000 km,
// 销售部. PC-0000002: amount 0. PC-0000003: 12,000.00 scrapped (all its units) on 2026-01-20. PC-0000004:
// a consumable, never depreciated.
struct Register {
    // The order of these two members matters. Members are initialised as declared, and conn is a
    // reference taken out of db.
    TestDatabase db;
    Connection& conn = db.dm->conn;
    Register()
    {
        // Classes, subclasses and assets are all rows of this one table, tied together by PID: the
        // class has PID 0, the subclasses have the class's ID, and the assets further down have
        // their subclass's ID.
        db.exec("insert into dictionary (ID, PID, caption) values (1, 0, '设备')");
        db.exec("insert into dictionary (ID, PID, caption, autoid) values (2, 1, '电脑', 'PC'), (3, 1, "
                "'车辆', 'CAR')");
        // The number bought is fixed at 1, so a badnumber of 1 scraps the asset completely. Life,
        // rate and start date are not given: the rows run on the column defaults, and depreciation
        // starts from the purchase date.
        const char* asset =
            "insert into dictionary (ID, PID, caption, listid, type, room, buydate, buynumber, "
            "badnumber, buymoney, dmethod, dworkload, dworkunit) values (?, ?, ?, ?, ?, ?, ?, 1, ?, ?, ?, ?, "
            "?)";
        const struct {
            int id, pid;
            const char *caption, *listid;
            int type;
            const char *room, *bought;
            int bad;
            const char* cost;
            // This is the stored number of the Method enum: 0 for the straight line and 3 for the
            // truck's workload method.
            int method;
            const char* work;
        } rows[] = {
            {10, 2, "服务器", "PC-0000001", 0, "行政部", "2025-12-10", 0, "100000", 0, "0"},
            {11, 3, "货车", "CAR-0000001", 0, "销售部", "2025-12-05", 0, "300000", 3, "500000"},
            {12, 2, "赠送电脑", "PC-0000002", 0, "行政部", "2025-12-01", 0, "0", 0, "0"},
            {13, 2, "旧电脑", "PC-0000003", 0, "销售部", "2025-06-01", 1, "12000", 0, "0"},
            {14, 2, "键盘", "PC-0000004", 1, "行政部", "2025-06-01", 0, "500", 0, "0"},
        };
        for (const auto& r : rows)
            db.exec(QLatin1String(asset), {r.id, r.pid, QString::fromUtf8(r.caption), QLatin1String(r.listid),
                                           r.type, QString::fromUtf8(r.room), QLatin1String(r.bought), r.bad,
                                           QVariant::fromValue(yuan(r.cost)), r.method,
                                           QVariant::fromValue(yuan(r.work)), QStringLiteral("公里")});
        // The asset's own row only counts the scrapped unit. The date of the scrapping, from which
        // the scrap month follows, stands here.
        db.exec("insert into isbad (DID, name, buydate, buynumber) values ('PC-0000003', '旧电脑', "
                "'2026-01-20', 1)");
    }
    // Takes a month count and turns it into the YYYYMM form of the table. The text comes back
    // without trailing zeros, so 4,560.00 reads "4560".
    QString amountOf(const char* listid, int month)
    {
        return Money::fromUnits(db.scalar("select amount from depreciation where listid = ? and month = ?",
                                          {QLatin1String(listid), monthKey(month)})
                                    .value<Money>()
                                    .units())
            .toString();
    }
};

// Both are month counts from monthOf(), as book() and setWorkload() take them. SQL written by hand
// in the tests needs the keys 202601 and 202602 instead.
const int Jan = monthOf(2026, 1);
const int Feb = monthOf(2026, 2);

// January with 8,000 km on the truck, February with 10,000 km.
void bookJanuaryAndFebruary(Register& r)
{
    // The workload has to come before book(), which refuses the month without it. An empty string
    // means success in both calls. A failing QCOMPARE only leaves this helper, not the test that
    // called it, so a test may run on after a failure here.
    QCOMPARE(setWorkload(r.conn, Jan, 11, yuan("8000")), QString());
    QCOMPARE(book(r.conn, Jan, QString()), QString());
    QCOMPARE(setWorkload(r.conn, Feb, 11, yuan("10000")), QString());
    QCOMPARE(book(r.conn, Feb, QString()), QString());
}
} // namespace

void TestDepreciation::monthsBookInOrderAndUndo()
{
    Register r;
    // This computes the month for review and writes nothing. The lines come by asset number, which
    // puts the truck at index 0 and the scrapped computer at index 3; the consumable is not among
    // them.
    QVector<Line> jan = monthLines(r.conn, Jan);
    QStringList listed;
    for (const Line& l : jan)
        listed << l.listid + u':' + l.result.amount.toString() + u':' + l.note;
    QCOMPARE(listed,
             (QStringList{"CAR-0000001:0:未录入本月工作量",
                          "PC-0000001:1583.33:", "PC-0000002:0:原值为 0，不提折旧",
                          // In use since 2025-07: six months before January, 12,000.00 × 95 % / 60 = 190.00
                          // each, are its opening; January, its scrap month, is still depreciated.
                          "PC-0000003:190:本月报废，照提折旧"}));
    // Six months at 190.00. No opening was entered for this asset, and openingRuled tells that the
    // figure was worked out from the rules.
    QCOMPARE(jan[3].opening, yuan("1140"));
    QVERIFY(jan[3].openingRuled);

    // A 工作量法 asset without its workload stops the whole month; nothing is written.
    QCOMPARE(book(r.conn, Jan, QStringLiteral("Ann")),
             QStringLiteral("工作量法资产 CAR-0000001 货车 没有录入 2026-01 的工作量"));
    // The other three assets could have been booked, so a count of zero shows that a month is
    // written completely or not at all.
    QCOMPARE(r.db.count(QStringLiteral("depreciation")), 0);
    QCOMPARE(setWorkload(r.conn, Jan, 11, yuan("-1")), QStringLiteral("本月工作量不能小于 0"));
    QCOMPARE(setWorkload(r.conn, Jan, 11, yuan("8000")), QString());
    QCOMPARE(book(r.conn, Jan, QStringLiteral("Ann")), QString());
    // The asset of amount 0 gets a row as well, which is why there are four rows though only three
    // carry an amount.
    QCOMPARE(r.db.count(QStringLiteral("depreciation"), QStringLiteral("month = 202601")), 4);
    QCOMPARE(r.amountOf("CAR-0000001", Jan), QStringLiteral("4560"));
    QCOMPARE(startMonth(r.conn), Jan);
    // The month's row keeps the total of its lines: 4,560.00 + 1,583.33 + 0 + 190.00 = 6,333.33.
    QCOMPARE(r.db.scalar("select total from deprmonth where month = 202601").value<Money>(), yuan("6333.33"));

    // Months in order: not twice, not skipping one.
    QCOMPARE(book(r.conn, Jan, QString()), QStringLiteral("2026-01 已经计提过折旧，不能重复计提"));
    QCOMPARE(book(r.conn, monthOf(2026, 3), QString()),
             QStringLiteral("折旧按月份顺序计提：下一个要计提的月份是 2026-02"));
    // The booked amount was worked out from this workload, so changing it afterwards would leave
    // the two contradicting each other.
    QCOMPARE(setWorkload(r.conn, Jan, 11, yuan("1")), QStringLiteral("2026-01 已经计提，工作量不能再改"));

    // The amount grows after January was booked: January keeps its row, February on spreads what is left
    // (106,400.00 − 1,583.33) / 59 = 1,776.55. The scrapped asset is gone from February.
    r.db.exec("update dictionary set buymoney = ? where ID = 10", {QVariant::fromValue(yuan("112000"))});
    QCOMPARE(setWorkload(r.conn, Feb, 11, yuan("12345.6")), QString());
    QCOMPARE(book(r.conn, Feb, QString()), QString());
    QCOMPARE(r.amountOf("PC-0000001", Jan), QStringLiteral("1583.33"));
    QCOMPARE(r.amountOf("PC-0000001", Feb), QStringLiteral("1776.55"));
    QCOMPARE(r.amountOf("CAR-0000001", Feb), QStringLiteral("7036.99"));
    QCOMPARE(r.db.count(QStringLiteral("depreciation"), QStringLiteral("month = 202602")), 3);
    QCOMPARE(netBookValue(r.conn, 10).toString(),
             QStringLiteral("108640.12"));       // 112,000.00 − 1,583.33 − 1,776.55
    QCOMPARE(netBookValue(r.conn, 14), Money()); // a consumable has none

    // Undo takes the last month out, and only that one.
    QCOMPARE(undoLastMonth(r.conn), Feb);
    QCOMPARE(r.db.count(QStringLiteral("depreciation"), QStringLiteral("month = 202602")), 0);
    QCOMPARE(lastBookedMonth(r.conn), Jan);
    QCOMPARE(netBookValue(r.conn, 10), yuan("110416.67"));
    QCOMPARE(book(r.conn, Feb, QString()), QString()); // the workload entered stays for the next try
    // The same amount as before comes out because the booking starts again from January's row,
    // which still carries the key of the old cost and so causes the same spreading.
    QCOMPARE(r.amountOf("PC-0000001", Feb), QStringLiteral("1776.55"));
}

void TestDepreciation::monthListTakesEachAssetsOwnLastRow()
{
    Register r;
    bookJanuaryAndFebruary(r);
    // A file whose ids interleave the two months: January's rows inside February's range of ids.
    QVector<qint64> ids;
    QVector<int> months;
    // Ids and months are read into lists first and changed only afterwards, so the updates cannot
    // disturb the rows being read.
    Dataset rows(&r.conn);
    rows.open(QStringLiteral("select id, month from depreciation order by id"));
    for (int i = 0; i < rows.recordCount(); ++i) {
        ids << rows.valueAt(i, 0).toLongLong();
        months << rows.valueAt(i, 1).toInt();
    }
    // January's four rows get the ids 102, 104, 106 and 108, February's three get 101, 103 and
    // 105. The new numbers start above 100 to stay clear of the ids still in use during the loop.
    // Taking the row with the highest id as the last one would now often land on January.
    int jan = 0, feb = 0;
    for (int i = 0; i < ids.size(); ++i)
        r.db.exec("update depreciation set id = ? where id = ?",
                  {months[i] == 202601 ? 102 + 2 * jan++ : 101 + 2 * feb++, ids[i]});
    // March is not booked in this test. The listing alone has to look up where each asset stood,
    // and it needs the truck's workload to do so.
    QCOMPARE(setWorkload(r.conn, monthOf(2026, 3), 11, yuan("500")), QString());
    QStringList listed;
    for (const Line& l : monthLines(r.conn, monthOf(2026, 3)))
        listed << l.listid + u':' + l.result.amount.toString() + u':' + l.result.accumulated.toString();
    // The server 3 × 1,583.33; the truck 4,560.00 + 5,700.00 + 500 × 0.57. January's rows would give
    // 3,166.66 and 4,845.00.
    QCOMPARE(listed, (QStringList{"CAR-0000001:285:10545", "PC-0000001:1583.33:4749.99", "PC-0000002:0:0"}));
}

void TestDepreciation::summaryByClassAndDepartment()
{
    Register r;
    bookJanuaryAndFebruary(r);
    // Fills the temporary table for the months from the given one to February and returns its rows
    // as text. A temporary table belongs to the connection that made it, so it has to be read
    // through the same r.conn.
    const auto summary = [&](int from, Grouping g) {
        fillSummary(r.conn, from, Feb, g);
        Dataset rows(&r.conn);
        rows.open(QStringLiteral("select * from temp.deprsummary"));
        QStringList out;
        for (int i = 0; i < rows.recordCount(); ++i) {
            QStringList cells;
            for (int c = 0; c < rows.columnCount(); ++c)
                cells << rows.textAt(i, c);
            out << cells.join(u'|');
        }
        return out;
    };
    // 电脑 over both months: the server 2 × 1,583.33, the scrapped one its January 190.00 (its net as it
    // left: 12,000.00 − 1,330.00); the asset of amount 0 adds nothing. 车辆: 4,560.00 + 5,700.00.
    QCOMPARE(summary(Jan, Grouping::Subclass), (QStringList{"设备|电脑|112000|3356.66|4496.66|107503.34",
                                                            "设备|车辆|300000|10260|10260|289740"}));
    // With February alone the scrapped computer drops out, cost included, since it has no row in
    // that month. The accumulated column still reaches back to the beginning: 2 × 1,583.33 =
    // 3,166.66.
    QCOMPARE(summary(Feb, Grouping::Subclass), (QStringList{"设备|电脑|100000|1583.33|3166.66|96833.34",
                                                            "设备|车辆|300000|5700|10260|289740"}));
    // By department the second column stays empty. The sales department has the truck and the
    // scrapped computer together: 10,260.00 + 190.00 = 10,450.00 for the period and 10,260.00 +
    // 1,330.00 = 11,590.00 accumulated.
    QCOMPARE(summary(Jan, Grouping::Department),
             (QStringList{"行政部||100000|3166.66|3166.66|96833.34", "销售部||312000|10450|11590|300410"}));
}

void TestDepreciation::secondProcessReadsAndBooksMonths()
{
    Register r;
    // A caption beginning with "=" would be read as a formula by a spreadsheet. The output
    // expected below has an apostrophe in front of it, which keeps it text.
    r.db.exec("update dictionary set caption = '=服务器' where ID = 10");
    const QString csv = r.db.folder() + QStringLiteral("/month.csv");
    // Starts the application on the same database with its output going to a file, checks the exit
    // status, and has Python's csv module read the file back. The quoting is thus judged by an
    // independent reader. Each start overwrites the file, so no rows of an earlier run are left in
    // it.
    const auto run = [&](const QStringList& args, int status) {
        QProcess p;
        p.setStandardOutputFile(csv);
        p.start(QStringLiteral(BRIMVALE_APP), r.db.commandOptions() + args);
        p.waitForFinished(60000);
        // QCOMPARE returns without a value when it fails, which a lambda returning a list does not
        // allow. The inner lambda takes that return; the failure is recorded all the same and
        // run() goes on.
        [&] { QCOMPARE(p.exitCode(), status); }();
        QProcess reader;
        reader.start(
            QStringLiteral("python3"),
            {QStringLiteral("-c"),
             QStringLiteral(
                 "import csv,sys\nfor r in csv.reader(open(sys.argv[1], encoding='utf-8', newline='')):"
                 " print('|'.join(r))"),
             csv});
        reader.waitForFinished(60000);
        // Dropping empty parts removes the piece after the last line break and makes a run that
        // printed nothing return an empty list.
        return QString::fromUtf8(reader.readAllStandardOutput()).split(u'\n', Qt::SkipEmptyParts);
    };
    // Not booked yet: status 1, nothing written.
    QVERIFY(run({QStringLiteral("--depreciation"), QStringLiteral("2026-01")}, 1).isEmpty());
    // Booking is refused while the truck has no workload for the month.
    QVERIFY(run({QStringLiteral("--depreciation"), QStringLiteral("2026-01"), QStringLiteral("--book")}, 1)
                .isEmpty());
    // A refused booking must not leave a row for the month either, or the month would count as
    // booked and the next attempt as a repetition.
    QCOMPARE(r.db.count(QStringLiteral("deprmonth")), 0);
    QCOMPARE(setWorkload(r.conn, Jan, 11, yuan("8000")), QString());
    // Five lines are the header and the four assets. A booking that succeeds prints the month it
    // has just booked.
    QCOMPARE(run({QStringLiteral("--depreciation"), QStringLiteral("2026-01"), QStringLiteral("--book")}, 0)
                 .size(),
             5);
    // The other process did the booking, and this connection, open all along, must see it without
    // being reopened.
    QCOMPARE(startMonth(r.conn), Jan);
    // Booked in the window's process, read by a second one.
    QCOMPARE(setWorkload(r.conn, Feb, 11, yuan("0")), QString());
    QCOMPARE(book(r.conn, Feb, QString()), QString());
    const QStringList feb = run({QStringLiteral("--depreciation"), QStringLiteral("2026-02")}, 0);
    // The remaining 58 months are the default life of 60 less the two booked. The asset of amount
    // 0 has nothing left to depreciate and shows 0 months.
    QCOMPARE(feb,
             (QStringList{
                 "月份|资产编号|资产名称|小类|存放部门|折旧方法|原值|本月折旧|累计折旧|净值|净残值|剩余月数",
                 "2026-02|CAR-0000001|货车|车辆|销售部|工作量法|300000.00|0.00|4560.00|295440.00|15000.00|58",
                 "2026-02|PC-0000001|'=服务器|电脑|行政部|年限平均法|100000.00|1583.33|3166.66|96833.34|5000."
                 "00|58",
                 "2026-02|PC-0000002|赠送电脑|电脑|行政部|年限平均法|0.00|0.00|0.00|0.00|0.00|0"}));
    // A month out of order, a bad month and a stray value.
    QVERIFY(run({QStringLiteral("--depreciation"), QStringLiteral("2026-04"), QStringLiteral("--book")}, 1)
                .isEmpty());
    // Status 2 is for a command line that cannot be understood, as opposed to status 1 for a valid
    // request that the state of the register does not allow.
    QVERIFY(run({QStringLiteral("--depreciation"), QStringLiteral("2026-4")}, 2).isEmpty());
    QVERIFY(run({QStringLiteral("--depreciation"), QStringLiteral("2026-03"), QStringLiteral("book")}, 2)
                .isEmpty());
}

namespace {
// The type defaults to QWidget for group boxes, which are only used as the parent of further
// lookups. Searching within a group matters because names such as edtDepLife occur in more than
// one of them.
template <typename W = QWidget> W* in(QWidget* parent, const char* name)
{
    return child<W>(parent, QLatin1String(name));
}

// Columns are looked up by field name, so a moved column does not break the tests. A field that is
// not there gives a text no cell has, which then shows in the failed comparison.
QString cell(DataGrid* grid, int row, const char* field)
{
    for (int c = 0; c < grid->columnCount(); ++c)
        if (grid->columnField(c) == QLatin1String(field))
            return grid->cellText(row, c);
    return QStringLiteral("<no column>");
}

// The rows of a grid's export read back by xlrd, each as its cells joined by "|".
QStringList exportedRows(DataGrid* grid, const QString& path)
{
    // The name must be queued before the export starts, because the export asks for it.
    queueFileName(path);
    exportgrid(grid);
    QStringList rows;
    for (const QJsonValue& row : readXlsRows(path)) {
        QStringList cells;
        // A cell arrives as a small array, with its value at index 1.
        for (const QJsonValue& c : row.toArray())
            cells << c.toArray().at(1).toVariant().toString();
        rows << cells.join(u'|');
    }
    return rows;
}
} // namespace

void TestDepreciation::subclassDefaultsAndAssetTermsOnTheirPages()
{
    TestDatabase db;
    db.exec("insert into dictionary (ID, PID, caption) values (1, 0, '设备')");
    db.exec("insert into dictionary (ID, PID, caption, autoid) values (2, 1, '电脑', 'PC')");
    // Money columns hold ten-thousandths, so 1000000000 is 100,000.00. The second row has type 1,
    // which makes it a consumable.
    db.exec("insert into dictionary (ID, PID, caption, listid, type, buydate, buynumber, buyprice, buymoney) "
            "values "
            "(3, 2, '服务器', 'PC-0000001', 0, '2026-01-15', 1, 1000000000, 1000000000), "
            "(4, 2, '键盘', 'PC-0000002', 1, '2026-01-15', 1, 500000, 500000)");
    MessageScript script;
    Tfrmmain main;
    main.show();

    // The subclass's edit page carries the defaults; a bad one is refused by name, nothing written.
    clickAssetNode(QStringLiteral("电脑"), true);
    QWidget* defaults = in(&main, "grpDepreciationDefaults");
    QCOMPARE(in<QComboBox>(defaults, "cmbDepMethod")->currentText(), QStringLiteral("年限平均法"));
    QCOMPARE(in<QLineEdit>(defaults, "edtDepLife")->text(), QStringLiteral("60"));
    QCOMPARE(in<QLineEdit>(defaults, "edtDepRate")->text(), QStringLiteral("5.00"));
    in<QComboBox>(defaults, "cmbDepMethod")->setCurrentText(QStringLiteral("双倍余额递减法"));
    in<QLineEdit>(defaults, "edtDepLife")->setText(QStringLiteral("0"));
    // Only the refusal is queued and no question, so the check has to come before the user is
    // asked to confirm the change.
    script.expect(QStringLiteral("预计使用月数必须在 1 到 600 之间"), QStringLiteral("信息提示"),
                  Messages::Warning);
    in<QPushButton>(&main, "btnSubMod")->click();
    QCOMPARE(db.scalar("select dlife from dictionary where ID = 2").toInt(), 60);
    in<QLineEdit>(defaults, "edtDepLife")->setText(QStringLiteral("48"));
    in<QLineEdit>(defaults, "edtDepRate")->setText(QStringLiteral("3%"));
    // With valid values the question comes up, and the defaults are written only after the answer
    // yes.
    script.expect(QStringLiteral("确定更改吗?"), Messages::AnswerYes);
    in<QPushButton>(&main, "btnSubMod")->click();
    QCOMPARE(
        db.scalar("select dmethod || '|' || dlife || '|' || drate from dictionary where ID = 2").toString(),
        QStringLiteral("1|48|300"));
    // Changing a default changes no asset; a new asset of the subclass takes them.
    QCOMPARE(
        db.scalar("select dmethod || '|' || dlife || '|' || drate from dictionary where ID = 3").toString(),
        QStringLiteral("0|60|500"));
    // The subclass has to be the selected node when the action runs, since the new asset takes its
    // parent and its default terms from there.
    clickAssetNode(QStringLiteral("电脑"));
    main.actAddAsset->trigger();
    in<QPushButton>(&main, "btnNewId")->click();
    in<QLineEdit>(&main, "addCaption")->setText(QStringLiteral("新电脑"));
    in<QPushButton>(&main, "btnAddOk")->click();
    // The start date stays null for a new asset, shown here as "-". Depreciation then goes by the
    // purchase date.
    QCOMPARE(db.scalar("select dmethod || '|' || dlife || '|' || drate || '|' || coalesce(dstart, '-') "
                       "from dictionary where caption = '新电脑'")
                 .toString(),
             QStringLiteral("1|48|300|-"));

    // The asset page shows the terms, the life in years and the net book value.
    clickAssetNode(QStringLiteral("服务器"), true);
    QWidget* terms = in(&main, "grpDepreciation");
    QVERIFY(terms->isEnabled());
    QCOMPARE(in<QLineEdit>(terms, "edtDepLife")->text(), QStringLiteral("60"));
    // The label converts the months in the box: 60 / 12 = 5 years.
    QCOMPARE(in<QLabel>(terms, "lblDepYears")->text(), QStringLiteral("（5 年）"));
    // The row has no start date of its own, so the box shows the purchase date.
    QCOMPARE(in<QDateEdit>(terms, "edtDepStart")->date(), QDate(2026, 1, 15));
    QCOMPARE(in<QLabel>(terms, "lblDepNet")->text(), QStringLiteral("¥100,000.00"));
    // Bad input, each refused naming the field, the row unchanged.
    const struct {
        const char* box;
        QString text;
        const char* message;
    } bad[] = {
        {"edtDepLife", QStringLiteral("601"), "预计使用月数必须在 1 到 600 之间"},
        {"edtDepRate", QStringLiteral("100"), "预计净残值率必须不小于 0 且小于 100%"},
        {"edtDepOpening", QStringLiteral("95000.01"), "期初累计折旧不能大于应计折旧额 ¥95,000.00"},
        {"edtDepOpening", QStringLiteral("一千"), "期初累计折旧“一千”不是数字"},
    };
    for (const auto& b : bad) {
        // Clicking the node again reloads the page from the database. Without it the bad text of
        // the previous round would still be in its box and might be refused in place of the new
        // one.
        clickAssetNode(QStringLiteral("服务器"), true);
        in<QLineEdit>(terms, b.box)->setText(b.text);
        script.expect(QString::fromUtf8(b.message));
        in<QPushButton>(&main, "btnModOk")->click();
        QCOMPARE(db.scalar("select dlife || '|' || drate || '|' || coalesce(dopening, '-') from dictionary "
                           "where ID = 3")
                     .toString(),
                 QStringLiteral("60|500|-"));
    }
    clickAssetNode(QStringLiteral("服务器"), true);
    // The page compares with the real date, so this test has to use the clock where the checks on
    // terms alone use a fixed day.
    in<QDateEdit>(terms, "edtDepStart")->setDate(QDate::currentDate().addDays(1));
    script.expect(QStringLiteral("开始使用日期不能晚于今天"));
    in<QPushButton>(&main, "btnModOk")->click();
    // Good terms: a truck-like workload asset with an opening; the start stays with the purchase date.
    clickAssetNode(QStringLiteral("服务器"), true);
    in<QComboBox>(terms, "cmbDepMethod")->setCurrentText(QStringLiteral("工作量法"));
    in<QLineEdit>(terms, "edtDepWorkload")->setText(QStringLiteral("500000"));
    in<QLineEdit>(terms, "edtDepWorkUnit")->setText(QStringLiteral("公里"));
    in<QLineEdit>(terms, "edtDepOpening")->setText(QStringLiteral("1000"));
    in<QLineEdit>(terms, "edtDepRate")->setText(QStringLiteral("5.00%"));
    in<QPushButton>(&main, "btnModOk")->click();
    // The opening of 1,000.00 is stored as 10000000 ten-thousandths. The date box still shows the
    // purchase date, and saving the page must keep the column null instead of writing that date
    // into it.
    QCOMPARE(
        db.scalar(
              "select dmethod || '|' || drate || '|' || dopening || '|' || dworkload || '|' || dworkunit || "
              "'|' || coalesce(dstart, '-') from dictionary where ID = 3")
            .toString(),
        QStringLiteral("3|500|10000000|5000000000|公里|-"));
    clickAssetNode(QStringLiteral("服务器"), true);
    // The net book value counts the opening before any month is booked: 100,000.00 − 1,000.00.
    QCOMPARE(in<QLabel>(terms, "lblDepNet")->text(), QStringLiteral("¥99,000.00"));
    // A consumable has no terms to edit.
    clickAssetNode(QStringLiteral("键盘"), true);
    QVERIFY(!terms->isEnabled());
    VERIFY_SCRIPT(script);
}

void TestDepreciation::monthlyRunReviewsBooksAndUndoes()
{
    Register r;
    MessageScript script;
    // Read accounts do not book: the item opens nothing for them.
    r.db.exec("insert into system (user, password, allow) values ('Bob', 'x', 'read')");
    // The account is held for the whole process, not by a window. The same main window therefore
    // refuses the item now and opens it after the second set() below, without being built again.
    SignedIn::set(QStringLiteral("Bob"), QStringLiteral("read"), 1);
    {
        Tfrmmain main;
        main.findChild<QAction*>(QStringLiteral("mnuDepreciate"))->trigger();
        QVERIFY(!main.findChild<Tfrmdepreciate*>());
        SignedIn::set(QStringLiteral("Ann"), QStringLiteral("admin"), 2);
        main.findChild<QAction*>(QStringLiteral("mnuDepreciate"))->trigger();
        QVERIFY(main.findChild<Tfrmdepreciate*>());
    }

    Tfrmdepreciate run;
    // The local name hides the function month() of the Depreciation namespace in the rest of this
    // test.
    auto* month = in<QComboBox>(&run, "cmbMonth");
    QVERIFY(month->isEnabled()); // the first run chooses the starting month
    QCOMPARE(month->currentText(), monthText(monthOf(QDate::currentDate())));
    // The entries carry the month count as their data, so the month is found by value and not by
    // its place in a list that grows with the calendar.
    month->setCurrentIndex(month->findData(Jan));
    in<QPushButton>(&run, "btnCompute")->click();
    DataGrid* grid = run.grid();
    // The rows are in the order of monthLines(): the truck in row 0, the server in row 1, the
    // scrapped computer in row 3. The row numbers below rely on it.
    QCOMPARE(grid->rowCount(), 4);
    // The opening figures for review: the rules' six months of the asset in use since 2025-06.
    QCOMPARE(cell(grid, 3, "opening"), QStringLiteral("1140"));
    QCOMPARE(cell(grid, 3, "note"), QStringLiteral("本月报废，照提折旧"));
    const QString firstQuestion =
        QStringLiteral("这是第一次计提折旧，启用月份将定为 2026-01，以后不能再改。\n"
                       "请先核对列表中的期初累计折旧。确定计提 2026-01 的折旧吗？");
    // Two messages come from the one click, in this order: the question, and after yes the refusal
    // from the booking itself.
    script.expectConfirm(firstQuestion, QStringLiteral("重要提示"), Messages::Warning, Messages::AnswerYes)
        .expect(QStringLiteral("工作量法资产 CAR-0000001 货车 没有录入 2026-01 的工作量"));
    in<QPushButton>(&run, "btnBook")->click();
    QCOMPARE(r.db.count(QStringLiteral("depreciation")), 0);

    // The truck's workload, entered on its row; a negative one is refused.
    grid->dataset()->setRecNo(0);
    QVERIFY(in<QPushButton>(&run, "btnWorkload")->isEnabled());
    in<QLineEdit>(&run, "edtWorkload")->setText(QStringLiteral("-5"));
    script.expect(QStringLiteral("本月工作量不能小于 0"));
    in<QPushButton>(&run, "btnWorkload")->click();
    in<QLineEdit>(&run, "edtWorkload")->setText(QStringLiteral("8000"));
    in<QPushButton>(&run, "btnWorkload")->click();
    // Entering the workload computes the row again at once, 8,000 × 0.57, without another press on
    // the compute button.
    QCOMPARE(cell(grid, 0, "amount"), QStringLiteral("4560"));
    grid->dataset()->setRecNo(1);
    // The server depreciates by time, and a workload entered for it would have no effect.
    QVERIFY(!in<QPushButton>(&run, "btnWorkload")->isEnabled());

    // The refused attempt booked nothing and fixed no starting month, so the question for a first
    // run has to appear again.
    script.expectConfirm(firstQuestion, QStringLiteral("重要提示"), Messages::Warning, Messages::AnswerYes)
        .expect(QStringLiteral("2026-01 的折旧已计提：4 项资产，本月折旧合计 ¥6,333.33"));
    in<QPushButton>(&run, "btnBook")->click();
    QCOMPARE(r.db.count(QStringLiteral("depreciation"), QStringLiteral("month = 202601")), 4);
    // Now the months follow in order: February is next and the starting month is fixed.
    QVERIFY(!month->isEnabled());
    // After a booking the dialog moves on to the following month by itself.
    QCOMPARE(run.month(), Feb);
    QCOMPARE(in<QLabel>(&run, "lblState")->text(), QStringLiteral("启用月份：2026-01    已计提到：2026-01"));

    // Undo asks first, defaulting to 否; 否 keeps the month.
    script.expectConfirm(QStringLiteral("确定取消 2026-01 的折旧计提吗？"), QStringLiteral("重要提示"),
                         Messages::Warning, Messages::AnswerNo);
    in<QPushButton>(&run, "btnUndo")->click();
    QCOMPARE(r.db.count(QStringLiteral("deprmonth")), 1);
    script.expectConfirm(QStringLiteral("确定取消 2026-01 的折旧计提吗？"), Messages::AnswerYes)
        .expect(QStringLiteral("2026-01 的折旧计提已取消"));
    in<QPushButton>(&run, "btnUndo")->click();
    QCOMPARE(r.db.count(QStringLiteral("depreciation")), 0);
    // With its only month undone the register has no starting month any more, and the user may
    // choose one again.
    QVERIFY(month->isEnabled());
    // With nothing booked the button only reports that; there is no month to ask about.
    script.expect(QStringLiteral("还没有计提过折旧"));
    in<QPushButton>(&run, "btnUndo")->click();
    VERIFY_SCRIPT(script);
}

void TestDepreciation::reportsListPrintAndExport()
{
    Register r;
    bookJanuaryAndFebruary(r);
    MessageScript script;

    Tfrmdeprdetail detail;
    QCOMPARE(detail.monthBox()->currentText(), QStringLiteral("2026-02")); // the latest first
    // The months are listed from the latest down, so index 1 is January.
    detail.monthBox()->setCurrentIndex(1);
    in<QPushButton>(&detail, "btnQuery")->click();
    QCOMPARE(detail.grid()->visibleTitles(),
             (QStringList{"资产编号", "资产名称", "小类", "存放部门", "方法", "原值", "本月折旧", "累计折旧",
                          "净值", "净残值", "剩余月数"}));
    QCOMPARE(detail.grid()->rowCount(), 4);
    QCOMPARE(detail.grid()->footerText(6), QStringLiteral("6333.33"));
    const QString pdf = r.db.folder() + QStringLiteral("/detail.pdf");
    // The target has to be set before the click, since it applies to the next preview that opens.
    printNextPreviewTo(pdf);
    in<QPushButton>(&detail, "btnPrint")->click();
    const QString printed = folded(pdfText(pdf));
    for (const char* text :
         {"[折旧明细表]", "月份：2026-01", "CAR-0000001", "年限平均法", "1583.33", "6333.33"})
        QVERIFY2(printed.contains(folded(QString::fromUtf8(text))), qPrintable(text + (u'\n' + printed)));
    const QStringList rows = exportedRows(detail.grid(), r.db.folder() + QStringLiteral("/detail.xls"));
    // The sheet has one row of titles, four assets and the footer.
    QCOMPARE(rows.size(), 1 + 4 + 1);
    // Row 0 holds the titles and row 1 the truck, so the server is at index 2. Its net value is
    // 100,000.00 − 1,583.33 = 98,416.67.
    QCOMPARE(
        rows.at(2),
        QStringLiteral("PC-0000001|服务器|电脑|行政部|年限平均法|100000|1583.33|1583.33|98416.67|5000|59"));

    Tfrmdeprsummary summary;
    // The end of the range is left as it opens, on the latest month, February. Index 1 of the
    // grouping box chooses the departments.
    summary.fromBox()->setCurrentIndex(1); // 2026-01 to 2026-02
    summary.groupingBox()->setCurrentIndex(1);
    in<QPushButton>(&summary, "btnQuery")->click();
    QCOMPARE(summary.grid()->visibleTitles(),
             (QStringList{"存放部门", "原值", "本期折旧", "累计折旧", "净值"}));
    QCOMPARE(summary.grid()->rowCount(), 2);
    // The index counts a column that is not shown: the period's amount is third among the visible
    // titles but has index 3 here.
    QCOMPARE(summary.grid()->footerText(3), QStringLiteral("13616.66")); // 3,166.66 + 10,450.00
    const QString sumPdf = r.db.folder() + QStringLiteral("/summary.pdf");
    printNextPreviewTo(sumPdf);
    in<QPushButton>(&summary, "btnPrint")->click();
    const QString sumPrinted = folded(pdfText(sumPdf));
    for (const char* text : {"[折旧汇总表]", "月份：2026-01 至 2026-02", "销售部", "13616.66"})
        QVERIFY2(sumPrinted.contains(folded(QString::fromUtf8(text))),
                 qPrintable(text + (u'\n' + sumPrinted)));
    const QStringList sumRows = exportedRows(summary.grid(), r.db.folder() + QStringLiteral("/summary.xls"));
    // The footer begins with the number of rows. The other figures are the two departments added
    // up: 100,000 + 312,000 = 412,000 of cost, and 3,166.66 + 11,590.00 = 14,756.66 accumulated.
    QCOMPARE(sumRows.last(), QStringLiteral("2|412000|13616.66|14756.66|397243.34"));
    // A range the wrong way round is refused.
    summary.fromBox()->setCurrentIndex(0);
    summary.toBox()->setCurrentIndex(1);
    script.expect(QStringLiteral("开始月份不能晚于结束月份"));
    in<QPushButton>(&summary, "btnQuery")->click();
    VERIFY_SCRIPT(script);
}

// The class with Q_OBJECT is defined in this .cpp file, so the code moc generates for it has to be
// included here; otherwise its meta-object would be missing when linking.
BRIMVALE_TEST_MAIN(TestDepreciation)
#include "test_depreciation.moc"

/*
 * Turns spreadsheet rows into asset or employee records and inserts them in one transaction.
 * Titles in the header row are matched to import fields, which gives a mapping from file column to
 * field index. A Checker reverses that mapping, loads what the database already holds and tests
 * the rows one by one: a row ends either as a reason for refusal or as a record kept in memory.
 * Writing uses those records, so it has to follow a check on the same Checker. The report carries
 * the outcome back, as text or as a table of the refused rows.
 */
#include "data/importer.h"

#include "data/connection.h"
#include "data/convert.h"
#include "data/counters.h"
#include "data/dataset.h"
#include "data/depreciation.h"
#include "data/errors.h"
#include "data/money.h"
#include "data/oplog.h"
#include "data/reminders.h"
#include "data/text.h"
#include "data/transaction.h"

#include <QDateTime>
#include <QHash>
#include <QLocale>
#include <QRegularExpression>
#include <QSet>

namespace {
// Rows are counted from 0, so findHeaderRow looks at rows 0 to 19 and no further.
constexpr int HeaderSearchRows = 20;
// A row longer than a spreadsheet cell may be is no row of a list: it is refused, not stored.
constexpr int MaxRowCharacters = 32767;

const QString Subclass = QStringLiteral("subclass");
const QString Department = QStringLiteral("department");
const QString DepartedNode = QStringLiteral("离职员工");

// Brings a title to the form in which titles are compared. "[*]" is cut before the colons, so that
// "名称：[*]" loses both and compares equal to "名称".
QString key(const QString& title)
{
    QString t = trimmed(title);
    for (const QString& tail : {QStringLiteral("[*]"), QStringLiteral("："), QStringLiteral(":")})
        if (t.endsWith(tail))
            t.chop(tail.size());
    return nocaseKey(trimmed(t));
}

// A cell as text: numbers in their shortest exact form, dates as ISO days.
QString cellText(const QVariant& v)
{
    switch (v.metaType().id()) {
    case QMetaType::QString:
        return trimmed(v.toString());
    case QMetaType::Double:
        return numberText(v.toDouble());
    case QMetaType::QDate:
        return v.toDate().toString(Qt::ISODate);
    case QMetaType::QDateTime:
        return v.toDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    case QMetaType::Bool:
        return v.toBool() ? QStringLiteral("TRUE") : QStringLiteral("FALSE");
    default:
        // Types not listed above, integer variants among them, read as empty, so numeric cells
        // must arrive as doubles.
        return QString();
    }
}

// Cells are judged by their trimmed text, so a row holding nothing but blanks counts as empty.
bool isEmptyRow(const QVariantList& cells)
{
    for (const QVariant& v : cells)
        if (!cellText(v).isEmpty())
            return false;
    return true;
}

// Double cells count by their type, however they would print. A text cell has to be plain digits
// with an optional sign and fraction: "-3.50" counts, "1,200" and "1e5" do not.
bool isNumber(const QVariant& v)
{
    static const QRegularExpression number(QStringLiteral("^[+-]?\\d+(\\.\\d+)?$"));
    return v.metaType().id() == QMetaType::Double || number.match(cellText(v)).hasMatch();
}

// A decimal text with at most four places as Money; false when it is no number or has more places.
bool exactMoney(const QString& text, Money* money, QString* why)
{
    // The lazy second group leaves trailing zeros to "0*", so they do not count as places:
    // "12.50000" captures "5" and passes, "1.23456" captures five digits and is refused below.
    static const QRegularExpression decimal(QStringLiteral("^[+-]?(\\d+)(?:\\.(\\d*?)0*)?$"));
    const QRegularExpressionMatch m = decimal.match(text);
    if (!m.hasMatch()) {
        *why = QStringLiteral("不是数字");
        return false;
    }
    if (m.captured(2).size() > 4) {
        *why = QStringLiteral("超过四位小数");
        return false;
    }
    // Money counts in ten-thousandths. Fourteen whole digits times 10000 stay below 10^18, which a
    // signed 64-bit number can hold.
    if (m.captured(1).size() > 14) {
        *why = QStringLiteral("太大");
        return false;
    }
    *money = Money::parse(text);
    return true;
}

// Dates as the operator writes them, or Excel's date cells.
bool parseDate(const QVariant& v, QDate* date)
{
    if (v.metaType().id() == QMetaType::QDate) {
        *date = v.toDate();
        return date->isValid();
    }
    if (v.metaType().id() == QMetaType::QDateTime) {
        *date = v.toDateTime().date();
        return date->isValid();
    }
    // A numeric cell is refused here rather than read as a day count; only text goes on to the
    // pattern.
    if (v.metaType().id() != QMetaType::QString)
        return false;
    // Each alternative keeps one style throughout, so "2024-3/5" does not match. Month and day may
    // have one or two digits, the year needs four.
    static const QRegularExpression forms(QStringLiteral(
        "^(\\d{4})(?:-(\\d{1,2})-(\\d{1,2})|/(\\d{1,2})/(\\d{1,2})|年(\\d{1,2})月(\\d{1,2})日)$"));
    const QRegularExpressionMatch m = forms.match(trimmed(v.toString()));
    if (!m.hasMatch())
        return false;
    // Only the alternative that matched fills its groups and the others are empty, so joining them
    // yields the one that is set: "2024/3/5" fills groups 4 and 5, giving month 3 and day 5.
    const int month = (m.captured(2) + m.captured(4) + m.captured(6)).toInt();
    const int day = (m.captured(3) + m.captured(5) + m.captured(7)).toInt();
    *date = QDate(m.captured(1).toInt(), month, day);
    // The pattern does not know the calendar: "2024-02-30" matches it, but makes an invalid QDate
    // and is refused here.
    return date->isValid();
}

// A missing date becomes an empty variant instead of text, for use as a statement parameter.
QVariant dateValue(const QDate& date)
{
    return date.isValid() ? QVariant(dateToText(date)) : QVariant();
}

// A subclass together with the state of its number counter. `loaded` keeps the value that was read
// while the other two move during the check; highest - loaded is the count of numbers writeAssets
// has to claim.
struct SubclassRow {
    qint64 id = 0;
    QString caption;
    QString prefix;
    qint64 loaded = 0;            // the counter as read
    qint64 lastid = 0;            // the counter as the check advances it
    qint64 highest = 0;           // the highest number issued or imported under the prefix
    Depreciation::Terms defaults; // the method, months and rate its new assets take
};

// An accepted asset row, converted and waiting for writeAssets.
struct AssetRecord {
    // An index into Checker::m_subclasses, not a database ID.
    int subclass = -1;
    QString listid;
    QString caption, config, purpose, buyman, room, unit, memo, sn;
    int type = 0;
    QDate date;
    qint64 number = 0;
    Money price, money;
    Reminders::Values terms;
    Depreciation::Terms depreciation; // start empty: from the purchase date
    QString workUnit;
};

// An accepted employee row. The department is kept by name, because one that is still to be
// created has no number until writeEmployees runs.
struct EmployeeRecord {
    QString department;
    QVector<QVariant> values; // by EmployeeColumns
};

// The employee columns written from the file, in the order of EmployeeRecord::values.
const QStringList EmployeeColumns = {
    QStringLiteral("name"),     QStringLiteral("gid"),        QStringLiteral("sex"),
    QStringLiteral("Birthday"), QStringLiteral("Marriage"),   QStringLiteral("Number"),
    QStringLiteral("Folk"),     QStringLiteral("Address"),    QStringLiteral("Native"),
    QStringLiteral("School"),   QStringLiteral("Speciality"), QStringLiteral("Kultur"),
    QStringLiteral("tel"),      QStringLiteral("HandSet"),    QStringLiteral("email"),
    QStringLiteral("sfid"),     QStringLiteral("Jobtime"),    QStringLiteral("workyear"),
    QStringLiteral("Worktype"), QStringLiteral("duty"),       QStringLiteral("Worktime"),
    QStringLiteral("temppay"),  QStringLiteral("pay"),        QStringLiteral("TempWorktime"),
};

// The state of one import: the database's catalogue or departments, the numbers used so far and
// the records accepted. It keeps references to the connection, sheet and setup, so these must
// outlive it. check() is meant to run once per object: a second run would append to the same
// records and find the first run's asset numbers as duplicates.
class Checker {
public:
    Checker(Connection& conn, const Sheet& sheet, const ImportSetup& setup)
        : m_conn(conn), m_sheet(sheet), m_setup(setup), m_fields(importFields(setup.kind))
    {
        // Turns column → field into field → column. When several columns name the same field the
        // first one wins; -1 and indexes outside the field table are ignored.
        for (int c = 0; c < setup.mapping.size(); ++c) {
            const int f = setup.mapping[c];
            if (f >= 0 && f < m_fields.size() && !m_columnOf.contains(m_fields[f].key))
                m_columnOf.insert(m_fields[f].key, c);
        }
        // m_columnOf has to be complete by now, since loadCatalogue looks up the file's number
        // column in it.
        if (setup.kind == ImportKind::Assets)
            loadCatalogue();
        else
            loadDepartments();
    }

    // Tests the rows below the header and keeps a record of each accepted one. A negative limit
    // means all rows; otherwise the limit counts reported rows, so skipped blank rows do not use
    // it up.
    ImportReport check(int limit)
    {
        ImportReport report;
        int last = int(m_sheet.rows.size()) - 1;
        while (last > m_setup.headerRow && isEmptyRow(m_sheet.rows[last]))
            --last;
        // Reserved at once: growing by doubling would hold the old and the new arrays at the same moment.
        const qsizetype expected =
            qMax(0, limit < 0 ? last - m_setup.headerRow : qMin(limit, last - m_setup.headerRow));
        // This is an upper bound, as blank rows in between are skipped later. For a sheet without
        // rows `last` is -1, and qMax keeps the size from going negative.
        report.rows.reserve(expected);
        if (m_setup.kind == ImportKind::Assets)
            m_assets.reserve(expected);
        else
            m_employees.reserve(expected);
        for (int r = m_setup.headerRow + 1; r <= last && (limit < 0 || report.rows.size() < limit); ++r) {
            const QVariantList& cells = m_sheet.rows[r];
            // Only the last filled row may pass as a footer. A row of bare numbers higher up goes
            // through the check and is refused for its missing name.
            if (isEmptyRow(cells) || (r == last && isFooter(cells)))
                continue;
            ImportRow row;
            // Reports count rows from 1, while the sheet's list and its notes are indexed from 0:
            // index 4 is reported as row 5.
            row.row = r + 1;
            row.cells = cells;
            row.warning = m_sheet.notes.value(r);
            // cell() and text() read the current row through this pointer, so it must be set
            // before the row is checked.
            m_row = &cells;
            row.reason = m_setup.kind == ImportKind::Assets ? checkAsset(r + 1) : checkEmployee();
            report.rows.append(row);
        }
        report.newDepartments = m_newDepartments;
        return report;
    }

    // Inserts the records check() kept. Refused rows have no record, so they are left out without
    // holding back the others. The report is marked as written only once commit() has returned; if
    // anything throws, it still describes a mere check.
    void write(ImportReport& report)
    {
        Transaction unit(m_conn);
        if (m_setup.kind == ImportKind::Assets)
            writeAssets();
        else
            writeEmployees();
        unit.commit();
        report.imported = report.accepted();
        report.written = true;
    }

private:
    QVariant cell(const QString& field) const
    {
        // A field without a column and a row that ends before the column both give an empty
        // variant, so the checks treat them alike as an empty cell.
        const int c = m_columnOf.value(field, -1);
        return c >= 0 && c < m_row->size() ? m_row->at(c) : QVariant();
    }
    QString text(const QString& field) const { return cellText(cell(field)); }
    // The field's title for use in messages, or the key itself if the field table has no such
    // entry.
    QString title(const QString& field) const
    {
        for (const ImportField& f : m_fields)
            if (f.key == field)
                return f.title();
        return field;
    }

    // The footer row of a list this program exported: no name, only counts and sums.
    bool isFooter(const QVariantList& cells) const
    {
        // text() works on m_row, so it is pointed at the candidate row; check() sets it again
        // before testing a row.
        m_row = &cells;
        if (!text(m_setup.kind == ImportKind::Assets ? QStringLiteral("caption") : QStringLiteral("name"))
                 .isEmpty())
            return false;
        for (const QVariant& v : cells)
            if (!cellText(v).isEmpty() && !isNumber(v))
                return false;
        return true;
    }

    // Adds up the characters of the cells as cellText gives them, so surrounding blanks do not
    // count towards the row limit.
    static int rowLength(const QVariantList& cells)
    {
        int n = 0;
        for (const QVariant& v : cells)
            n += int(cellText(v).size());
        return n;
    }

    // A whole number at least min; empty text gives empty; the reason when it is not.
    QString wholeNumber(const QString& field, qint64 min, qint64 empty, qint64* value) const
    {
        const QString t = text(field);
        // The default is handed back as it is, without being held against min.
        if (t.isEmpty()) {
            *value = empty;
            return QString();
        }
        Money m;
        QString why;
        // With ten-thousandths as units "12" is 120000 and leaves no remainder, giving 12, and
        // "12.0" does the same; "12.5" is 125000, leaves 5000 and is refused. The upper bound is
        // the largest signed 32-bit number.
        if (!exactMoney(t, &m, &why) || m.units() % 10000 != 0 || m.units() / 10000 > 2147483647LL)
            return QStringLiteral("%1“%2”不是整数").arg(title(field), t.left(40));
        *value = m.units() / 10000;
        if (*value < min)
            return QStringLiteral("%1不能小于 %2").arg(title(field)).arg(min);
        return QString();
    }

    QString moneyField(const QString& field, Money* value, bool* given) const
    {
        // `given` lets the caller tell an empty cell from a written 0. For an empty cell *value
        // keeps what it held before.
        const QString t = text(field);
        *given = !t.isEmpty();
        if (t.isEmpty())
            return QString();
        QString why;
        if (!exactMoney(t, value, &why))
            return QStringLiteral("%1“%2”%3").arg(title(field), t.left(40), why);
        if (value->units() < 0)
            return QStringLiteral("%1不能为负数").arg(title(field));
        return QString();
    }

    // Reads an optional date. An empty cell is no error: it leaves *date invalid and returns no
    // reason, so callers that need a date must test for it themselves.
    QString dateField(const QString& field, QDate* date) const
    {
        const QVariant v = cell(field);
        *date = QDate();
        if (cellText(v).isEmpty())
            return QString();
        if (!parseDate(v, date))
            return QStringLiteral("%1“%2”不是日期（可写作 2024-03-05、2024/3/5 或 2024年3月5日）")
                .arg(title(field), cellText(v).left(40));
        return QString();
    }

    // ------------------------------------------------------------ assets

    void loadCatalogue()
    {
        // Subclasses and assets share the dictionary table. A subclass is taken to be a row
        // without a listid whose parent has no parent itself; assets are stored with a listid and
        // their subclass as PID.
        Dataset subclasses(&m_conn);
        subclasses.open(
            QStringLiteral("select s.ID, s.caption, s.autoid, s.lastid, s.dmethod, s.dlife, s.drate "
                           "from dictionary s "
                           "join dictionary c on s.PID = c.ID where coalesce(c.PID, 0) = 0 "
                           "and coalesce(s.listid, '') = '' and coalesce(s.PID, 0) <> 0 order by s.ID"));
        for (int r = 0; r < subclasses.recordCount(); ++r) {
            SubclassRow s;
            s.id = subclasses.integerAt(r, 0);
            s.caption = trimmed(subclasses.textAt(r, 1));
            s.prefix = subclasses.textAt(r, 2);
            s.loaded = s.lastid = s.highest = subclasses.integerAt(r, 3);
            // A method code that is not recognised falls back to the straight-line method.
            s.defaults.method = Depreciation::methodOfCode(subclasses.integerAt(r, 4))
                                    .value_or(Depreciation::Method::StraightLine);
            s.defaults.lifeMonths = int(subclasses.integerAt(r, 5));
            s.defaults.residualRate = int(subclasses.integerAt(r, 6));
            const int index = int(m_subclasses.size());
            m_subclasses.append(s);
            m_byPrefix.insert(nocaseKey(s.prefix), index);
            // Captions may repeat, so all indexes are kept and checkAsset can refuse a name that
            // fits several subclasses.
            m_byCaption[s.caption].append(index);
            // If no subclass has the ID from the setup, the default stays -1 and rows that name no
            // subclass are refused.
            if (s.id == m_setup.subclassId)
                m_defaultSubclass = index;
        }
        Dataset numbers(&m_conn);
        // The numbers of the whole table are loaded, not just those of one subclass.
        numbers.open(QStringLiteral("select listid from dictionary where coalesce(listid, '') <> ''"));
        for (int r = 0; r < numbers.recordCount(); ++r)
            m_taken.insert(nocaseKey(numbers.textAt(r, 0)));
        // Numbers the file gives are not handed out to its rows without one.
        const int c = m_columnOf.value(QStringLiteral("listid"), -1);
        if (c >= 0)
            for (int r = m_setup.headerRow + 1; r < m_sheet.rows.size(); ++r) {
                // All rows are collected before the first is checked. Otherwise a row without a
                // number could be handed the very number that a later row writes out. value()
                // tolerates rows that end before this column.
                const QString given = cellText(m_sheet.rows[r].value(c));
                if (!given.isEmpty())
                    m_reserved.insert(nocaseKey(given));
            }
    }

    // Tests one asset row and returns the first reason against it, or an empty string once the
    // record is stored. The subclass has to be settled early, because the number's prefix, the
    // counter and the depreciation defaults come from it.
    QString checkAsset(int rowNumber)
    {
        if (rowLength(*m_row) > MaxRowCharacters)
            return QStringLiteral("该行超过 %1 个字符").arg(MaxRowCharacters);
        AssetRecord a;
        a.caption = text(QStringLiteral("caption"));
        if (a.caption.isEmpty())
            return QStringLiteral("资产名称为空");

        const QString named = text(Subclass);
        if (!named.isEmpty()) {
            // The prefix is tried first, so a text that is one subclass's prefix and another's
            // caption means the former.
            a.subclass = m_byPrefix.value(nocaseKey(named), -1);
            if (a.subclass < 0) {
                const QVector<int> byName = m_byCaption.value(named);
                if (byName.size() > 1)
                    return QStringLiteral("小类“%1”不唯一，请填写小类的编号前缀").arg(named);
                if (byName.isEmpty())
                    return QStringLiteral("没有小类“%1”").arg(named.left(40));
                a.subclass = byName.first();
            }
        } else {
            a.subclass = m_defaultSubclass;
            if (a.subclass < 0)
                return QStringLiteral("没有指定小类");
        }

        // wholeNumber would let an empty cell through with its default 0, although the quantity
        // must be at least 1.
        if (text(QStringLiteral("buynumber")).isEmpty())
            return QStringLiteral("数量为空");
        QString why = wholeNumber(QStringLiteral("buynumber"), 1, 0, &a.number);
        if (!why.isEmpty())
            return why;
        bool priceGiven = false, moneyGiven = false;
        if (!(why = moneyField(QStringLiteral("buyprice"), &a.price, &priceGiven)).isEmpty())
            return why;
        if (!(why = moneyField(QStringLiteral("buymoney"), &a.money, &moneyGiven)).isEmpty())
            return why;
        // Without a total it is price times quantity: 12.50 and 4 give 50.00. A total that is
        // given is taken as it stands and is not compared with the product.
        if (!moneyGiven)
            a.money = a.price * a.number;
        if (!(why = dateField(QStringLiteral("buydate"), &a.date)).isEmpty())
            return why;
        const QString type = text(QStringLiteral("type"));
        // Type 1 is a consumable and 0 a fixed asset; an empty cell means a fixed asset.
        if (type == QStringLiteral("消耗品"))
            a.type = 1;
        else if (!type.isEmpty() && type != QStringLiteral("固定资产"))
            return QStringLiteral("类型“%1”应为固定资产或消耗品").arg(type.left(40));

        // A reference, not a copy: the counter must stay advanced for the following rows of the
        // same subclass.
        SubclassRow& sub = m_subclasses[a.subclass];
        // The dash belongs to the comparison, so that under prefix "01" a number such as "012-5"
        // is not accepted.
        const QString prefix = sub.prefix + QStringLiteral("-");
        a.listid = text(QStringLiteral("listid"));
        if (!a.listid.isEmpty()) {
            const QString k = nocaseKey(a.listid);
            if (!a.listid.startsWith(prefix, Qt::CaseInsensitive))
                return QStringLiteral("资产编号“%1”不以小类的前缀“%2”开头").arg(a.listid.left(40), prefix);
            // A number may clash with one in the database or with one from an earlier row of the
            // file. The two are kept apart so the message can name the other row.
            if (m_taken.contains(k))
                return QStringLiteral("资产编号“%1”已经存在").arg(a.listid);
            if (m_firstRowOf.contains(k))
                return QStringLiteral("资产编号“%1”与第 %2 行重复").arg(a.listid).arg(m_firstRowOf.value(k));
            m_firstRowOf.insert(k, rowNumber);
            // A number of the counter's form keeps the counter ahead of it.
            static const QRegularExpression counted(QStringLiteral("^-000000(\\d{1,15})$"));
            // Cutting off the prefix leaves the part from the dash on: "01-00000012" becomes
            // "-00000012", which captures "12". If the counter was read as 9, highest rises to 12
            // and three numbers will be claimed. At most 15 digits are captured, so the conversion
            // cannot overflow.
            const QRegularExpressionMatch m = counted.match(a.listid.mid(sub.prefix.size()));
            if (m.hasMatch())
                sub.highest = qMax(sub.highest, m.captured(1).toLongLong());
        } else {
            // Numbered as the asset page numbers: the prefix, "-000000" and the counter plus one.
            QString k;
            // The six zeros are fixed text, not padding: after counter value 7 comes "01-0000008",
            // and counter value 12 gives "01-00000012". Numbers in the database or written
            // anywhere in the file are passed over, so the counter may advance by more than one
            // per row.
            do {
                ++sub.lastid;
                a.listid = prefix + QStringLiteral("000000") + QString::number(sub.lastid);
                k = nocaseKey(a.listid);
            } while (m_taken.contains(k) || m_reserved.contains(k));
            m_firstRowOf.insert(k, rowNumber);
            sub.highest = qMax(sub.highest, sub.lastid);
        }
        if (!(why = checkTerms(a, sub.defaults)).isEmpty())
            return why;
        a.config = text(QStringLiteral("config"));
        a.purpose = text(QStringLiteral("purpose"));
        a.buyman = text(QStringLiteral("buyman"));
        a.room = text(QStringLiteral("room"));
        a.unit = text(QStringLiteral("unit"));
        a.memo = text(QStringLiteral("memo"));
        a.sn = text(QStringLiteral("sn"));
        // Dates in any form a sheet holds them, then the same checks as the asset page's.
        QDate warranty, lastService;
        if (!(why = dateField(QStringLiteral("warranty"), &warranty)).isEmpty() ||
            !(why = dateField(QStringLiteral("lastservice"), &lastService)).isEmpty())
            return why;
        // The minimum stock is passed on only for a consumable; for a fixed asset the column is
        // ignored, whatever it holds.
        why = Reminders::checkTerms({dateToText(warranty), text(QStringLiteral("servicecycle")),
                                     dateToText(lastService),
                                     a.type == 1 ? text(QStringLiteral("minstock")) : QString()},
                                    a.date, &a.terms);
        if (!why.isEmpty())
            return why;
        // Stored only after the last test, so m_assets holds accepted rows only, in file order.
        m_assets.append(a);
        return QString();
    }

    // The depreciation terms of the row, the subclass's defaults where a column is empty, checked as the
    // asset page checks them (a consumable's are kept unchecked: it is never depreciated).
    QString checkTerms(AssetRecord& a, const Depreciation::Terms& defaults) const
    {
        using namespace Depreciation;
        // Starts from a copy of the defaults, which the filled columns then replace one at a time.
        a.depreciation = defaults;
        const QString method = text(QStringLiteral("dmethod"));
        if (!method.isEmpty()) {
            const std::optional<Method> m = methodOfName(method);
            if (!m)
                return QStringLiteral("折旧方法“%1”应为%2之一")
                    .arg(method.left(40), methodNames().join(u'、'));
            a.depreciation.method = *m;
        }
        qint64 life = 0;
        QString why = wholeNumber(QStringLiteral("dlife"), 0, defaults.lifeMonths, &life);
        if (!why.isEmpty())
            return why;
        // Cut to one above the maximum instead of the maximum itself, so a life that is too long
        // stays recognisable as such for the check at the end.
        a.depreciation.lifeMonths = int(qMin<qint64>(life, MaxLifeMonths + 1));
        const QString rate = text(QStringLiteral("drate"));
        if (!rate.isEmpty()) {
            const std::optional<int> r = parseRate(rate);
            if (!r)
                return QStringLiteral("预计净残值率“%1”不是百分数（可写作 5、5% 或 5.00%）")
                    .arg(rate.left(40));
            a.depreciation.residualRate = *r;
        }
        if (!(why = dateField(QStringLiteral("dstart"), &a.depreciation.start)).isEmpty())
            return why;
        bool given = false;
        Money opening;
        if (!(why = moneyField(QStringLiteral("dopening"), &opening, &given)).isEmpty())
            return why;
        // The opening amount is optional: a written 0 is stored as 0, while an empty cell leaves
        // it unset.
        if (given)
            a.depreciation.opening = opening;
        if (!(why = moneyField(QStringLiteral("dworkload"), &a.depreciation.totalWorkload, &given)).isEmpty())
            return why;
        a.workUnit = text(QStringLiteral("dworkunit"));
        if (a.type != 0)
            return QString();
        Asset asset{a.money, a.depreciation};
        // The purchase date stands in only in this copy made for the check. The record keeps its
        // empty start, which is then stored as null.
        if (!asset.terms.start.isValid())
            asset.terms.start = a.date;
        // Qualified because the member function of the same name would otherwise be found first.
        return Depreciation::checkTerms(asset, QDate::currentDate());
    }

    // Claims the numbers first, then inserts two rows for each record: the purchase record and the
    // asset. With the counter read as 40 and a highest number of 43 it claims three and expects 41
    // back; any other answer ends the import with an exception before the commit.
    void writeAssets()
    {
        // The numbers were given when the rows were checked: they stand only while no other desk has taken
        // one of the subclass's since.
        for (const SubclassRow& s : m_subclasses)
            if (s.highest > s.loaded && takeAssetSerials(m_conn, s.id, s.highest - s.loaded) != s.loaded + 1)
                throw DbError(QStringLiteral("导入期间小类“%1”有新的资产编号，请重新导入。").arg(s.caption));
        for (const AssetRecord& a : m_assets) {
            const QVariant date = dateValue(a.date);
            // The purchase record the asset page writes with every new asset.
            m_conn.exec(
                QStringLiteral("insert into isbuy (DID, name, buydate, buynumber, buyprice, buymoney) "
                               "values (?, ?, ?, ?, ?, ?)"),
                {a.listid, a.caption, date, a.number, a.price.units(), a.money.units()});
            // Values are bound by position, so a new column needs its name, its placeholder and
            // its value at the same place in each list. Money is stored as whole units. An opening
            // amount of 0 is kept apart from none, whereas a zero workload is stored as null.
            m_conn.exec(
                QStringLiteral(
                    "insert into dictionary (PID, listid, caption, config, type, purpose, "
                    "buyman, room, unit, memo, sn, buydate, buynumber, buyprice, buymoney, "
                    "warranty, servicecycle, lastservice, minstock, dmethod, dlife, drate, dstart, "
                    "dopening, dworkload, dworkunit) "
                    "values (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"),
                {m_subclasses[a.subclass].id,
                 a.listid,
                 a.caption,
                 a.config,
                 a.type,
                 a.purpose,
                 a.buyman,
                 a.room,
                 a.unit,
                 a.memo,
                 a.sn,
                 date,
                 a.number,
                 a.price.units(),
                 a.money.units(),
                 a.terms.warranty,
                 a.terms.cycle,
                 a.terms.lastService,
                 a.terms.minStock,
                 int(a.depreciation.method),
                 a.depreciation.lifeMonths,
                 a.depreciation.residualRate,
                 dateValue(a.depreciation.start),
                 a.depreciation.opening ? QVariant(a.depreciation.opening->units()) : QVariant(),
                 a.depreciation.totalWorkload.isZero() ? QVariant()
                                                       : QVariant(a.depreciation.totalWorkload.units()),
                 a.workUnit.isEmpty() ? QVariant() : QVariant(a.workUnit)});
        }
    }

    // ------------------------------------------------------------ employees

    void loadDepartments()
    {
        Dataset departments(&m_conn);
        departments.open(QStringLiteral("select branch, name from bra order by branch"));
        for (int r = 0; r < departments.recordCount(); ++r) {
            const QString name = trimmed(departments.textAt(r, 1));
            // Rows come in order of their number, so when a name occurs twice the department with
            // the lowest number is used.
            if (!m_departments.contains(name))
                m_departments.insert(name, departments.integerAt(r, 0));
        }
    }

    // Tests one employee row and returns the first reason against it, or an empty string once the
    // record is stored. Nothing is created here: missing departments are only noted, so a dry run
    // can report them.
    QString checkEmployee()
    {
        if (rowLength(*m_row) > MaxRowCharacters)
            return QStringLiteral("该行超过 %1 个字符").arg(MaxRowCharacters);
        EmployeeRecord e;
        if (text(QStringLiteral("name")).isEmpty())
            return QStringLiteral("员工姓名为空");
        e.department = text(Department);
        // The department in the row goes before the one chosen for the whole import.
        if (e.department.isEmpty())
            e.department = trimmed(m_setup.department);
        if (e.department.isEmpty())
            return QStringLiteral("部门为空");
        if (!m_departments.contains(e.department)) {
            // This name cannot be created as a department, even with createDepartments set. One
            // already in the table passes the test above.
            if (e.department == DepartedNode)
                return QStringLiteral("“离职员工”不是部门");
            if (!m_setup.createDepartments)
                return QStringLiteral("没有部门“%1”（可选“新建缺少的部门”）").arg(e.department.left(40));
            // A name is noted once however many rows use it, in order of first appearance.
            if (!m_newDepartments.contains(e.department))
                m_newDepartments.append(e.department);
        }
        for (const QString& column : EmployeeColumns) {
            QVariant value;
            if (column == QStringLiteral("workyear") || column == QStringLiteral("temppay") ||
                column == QStringLiteral("pay")) {
                // Empty as the add dialog starts: one year of service, no pay.
                qint64 n = 0;
                const QString why = wholeNumber(column, 0, column == QStringLiteral("workyear") ? 1 : 0, &n);
                if (!why.isEmpty())
                    return why;
                value = n;
            } else if (column == QStringLiteral("Birthday") || column.endsWith(QStringLiteral("time"))) {
                // The case-sensitive ending "time" picks out Jobtime, Worktime and TempWorktime. A
                // new column whose name ends that way would be read as a date too.
                QDate d;
                const QString why = dateField(column, &d);
                if (!why.isEmpty())
                    return why;
                value = dateValue(d);
            } else {
                value = text(column);
            }
            // Each column adds exactly one value, since writeEmployees matches values to columns
            // by position alone.
            e.values.append(value);
        }
        m_employees.append(e);
        return QString();
    }

    // New departments come first, because the employee rows need their numbers.
    void writeEmployees()
    {
        for (const QString& name : m_newDepartments) {
            const qint64 number = takeDepartmentNumber(m_conn);
            m_conn.exec(QStringLiteral("insert into bra (branch, name) values (?, ?)"), {number, name});
            // Entered in the map as well, so the loop below finds new departments just like
            // existing ones.
            m_departments.insert(name, number);
        }
        // The whole block of numbers is taken at once, and one is subtracted because the loop
        // increments before use: if the block starts at 101, id starts at 100 and the first
        // employee gets 101. With no employees no number is taken.
        qint64 id = m_employees.isEmpty() ? 0 : takeEmployeeNumbers(m_conn, m_employees.size()) - 1;
        // Built from EmployeeColumns, so names and placeholders cannot drift apart. Imported
        // employees get status 1.
        const QString sql = QStringLiteral("insert into employee (id, status, branch, %1) values (?, 1, ?%2)")
                                .arg(EmployeeColumns.join(QStringLiteral(", ")),
                                     QStringLiteral(", ?").repeated(int(EmployeeColumns.size())));
        for (const EmployeeRecord& e : m_employees) {
            QVariantList params = {++id, m_departments.value(e.department)};
            for (const QVariant& v : e.values)
                params << v;
            m_conn.exec(sql, params);
        }
    }

    Connection& m_conn;
    const Sheet& m_sheet;
    const ImportSetup& m_setup;
    const QVector<ImportField>& m_fields;
    QHash<QString, int> m_columnOf; // field key → file column
    // The row being checked; mutable so that isFooter(), which is const, can repoint it.
    mutable const QVariantList* m_row = nullptr;

    QVector<SubclassRow> m_subclasses;
    // Folded prefix → index into m_subclasses.
    QHash<QString, int> m_byPrefix;
    QHash<QString, QVector<int>> m_byCaption;
    int m_defaultSubclass = -1;
    QSet<QString> m_taken;            // numbers in the database
    // Includes the numbers of rows that are refused later, as it is filled before any row is
    // checked.
    QSet<QString> m_reserved;         // numbers the file gives
    QHash<QString, int> m_firstRowOf; // numbers of accepted rows → their row
    QVector<AssetRecord> m_assets;

    // Department name → its number in bra.
    QHash<QString, qint64> m_departments;
    QStringList m_newDepartments;
    QVector<EmployeeRecord> m_employees;
};
} // namespace

// Returns the field table of a kind. The tables are built on the first call and live as long as
// the program, so Checker may keep a reference. Mappings hold positions in them and are valid only
// for the kind they were made for.
const QVector<ImportField>& importFields(ImportKind kind)
{
    auto f = [](const char* key, std::initializer_list<const char*> titles) {
        ImportField field;
        field.key = QString::fromLatin1(key);
        for (const char* t : titles)
            field.titles << QString::fromUtf8(t);
        return field;
    };
    static const QVector<ImportField> assets = {
        f("caption", {"资产名称", "名称"}),
        f("listid", {"资产编号", "编号"}),
        f("subclass", {"小类"}),
        f("type", {"资产类型", "类型"}),
        f("config", {"配置", "资产配置"}),
        f("purpose", {"用途", "资产用途"}),
        f("buyman", {"供应商"}),
        f("room", {"存放部门", "存放位置"}),
        f("unit", {"计量单位"}),
        f("buydate", {"购买日期"}),
        f("buynumber", {"数量", "购买数量"}),
        f("buyprice", {"价格", "原始单价", "单价"}),
        f("buymoney", {"初次总额", "购买金额", "金额"}),
        f("sn", {"产品原始号", "产品序列号", "序列号"}),
        f("memo", {"备注"}),
        f("warranty", {"保修截止日期"}),
        f("servicecycle", {"保养周期"}),
        f("lastservice", {"上次保养日期"}),
        f("minstock", {"库存下限"}),
        f("dmethod", {"折旧方法"}),
        f("dlife", {"预计使用月数"}),
        f("drate", {"预计净残值率"}),
        f("dstart", {"开始使用日期"}),
        f("dopening", {"期初累计折旧"}),
        f("dworkload", {"预计总工作量"}),
        f("dworkunit", {"工作量单位"}),
    };
    // Except for "department", the keys are also the names in EmployeeColumns and must match them
    // to the letter: a key written differently would not be found, and its column would be
    // imported as empty.
    static const QVector<ImportField> employees = {
        f("name", {"姓名", "员工姓名"}),
        f("department", {"部门"}),
        f("gid", {"工号"}),
        f("sex", {"性别"}),
        f("Birthday", {"生日"}),
        f("Marriage", {"婚否"}),
        f("Number", {"社保号"}),
        f("Folk", {"民族"}),
        f("Address", {"地址", "联系地址"}),
        f("Native", {"籍贯"}),
        f("School", {"毕业学校", "毕业院校"}),
        f("Speciality", {"专业"}),
        f("Kultur", {"文化程度"}),
        f("tel", {"电话"}),
        f("HandSet", {"手机"}),
        f("email", {"email", "E-MAIL"}),
        f("sfid", {"身份证号码", "身份证"}),
        f("Jobtime", {"参加工作时间", "毕业时间"}),
        f("workyear", {"工龄"}),
        f("Worktype", {"工作状态", "职业状态"}),
        f("duty", {"职务"}),
        f("Worktime", {"正式时间", "转正时间"}),
        f("temppay", {"试用工资"}),
        f("pay", {"正式工资", "转正工资"}),
        f("TempWorktime", {"试用时间"}),
    };
    return kind == ImportKind::Assets ? assets : employees;
}

// Gives each header column the index of its field, or -1. A field is used once, by the first
// column that fits: "资产名称[*]", "备注", "名称" give 0, 14, -1, as the third title names the first field
// again.
QVector<int> presetMapping(ImportKind kind, const QVariantList& header)
{
    const QVector<ImportField>& fields = importFields(kind);
    QVector<int> mapping(header.size(), -1);
    QSet<int> used;
    for (int c = 0; c < header.size(); ++c) {
        const QString k = key(cellText(header[c]));
        // A blank title matches nothing, so its column stays at -1.
        for (int f = 0; f < fields.size() && !k.isEmpty(); ++f) {
            bool match = false;
            for (const QString& t : fields[f].titles)
                match = match || key(t) == k;
            if (match && !used.contains(f)) {
                mapping[c] = f;
                used.insert(f);
                break;
            }
        }
    }
    return mapping;
}

// Takes the first row with at least two recognised titles, so a heading line with a single
// matching cell above the table is not mistaken for the header. If no row qualifies the answer is
// 0, which does not mean that row 0 has usable titles; the caller has to look at the mapping.
int findHeaderRow(ImportKind kind, const Sheet& sheet)
{
    for (int r = 0; r < qMin(int(sheet.rows.size()), HeaderSearchRows); ++r) {
        const QVector<int> mapping = presetMapping(kind, sheet.rows[r]);
        if (std::count_if(mapping.begin(), mapping.end(), [](int f) { return f >= 0; }) >= 2)
            return r;
    }
    return 0;
}

// An empty reason is the sign of acceptance. A warning alone does not make a row refused.
int ImportReport::accepted() const
{
    return int(
        std::count_if(rows.begin(), rows.end(), [](const ImportRow& r) { return r.reason.isEmpty(); }));
}

int ImportReport::refused() const
{
    return int(rows.size()) - accepted();
}

QString ImportReport::text() const
{
    // Before writing, the count is of rows that could be imported, afterwards of those that were.
    // With 12 rows of which 2 are refused, a check reads "可导入 10 行，未导入 2 行。".
    QString out = QStringLiteral("%1 %2 行，未导入 %3 行。")
                      .arg(written ? QStringLiteral("已导入") : QStringLiteral("可导入"))
                      .arg(written ? imported : accepted())
                      .arg(refused());
    if (!newDepartments.isEmpty())
        out += QStringLiteral("\n新建部门：%1").arg(newDepartments.join(QStringLiteral("、")));
    for (const ImportRow& r : rows) {
        // The reason is filled in last, so that a "%1" quoted from a cell is not taken for a
        // placeholder. A row with both a reason and a warning gets two lines.
        if (!r.reason.isEmpty())
            out += QStringLiteral("\n第 %1 行：%2").arg(r.row).arg(r.reason);
        if (!r.warning.isEmpty())
            out += QStringLiteral("\n第 %1 行（提示）：%2").arg(r.row).arg(r.warning);
    }
    return out;
}

// Reads the database but inserts nothing: the Checker and its records are gone once the report is
// returned.
ImportReport checkImport(Connection& conn, const Sheet& sheet, const ImportSetup& setup, int limit)
{
    return Checker(conn, sheet, setup).check(limit);
}

// Checks again with a new Checker, so the data is freshly read. It writes the accepted rows even
// if others are refused; a caller that wants all or none must run checkImport first, as
// importCommand does.
ImportReport runImport(Connection& conn, const Sheet& sheet, const ImportSetup& setup)
{
    const Operation operation(QString::fromUtf8(setup.kind == ImportKind::Assets ? "导入资产" : "导入员工"));
    Checker checker(conn, sheet, setup);
    // This runs before write() opens its transaction, which is why writeAssets compares the
    // counters again.
    ImportReport report = checker.check(-1);
    checker.write(report);
    return report;
}

// Builds a table of the refused rows under the original header, with the reason as the last
// column. The width is that of the longest line, so the reasons line up: with 3 titles and a
// refused row of 5 cells, shorter lines are filled to 5 and the reason is the sixth cell.
QVector<QVariantList> refusedRowsTable(const QVariantList& header, const ImportReport& report)
{
    int width = int(header.size());
    for (const ImportRow& r : report.rows)
        if (!r.reason.isEmpty())
            width = qMax(width, int(r.cells.size()));
    QVector<QVariantList> table;
    QVariantList top = header;
    while (top.size() < width)
        top << QVariant();
    // This title belongs to no import field, so presetMapping leaves the column out if the table
    // is imported again.
    top << QStringLiteral("未导入原因");
    table << top;
    for (const ImportRow& r : report.rows) {
        if (r.reason.isEmpty())
            continue;
        // The cells are the originals from the sheet, not the converted values.
        QVariantList cells = r.cells;
        while (cells.size() < width)
            cells << QVariant();
        cells << r.reason;
        table << cells;
    }
    return table;
}

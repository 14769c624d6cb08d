/*
 * Turns decimal text and whole numbers into a signed 64-bit count of ten-thousandths, does the
 * arithmetic on that count and formats it back as text. Sums and whole-number products are exact,
 * while parsing, multiplying two amounts and the two-decimal formats round half away from zero. A
 * result that does not fit throws ConvertError instead of wrapping. The general format goes
 * through writeText; both two-decimal formats share cents, so they round alike.
 */
#include "data/money.h"

#include "data/errors.h"
#include "data/text.h"

namespace {
const qint64 Scale = 10000;

// what names the operation: 换算, 加法, 减法 or 乘法.
[[noreturn]] void overflow(const char* what)
{
    throw ConvertError(QStringLiteral("金额超出范围（%1）").arg(QString::fromUtf8(what)));
}
} // namespace

Money Money::fromUnits(qint64 units)
{
    return Money(units);
}

Money Money::fromInt(qint64 whole)
{
    qint64 units = 0;
    if (__builtin_mul_overflow(whole, Scale, &units))
        overflow("换算");
    return Money(units);
}

bool Money::isZeroText(const QString& text)
{
    // Text that is empty or not a number makes parse throw, which counts here as not zero.
    try {
        return parse(trimmed(text)).isZero();
    } catch (const ConvertError&) {
        return false;
    }
}

Money Money::parse(const QString& text)
{
    const QString s = trimmed(text);
    const auto bad = [&text] { return ConvertError(QStringLiteral("'%1' 不是有效的数值").arg(text)); };
    qsizetype i = 0;
    bool negative = false;
    if (i < s.size() && (s[i] == u'-' || s[i] == u'+')) {
        negative = s[i] == u'-';
        ++i;
    }
    qint64 whole = 0;
    int digits = 0;
    // isDigit also accepts digits of other scripts; the bound of 128 keeps to ASCII, so
    // subtracting '0' gives the digit's value.
    for (; i < s.size() && s[i].isDigit() && s[i].unicode() < 128; ++i, ++digits) {
        if (__builtin_mul_overflow(whole, qint64(10), &whole) ||
            __builtin_add_overflow(whole, qint64(s[i].unicode() - '0'), &whole))
            throw bad();
    }
    qint64 fraction = 0;
    int fractionDigits = 0;
    bool roundUp = false;
    if (i < s.size() && s[i] == u'.') {
        for (++i; i < s.size() && s[i].isDigit() && s[i].unicode() < 128; ++i, ++digits) {
            const int d = s[i].unicode() - '0';
            if (fractionDigits < 4) {
                fraction = fraction * 10 + d;
                ++fractionDigits;
            } else if (fractionDigits == 4) {
                // The fifth decimal alone settles the rounding; later ones are checked as digits
                // but change nothing.
                roundUp = d >= 5;
                ++fractionDigits;
            }
        }
    }
    // Refuses empty text, a lone sign or point, and anything left after the number, as in "12a".
    if (digits == 0 || i != s.size())
        throw bad();
    // Pads to four places: "0.5" has fraction 5 and becomes 5000.
    for (int k = qMin(fractionDigits, 4); k < 4; ++k)
        fraction *= 10;
    qint64 units = 0;
    // The rounding unit may carry into the whole part: "0.99995" gives 9999 + 1 = 10000 units,
    // which is 1.
    if (__builtin_mul_overflow(whole, Scale, &units) || __builtin_add_overflow(units, fraction, &units) ||
        __builtin_add_overflow(units, qint64(roundUp ? 1 : 0), &units))
        throw bad();
    return Money(negative ? -units : units);
}

QString Money::toString() const
{
    char16_t text[TextLength];
    char16_t* const end = text + TextLength;
    const char16_t* begin = writeText(m_units, end);
    return QString(reinterpret_cast<const QChar*>(begin), qsizetype(end - begin));
}

char16_t* Money::writeText(qint64 units, char16_t* end)
{
    const auto digits = [](quint64 n, int minimum, char16_t* stop) {
        char16_t* p = stop;
        do {
            *--p = char16_t(u'0' + n % 10);
            n /= 10;
        } while (n != 0 || stop - p < minimum);
        return p;
    };
    // Negating as unsigned also works for the smallest qint64, whose magnitude has no positive
    // qint64.
    const quint64 magnitude = units < 0 ? quint64(0) - quint64(units) : quint64(units);
    quint64 fraction = magnitude % Scale;
    char16_t* stop = end;
    if (fraction != 0) {
        int places = 4;
        while (fraction % 10 == 0) {
            fraction /= 10;
            --places;
        }
        // The minimum width keeps leading zeros: 10500 units leave fraction 5 with two places,
        // written "05", so the text is "1.05".
        stop = digits(fraction, places, end);
        *--stop = u'.';
    }
    char16_t* begin = digits(magnitude / Scale, 1, stop);
    if (units < 0)
        *--begin = u'-';
    return begin;
}

Money Money::operator+(Money other) const
{
    qint64 sum = 0;
    if (__builtin_add_overflow(m_units, other.m_units, &sum))
        overflow("加法");
    return Money(sum);
}

Money Money::operator-(Money other) const
{
    qint64 difference = 0;
    if (__builtin_sub_overflow(m_units, other.m_units, &difference))
        overflow("减法");
    return Money(difference);
}

Money Money::operator*(qint64 factor) const
{
    qint64 product = 0;
    if (__builtin_mul_overflow(m_units, factor, &product))
        overflow("乘法");
    return Money(product);
}

Money Money::operator*(Money other) const
{
    // The 128-bit product cannot overflow, so the range is checked after scaling back. Division
    // truncates toward zero, hence half is added to the magnitude and the sign restored
    // afterwards.
    __int128 product = __int128(m_units) * other.m_units;
    const bool negative = product < 0;
    if (negative)
        product = -product;
    product = (product + Scale / 2) / Scale;
    if (negative)
        product = -product;
    if (product > std::numeric_limits<qint64>::max() || product < std::numeric_limits<qint64>::min())
        overflow("乘法");
    return Money(qint64(product));
}

Money& Money::operator+=(Money other)
{
    *this = *this + other;
    return *this;
}

namespace {
// The value in hundredths, rounded half away from zero: its sign and its whole and cent parts.
struct Cents {
    bool negative;
    quint64 whole;
    QString cents;
};
Cents cents(qint64 units)
{
    const quint64 magnitude = units < 0 ? quint64(0) - quint64(units) : quint64(units);
    const quint64 hundredths = (magnitude + 50) / 100;
    // An amount that rounds to zero loses its sign: -49 units give "0.00", -50 give "-0.01".
    return {units < 0 && hundredths != 0, hundredths / 100,
            QString::number(hundredths % 100).rightJustified(2, u'0')};
}
} // namespace

QString Money::toCurrencyString() const
{
    const Cents c = cents(m_units);
    QString whole = QString::number(c.whole);
    // Works from the right, so positions still to come stay valid: 1234567 gets commas at 4, then
    // 1.
    for (qsizetype at = whole.size() - 3; at > 0; at -= 3)
        whole.insert(at, u',');
    return (c.negative ? QStringLiteral("-¥") : QStringLiteral("¥")) + whole + u'.' + c.cents;
}

QString Money::toTwoDecimals() const
{
    const Cents c = cents(m_units);
    return (c.negative ? QStringLiteral("-") : QString()) + QString::number(c.whole) + u'.' + c.cents;
}

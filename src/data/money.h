#pragma once

#include <QString>
#include <QtGlobal>

// Currency: a fixed-point value with four decimal places, stored as ten-thousandths.
class Money {
public:
    Money() = default;
    static Money fromUnits(qint64 units);
    static Money fromInt(qint64 whole);
    // Strict decimal text ("12", "-3.5", "0.1234"); more than four decimals are rounded half away from zero.
    // Throws ConvertError naming the text when it is not a number.
    static Money parse(const QString& text);
    // True when the trimmed text is a number whose value is zero ("0", "00", "0.00"); false for other text.
    static bool isZeroText(const QString& text);

    qint64 units() const { return m_units; }
    bool isZero() const { return m_units == 0; }
    // General number format: no thousands separator, no trailing zeros ("7.5", "3", "-0.0001").
    QString toString() const;
    // The same text written backwards from end, without allocating (a grid weighs thousands of them);
    // returns where it begins. The text never takes more than TextLength characters.
    static constexpr int TextLength = 21;
    static char16_t* writeText(qint64 units, char16_t* end);
    // Currency format: the sign "¥", thousands separators and two decimals, rounded half away from zero
    // ("¥7.50", "¥1,234.57", "-¥0.01").
    QString toCurrencyString() const;
    // Two decimals, rounded half away from zero, without sign or separators ("7.50", "1234.57", "-0.01").
    QString toTwoDecimals() const;
    double toDouble() const { return double(m_units) / 10000.0; }

    Money operator+(Money other) const;
    Money operator-(Money other) const;
    Money operator*(qint64 factor) const;
    // Product rounded to four places, half away from zero.
    Money operator*(Money other) const;
    Money& operator+=(Money other);
    bool operator==(Money other) const { return m_units == other.m_units; }
    bool operator!=(Money other) const { return m_units != other.m_units; }

private:
    explicit Money(qint64 units) : m_units(units) {}
    qint64 m_units = 0;
};

#include <QMetaType>
Q_DECLARE_METATYPE(Money)

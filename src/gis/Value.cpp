/*
 * Turns attribute values into text, numbers and booleans and back, so that a value can be shown,
 * typed in or moved between fields of different types. convertTo hands text to fromText for every
 * type but Text, and parseNumber reads the texts meant as numbers. What can't be read becomes null
 * in the converters and 0 or false in the accessors. Results depend on the default QLocale at the
 * time of the call.
 */
#include "gis/Value.h"

#include <QLocale>
#include <cmath>

namespace gis {

namespace {
// Tries the default locale, then the C locale, then the C locale with commas turned into points.
// The order settles ambiguous input: "1,234" is 1234 where the comma groups digits and 1.234 where
// it is the decimal separator. Failure gives 0, so a caller that must tell it from a real zero
// passes ok.
double parseNumber(const QString& s, bool* ok) {
    const QString t = s.trimmed();
    bool good = false;
    double d = QLocale().toDouble(t, &good);
    if (!good) d = QLocale::c().toDouble(t, &good);
    if (!good) {
        QString u = t;
        u.replace(QLatin1Char(','), QLatin1Char('.'));
        d = QLocale::c().toDouble(u, &good);
    }
    if (ok) *ok = good;
    return good ? d : 0.0;
}
} // namespace

std::int64_t Value::toInt() const {
    if (isInt()) return std::get<std::int64_t>(mV);
    if (isDouble()) {
        double d = std::get<double>(mV);
        return std::isfinite(d) ? std::int64_t(std::trunc(d)) : 0;
    }
    if (isBool()) return std::get<bool>(mV) ? 1 : 0;
    if (isText()) return std::int64_t(std::trunc(parseNumber(std::get<QString>(mV), nullptr)));
    return 0;
}

double Value::toDouble() const {
    if (isInt()) return double(std::get<std::int64_t>(mV));
    if (isDouble()) return std::get<double>(mV);
    if (isBool()) return std::get<bool>(mV) ? 1 : 0;
    if (isText()) return parseNumber(std::get<QString>(mV), nullptr);
    return 0;
}

bool Value::toBool() const {
    if (isBool()) return std::get<bool>(mV);
    if (isNumeric()) return toDouble() != 0;
    if (isText()) {
        const QString t = std::get<QString>(mV).trimmed().toUpper();
        return t == QLatin1String("TRUE") || t == QLatin1String("T") || t == QLatin1String("Y") ||
               t == QLatin1String("1") || t == QStringLiteral("TAK");
    }
    return false;
}

QString toText(const Value& v) {
    const auto& s = v.storage();
    // The case numbers are positions in Value::Storage, so a change to the order there must be
    // followed here.
    switch (s.index()) {
    case 0:
        return QString();
    case 1:
        return std::get<QString>(s);
    case 2:
        return QString::number(std::get<std::int64_t>(s));
    case 3: {
        QLocale loc;
        loc.setNumberOptions(QLocale::OmitGroupSeparator);
        return loc.toString(std::get<double>(s), 'g', 15);
    }
    case 4:
        return std::get<bool>(s) ? QStringLiteral("True") : QStringLiteral("False");
    case 5:
        return QLocale().toString(std::get<QDate>(s), QLocale::ShortFormat);
    }
    return QString();
}

QString toText(const Value& v, const Field& field) {
    if (v.isDouble() && field.decimals > 0 &&
        (field.type == FieldType::Float || field.type == FieldType::Number)) {
        QLocale loc;
        loc.setNumberOptions(QLocale::OmitGroupSeparator);
        return loc.toString(v.toDouble(), 'f', field.decimals);
    }
    return toText(v);
}

Value fromText(const QString& text, FieldType type) {
    const QString t = text.trimmed();
    switch (type) {
    case FieldType::Text:
        // Tests the untrimmed text: blanks alone stay a value here, though they are null for the
        // other types.
        return text.isEmpty() ? Value() : Value(text);
    case FieldType::Number:
    case FieldType::Float: {
        if (t.isEmpty()) return {};
        bool ok = false;
        double d = parseNumber(t, &ok);
        if (!ok) return {};
        // A Number without a fraction becomes an integer: "12.0" gives 12, while "12.5" stays a
        // double. Below 9e15, which is under 2^53, a double holds each whole number exactly, so
        // the cast loses nothing.
        return type == FieldType::Number && d == std::trunc(d) && std::fabs(d) < 9e15 ? Value(std::int64_t(d))
                                                                                      : Value(d);
    }
    case FieldType::Logical:
        return t.isEmpty() ? Value() : Value(Value(t).toBool());
    case FieldType::Date: {
        if (t.isEmpty()) return {};
        QDate d = QDate::fromString(t, Qt::ISODate);
        if (!d.isValid()) d = QDate::fromString(t, QStringLiteral("yyyyMMdd"));
        if (!d.isValid()) d = QLocale().toDate(t, QLocale::ShortFormat);
        if (!d.isValid()) d = QLocale().toDate(t, QLocale::LongFormat);
        return d.isValid() ? Value(d) : Value();
    }
    }
    return {};
}

Value convertTo(const Value& v, FieldType type) {
    if (v.isNull()) return v;
    switch (type) {
    case FieldType::Text:
        return v.isText() ? v : Value(toText(v));
    case FieldType::Number:
        if (v.isInt() || v.isDouble()) return v;
        if (v.isBool()) return Value(v.toInt());
        return v.isText() ? fromText(v.text(), type) : Value();
    case FieldType::Float:
        if (v.isNumeric() || v.isBool()) return Value(v.toDouble());
        return v.isText() ? fromText(v.text(), type) : Value();
    case FieldType::Logical:
        if (v.isText()) return fromText(v.text(), type);
        return v.isDate() ? Value() : Value(v.toBool());
    case FieldType::Date:
        if (v.isDate()) return v;
        return v.isText() ? fromText(v.text(), type) : Value();
    }
    return {};
}

} // namespace gis

#pragma once
// Attribute values and field definitions of vector layers.
#include <QDate>
#include <QString>
#include <cstdint>
#include <variant>

namespace gis {

enum class FieldType : unsigned char { Text, Number, Float, Logical, Date };

struct Field {
    QString name; // as created; look-ups ignore case
    FieldType type = FieldType::Text;
    int width = 0;    // characters in the .dbf (text: widened on save to the longest value)
    int decimals = 0; // Number only; Number with 0 decimals holds integers
    friend bool operator==(const Field&, const Field&) = default;
};

// A null value or one of text, integer, double, bool, date.
class Value {
public:
    using Storage = std::variant<std::monostate, QString, std::int64_t, double, bool, QDate>;

    Value() = default;
    Value(const QString& s) : mV(s) {}
    Value(const char* s) : mV(QString::fromUtf8(s)) {}
    Value(std::int64_t i) : mV(i) {}
    Value(int i) : mV(std::int64_t(i)) {}
    Value(double d) : mV(d) {}
    Value(bool b) : mV(b) {}
    Value(const QDate& d) : mV(d.isValid() ? Storage(d) : Storage()) {}

    bool isNull() const { return std::holds_alternative<std::monostate>(mV); }
    bool isText() const { return std::holds_alternative<QString>(mV); }
    bool isInt() const { return std::holds_alternative<std::int64_t>(mV); }
    bool isDouble() const { return std::holds_alternative<double>(mV); }
    bool isBool() const { return std::holds_alternative<bool>(mV); }
    bool isDate() const { return std::holds_alternative<QDate>(mV); }
    bool isNumeric() const { return isInt() || isDouble(); }

    QString text() const { return isText() ? std::get<QString>(mV) : QString(); }
    std::int64_t toInt() const; // numbers truncated, bool 0/1, text parsed, else 0
    double toDouble() const;    // numbers, bool 0/1, text parsed (either separator), else 0
    bool toBool() const;
    QDate date() const { return isDate() ? std::get<QDate>(mV) : QDate(); }

    const Storage& storage() const { return mV; }
    friend bool operator==(const Value&, const Value&) = default;

private:
    Storage mV;
};

// The platform's ordinary conversion of a value to text: text as it is, an
// integer in decimal, a double with the locale's decimal separator and up to
// 15 significant digits, a bool as "True"/"False", a date in the locale's short
// date format, null as the empty text. Uses QLocale() (the default locale).
QString toText(const Value& v);

// A value as a field of that definition shows it: numbers of a field with
// decimals get exactly that many (locale's separator), else as toText.
QString toText(const Value& v, const Field& field);

// Converts a text into a value of the field's type, as a layer stores it when
// a text is assigned to a field: dates from "yyyy-mm-dd" or the short date
// format, numbers with '.' or the locale's separator. Unparsable gives null.
Value fromText(const QString& text, FieldType type);

// Converts any value into the field's type (null stays null).
Value convertTo(const Value& v, FieldType type);

} // namespace gis

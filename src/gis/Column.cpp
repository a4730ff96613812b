#include "gis/Column.h"

#include <cmath>
#include <limits>

namespace gis {

namespace {
std::size_t hashBytes(std::string_view s) {
    std::size_t h = 1469598103934665603ull;  // FNV-1a
    for (unsigned char c : s) h = (h ^ c) * 1099511628211ull;
    return h;
}
} // namespace

Value TextColumn::get(std::uint32_t i) const {
    const std::uint32_t c = mCodes[i];
    if (c == 0) return {};
    auto s = utf8(c);
    return Value(QString::fromUtf8(s.data(), qsizetype(s.size())));
}

void TextColumn::set(std::uint32_t i, const Value& v) {
    if (v.isNull()) { mCodes[i] = 0; return; }
    const QByteArray b = v.text().toUtf8();
    mCodes[i] = b.isEmpty() ? 0 : intern(std::string_view(b.constData(), std::size_t(b.size())));
}

std::uint32_t TextColumn::intern(std::string_view s) {
    if (s.empty()) return 0;
    if (mTable.size() < 2 * (mOffs.size() + 1)) rehash(std::max<std::size_t>(64, mTable.size() * 2));
    const std::size_t mask = mTable.size() - 1;
    std::size_t h = hashBytes(s) & mask;
    while (mTable[h] != 0) {
        if (utf8(mTable[h]) == s) return mTable[h];
        h = (h + 1) & mask;
    }
    mBlob.append(s);
    mOffs.push_back(std::uint32_t(mBlob.size()));
    const auto code = std::uint32_t(mOffs.size() - 1);
    mTable[h] = code;
    return code;
}

void TextColumn::rehash(std::size_t buckets) {
    std::vector<std::uint32_t> t(buckets, 0);
    const std::size_t mask = buckets - 1;
    for (std::uint32_t c = 1; c < mOffs.size(); ++c) {
        std::size_t h = hashBytes(utf8(c)) & mask;
        while (t[h] != 0) h = (h + 1) & mask;
        t[h] = c;
    }
    mTable.swap(t);
}

void TextColumn::clear() {
    mCodes.clear();
    mBlob.clear();
    mOffs.assign(1, 0);
    mTable.clear();
}

std::size_t TextColumn::memoryUsage() const {
    return mCodes.capacity() * 4 + mBlob.capacity() + mOffs.capacity() * 4 + mTable.capacity() * 4;
}

Value DoubleColumn::get(std::uint32_t i) const {
    const double d = mV[i];
    if (std::isnan(d)) return {};
    if (mIntegers && d == std::trunc(d) && std::fabs(d) < 9e15) return Value(std::int64_t(d));
    return Value(d);
}
void DoubleColumn::set(std::uint32_t i, const Value& v) {
    mV[i] = v.isNull() ? std::numeric_limits<double>::quiet_NaN() : v.toDouble();
}
void DoubleColumn::resize(std::uint32_t n) { mV.resize(n, std::numeric_limits<double>::quiet_NaN()); }

Value BoolColumn::get(std::uint32_t i) const { return mV[i] < 0 ? Value() : Value(mV[i] != 0); }
void BoolColumn::set(std::uint32_t i, const Value& v) { mV[i] = v.isNull() ? -1 : (v.toBool() ? 1 : 0); }

Value DateColumn::get(std::uint32_t i) const {
    return mV[i] == std::numeric_limits<std::int32_t>::min() ? Value() : Value(QDate::fromJulianDay(mV[i]));
}
void DateColumn::set(std::uint32_t i, const Value& v) {
    mV[i] = v.isDate() ? std::int32_t(v.date().toJulianDay()) : std::numeric_limits<std::int32_t>::min();
}
void DateColumn::resize(std::uint32_t n) { mV.resize(n, std::numeric_limits<std::int32_t>::min()); }

} // namespace gis

#include "gis/Column.h"

#include <cmath>
#include <cstring>
#include <limits>

namespace gis {

namespace {
// 8 bytes at a time with a multiply-xorshift mix: texts here are short and
// similar (time stamps), so the hash must be quick and spread well.
std::uint32_t hashBytes(std::string_view s) {
    std::uint64_t h = 0x9E3779B97F4A7C15ull ^ s.size();
    const char* p = s.data();
    std::size_t n = s.size();
    auto mix = [&](std::uint64_t v) {
        h ^= v;
        h *= 0xBF58476D1CE4E5B9ull;
        h ^= h >> 31;
    };
    for (; n >= 8; p += 8, n -= 8) {
        std::uint64_t v;
        std::memcpy(&v, p, 8);
        mix(v);
    }
    if (n > 0) {
        std::uint64_t v = 0;
        std::memcpy(&v, p, n);
        mix(v);
    }
    h *= 0x94D049BB133111EBull;
    h ^= h >> 29;
    return std::uint32_t(h ^ (h >> 32));
}
} // namespace

Value TextColumn::get(std::uint32_t i) const {
    const std::uint32_t c = mCodes[i];
    if (c == 0) return {};
    auto s = utf8(c);
    return Value(QString::fromUtf8(s.data(), qsizetype(s.size())));
}

void TextColumn::set(std::uint32_t i, const Value& v) {
    if (v.isNull()) {
        mCodes[i] = 0;
        return;
    }
    const QByteArray b = v.text().toUtf8();
    mCodes[i] = b.isEmpty() ? 0 : intern(std::string_view(b.constData(), std::size_t(b.size())));
}

std::uint32_t TextColumn::hashOf(std::string_view s) {
    return hashBytes(s);
}

std::uint32_t TextColumn::intern(std::string_view s, std::uint32_t hash) {
    if (s.empty()) return 0;
    if (mTable.size() < 2 * (mOffs.size() + 1)) rehash(std::max<std::size_t>(64, mTable.size() * 2));
    const std::size_t mask = mTable.size() - 1;
    std::size_t h = hash & mask;
    while (const std::uint64_t slot = mTable[h]) {
        const auto c = std::uint32_t(slot);
        if (std::uint32_t(slot >> 32) == hash && utf8(c) == s) return c;
        h = (h + 1) & mask;
    }
    mBlob.append(s);
    mOffs.push_back(std::uint32_t(mBlob.size()));
    const auto code = std::uint32_t(mOffs.size() - 1);
    mTable[h] = (std::uint64_t(hash) << 32) | code;
    return code;
}

void TextColumn::reserveTexts(std::uint32_t texts, std::size_t bytes) {
    const std::size_t want = 2 * (mOffs.size() + std::size_t(texts) + 1);
    std::size_t buckets = std::max<std::size_t>(64, mTable.size());
    while (buckets < want)
        buckets *= 2;
    if (buckets > mTable.size()) rehash(buckets);
    mOffs.reserve(mOffs.size() + texts);
    mBlob.reserve(mBlob.size() + bytes);
}

void TextColumn::rehash(std::size_t buckets) {
    std::vector<std::uint64_t> t(buckets, 0);
    const std::size_t mask = buckets - 1;
    for (const std::uint64_t slot : mTable) {
        if (!slot) continue;
        std::size_t h = std::uint32_t(slot >> 32) & mask;
        while (t[h] != 0)
            h = (h + 1) & mask;
        t[h] = slot;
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
    return mCodes.capacity() * 4 + mBlob.capacity() + mOffs.capacity() * 4 + mTable.capacity() * 8;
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
void DoubleColumn::resize(std::uint32_t n) {
    mV.resize(n, std::numeric_limits<double>::quiet_NaN());
}

Value BoolColumn::get(std::uint32_t i) const {
    return mV[i] < 0 ? Value() : Value(mV[i] != 0);
}
void BoolColumn::set(std::uint32_t i, const Value& v) {
    mV[i] = v.isNull() ? -1 : (v.toBool() ? 1 : 0);
}

Value DateColumn::get(std::uint32_t i) const {
    return mV[i] == std::numeric_limits<std::int32_t>::min() ? Value() : Value(QDate::fromJulianDay(mV[i]));
}
void DateColumn::set(std::uint32_t i, const Value& v) {
    mV[i] = v.isDate() ? std::int32_t(v.date().toJulianDay()) : std::numeric_limits<std::int32_t>::min();
}
void DateColumn::resize(std::uint32_t n) {
    mV.resize(n, std::numeric_limits<std::int32_t>::min());
}

} // namespace gis

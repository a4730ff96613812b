/*
 * Stores attribute values in compact raw form and converts them to and from Value, with one
 * reserved raw value for null in each kind of column. Texts become codes of a dictionary that
 * joins all distinct texts in one buffer and finds them through a hash table. Time stamps of the
 * exact form become seconds with the top bit set, and other texts in such a column fall back to
 * its own dictionary. Writing goes through encode, intern or rawOf, and reading reverses that
 * step.
 */
#include "gis/Column.h"
#include "gis/CivilDays.h"

#include <cmath>
#include <cstring>
#include <limits>

namespace gis {

namespace {
// 8 bytes at a time with a multiply-xorshift mix: texts here are short and
// similar (time stamps), so the hash must be quick and spread well.
std::uint32_t hashBytes(std::string_view s) {
    // The length goes into the seed because the tail below is padded with zero bytes: "a" and "a"
    // followed by a NUL load the same word and differ only here.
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
// Texts here are short (elevations, names): compared in place rather than by a call.
bool sameText(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    if (a.size() > 16) return a == b;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (a[i] != b[i]) return false;
    return true;
}
} // namespace

Value TextColumn::get(std::uint32_t i) const {
    const std::uint32_t c = mCodes[i];
    if (c == 0) return {};
    auto s = utf8(c);
    return Value(QString::fromUtf8(s.data(), qsizetype(s.size())));
}

// Null and empty text both become code 0, so an empty text reads back as null.
void TextColumn::set(std::uint32_t i, const Value& v) {
    if (v.isNull()) {
        mCodes.set(i, 0);
        return;
    }
    const QByteArray b = v.text().toUtf8();
    mCodes.set(i, b.isEmpty() ? 0 : intern(std::string_view(b.constData(), std::size_t(b.size()))));
}

std::uint32_t TextDictionary::intern(std::string_view s) {
    if (s.empty()) return 0;
    if (mLast != 0 && sameText(utf8(mLast), s)) return mLast;
    // Growing comes before the mask and the start slot are computed, since both depend on the
    // table size. Sizes are 64 doubled repeatedly, so the mask works as a modulo, and at least
    // half the slots stay empty, which ends every probe. With 64 slots and 31 texts held, 2 * 33
    // exceeds 64 and the table grows to 128.
    if (mTable.size() < 2 * (mOffs.size() + 1)) rehash(std::max<std::size_t>(64, mTable.size() * 2));
    const std::size_t mask = mTable.size() - 1;
    const std::uint32_t hash = hashBytes(s);
    std::size_t h = hash & mask;
    // Codes start at 1, so a used slot is nonzero even when its hash is 0.
    while (const std::uint64_t slot = mTable[h]) {
        const auto c = std::uint32_t(slot);
        if (std::uint32_t(slot >> 32) == hash && sameText(utf8(c), s)) return mLast = c;
        h = (h + 1) & mask;
    }
    mBlob.append(s);
    mOffs.push_back(std::uint32_t(mBlob.size()));
    const auto code = std::uint32_t(mOffs.size() - 1);
    mTable[h] = (std::uint64_t(hash) << 32) | code;
    return mLast = code;
}

// Places the slots again from the hash kept in their upper half, without reading any text. The
// entries are distinct, so the first free slot will do. The number of buckets must be a power of
// two.
void TextDictionary::rehash(std::size_t buckets) {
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

void TextDictionary::clear() {
    mBlob.clear();
    // The single 0 is where the text of code 1 begins; size() and utf8() rely on it.
    mOffs.assign(1, 0);
    mTable.clear();
    mLast = 0;
}

std::size_t TextDictionary::memoryUsage() const {
    return mBlob.capacity() + mOffs.capacity() * 4 + mTable.capacity() * 8;
}

void TextColumn::clear() {
    mCodes.clear();
    mDict.clear();
}

// ---- time stamps

namespace {
constexpr std::int64_t kDaysTo2000 = 10957; // 1970-01-01 .. 2000-01-01

// Reads n decimal digits from position at; the caller must have checked that the text is long
// enough.
bool digits(std::string_view s, std::size_t at, std::size_t n, int& v) {
    v = 0;
    for (std::size_t k = at; k < at + n; ++k) {
        if (s[k] < '0' || s[k] > '9') return false;
        v = v * 10 + (s[k] - '0');
    }
    return true;
}

void put(char* out, int v, int n) {
    for (int k = n - 1; k >= 0; --k, v /= 10)
        out[k] = char('0' + v % 10);
}
} // namespace

// The length is tested first, so the fixed positions that follow exist. A result must stay below
// the flag bit, 2^31 seconds, which makes 2068-01-19T03:14:07Z the last instant accepted.
std::int64_t TimeTextColumn::parseInstant(std::string_view s) {
    if (s.size() != 20 || s[4] != '-' || s[7] != '-' || s[10] != 'T' || s[13] != ':' || s[16] != ':' ||
        s[19] != 'Z')
        return -1;
    int y, mo, d, h, mi, se;
    if (!digits(s, 0, 4, y) || !digits(s, 5, 2, mo) || !digits(s, 8, 2, d) || !digits(s, 11, 2, h) ||
        !digits(s, 14, 2, mi) || !digits(s, 17, 2, se))
        return -1;
    // A leap second (:60) is refused too, and encode then keeps that stamp as plain text,
    // unchanged.
    if (y < 2000 || mo < 1 || mo > 12 || d < 1 || h > 23 || mi > 59 || se > 59) return -1;
    static constexpr int kMonthDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    const bool leap = (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
    if (d > kMonthDays[mo - 1] + (mo == 2 && leap ? 1 : 0)) return -1;
    const std::int64_t t = (daysFromCivil(y, mo, d) - kDaysTo2000) * 86400 + h * 3600 + mi * 60 + se;
    return t < std::int64_t(kInstant) ? t : -1;
}

// The buffer needs room for 20 characters; no terminating zero is written.
std::size_t TimeTextColumn::formatInstant(std::uint32_t seconds, char* out) {
    int y, mo, d;
    civilFromDays(std::int64_t(seconds / 86400) + kDaysTo2000, y, mo, d);
    const std::uint32_t s = seconds % 86400;
    put(out, y, 4);
    out[4] = '-';
    put(out + 5, mo, 2);
    out[7] = '-';
    put(out + 8, d, 2);
    out[10] = 'T';
    put(out + 11, int(s / 3600), 2);
    out[13] = ':';
    put(out + 14, int(s / 60 % 60), 2);
    out[16] = ':';
    put(out + 17, int(s % 60), 2);
    out[19] = 'Z';
    return 20;
}

std::uint32_t TimeTextColumn::encode(std::string_view s) {
    if (s.empty()) return 0;
    // a track's stamps share their day: its date is checked and converted
    // once, then only the time of day (the same rules as parseInstant)
    std::int64_t t = -1;
    if (mDayKnown && s.size() == 20 && std::memcmp(s.data(), mDayText, 11) == 0) {
        int h, mi, se;
        if (s[13] == ':' && s[16] == ':' && s[19] == 'Z' && digits(s, 11, 2, h) && digits(s, 14, 2, mi) &&
            digits(s, 17, 2, se) && h <= 23 && mi <= 59 && se <= 59) {
            // For 2000-01-02T01:00:00Z the day begins at 86400, and adding 3600 gives 90000.
            t = mDaySeconds + h * 3600 + mi * 60 + se;
            // The limit falls within a day, so a known date does not make every time on it fit.
            if (t >= std::int64_t(kInstant)) t = -1;
        }
    } else {
        t = parseInstant(s);
        if (t >= 0) {
            std::memcpy(mDayText, s.data(), 11);
            mDaySeconds = t - t % 86400;
            mDayKnown = true;
        }
    }
    return t >= 0 ? kInstant | std::uint32_t(t) : mDict.intern(s);
}

Utf8Text TimeTextColumn::text(std::uint32_t i) const {
    const std::uint32_t v = mV[i];
    if (v == 0) return {};
    if (!(v & kInstant)) return Utf8Text(mDict.utf8(v));
    Utf8Text t;
    t.mInline = true;
    t.mSize = std::uint32_t(formatInstant(v & ~kInstant, t.mBuffer));
    return t;
}

Value TimeTextColumn::get(std::uint32_t i) const {
    if (mV[i] == 0) return {};
    const Utf8Text t = text(i);
    return Value(QString::fromUtf8(t.data(), qsizetype(t.size())));
}

void TimeTextColumn::set(std::uint32_t i, const Value& v) {
    if (v.isNull()) {
        mV[i] = 0;
        return;
    }
    const QByteArray b = v.text().toUtf8();
    mV[i] = encode(std::string_view(b.constData(), std::size_t(b.size())));
}

void TimeTextColumn::fill(std::uint32_t begin, std::uint32_t end, std::string_view s) {
    const std::uint32_t v = encode(s);
    std::fill(mV.begin() + begin, mV.begin() + end, v);
}

// Instants mean the same in every column and are copied as they are, while dictionary codes belong
// to one column and must be translated. UINT32_MAX marks a code not translated yet.
bool TimeTextColumn::copyRows(const Column& src, std::span<const std::uint32_t> rows, std::uint32_t first) {
    if (src.kind() != Kind::TimeText) return false;
    const auto& s = static_cast<const TimeTextColumn&>(src);
    // other texts interned once each, in the order of the rows
    std::vector<std::uint32_t> remap(std::size_t(s.mDict.size()) + 1, UINT32_MAX);
    remap[0] = 0;
    for (std::uint32_t r : rows) {
        const std::uint32_t v = s.mV[r];
        if (v & kInstant) {
            mV[first++] = v;
            continue;
        }
        std::uint32_t& to = remap[v];
        if (to == UINT32_MAX) to = mDict.intern(s.mDict.utf8(v));
        mV[first++] = to;
    }
    return true;
}

void TimeTextColumn::clear() {
    mV.clear();
    mDict.clear();
    mDayKnown = false;
}

Value DoubleColumn::get(std::uint32_t i) const {
    const double d = mV[i];
    if (std::isnan(d)) return {};
    // Below 9e15, under 2^53, whole doubles convert to integers exactly; infinity fails this test
    // and stays a double.
    if (mIntegers && d == std::trunc(d) && std::fabs(d) < 9e15) return Value(std::int64_t(d));
    return Value(d);
}
// NaN stands for null, so a NaN stored as a number also reads back as null.
double DoubleColumn::rawOf(const Value& v) {
    return v.isNull() ? std::numeric_limits<double>::quiet_NaN() : v.toDouble();
}

Value BoolColumn::get(std::uint32_t i) const {
    return mV[i] < 0 ? Value() : Value(mV[i] != 0);
}
std::int8_t BoolColumn::rawOf(const Value& v) {
    return v.isNull() ? std::int8_t(-1) : std::int8_t(v.toBool() ? 1 : 0);
}

Value DateColumn::get(std::uint32_t i) const {
    const std::int32_t d = mV[i];
    return d == std::numeric_limits<std::int32_t>::min() ? Value() : Value(QDate::fromJulianDay(d));
}
// Any value that is not a date is stored as null.
std::int32_t DateColumn::rawOf(const Value& v) {
    return v.isDate() ? std::int32_t(v.date().toJulianDay()) : std::numeric_limits<std::int32_t>::min();
}

} // namespace gis

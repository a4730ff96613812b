#pragma once
// Typed attribute columns of a VectorLayer (internal to the GIS layer).
#include "gis/RunValues.h"
#include "gis/Utf8Text.h"
#include "gis/Value.h"

#include <QString>
#include <algorithm>
#include <cstdint>
#include <limits>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace gis {

class Column {
public:
    // Text: dictionary codes; TimeText: time stamps kept as instants (see
    // TimeTextColumn). Both hold the values of Text fields.
    enum class Kind : unsigned char { Text, TimeText, Double, Bool, Date };
    explicit Column(Kind kind) : mKind(kind) {}
    virtual ~Column() = default;
    Kind kind() const { return mKind; }
    virtual Value get(std::uint32_t i) const = 0;
    virtual void set(std::uint32_t i, const Value& v) = 0; // v already of the column's type
    virtual void resize(std::uint32_t n) = 0;              // new rows are null
    virtual void reserve(std::uint32_t n) = 0;
    virtual std::size_t memoryUsage() const = 0;
    // Copies src's raw values of `rows` to rows first, first + 1, ... of this
    // column when both are of one kind (what get/set would give); false: not done.
    virtual bool copyRows(const Column& src, std::span<const std::uint32_t> rows, std::uint32_t first) {
        (void)src, (void)rows, (void)first;
        return false;
    }
    // set(i, v) on rows [begin, end).
    virtual void setRange(std::uint32_t begin, std::uint32_t end, const Value& v) {
        for (std::uint32_t i = begin; i < end; ++i)
            set(i, v);
    }

private:
    Kind mKind;
};

// Distinct UTF-8 texts numbered 1, 2, ... in the order first interned.
class TextDictionary {
public:
    std::string_view utf8(std::uint32_t code) const {
        return std::string_view(mBlob.data() + mOffs[code - 1], mOffs[code] - mOffs[code - 1]);
    }
    std::uint32_t size() const { return std::uint32_t(mOffs.size() - 1); }
    std::uint32_t intern(std::string_view s); // 0 for the empty text
    void clear();
    std::size_t memoryUsage() const;

private:
    void rehash(std::size_t buckets);
    std::string mBlob;
    std::vector<std::uint32_t> mOffs{0};
    // open addressing; a slot holds hash << 32 | code (0 = empty), so a probe
    // touches one cache line and compares texts only on a matching hash
    std::vector<std::uint64_t> mTable;
    // the code given last: a reader's values (elevations, names) often
    // repeat the one before, and a compare is cheaper than a probe
    std::uint32_t mLast = 0;
};

// Dictionary-encoded UTF-8 text: code 0 is null, code k the k-th distinct text.
class TextColumn final : public Column {
public:
    TextColumn() : Column(Kind::Text) {}
    Value get(std::uint32_t i) const override;
    void set(std::uint32_t i, const Value& v) override;
    void resize(std::uint32_t n) override { mCodes.resize(n); }
    void reserve(std::uint32_t n) override { mCodes.reserve(n); }
    std::size_t memoryUsage() const override { return mCodes.memoryUsage() + mDict.memoryUsage(); }

    std::uint32_t code(std::uint32_t i) const { return mCodes[i]; }
    std::string_view utf8(std::uint32_t code) const { return mDict.utf8(code); }
    std::uint32_t dictionarySize() const { return mDict.size(); }
    std::uint32_t intern(std::string_view s) { return mDict.intern(s); }
    void setCode(std::uint32_t i, std::uint32_t code) { mCodes.set(i, code); }
    void fillCode(std::uint32_t begin, std::uint32_t end, std::uint32_t code) {
        mCodes.fill(begin, end, code);
    }
    const RunValues<std::uint32_t>& codes() const { return mCodes; }
    void clear();

private:
    RunValues<std::uint32_t> mCodes{0};
    TextDictionary mDict;
};

// Text of a TIME field. GPS time stamps are nearly all distinct, so a
// dictionary would hold one entry per row: a text of the exact form
// "yyyy-mm-ddThh:mm:ssZ" (2000..2068) is kept as its second since
// 2000-01-01 instead, and formatted back to the same characters on reading;
// any other text goes to a dictionary. Values, queries, sorting and written
// files see the same texts as with a TextColumn.
class TimeTextColumn final : public Column {
public:
    TimeTextColumn() : Column(Kind::TimeText) {}
    Value get(std::uint32_t i) const override;
    void set(std::uint32_t i, const Value& v) override;
    void resize(std::uint32_t n) override { mV.resize(n, 0); }
    void reserve(std::uint32_t n) override { mV.reserve(n); }
    std::size_t memoryUsage() const override { return mV.capacity() * 4 + mDict.memoryUsage(); }
    bool copyRows(const Column& src, std::span<const std::uint32_t> rows, std::uint32_t first) override;

    bool isNull(std::uint32_t i) const { return mV[i] == 0; }
    bool isInstant(std::uint32_t i) const { return (mV[i] & kInstant) != 0; }
    std::uint32_t instant(std::uint32_t i) const { return mV[i] & ~kInstant; } // seconds, where isInstant(i)
    Utf8Text text(std::uint32_t i) const;
    void setUtf8(std::uint32_t i, std::string_view s) { mV[i] = encode(s); }
    void fill(std::uint32_t begin, std::uint32_t end, std::string_view s);
    // Longest text in characters (UTF-16 units) over rows where keep(row).
    template <class Keep> int maxLength(std::uint32_t rows, Keep&& keep) const;
    void clear();

    // The second since 2000-01-01T00:00:00Z of a text of the exact form, or -1.
    static std::int64_t parseInstant(std::string_view s);
    // Writes the 20 characters of an instant; returns their count.
    static std::size_t formatInstant(std::uint32_t seconds, char* out);

private:
    static constexpr std::uint32_t kInstant = 0x80000000u;
    std::uint32_t encode(std::string_view s);
    std::vector<std::uint32_t> mV; // 0 null; kInstant | seconds; else a dictionary code
    TextDictionary mDict;
    // the date ("yyyy-mm-ddT") of the last stamp kept as an instant, and its first second
    bool mDayKnown = false;
    char mDayText[11] = {};
    std::int64_t mDaySeconds = 0;
};

template <class Keep> int TimeTextColumn::maxLength(std::uint32_t rows, Keep&& keep) const {
    int m = 0;
    std::vector<bool> used(std::size_t(mDict.size()) + 1, false);
    for (std::uint32_t i = 0; i < rows; ++i) {
        if (!keep(i)) continue;
        const std::uint32_t v = mV[i];
        if (v & kInstant)
            m = std::max(m, 20);
        else
            used[v] = true;
    }
    for (std::uint32_t c = 1; c < used.size(); ++c)
        if (used[c]) {
            const auto s = mDict.utf8(c);
            m = std::max(m, int(QString::fromUtf8(s.data(), qsizetype(s.size())).size()));
        }
    return m;
}

// Calls f(begin, end, k) for each stretch of consecutive rows [begin, end)
// of `rows`, k being the place of its first row in `rows`.
template <class F> void forEachRowStretch(std::span<const std::uint32_t> rows, F&& f) {
    for (std::size_t k = 0; k < rows.size();) {
        std::size_t j = k + 1;
        while (j < rows.size() && rows[j] == rows[j - 1] + 1)
            ++j;
        f(rows[k], rows[j - 1] + 1, std::uint32_t(k));
        k = j;
    }
}

// The raw copy behind copyRows for the fixed-width kinds: a column of the same
// kind, stretch by stretch (runs stay runs).
template <class C>
bool copyRawRows(C& dst, const Column& src, std::span<const std::uint32_t> rows, std::uint32_t first) {
    const auto* s = dynamic_cast<const C*>(&src);
    if (!s) return false;
    forEachRowStretch(rows, [&](std::uint32_t b, std::uint32_t e, std::uint32_t k) {
        dst.mV.copyFrom(s->mV, b, e, first + k);
    });
    return true;
}

class DoubleColumn final : public Column { // Number and Float; NaN is null
public:
    explicit DoubleColumn(bool integers) : Column(Kind::Double), mIntegers(integers) {}
    Value get(std::uint32_t i) const override;
    void set(std::uint32_t i, const Value& v) override { mV.set(i, rawOf(v)); }
    void setRange(std::uint32_t begin, std::uint32_t end, const Value& v) override {
        mV.fill(begin, end, rawOf(v));
    }
    void resize(std::uint32_t n) override { mV.resize(n); }
    void reserve(std::uint32_t n) override { mV.reserve(n); }
    std::size_t memoryUsage() const override { return mV.memoryUsage(); }
    double raw(std::uint32_t i) const { return mV[i]; } // NaN: null
    bool holdsIntegers() const { return mIntegers; }    // get() gives whole numbers as integers

    bool copyRows(const Column& src, std::span<const std::uint32_t> rows, std::uint32_t first) override {
        return copyRawRows(*this, src, rows, first);
    }

private:
    static double rawOf(const Value& v);
    template <class C>
    friend bool copyRawRows(C&, const Column&, std::span<const std::uint32_t>, std::uint32_t);
    bool mIntegers;
    RunValues<double> mV{std::numeric_limits<double>::quiet_NaN()};
};

class BoolColumn final : public Column { // -1 null
public:
    BoolColumn() : Column(Kind::Bool) {}
    Value get(std::uint32_t i) const override;
    void set(std::uint32_t i, const Value& v) override { mV.set(i, rawOf(v)); }
    void setRange(std::uint32_t begin, std::uint32_t end, const Value& v) override {
        mV.fill(begin, end, rawOf(v));
    }
    void resize(std::uint32_t n) override { mV.resize(n); }
    void reserve(std::uint32_t n) override { mV.reserve(n); }
    std::size_t memoryUsage() const override { return mV.memoryUsage(); }
    std::int8_t raw(std::uint32_t i) const { return mV[i]; } // -1 null, 0 false, 1 true

    bool copyRows(const Column& src, std::span<const std::uint32_t> rows, std::uint32_t first) override {
        return copyRawRows(*this, src, rows, first);
    }

private:
    static std::int8_t rawOf(const Value& v);
    template <class C>
    friend bool copyRawRows(C&, const Column&, std::span<const std::uint32_t>, std::uint32_t);
    RunValues<std::int8_t> mV{-1};
};

class DateColumn final : public Column { // Julian day; INT32_MIN null
public:
    DateColumn() : Column(Kind::Date) {}
    Value get(std::uint32_t i) const override;
    void set(std::uint32_t i, const Value& v) override { mV.set(i, rawOf(v)); }
    void setRange(std::uint32_t begin, std::uint32_t end, const Value& v) override {
        mV.fill(begin, end, rawOf(v));
    }
    void resize(std::uint32_t n) override { mV.resize(n); }
    void reserve(std::uint32_t n) override { mV.reserve(n); }
    std::size_t memoryUsage() const override { return mV.memoryUsage(); }
    std::int32_t julianDay(std::uint32_t i) const { return mV[i]; } // INT32_MIN: null

    bool copyRows(const Column& src, std::span<const std::uint32_t> rows, std::uint32_t first) override {
        return copyRawRows(*this, src, rows, first);
    }

private:
    static std::int32_t rawOf(const Value& v);
    template <class C>
    friend bool copyRawRows(C&, const Column&, std::span<const std::uint32_t>, std::uint32_t);
    RunValues<std::int32_t> mV{std::numeric_limits<std::int32_t>::min()};
};

} // namespace gis

#pragma once
// Typed attribute columns of a VectorLayer (internal to the GIS layer).
#include "gis/Value.h"

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace gis {

class Column {
public:
    virtual ~Column() = default;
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
};

// Dictionary-encoded UTF-8 text: code 0 is null, code k the k-th distinct text.
class TextColumn final : public Column {
public:
    Value get(std::uint32_t i) const override;
    void set(std::uint32_t i, const Value& v) override;
    void resize(std::uint32_t n) override { mCodes.resize(n, 0); }
    void reserve(std::uint32_t n) override { mCodes.reserve(n); }
    std::size_t memoryUsage() const override;

    std::uint32_t code(std::uint32_t i) const { return mCodes[i]; }
    std::string_view utf8(std::uint32_t code) const {
        return std::string_view(mBlob.data() + mOffs[code - 1], mOffs[code] - mOffs[code - 1]);
    }
    std::uint32_t dictionarySize() const { return std::uint32_t(mOffs.size() - 1); }
    std::uint32_t intern(std::string_view s) { return intern(s, hashOf(s)); }
    // The same with the text's hashOf() computed beforehand: a bulk reader
    // hashes texts a few rows ahead and prefetches their slots, so that the
    // probes of a large dictionary do not wait for memory one by one.
    std::uint32_t intern(std::string_view s, std::uint32_t hash);
    static std::uint32_t hashOf(std::string_view s);
    void prefetch(std::uint32_t hash) const {
        if (!mTable.empty()) __builtin_prefetch(mTable.data() + (hash & (mTable.size() - 1)));
    }
    void setCode(std::uint32_t i, std::uint32_t code) { mCodes[i] = code; }
    // Room for `texts` more distinct texts of `bytes` in all, so that a
    // column of mostly distinct values (time stamps) grows without rehashing.
    void reserveTexts(std::uint32_t texts, std::size_t bytes);
    void clear();

private:
    void rehash(std::size_t buckets);
    std::vector<std::uint32_t> mCodes;
    std::string mBlob;
    std::vector<std::uint32_t> mOffs{0};
    // open addressing; a slot holds hash << 32 | code (0 = empty), so a probe
    // touches one cache line and compares texts only on a matching hash
    std::vector<std::uint64_t> mTable;
};

// The raw copy behind copyRows for the fixed-width kinds: a column of the same kind.
template <class C>
bool copyRawRows(C& dst, const Column& src, std::span<const std::uint32_t> rows, std::uint32_t first) {
    const auto* s = dynamic_cast<const C*>(&src);
    if (!s) return false;
    for (std::uint32_t r : rows)
        dst.mV[first++] = s->mV[r];
    return true;
}

class DoubleColumn final : public Column { // Number and Float; NaN is null
public:
    explicit DoubleColumn(bool integers) : mIntegers(integers) {}
    Value get(std::uint32_t i) const override;
    void set(std::uint32_t i, const Value& v) override;
    void resize(std::uint32_t n) override;
    void reserve(std::uint32_t n) override { mV.reserve(n); }
    std::size_t memoryUsage() const override { return mV.capacity() * sizeof(double); }

    bool copyRows(const Column& src, std::span<const std::uint32_t> rows, std::uint32_t first) override {
        return copyRawRows(*this, src, rows, first);
    }

private:
    template <class C>
    friend bool copyRawRows(C&, const Column&, std::span<const std::uint32_t>, std::uint32_t);
    bool mIntegers;
    std::vector<double> mV;
};

class BoolColumn final : public Column { // -1 null
public:
    Value get(std::uint32_t i) const override;
    void set(std::uint32_t i, const Value& v) override;
    void resize(std::uint32_t n) override { mV.resize(n, -1); }
    void reserve(std::uint32_t n) override { mV.reserve(n); }
    std::size_t memoryUsage() const override { return mV.capacity(); }

    bool copyRows(const Column& src, std::span<const std::uint32_t> rows, std::uint32_t first) override {
        return copyRawRows(*this, src, rows, first);
    }

private:
    template <class C>
    friend bool copyRawRows(C&, const Column&, std::span<const std::uint32_t>, std::uint32_t);
    std::vector<std::int8_t> mV;
};

class DateColumn final : public Column { // Julian day; INT32_MIN null
public:
    Value get(std::uint32_t i) const override;
    void set(std::uint32_t i, const Value& v) override;
    void resize(std::uint32_t n) override;
    void reserve(std::uint32_t n) override { mV.reserve(n); }
    std::size_t memoryUsage() const override { return mV.capacity() * 4; }

    bool copyRows(const Column& src, std::span<const std::uint32_t> rows, std::uint32_t first) override {
        return copyRawRows(*this, src, rows, first);
    }

private:
    template <class C>
    friend bool copyRawRows(C&, const Column&, std::span<const std::uint32_t>, std::uint32_t);
    std::vector<std::int32_t> mV;
};

} // namespace gis

#pragma once
// Typed attribute columns of a VectorLayer (internal to the GIS layer).
#include "gis/Value.h"

#include <cstdint>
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
    std::uint32_t intern(std::string_view s);
    void setCode(std::uint32_t i, std::uint32_t code) { mCodes[i] = code; }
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

class DoubleColumn final : public Column { // Number and Float; NaN is null
public:
    explicit DoubleColumn(bool integers) : mIntegers(integers) {}
    Value get(std::uint32_t i) const override;
    void set(std::uint32_t i, const Value& v) override;
    void resize(std::uint32_t n) override;
    void reserve(std::uint32_t n) override { mV.reserve(n); }
    std::size_t memoryUsage() const override { return mV.capacity() * sizeof(double); }

private:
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

private:
    std::vector<std::int8_t> mV;
};

class DateColumn final : public Column { // Julian day; INT32_MIN null
public:
    Value get(std::uint32_t i) const override;
    void set(std::uint32_t i, const Value& v) override;
    void resize(std::uint32_t n) override;
    void reserve(std::uint32_t n) override { mV.reserve(n); }
    std::size_t memoryUsage() const override { return mV.capacity() * 4; }

private:
    std::vector<std::int32_t> mV;
};

} // namespace gis

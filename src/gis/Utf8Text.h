#pragma once
#include <cstdint>
#include <string_view>

namespace gis {

class TimeTextColumn;

// UTF-8 text of a row that may live in the column or in this object itself
// (a time stamp formatted on demand). Read it while the object lives: it does
// not convert to a string_view as a temporary.
class Utf8Text {
public:
    Utf8Text() = default;
    explicit Utf8Text(std::string_view s) : mData(s.data()), mSize(std::uint32_t(s.size())) {}
    std::string_view view() const& { return {mInline ? mBuffer : mData, mSize}; }
    std::string_view view() const&& = delete;
    operator std::string_view() const& { return view(); }
    operator std::string_view() const&& = delete;
    bool empty() const { return mSize == 0; }
    std::size_t size() const { return mSize; }
    const char* data() const& { return mInline ? mBuffer : mData; }
    bool isFormatted() const { return mInline; } // held here, not in the column
    friend bool operator==(const Utf8Text& a, std::string_view b) { return a.view() == b; }

private:
    friend class TimeTextColumn;
    const char* mData = nullptr;
    std::uint32_t mSize = 0;
    bool mInline = false;
    char mBuffer[24] = {};
};

} // namespace gis

#pragma once
// The values of one attribute column, row by row (internal to the GIS layer).
// While they come in long runs of one value (a merged layer's user, date and
// dump name are one value throughout; a segment carries its track's fields)
// they are kept as runs: the end row of each and its value. Once the runs
// grow short, or a change would shift many of them, they are spread out to
// one entry per row for good (until the column is emptied). Readers see the
// same values either way; equal means the same bytes, so NaN runs and
// negative zeros keep their exact bits.
//
// Thread safety: const calls may run on several threads at once; a lookup
// remembers its last run per thread, so scans in row order cost no search.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

namespace gis {

namespace detail {
// A few remembered runs per thread, picked by the column's address: a writer
// going column by column, or a query reading two fields row by row, each
// keep their own. A hint is only a first guess, checked before use.
inline std::uint32_t& runHint(const void* column) {
    thread_local std::uint32_t hints[16] = {};
    return hints[(reinterpret_cast<std::uintptr_t>(column) >> 5) & 15];
}
} // namespace detail

template <class T> class RunValues {
public:
    explicit RunValues(T null) : mNull(null) {}

    std::uint32_t size() const { return mSize; }
    bool isSpread() const { return mSpread; } // one entry per row
    std::size_t runCount() const { return mEnds.size(); }

    T operator[](std::uint32_t i) const { return mSpread ? mRows[i] : mRunValue[runOf(i)]; }

    void set(std::uint32_t i, T v) {
        if (mSpread) {
            mRows[i] = v;
            return;
        }
        setInRuns(i, v);
    }
    // Rows [begin, end) all set to v.
    void fill(std::uint32_t begin, std::uint32_t end, T v) {
        if (begin >= end) return;
        if (mSpread) {
            std::fill(mRows.begin() + begin, mRows.begin() + end, v);
            return;
        }
        if (end == mSize && begin == 0) {
            mEnds.assign(1, mSize);
            mRunValue.assign(1, v);
            return;
        }
        if (begin >= runBegin(mEnds.size() - 1)) { // rows just appended: no run to shift
            fillInLastRun(begin, end, v);
            return;
        }
        for (std::uint32_t i = begin; i < end && !mSpread; ++i)
            setInRuns(i, v);
        if (mSpread) std::fill(mRows.begin() + begin, mRows.begin() + end, v);
    }
    // Rows [first, first + end - begin) take the values of src's rows [begin, end).
    void copyFrom(const RunValues& src, std::uint32_t begin, std::uint32_t end, std::uint32_t first) {
        if (begin >= end) return;
        if (!src.mSpread) {
            src.forEachRunIn(begin, end, [&](std::uint32_t b, std::uint32_t e, T v) {
                fill(first + b - begin, first + e - begin, v);
            });
            return;
        }
        std::uint32_t i = begin;
        for (; i < end && !mSpread; ++i)
            setInRuns(first + i - begin, src.mRows[i]);
        std::copy(src.mRows.begin() + i, src.mRows.begin() + end, mRows.begin() + (first + i - begin));
    }
    // New rows are null; resize(0) empties the column and goes back to runs.
    void resize(std::uint32_t n) {
        if (n == 0) {
            clear();
            return;
        }
        if (mSpread) {
            mRows.resize(n, mNull);
            mSize = n;
            return;
        }
        if (n > mSize) {
            if (!mRunValue.empty() && same(mRunValue.back(), mNull)) {
                mEnds.back() = n;
            } else {
                mEnds.push_back(n);
                mRunValue.push_back(mNull);
            }
        } else if (n < mSize) {
            const auto r = std::size_t(std::upper_bound(mEnds.begin(), mEnds.end(), n - 1) - mEnds.begin());
            mEnds.resize(r + 1);
            mRunValue.resize(r + 1);
            mEnds.back() = n;
        }
        mSize = n;
        checkRuns();
    }
    // Room for n rows once spread (runs take no room per row).
    void reserve(std::uint32_t n) {
        mRoom = std::max(mRoom, n);
        if (mSpread) mRows.reserve(n);
    }
    void clear() {
        std::vector<T>().swap(mRows);
        std::vector<std::uint32_t>().swap(mEnds);
        std::vector<T>().swap(mRunValue);
        mSize = 0;
        mRoom = 0;
        mSpread = false;
    }
    std::size_t memoryUsage() const {
        return mRows.capacity() * sizeof(T) + mEnds.capacity() * 4 + mRunValue.capacity() * sizeof(T);
    }
    // Calls f(begin, end, value) for each run of one value in row order
    // (single rows once spread).
    template <class F> void forEachRun(F&& f) const {
        if (mSpread) {
            for (std::uint32_t i = 0; i < mSize; ++i)
                f(i, i + 1, mRows[i]);
            return;
        }
        std::uint32_t b = 0;
        for (std::size_t r = 0; r < mEnds.size(); ++r) {
            f(b, mEnds[r], mRunValue[r]);
            b = mEnds[r];
        }
    }

    // The same for the rows [begin, end) only, the first and last run cut to them.
    template <class F> void forEachRunIn(std::uint32_t begin, std::uint32_t end, F&& f) const {
        if (mSpread) {
            for (std::uint32_t i = begin; i < end; ++i)
                f(i, i + 1, mRows[i]);
            return;
        }
        if (begin >= end) return;
        std::size_t r = runOf(begin);
        for (std::uint32_t b = begin; b < end; ++r) {
            const std::uint32_t e = std::min(mEnds[r], end);
            f(b, e, mRunValue[r]);
            b = e;
        }
    }

private:
    // Runs are kept while they take at most half the room of one entry per
    // row, with this many runs at least allowed, and a change shifting no
    // more runs than this (changes out of row order would otherwise cost a pass).
    static constexpr std::size_t kFewRuns = 64;
    static constexpr std::size_t kMostShifted = 256;

    static bool same(T a, T b) { return std::memcmp(&a, &b, sizeof(T)) == 0; }

    std::size_t runOf(std::uint32_t i) const {
        std::uint32_t& hint = detail::runHint(this);
        const std::size_t n = mEnds.size();
        std::size_t r = hint;
        if (r < n && i < mEnds[r] && (r == 0 || i >= mEnds[r - 1])) return r;
        if (r + 1 < n && i < mEnds[r + 1] && i >= mEnds[r]) {
            hint = std::uint32_t(r + 1);
            return r + 1;
        }
        r = std::size_t(std::upper_bound(mEnds.begin(), mEnds.end(), i) - mEnds.begin());
        hint = std::uint32_t(r);
        return r;
    }
    std::uint32_t runBegin(std::size_t r) const { return r == 0 ? 0 : mEnds[r - 1]; }

    void setInRuns(std::uint32_t i, T v) {
        // the last run first: rows are mostly set in order, after a resize
        const std::size_t last = mEnds.size() - 1;
        const std::size_t r = i >= runBegin(last) ? last : runOf(i);
        if (same(mRunValue[r], v)) return;
        if (mEnds.size() - r > kMostShifted) {
            spread();
            mRows[i] = v;
            return;
        }
        const std::uint32_t b = runBegin(r), e = mEnds[r];
        const bool joinsPrev = i == b && r > 0 && same(mRunValue[r - 1], v);
        const bool joinsNext = i + 1 == e && r + 1 < mEnds.size() && same(mRunValue[r + 1], v);
        if (b + 1 == e) { // a run of this row alone
            if (joinsPrev && joinsNext) {
                mEnds[r - 1] = mEnds[r + 1];
                eraseRuns(r, 2);
            } else if (joinsPrev) {
                mEnds[r - 1] = e;
                eraseRuns(r, 1);
            } else if (joinsNext) {
                eraseRuns(r, 1);
            } else {
                mRunValue[r] = v;
            }
        } else if (i == b) {
            if (joinsPrev)
                ++mEnds[r - 1];
            else
                insertRun(r, i + 1, v);
        } else if (i + 1 == e) {
            if (joinsNext) {
                --mEnds[r];
            } else {
                mEnds[r] = i;
                insertRun(r + 1, e, v);
            }
        } else { // split in three
            const T old = mRunValue[r];
            mEnds[r] = i;
            insertRun(r + 1, i + 1, v);
            insertRun(r + 2, e, old);
        }
        checkRuns();
    }
    // [begin, end) inside the last run: it is cut into at most three.
    void fillInLastRun(std::uint32_t begin, std::uint32_t end, T v) {
        const std::size_t last = mEnds.size() - 1;
        const T old = mRunValue[last];
        if (same(old, v)) return;
        const std::uint32_t from = runBegin(last), to = mEnds[last];
        mEnds.pop_back();
        mRunValue.pop_back();
        if (begin > from) pushRun(begin, old);
        pushRun(end, v);
        if (end < to) pushRun(to, old);
        checkRuns();
    }
    void pushRun(std::uint32_t end, T v) {
        if (!mRunValue.empty() && same(mRunValue.back(), v)) {
            mEnds.back() = end;
            return;
        }
        mEnds.push_back(end);
        mRunValue.push_back(v);
    }
    void insertRun(std::size_t at, std::uint32_t end, T v) {
        mEnds.insert(mEnds.begin() + std::ptrdiff_t(at), end);
        mRunValue.insert(mRunValue.begin() + std::ptrdiff_t(at), v);
    }
    void eraseRuns(std::size_t at, std::size_t n) {
        mEnds.erase(mEnds.begin() + std::ptrdiff_t(at), mEnds.begin() + std::ptrdiff_t(at + n));
        mRunValue.erase(mRunValue.begin() + std::ptrdiff_t(at), mRunValue.begin() + std::ptrdiff_t(at + n));
    }
    void checkRuns() {
        if (mEnds.size() > kFewRuns && 2 * mEnds.size() * (4 + sizeof(T)) > std::size_t(mSize) * sizeof(T))
            spread();
    }
    void spread() {
        std::vector<T> rows;
        rows.reserve(std::max(mRoom, mSize));
        std::uint32_t b = 0;
        for (std::size_t r = 0; r < mEnds.size(); ++r) {
            rows.insert(rows.end(), mEnds[r] - b, mRunValue[r]);
            b = mEnds[r];
        }
        mRows.swap(rows);
        std::vector<std::uint32_t>().swap(mEnds);
        std::vector<T>().swap(mRunValue);
        mSpread = true;
    }

    T mNull;
    std::uint32_t mSize = 0;
    std::uint32_t mRoom = 0;
    bool mSpread = false;
    std::vector<T> mRows;             // spread: one value per row
    std::vector<std::uint32_t> mEnds; // runs: the row after each run, ascending, the last is mSize
    std::vector<T> mRunValue;         // runs: the value of each
};

} // namespace gis

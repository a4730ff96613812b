/*
 * Parses XML that arrives in chunks and reports it to a handler as elements, text, CDATA and other
 * markup. feed() appends a chunk to mBuf and calls step() until the buffer is used up; step()
 * looks at the first bytes at mPos and passes tags to startTag() or endTag() and text to
 * textRun(). A token that is not complete yet leaves mPos where it is and is scanned again from
 * its start once more bytes are there. Open elements are kept as a stack of names, which end tags
 * are checked against. The first error is stored with its line and column, and later calls of
 * feed() are refused.
 */
#include "gis/XmlStream.h"

#include "gis/ByteScan.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace gis {

namespace {

// Stands in the offset half of a mValueSpans entry, where a decoded value has its start in
// mValues; no real offset gets that large.
constexpr std::size_t kInBuffer = std::size_t(-1); // an attribute value read in place

// Byte classes, looked up instead of compared one by one.
enum : unsigned char {
    kSpace = 1,      // white space
    kEndsName = 2,   // a byte that ends a name
    kStartsName = 4, // a byte that may start a name
    kTextStop = 8,   // in text: '&', '\r' or a control character other than tab and line feed
    kValueStop = 16, // in an attribute value: '<', '&' or '\r'
    kLess = 32,      // '<'
};

// A byte may be in several classes: '\r' is white space, ends a name and stops both text and
// values, so its entry is 1 + 2 + 8 + 16 = 27. Bytes from 0x80 up count as name starts, which lets
// UTF-8 names through without decoding them.
constexpr std::array<unsigned char, 256> makeClasses() {
    std::array<unsigned char, 256> t{};
    for (int c = 0; c < 256; ++c) {
        unsigned char k = 0;
        const bool space = c == ' ' || c == '\t' || c == '\n' || c == '\r';
        if (space) k |= kSpace;
        if (space || c == '/' || c == '>' || c == '=' || c == '<' || c == '"' || c == '\'' || c == '&')
            k |= kEndsName;
        if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_' || c == ':' || c >= 0x80)
            k |= kStartsName;
        if ((c < 0x20 && c != '\t' && c != '\n') || c == '&') k |= kTextStop;
        if (c == '<' || c == '&' || c == '\r') k |= kValueStop;
        if (c == '<') k |= kLess;
        t[std::size_t(c)] = k;
    }
    return t;
}

constexpr std::array<unsigned char, 256> kClasses = makeClasses();

inline unsigned char classOf(char c) {
    // char may be signed: without the cast a byte from 0x80 up would become a negative number and
    // index far outside the table.
    return kClasses[static_cast<unsigned char>(c)];
}

inline bool isSpace(char c) {
    return classOf(c) & kSpace;
}

// Bytes that end a name.
inline bool endsName(char c) {
    return classOf(c) & kEndsName;
}

inline bool startsName(char c) {
    return classOf(c) & kStartsName;
}

#if defined(__SSE2__)
inline __m128i load16(const char* p) {
    return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
}
// One bit per byte of v below `limit` (unsigned).
inline unsigned below(__m128i v, char limit) {
    // SSE2 has no unsigned "less than" for bytes, so the test is turned round: max(v, limit)
    // equals v just where v >= limit, and the mask is inverted. With limit 0x20, byte 0x1F gives
    // max 0x20, not equal, bit set; byte 0x20 stays equal, bit clear.
    const __m128i l = _mm_set1_epi8(limit);
    return ~unsigned(_mm_movemask_epi8(_mm_cmpeq_epi8(_mm_max_epu8(v, l), v))) & 0xFFFFu;
}
inline unsigned equal(__m128i v, char c) {
    return unsigned(_mm_movemask_epi8(_mm_cmpeq_epi8(v, _mm_set1_epi8(c))));
}
#endif

// The first byte from i on that ends a name, or n. Every such byte is below
// 0x40, so blocks of letters are passed 16 bytes at a time.
std::size_t findNameEnd(const char* d, std::size_t i, std::size_t n) {
#if defined(__SSE2__)
    // Digits, '-' and '.' are below 0x40 too, so a set bit is only a candidate and the table
    // decides; m &= m - 1 drops the lowest bit and goes on to the next one.
    for (; n - i >= 16; i += 16)
        for (unsigned m = below(load16(d + i), 0x40); m != 0; m &= m - 1) {
            const std::size_t k = i + std::size_t(std::countr_zero(m));
            if (endsName(d[k])) return k;
        }
#endif
    while (i < n && !endsName(d[i]))
        ++i;
    return i;
}

// The first '>' from i on, or n.
std::size_t greaterThan(const char* d, std::size_t i, std::size_t n) {
#if defined(__SSE2__)
    for (; n - i >= 16; i += 16)
        if (const unsigned m = equal(load16(d + i), '>')) return i + std::size_t(std::countr_zero(m));
#endif
    while (i < n && d[i] != '>')
        ++i;
    return i;
}

// In text from i on: the first '<' (n when none) and, before it, the first
// byte that needs a closer look (`firstStop`, left as it is when none).
std::size_t textEnd(const char* d, std::size_t i, std::size_t n, std::size_t& firstStop) {
    // True for '<', which ends the search. firstStop == n means "none so far", so the caller must
    // pass n in; later stops then leave the first one alone.
    auto look = [&](std::size_t k) {
        const unsigned char c = classOf(d[k]);
        if (c & kLess) return true;
        if ((c & kTextStop) && firstStop == n) firstStop = k;
        return false;
    };
#if defined(__SSE2__)
    for (; n - i >= 16; i += 16) {
        // '<', '&' and control characters; tab and line feed are then passed by
        const __m128i v = load16(d + i);
        for (unsigned m = equal(v, '<') | equal(v, '&') | below(v, 0x20); m != 0; m &= m - 1) {
            const std::size_t k = i + std::size_t(std::countr_zero(m));
            if (look(k)) return k;
        }
    }
#endif
    for (; i < n; ++i)
        if (look(i)) return i;
    return n;
}

// Names are short: compared in place rather than by a call.
inline bool sameBytes(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (a[i] != b[i]) return false;
    return true;
}

// Bytes of w equal to c get their high bit set; a false mark can only follow
// a true one, so the lowest mark is exact.
inline std::uint64_t equalBytes(std::uint64_t w, char c) {
    // x is zero in the bytes that match. 0x00 - 0x01 borrows and gives 0xFF, whose high bit
    // survives the masks. The borrow can spoil the next byte up: 0x01 there also becomes 0xFF and
    // is marked falsely.
    constexpr std::uint64_t kOnes = 0x0101010101010101ULL, kHigh = 0x8080808080808080ULL;
    const std::uint64_t x = w ^ (kOnes * static_cast<unsigned char>(c));
    return (x - kOnes) & ~x & kHigh;
}

// The first of quote, '<', '&' or '\r' in [p, end), or nullptr.
const char* findValueStop(const char* p, const char* end, char quote) {
    // Eight bytes at a time. On a little-endian machine p[0] is the lowest byte of w, so the
    // lowest mark belongs to the first match: a lowest set bit of 23 gives 23 / 8 = 2, the third
    // byte.
    for (; end - p >= 8; p += 8) {
        std::uint64_t w;
        std::memcpy(&w, p, 8);
        const std::uint64_t m =
            equalBytes(w, quote) | equalBytes(w, '<') | equalBytes(w, '&') | equalBytes(w, '\r');
        if (m) return p + std::countr_zero(m) / 8;
    }
    for (; p < end; ++p)
        if (*p == quote || (classOf(*p) & kValueStop)) return p;
    return nullptr;
}

// Expects a code point already checked by decode(), at most 0x10FFFF and no surrogate. Example:
// 0x20AC takes the three-byte branch and gives 0xE2, 0x82, 0xAC.
void appendUtf8(std::string& out, std::uint32_t cp) {
    if (cp < 0x80) {
        out += char(cp);
    } else if (cp < 0x800) {
        out += char(0xC0 | (cp >> 6));
        out += char(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += char(0xE0 | (cp >> 12));
        out += char(0x80 | ((cp >> 6) & 0x3F));
        out += char(0x80 | (cp & 0x3F));
    } else {
        out += char(0xF0 | (cp >> 18));
        out += char(0x80 | ((cp >> 12) & 0x3F));
        out += char(0x80 | ((cp >> 6) & 0x3F));
        out += char(0x80 | (cp & 0x3F));
    }
}

// Counts code points by leaving out UTF-8 continuation bytes (binary 10xxxxxx), so that a two-byte
// letter moves the column by one.
int characters(const char* b, const char* e) {
    int n = 0;
    for (; b < e; ++b)
        n += (static_cast<unsigned char>(*b) & 0xC0) != 0x80;
    return n;
}

} // namespace

// The position is worked out at once, because `at` is an index into mBuf and means something else
// after the next discardConsumed(). Returns false so that callers can fail and return in one
// statement.
bool XmlStream::fail(Error e, std::size_t at) {
    mError = e;
    mErrorAt = positionAt(at);
    return false;
}

// Turns an index into mBuf into a line and a column counted from 1. The base line and column tell
// where the buffer starts in the document, and the base column matters only until the first line
// feed. Example: in "ab\ncd", offset 4 has one line feed before it and one character after that,
// so it is column 2 of the line after mBaseLine.
XmlStream::Position XmlStream::positionAt(std::size_t offset) const {
    offset = std::min(offset, mBuf.size());
    const char* b = mBuf.data();
    const char* e = b + offset;
    const int lines = int(countNewlines(b, e));
    if (lines == 0) return {mBaseLine, mBaseColumn + characters(b, e) + 1};
    const char* lastNl = b + offset - 1;
    while (*lastNl != '\n')
        --lastNl;
    return {mBaseLine + lines, characters(lastNl + 1, e) + 1};
}

// Drops the bytes before mPos, first moving the base line and column past them; otherwise later
// error positions would count from the wrong place. feed() calls it before its loop, not between
// steps, so views and pointers into mBuf hold while a step works with them.
void XmlStream::discardConsumed() {
    if (mPos == 0) return;
    const char* b = mBuf.data();
    const char* e = b + mPos;
    const auto lines = countNewlines(b, e);
    if (lines == 0) {
        mBaseColumn += characters(b, e);
    } else {
        mBaseLine += int(lines);
        const char* lastNl = e - 1;
        while (*lastNl != '\n')
            --lastNl;
        mBaseColumn = characters(lastNl + 1, e);
    }
    mBuf.erase(0, mPos);
    // The min keeps this unsigned offset from wrapping below zero.
    mTokenStart -= std::min(mTokenStart, mPos);
    mPos = 0;
}

// Returns true while the input is good so far, false after an error or once mStopped is set. With
// `final` an unfinished token is an error, where otherwise it waits for the next chunk.
bool XmlStream::feed(std::string_view utf8, bool final) {
    if (mError != Error::None || mStopped) return false;
    discardConsumed();
    mBuf.append(utf8);
    for (;;) {
        if (mStopped) return false;
        if (mPos >= mBuf.size()) break;
        const Step s = step(final);
        if (s == Step::Failed) return false;
        if (s == Step::NeedMore) {
            if (!final) return true;
            return fail(Error::UnexpectedEnd, mBuf.size());
        }
    }
    // Reached with the buffer used up: a document without a root element, or with one still open,
    // ends too early even though its last token was complete.
    if (final) {
        if (!mRootSeen) return fail(Error::UnexpectedEnd, mBuf.size());
        if (!mRootClosed) return fail(Error::UnexpectedEnd, mBuf.size());
    }
    return !mStopped;
}

XmlStream::Step XmlStream::step(bool final) {
    mTokenStart = mPos;
    const std::size_t n = mBuf.size();
    if (mBuf[mPos] != '<') return textRun(final);
    if (mPos + 1 >= n) return Step::NeedMore;
    const char c = mBuf[mPos + 1];
    const std::string_view rest(mBuf.data() + mPos, n - mPos);
    if (c == '/') return endTag();
    if (c == '?') {
        // Searched from 2 on, so that the '?' of the opening "<?" cannot also serve in the closing
        // "?>", as it would in "<?>".
        const auto end = rest.find("?>", 2);
        if (end == std::string_view::npos) return Step::NeedMore;
        mPos += end + 2;
        mHandler.markup();
        return Step::Done;
    }
    if (c == '!') {
        if (rest.size() < 4) return Step::NeedMore;
        if (rest.substr(0, 4) == "<!--") {
            // Starts behind "<!--": its own dashes must not count for the end, or "<!-->" would
            // pass as a whole comment.
            const auto end = rest.find("-->", 4);
            if (end == std::string_view::npos) return Step::NeedMore;
            mPos += end + 3;
            mHandler.markup();
            return Step::Done;
        }
        // Both openings tested below are nine bytes long, so with fewer bytes they cannot be told
        // from a syntax error until the input ends.
        if (rest.size() < 9) return final ? (fail(Error::Syntax, mPos), Step::Failed) : Step::NeedMore;
        if (rest.substr(0, 9) == "<![CDATA[") {
            if (mNameStarts.empty()) return fail(Error::Syntax, mPos), Step::Failed;
            const auto end = rest.find("]]>", 9);
            if (end == std::string_view::npos) return Step::NeedMore;
            std::string_view body = rest.substr(9, end - 9);
            // Line ends become '\n': "a\r\nb\rc" is handed on as "a\nb\nc". The section is
            // complete in the buffer here, so a "\r\n" cannot be split between chunks. Without
            // '\r' the body is passed as a view into mBuf, with no copy.
            if (body.find('\r') != std::string_view::npos) {
                mScratch.clear();
                for (std::size_t i = 0; i < body.size(); ++i) {
                    if (body[i] == '\r') {
                        mScratch += '\n';
                        if (i + 1 < body.size() && body[i + 1] == '\n') ++i;
                    } else {
                        mScratch += body[i];
                    }
                }
                body = mScratch;
            }
            mPos += end + 3;
            mHandler.cdata(body);
            return Step::Done;
        }
        if (rest.substr(0, 9) == "<!DOCTYPE") {
            if (mRootSeen) return fail(Error::Syntax, mPos), Step::Failed;
            // skipped whole, an internal subset included
            char quote = 0;
            // A '>' ends the declaration only outside quotes and brackets. In <!DOCTYPE a
            // [<!ENTITY b "]>">]> the quoted "]>" is passed over, the next '>' is still inside the
            // bracket, and the last one ends it. Entities declared here are not recorded, so
            // decode() does not know them.
            int brackets = 0;
            for (std::size_t i = 9; i < rest.size(); ++i) {
                const char d = rest[i];
                if (quote) {
                    if (d == quote) quote = 0;
                } else if (d == '"' || d == '\'') {
                    quote = d;
                } else if (d == '[') {
                    ++brackets;
                } else if (d == ']') {
                    --brackets;
                } else if (d == '>' && brackets <= 0) {
                    mPos += i + 1;
                    mHandler.markup();
                    return Step::Done;
                }
            }
            return Step::NeedMore;
        }
        return fail(Error::Syntax, mPos), Step::Failed;
    }
    return startTag(final);
}

XmlStream::Step XmlStream::endTag() {
    const std::size_t n = mBuf.size();
    const std::size_t close = greaterThan(mBuf.data(), mPos + 2, n);
    if (close >= n) return Step::NeedMore;
    std::string_view name(mBuf.data() + mPos + 2, close - mPos - 2);
    // White space is allowed before the '>' as in "</a >", but not after "</", where it stays in
    // the name and makes it differ.
    while (!name.empty() && isSpace(name.back()))
        name.remove_suffix(1);
    if (mNameStarts.empty())
        return fail(mRootClosed ? Error::JunkAfterRoot : Error::Syntax, mPos), Step::Failed;
    // mNames holds the open names end to end and mNameStarts where each begins, so the innermost
    // one is the tail. After <a><bc> they are "abc" and {0, 1}; </bc> is compared with "bc", then
    // mNames is cut back to "a".
    const std::string_view open = std::string_view(mNames).substr(mNameStarts.back());
    if (!sameBytes(name, open)) return fail(Error::TagMismatch, mPos), Step::Failed;
    mNames.resize(mNameStarts.back());
    mNameStarts.pop_back();
    mPos = close + 1;
    if (mNameStarts.empty()) mRootClosed = true;
    mHandler.endElement();
    return Step::Done;
}

// Reads a whole tag before it changes the element stack or calls the handler. Each NeedMore return
// therefore leaves nothing to undo, and the next try begins again at the '<', clearing the
// attribute lists first.
XmlStream::Step XmlStream::startTag(bool final) {
    const std::size_t n = mBuf.size();
    const char* d = mBuf.data();
    std::size_t i = mPos + 1;
    if (!startsName(d[i])) return fail(Error::Syntax, i), Step::Failed;
    i = findNameEnd(d, i, n);
    // A name that runs up to the end of the buffer may go on in the next chunk.
    if (i >= n) return Step::NeedMore;
    const std::size_t nameBegin = mPos + 1, nameEnd = i;
    mValues.clear();
    mValueSpans.clear();
    mAttributes.clear();
    bool empty = false;
    for (;;) {
        const std::size_t before = i;
        while (i < n && isSpace(d[i]))
            ++i;
        if (i >= n) return Step::NeedMore;
        if (d[i] == '>') {
            ++i;
            break;
        }
        if (d[i] == '/') {
            if (i + 1 >= n) return Step::NeedMore;
            if (d[i + 1] != '>') return fail(Error::Syntax, i), Step::Failed;
            empty = true;
            i += 2;
            break;
        }
        if (i == before || !startsName(d[i])) return fail(Error::Syntax, i), Step::Failed; // space between
        const std::size_t an = i;
        i = findNameEnd(d, i, n);
        const std::size_t ae = i;
        while (i < n && isSpace(d[i]))
            ++i;
        if (i >= n) return Step::NeedMore;
        if (d[i] != '=') return fail(Error::Syntax, i), Step::Failed;
        ++i;
        while (i < n && isSpace(d[i]))
            ++i;
        if (i >= n) return Step::NeedMore;
        const char quote = d[i];
        if (quote != '"' && quote != '\'') return fail(Error::Syntax, i), Step::Failed;
        // the usual value has nothing to decode: its closing quote comes first
        const char* stop = findValueStop(d + i + 1, d + n, quote);
        const char* q = stop && *stop == quote ? stop : nullptr;
        bool special = false; // an entity or a line end to decode
        if (!q) {
            // Something to decode may come before the closing quote, so the quote is searched for
            // on its own. If `stop` is null there is no quote either, and the return below comes
            // before the loop could start from null.
            q = static_cast<const char*>(std::memchr(d + i + 1, quote, n - i - 1));
            if (!q) return Step::NeedMore;
            for (const char* k = stop; k < q; ++k) {
                if (!(classOf(*k) & kValueStop)) continue;
                if (*k == '<') return fail(Error::Syntax, std::size_t(k - d)), Step::Failed;
                special = true;
            }
        }
        const std::size_t vb = i + 1, ve = std::size_t(q - d);
        const std::string_view raw(d + vb, ve - vb);
        if (!special) {
            mValueSpans.emplace_back(kInBuffer, 0);
            mAttributes.push_back({std::string_view(d + an, ae - an), raw}); // as written
        } else {
            // The value is noted as offset and length, not as a view: mValues may move its storage
            // when a later attribute is appended. For a="x&amp;y" b="1" c="&lt;" it ends up as
            // "x&y<", with the spans (0, 3), in place, and (3, 1).
            const std::size_t at = mValues.size();
            if (!decode(raw, vb, mValues)) return Step::Failed;
            mValueSpans.emplace_back(at, mValues.size() - at);
            mAttributes.push_back({std::string_view(d + an, ae - an), {}});
        }
        // Attribute names must be unique within a tag; each new one is compared with those before
        // it, and the error points at the repeated name.
        for (std::size_t k = 0; k + 1 < mAttributes.size(); ++k)
            if (sameBytes(mAttributes[k].name, mAttributes.back().name))
                return fail(Error::Syntax, an), Step::Failed;
        i = ve + 1;
    }
    (void) final;
    if (mRootClosed) return fail(Error::JunkAfterRoot, mPos), Step::Failed;
    // mValues has its final size now, so views into it stay good through the handler call.
    for (std::size_t k = 0; k < mAttributes.size(); ++k)
        if (mValueSpans[k].first != kInBuffer)
            mAttributes[k].value =
                std::string_view(mValues).substr(mValueSpans[k].first, mValueSpans[k].second);
    const std::string_view name(d + nameBegin, nameEnd - nameBegin);
    mRootSeen = true;
    mNameStarts.push_back(std::uint32_t(mNames.size()));
    mNames.append(name);
    const std::size_t next = i;
    mHandler.startElement(name, mAttributes);
    mPos = next;
    // "<a/>" is reported as a start and an end. The name is popped and a root marked closed before
    // endElement(), the same order as in endTag(); if mStopped was set meanwhile, the end is not
    // reported.
    if (empty && !mStopped) {
        mNames.resize(mNameStarts.back());
        mNameStarts.pop_back();
        if (mNameStarts.empty()) mRootClosed = true;
        mHandler.endElement();
    }
    return Step::Done;
}

// Hands on text as soon as it can, so one run of text may reach the handler in several text()
// calls when it spans chunks.
XmlStream::Step XmlStream::textRun(bool final) {
    const std::size_t n = mBuf.size();
    const char* d = mBuf.data();
    // one pass finds the next '<' and the first byte that needs a closer look
    std::size_t firstStop = n;
    const std::size_t less = textEnd(d, mPos, n, firstStop);
    const char* lt = less < n ? d + less : nullptr;
    std::size_t end = lt ? std::size_t(lt - d) : n;
    if (!lt && !final) {
        // hand on what is certainly complete: up to a pending entity or line end
        const std::size_t amp = std::string_view(d + mPos, n - mPos).rfind('&');
        // The last '&' may begin an entity that is cut off. From "a&lt;b&am" the part "a&lt;b" is
        // handed on as "a<b", and "&am" stays until more bytes come.
        if (amp != std::string_view::npos) end = mPos + amp;
        if (end > mPos && d[end - 1] == '\r') --end; // a "\r\n" may be split
        // Only the held back part is left; returning Done here would make feed() loop without
        // moving on.
        if (end == mPos) return Step::NeedMore;
    }
    const std::string_view raw(d + mPos, end - mPos);
    // Outside the root element only white space is allowed, and it is not reported to the handler.
    if (mNameStarts.empty()) {
        for (std::size_t k = 0; k < raw.size(); ++k)
            if (!isSpace(raw[k]))
                return fail(mRootClosed ? Error::JunkAfterRoot : Error::Syntax, mPos + k), Step::Failed;
        mPos = end;
        return (!lt && final) ? Step::Done : Step::Done;
    }
    bool plain = true;
    // firstStop is an index into mBuf, raw starts at mPos, hence the subtraction. When the held
    // back '&' or '\r' was the first stop, it lies at `end`, and the loop has nothing to check.
    for (std::size_t k = std::min(firstStop, end) - mPos; k < raw.size(); ++k) {
        if (!(classOf(raw[k]) & kTextStop)) continue;
        const char u = raw[k];
        // What is left in this class are control characters, which XML text may not contain.
        if (u != '&' && u != '\r') return fail(Error::InvalidCharacter, mPos + k), Step::Failed;
        plain = false;
    }
    if (plain) {
        mHandler.text(raw);
    } else {
        mScratch.clear();
        if (!decode(raw, mPos, mScratch)) return Step::Failed;
        mHandler.text(mScratch);
    }
    mPos = end;
    // feed() turns this into UnexpectedEnd; the text itself has already been handed on.
    if (!lt && final) return Step::NeedMore; // the document ends inside an element
    return Step::Done;
}

// Entities decoded and line ends normalised, appended to `out`.
bool XmlStream::decode(std::string_view raw, std::size_t rawAt, std::string& out) {
    // Goes over raw once and never looks at its own output again, so "&amp;lt;" gives the text
    // "&lt;" and not '<'. rawAt is where raw begins in mBuf and serves for error positions only.
    std::size_t k = 0;
    while (k < raw.size()) {
        std::size_t amp = k;
        while (amp < raw.size() && raw[amp] != '&' && raw[amp] != '\r')
            ++amp;
        if (amp == raw.size()) {
            out.append(raw.substr(k));
            break;
        }
        out.append(raw.substr(k, amp - k));
        if (raw[amp] == '\r') {
            out += '\n';
            k = amp + 1;
            // "\r\n" counts as one line end.
            if (k < raw.size() && raw[k] == '\n') ++k;
            continue;
        }
        const std::size_t semi = raw.find(';', amp + 1);
        // At most 11 characters fit between '&' and ';'. The largest code point, "&#x10FFFF;",
        // needs 8, so the limit leaves room for a few leading zeros.
        if (semi == std::string_view::npos || semi - amp > 12)
            return fail(Error::UndefinedEntity, rawAt + amp);
        const std::string_view ent = raw.substr(amp + 1, semi - amp - 1);
        if (ent == "lt")
            out += '<';
        else if (ent == "gt")
            out += '>';
        else if (ent == "amp")
            out += '&';
        else if (ent == "apos")
            out += '\'';
        else if (ent == "quot")
            out += '"';
        else if (ent.size() > 1 && ent[0] == '#') {
            const bool hex = ent[1] == 'x';
            const std::string_view digits = ent.substr(hex ? 2 : 1);
            std::uint32_t cp = 0;
            bool ok = !digits.empty();
            for (char c : digits) {
                int v;
                if (c >= '0' && c <= '9')
                    v = c - '0';
                else if (hex && c >= 'a' && c <= 'f')
                    v = c - 'a' + 10;
                else if (hex && c >= 'A' && c <= 'F')
                    v = c - 'A' + 10;
                else {
                    ok = false;
                    break;
                }
                // For "&#x41;" cp goes 0, 4, 4 * 16 + 1 = 65, the letter 'A'. The limit is checked
                // after each digit, so cp cannot overflow however many digits follow.
                cp = cp * (hex ? 16 : 10) + std::uint32_t(v);
                if (cp > 0x10FFFF) {
                    ok = false;
                    break;
                }
            }
            // The characters XML 1.0 allows: zero, most control characters, the surrogates, 0xFFFE
            // and 0xFFFF are refused even when written as a number. A '\r' given as "&#13;" is
            // kept, since line ends are normalised in raw, not in `out`.
            const bool allowed = cp == 0x9 || cp == 0xA || cp == 0xD || (cp >= 0x20 && cp < 0xD800) ||
                                 (cp >= 0xE000 && cp <= 0xFFFD) || cp >= 0x10000;
            if (!ok || !allowed) return fail(Error::BadCharacterReference, rawAt + amp);
            appendUtf8(out, cp);
        } else {
            return fail(Error::UndefinedEntity, rawAt + amp);
        }
        k = semi + 1;
    }
    return true;
}

} // namespace gis

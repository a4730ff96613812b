#include "gis/GpxReader.h"

#include "gis/ByteScan.h"
#include "gis/DecimalText.h"
#include "gis/TextEncoding.h"
#include "gis/XmlStream.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringDecoder>
#include <sys/stat.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace gis {

namespace {

constexpr int kTypeField = 0, kUidField = 1, kPartField = 2;
constexpr std::size_t kChunk = 1 << 20; // bytes read (and checked as UTF-8) at a time
constexpr std::size_t kSlice = 1 << 16; // bytes checked and parsed at a time

std::string_view localName(std::string_view n) {
    const auto colon = n.rfind(':');
    return colon == std::string_view::npos ? n : n.substr(colon + 1);
}

bool isSpace(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

bool allSpace(std::string_view s) {
    return std::all_of(s.begin(), s.end(), isSpace);
}

std::string_view trimmed(std::string_view s) {
    while (!s.empty() && isSpace(s.front()))
        s.remove_prefix(1);
    while (!s.empty() && isSpace(s.back()))
        s.remove_suffix(1);
    return s;
}

// Short names compared in place rather than by a call.
bool sameBytes(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (a[i] != b[i]) return false;
    return true;
}

bool equalsNoCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        char x = a[i], y = b[i];
        if (x >= 'A' && x <= 'Z') x = char(x - 'A' + 'a');
        if (y >= 'A' && y <= 'Z') y = char(y - 'A' + 'a');
        if (x != y) return false;
    }
    return true;
}

QString fileLabel(const QString& path) {
    return QDir::toNativeSeparators(path);
}

// ---- UTF-8 repair -----------------------------------------------------------

// Length of the UTF-8 sequence at p: 1..4 when valid, 0 when invalid (*bad
// then holds the bytes to replace), -1 when valid so far but cut by `end`.
int sequenceAt(const unsigned char* p, const unsigned char* end, int* bad) {
    const unsigned char b = p[0];
    int n;
    unsigned char lo = 0x80, hi = 0xBF; // bounds of the second byte
    if (b < 0x80) return 1;
    if (b >= 0xC2 && b <= 0xDF)
        n = 2;
    else if (b >= 0xE0 && b <= 0xEF) {
        n = 3;
        if (b == 0xE0) lo = 0xA0;
        if (b == 0xED) hi = 0x9F; // no surrogates
    } else if (b >= 0xF0 && b <= 0xF4) {
        n = 4;
        if (b == 0xF0) lo = 0x90;
        if (b == 0xF4) hi = 0x8F;
    } else {
        *bad = 1;
        return 0;
    }
    for (int k = 1; k < n; ++k) {
        if (p + k >= end) return -1;
        const unsigned char c = p[k];
        if (k == 1 ? (c < lo || c > hi) : (c < 0x80 || c > 0xBF)) {
            *bad = k; // the valid start is replaced as one character
            return 0;
        }
    }
    return n;
}

// Streams a document's bytes through, replacing invalid UTF-8 by U+FFFD.
class Utf8Repair {
public:
    // Returns the text to parse for the next `n` bytes at `data` (the bytes
    // themselves when they are valid). A sequence cut by the end is kept back
    // unless `final`. `firstBadLine` gets the line of the first invalid byte.
    std::string_view feed(const char* data, std::size_t n, bool final) {
        std::string_view in(data, n);
        if (!mCarry.empty()) {
            mJoined.assign(mCarry);
            mJoined.append(in);
            mCarry.clear();
            in = mJoined;
        }
        const auto* p = reinterpret_cast<const unsigned char*>(in.data());
        const auto* end = p + in.size();
        const auto* q = p;
        bool repaired = false;
        while (q < end) {
            // fast over plain ASCII, 32 bytes at a time, then eight
            while (end - q >= 32) {
                std::uint64_t w[4];
                std::memcpy(w, q, 32);
                if ((w[0] | w[1] | w[2] | w[3]) & 0x8080808080808080ULL) break;
                q += 32;
            }
            while (end - q >= 8) {
                std::uint64_t w;
                std::memcpy(&w, q, 8);
                if (w & 0x8080808080808080ULL) break;
                q += 8;
            }
            if (q >= end) break;
            if (*q < 0x80) {
                ++q;
                continue;
            }
            int bad = 0;
            const int len = sequenceAt(q, end, &bad);
            if (len > 0) {
                q += len;
                continue;
            }
            if (len < 0 && !final) { // cut by the chunk: keep it for the next one
                const auto at = std::size_t(q - p);
                mCarry.assign(in.substr(at));
                if (!repaired) return countLines(in.substr(0, at));
                mOut.append(in.data() + mCopied, at - mCopied);
                return finish();
            }
            if (len < 0) bad = int(end - q);
            if (!repaired) {
                repaired = true;
                mOut.clear();
                mCopied = 0;
            }
            const auto at = std::size_t(q - p);
            if (mFirstBadLine == 0)
                mFirstBadLine = mLines + 1 + int(countNewlines(in.data(), in.data() + at));
            mOut.append(in.data() + mCopied, at - mCopied);
            mOut.append("\xEF\xBF\xBD");
            q += bad;
            mCopied = std::size_t(q - p);
        }
        if (!repaired) return countLines(in);
        mOut.append(in.data() + mCopied, in.size() - mCopied);
        countLines(in);
        return finish();
    }
    int firstBadLine() const { return mFirstBadLine; }

private:
    std::string_view countLines(std::string_view s) {
        if (mFirstBadLine == 0) mLines += int(countNewlines(s.data(), s.data() + s.size()));
        return s;
    }
    std::string_view finish() {
        mCopied = 0;
        return mOut;
    }
    std::string mCarry, mJoined, mOut;
    std::size_t mCopied = 0;
    int mLines = 0;
    int mFirstBadLine = 0;
};

// ---- encodings ----------------------------------------------------------------

// The encoding named in the XML declaration, lower-case; empty if none.
std::string declaredEncoding(std::string_view data) {
    if (data.substr(0, 3) == "\xEF\xBB\xBF") data.remove_prefix(3);
    if (data.substr(0, 5) != "<?xml") return {};
    const auto end = data.find("?>");
    if (end == std::string_view::npos) return {};
    const std::string_view decl = data.substr(0, end);
    const auto at = decl.find("encoding");
    if (at == std::string_view::npos) return {};
    auto q = at + 8;
    while (q < decl.size() && (decl[q] == ' ' || decl[q] == '='))
        ++q;
    if (q >= decl.size() || (decl[q] != '"' && decl[q] != '\'')) return {};
    const char quote = decl[q];
    const auto close = decl.find(quote, q + 1);
    if (close == std::string_view::npos) return {};
    std::string e(decl.substr(q + 1, close - q - 1));
    std::transform(e.begin(), e.end(), e.begin(),
                   [](char c) { return c >= 'A' && c <= 'Z' ? char(c + 32) : c; });
    return e;
}

bool isUtf8Family(const std::string& enc) {
    return enc.empty() || enc == "utf-8" || enc == "utf8" || enc == "us-ascii" || enc == "ascii";
}

QString xmlErrorText(XmlStream::Error e) {
    switch (e) {
    case XmlStream::Error::UnexpectedEnd:
        return QStringLiteral("nieoczekiwany koniec pliku");
    case XmlStream::Error::TagMismatch:
        return QStringLiteral("znacznik zamykający nie pasuje do otwierającego");
    case XmlStream::Error::InvalidCharacter:
        return QStringLiteral("niedozwolony znak");
    case XmlStream::Error::UndefinedEntity:
        return QStringLiteral("nieznana encja");
    case XmlStream::Error::BadCharacterReference:
        return QStringLiteral("błędne odwołanie do znaku");
    case XmlStream::Error::JunkAfterRoot:
        return QStringLiteral("dane po końcu elementu głównego");
    case XmlStream::Error::NoRoot:
        return QStringLiteral("brak elementu głównego");
    default:
        return QStringLiteral("błąd składni");
    }
}

// ---- the document walk -------------------------------------------------------

using Position = XmlStream::Position;

enum class Frame : unsigned char {
    Root,     // the document element
    Ignored,  // and all below it
    Feature,  // wpt, rtept, trkpt: children become its fields
    Line,     // rte, trk
    Segment,  // trkseg
    Field,    // a child of a feature: its direct text
    ExtGroup, // <extensions> or an element within it
};

class Walker final : public XmlStream::Handler {
public:
    explicit Walker(VectorLayer& layer) : mLayer(layer) {
        mLayer.addField(QStringLiteral("GPXTYPE"), FieldType::Text, 0);
        mLayer.addField(QStringLiteral("GPXUID"), FieldType::Number, 10, 0);
        mLayer.addField(QStringLiteral("GPXPART"), FieldType::Number, 10, 0);
    }
    void attach(XmlStream& stream) { mStream = &stream; }

    // Set once the document element has been seen.
    bool rootSeen = false;
    bool notGpx = false;
    QString rootName;
    Position rootAt;
    // A fault of content (a bad coordinate) that stopped the parse.
    QString fault;
    Position faultAt;

    // What is still open at a fault: a line keeps its complete points.
    void closeAtFault() {
        if (mTop == Top::Line) flushLine();
        mTop = Top::None;
    }
    std::uint32_t pointsKept() const { return mPointsKept; }

private:
    enum class Top { None, Waypoint, Line };

    // Only the innermost open element collects text (a field's nested
    // elements are skipped, a group drops its own text), so one text buffer
    // serves them all.
    struct Open {
        Frame kind = Frame::Root;
        bool elementChild = false; // an ExtGroup element with element children
        std::uint32_t nameAt = 0;  // Field and ExtGroup: the local name in mNameArena
    };

    struct PendingValue {
        int field;
        std::uint32_t offset, length;
    };
    struct PendingPoint {
        Point p;
        int part;
        std::uint32_t valuesBegin, valuesEnd;
    };

    void startElement(std::string_view name, std::span<const XmlStream::Attribute> atts) override {
        start(name, atts);
    }
    void endElement() override { end(); }
    void text(std::string_view s) override { characters(s, false); }
    void cdata(std::string_view s) override {
        markup();
        characters(s, true);
    }
    void markup() override {
        if (mIgnored == 0) flushSegment();
    }

    Position here() const { return mStream->tokenPosition(); }

    // The open element's text is collected at the end of mArena, where its
    // value stays: [mTextAt, mSegmentAt) the text so far, [mSegmentAt, end)
    // the run since the last piece of markup.
    std::string_view textSoFar() const {
        return std::string_view(mArena).substr(mTextAt, mSegmentAt - mTextAt);
    }
    std::string_view segment() const { return std::string_view(mArena).substr(mSegmentAt); }
    void dropText() {
        mArena.resize(mTextAt);
        mSegmentAt = mTextAt;
    }

    // Text between two pieces of markup counts unless it is only white space.
    void flushSegment() {
        if (mSegmentAt == mArena.size()) return;
        if (allSpace(segment()))
            mArena.resize(mSegmentAt);
        else
            mSegmentAt = std::uint32_t(mArena.size());
    }

    void characters(std::string_view s, bool cdata) {
        if (mIgnored > 0 || mStack.empty()) return;
        Open& o = mStack.back();
        if (o.kind != Frame::Field && o.kind != Frame::ExtGroup) return;
        if (o.kind == Frame::ExtGroup && o.elementChild) return;
        mArena.append(s);
        // a CDATA section counts even when it is only white space (markup
        // before it has ended the run)
        if (cdata) mSegmentAt = std::uint32_t(mArena.size());
    }

    void push(Frame kind, std::string_view name = {}) {
        Open o;
        o.kind = kind;
        o.nameAt = std::uint32_t(mNameArena.size());
        mNameArena.append(name);
        mStack.push_back(o);
        dropText();
    }

    using Atts = std::span<const XmlStream::Attribute>;

    void start(std::string_view rawName, Atts atts) {
        if (mIgnored > 0) {
            ++mIgnored;
            return;
        }
        const std::string_view name = localName(rawName);
        if (mStack.empty()) {
            rootSeen = true;
            rootAt = here();
            rootName = QString::fromUtf8(rawName.data(), qsizetype(rawName.size()));
            if (name != "gpx") {
                notGpx = true;
                mStream->stop();
                return;
            }
            push(Frame::Root);
            return;
        }
        Open& parent = mStack.back();
        switch (parent.kind) {
        case Frame::Root:
            if (name == "wpt") {
                if (!beginPoint(atts, rawName, -1)) return;
                mTop = Top::Waypoint;
                push(Frame::Feature);
            } else if (name == "rte" || name == "trk") {
                beginLine(name == "trk");
                push(Frame::Line);
            } else {
                ++mIgnored;
            }
            return;
        case Frame::Line:
            if (mTrack && name == "trkseg") {
                ++mPart;
                mStarts.push_back(std::uint32_t(mPoints.size()));
                push(Frame::Segment);
            } else if (!mTrack && name == "rtept") {
                if (!beginPoint(atts, rawName, 0)) return;
                push(Frame::Feature);
            } else {
                featureChild(name);
            }
            return;
        case Frame::Segment:
            if (name == "trkpt") {
                if (!beginPoint(atts, rawName, mPart)) return;
                push(Frame::Feature);
            } else {
                ++mIgnored;
            }
            return;
        case Frame::Feature:
            featureChild(name);
            return;
        case Frame::Field:
            flushSegment();
            ++mIgnored; // nested elements outside <extensions> are not fields
            mFieldNested = true;
            return;
        case Frame::ExtGroup:
            if (!parent.elementChild) {
                parent.elementChild = true; // a group, not a leaf: its own text does not count
                dropText();
            }
            push(Frame::ExtGroup, name);
            return;
        case Frame::Ignored:
            ++mIgnored;
            return;
        }
    }

    void featureChild(std::string_view name) {
        if (name == "extensions") {
            push(Frame::ExtGroup);
            mStack.back().elementChild = true; // <extensions> itself is no field
        } else {
            push(Frame::Field, name);
        }
    }

    void end() {
        if (mIgnored > 0) {
            if (--mIgnored == 0 && mFieldNested) {
                mFieldNested = false;
                markup(); // the nested element ends a run of the field's text
            }
            return;
        }
        if (mStack.empty()) return;
        const Open o = mStack.back();
        mStack.pop_back();
        const std::string_view ownName = std::string_view(mNameArena).substr(o.nameAt);
        switch (o.kind) {
        case Frame::Field:
        case Frame::ExtGroup:
            if (!o.elementChild) {
                // one run of text (the usual case) is taken as it is
                const std::string_view t =
                    mTextAt == mSegmentAt ? trimmed(segment()) : (flushSegment(), trimmed(textSoFar()));
                if (t.empty()) {
                    dropText();
                } else {
                    addValue(fieldFor(ownName), std::uint32_t(t.data() - mArena.data()),
                             std::uint32_t(t.size()));
                    mTextAt = mSegmentAt = std::uint32_t(mArena.size()); // the value stays where it is
                }
            }
            break;
        case Frame::Feature:
            mPoints.back().valuesEnd = std::uint32_t(mValues.size());
            mPointOpen = false;
            if (mTop == Top::Waypoint) {
                flushWaypoint();
                mTop = Top::None;
            }
            break;
        case Frame::Line:
            flushLine();
            mTop = Top::None;
            break;
        default:
            break;
        }
        mNameArena.resize(o.nameAt);
    }

    static QString qs(std::string_view s) { return QString::fromUtf8(s.data(), qsizetype(s.size())); }

    bool coordinate(Atts atts, std::string_view attr, std::string_view element, double& v) {
        const XmlStream::Attribute* found = nullptr;
        for (const auto& a : atts)
            if (sameBytes(a.name, attr)) {
                found = &a;
                break;
            }
        if (!found) {
            fault = QStringLiteral("element <%1> nie ma atrybutu %2.").arg(qs(element), qs(attr));
            return false;
        }
        const std::string_view value = found->value;
        std::string_view s = trimmed(value);
        // xsd:decimal allows a leading '+', from_chars does not
        if (s.size() > 1 && s.front() == '+' && s[1] != '-' && s[1] != '+') s.remove_prefix(1);
        if (s.empty() || !parseDecimal(s, v) || !std::isfinite(v)) {
            fault = QStringLiteral("atrybut %1=\"%2\" elementu <%3> nie jest liczbą.")
                        .arg(qs(attr), qs(value), qs(element));
            return false;
        }
        return true;
    }

    bool beginPoint(Atts atts, std::string_view element, int part) {
        Point p;
        if (!coordinate(atts, "lon", element, p.x) || !coordinate(atts, "lat", element, p.y)) {
            faultAt = here();
            mStream->stop();
            return false;
        }
        if (mTop == Top::None) resetPending(); // a waypoint
        mPoints.push_back({p, part, std::uint32_t(mValues.size()), std::uint32_t(mValues.size())});
        mPointOpen = true;
        return true;
    }

    void beginLine(bool track) {
        resetPending();
        mTop = Top::Line;
        mTrack = track;
        mPart = -1;
    }

    void resetPending() {
        mPoints.clear();
        mStarts.clear();
        mValues.clear();
        mLineValues.clear();
        mArena.clear();
        mTextAt = mSegmentAt = 0;
        mPointOpen = false;
    }

    // A value whose bytes are [offset, offset + length) of mArena.
    void addValue(int field, std::uint32_t offset, std::uint32_t length) {
        const PendingValue v{field, offset, length};
        if (mPointOpen)
            mValues.push_back(v);
        else
            mLineValues.push_back(v);
    }

    void setValues(std::uint32_t i, const PendingValue* b, const PendingValue* e) {
        for (const PendingValue* v = b; v != e; ++v)
            mLayer.setTextUtf8(i, v->field, std::string_view(mArena).substr(v->offset, v->length), true);
    }

    void flushWaypoint() {
        const PendingPoint& pp = mPoints.back();
        const std::uint32_t i = mLayer.addPoint(pp.p).index();
        setType(i, "wpt");
        setValues(i, mValues.data() + pp.valuesBegin, mValues.data() + pp.valuesEnd);
        ++mPointsKept;
        resetPending();
    }

    // The line first (all vertices known now), then its own points.
    void flushLine() {
        if (mPointOpen) { // cut inside a point: that point is not complete
            mValues.resize(mPoints.back().valuesBegin);
            mPoints.pop_back();
            mPointOpen = false;
        }
        mPts.clear();
        mPts.reserve(mPoints.size());
        for (const auto& pp : mPoints)
            mPts.push_back(pp.p);
        for (auto& s : mStarts)
            s = std::min<std::uint32_t>(s, std::uint32_t(mPts.size()));
        // one part per segment; a single segment is the layer's "one part" form
        std::span<const std::uint32_t> starts;
        if (mStarts.size() > 1) starts = mStarts;
        reserveFor(1 + std::uint32_t(mPts.size()), 2 * mPts.size());
        const std::uint32_t li = mLayer.addShape(ShapeType::Line, mPts, starts).index();
        setType(li, mTrack ? "trk" : "rte");
        setValues(li, mLineValues.data(), mLineValues.data() + mLineValues.size());
        // the points' own columns in runs; each point's values after them, as
        // a value of the same name joins the text already there
        const std::uint32_t first = li + 1, count = std::uint32_t(mPoints.size());
        mLayer.addPoints(mPts);
        mLayer.fillTextUtf8(first, first + count, kTypeField, "wptI");
        mLayer.fillValue(first, first + count, kUidField, Value(double(li) + 1));
        for (std::uint32_t k = 0; k < count;) {
            std::uint32_t e = k + 1;
            while (e < count && mPoints[e].part == mPoints[k].part)
                ++e;
            mLayer.fillValue(first + k, first + e, kPartField, Value(double(std::max(mPoints[k].part, 0))));
            k = e;
        }
        for (std::uint32_t k = 0; k < count; ++k) {
            const PendingPoint& pp = mPoints[k];
            setValues(first + k, mValues.data() + pp.valuesBegin, mValues.data() + pp.valuesEnd);
        }
        mPointsKept += count;
        resetPending();
    }

    int fieldFor(std::string_view name) {
        // a point's children come in the same order each time: the field
        // after the last one is the usual answer, then the last one again
        const std::size_t next = mLast + 1 < mNames.size() ? mLast + 1 : 0;
        if (next < mNames.size() && sameBytes(mNames[next].first, name)) {
            mLast = next;
            return mNames[next].second;
        }
        if (mLast < mNames.size() && sameBytes(mNames[mLast].first, name)) return mNames[mLast].second;
        for (std::size_t k = 0; k < mNames.size(); ++k)
            if (sameBytes(mNames[k].first, name)) {
                mLast = k;
                return mNames[k].second;
            }
        for (std::size_t k = 0; k < mNames.size(); ++k)
            if (equalsNoCase(mNames[k].first, name)) {
                mNames.emplace_back(std::string(name), mNames[k].second); // remember this spelling too
                mLast = mNames.size() - 1;
                return mNames[k].second;
            }
        const QString qname = QString::fromUtf8(name.data(), qsizetype(name.size()));
        int f = mLayer.findField(qname); // GPXTYPE etc. in another spelling
        if (f < 0) f = mLayer.addField(qname, FieldType::Text, 0);
        mNames.emplace_back(std::string(name), f);
        mLast = mNames.size() - 1;
        return f;
    }

    void setType(std::uint32_t i, const char* t) { mLayer.setTextUtf8(i, kTypeField, t); }

    XmlStream* mStream = nullptr;
    VectorLayer& mLayer;
    std::vector<Open> mStack;                  // open elements that matter; no recursion over the depth
    std::string mNameArena;                    // names of the open Field and ExtGroup elements
    std::uint32_t mTextAt = 0, mSegmentAt = 0; // the open element's text in mArena (see textSoFar)
    std::size_t mIgnored = 0;                  // depth inside elements that are skipped whole
    bool mFieldNested = false;

    Top mTop = Top::None;
    bool mTrack = false, mPointOpen = false;
    int mPart = -1;
    std::vector<PendingPoint> mPoints;
    std::vector<std::uint32_t> mStarts;
    std::vector<PendingValue> mValues, mLineValues;
    std::string mArena;
    std::vector<Point> mPts;
    std::uint32_t mPointsKept = 0;
    std::size_t mReservedShapes = 0, mReservedPoints = 0;

    // Room for a line and its points: what the first one needs (a dump is
    // usually one track), then growing by doubling.
    void reserveFor(std::uint32_t shapes, std::size_t points) {
        const std::size_t needShapes = mLayer.shapeCount() + std::size_t(shapes);
        const std::size_t needPoints = mLayer.coordinates().size() + points;
        if (needShapes <= mReservedShapes && needPoints <= mReservedPoints) return;
        const bool first = mReservedShapes == 0;
        mReservedShapes = std::max(needShapes, first ? 0 : 2 * mReservedShapes);
        mReservedPoints = std::max(needPoints, first ? 0 : 2 * mReservedPoints);
        if (mReservedShapes > 0xFFFFFFFFu) return;
        mLayer.reserve(std::uint32_t(mReservedShapes),
                       std::uint32_t(std::min<std::size_t>(mReservedPoints, 0xFFFFFFFFu)));
    }

    std::vector<std::pair<std::string, int>> mNames;
    std::size_t mLast = 0;
};

} // namespace

Result<std::unique_ptr<VectorLayer>> readGpx(const QString& path, GpxReadNotes* notes) {
    const QString label = fileLabel(path);
    auto fail = [&](const QString& msg, int line = -1) -> Result<std::unique_ptr<VectorLayer>> {
        return Error(msg, label, line);
    };
    // a device or a pipe could be read for ever: regular files only, links followed
    struct stat st {};
    const QByteArray local = QFile::encodeName(path);
    if (::stat(local.constData(), &st) == 0 && !S_ISREG(st.st_mode))
        return fail(QStringLiteral("Plik %1 nie jest zwykłym plikiem: pominięto go.").arg(label));
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return fail(QStringLiteral("Nie można otworzyć pliku %1: %2.").arg(label, file.errorString()));
    if (::fstat(file.handle(), &st) != 0 || !S_ISREG(st.st_mode))
        return fail(QStringLiteral("Plik %1 nie jest zwykłym plikiem: pominięto go.").arg(label));

    // one read buffer per thread, kept for its next dump: a fresh megabyte
    // per dump came from pages the kernel had to fault in and clear each time
    thread_local const std::unique_ptr<char[]> readBuffer = std::make_unique_for_overwrite<char[]>(kChunk);
    const std::span<char> buf(readBuffer.get(), kChunk);
    qint64 got = file.read(buf.data(), qint64(buf.size()));
    if (got < 0)
        return fail(QStringLiteral("Nie można odczytać pliku %1: %2.").arg(label, file.errorString()));

    // UTF-16 is decoded by Qt, a single-byte code page by iconv; UTF-8
    // (declared, implied or with its mark) is checked and repaired on the way
    const std::string_view head(buf.data(), std::size_t(got));
    const bool le = head.substr(0, 2) == "\xFF\xFE" || head.substr(0, 4) == std::string_view("<\0?\0", 4);
    const bool be = head.substr(0, 2) == "\xFE\xFF" || head.substr(0, 4) == std::string_view("\0<\0?", 4);
    const std::string enc = (le || be) ? std::string() : declaredEncoding(head);
    const bool utf8 = !le && !be && isUtf8Family(enc);
    std::unique_ptr<Utf8Decoder> codePage;
    if (!utf8 && !le && !be) {
        codePage = std::make_unique<Utf8Decoder>(normalizedCodePage(QString::fromStdString(enc)));
        if (!codePage->isValid() || codePage->isIdentity())
            return fail(QStringLiteral("Plik %1: nieobsługiwane kodowanie znaków \"%2\".")
                            .arg(label, QString::fromStdString(enc)));
    }
    QStringDecoder utf16(le ? QStringConverter::Utf16LE : QStringConverter::Utf16BE);

    auto layer = std::make_unique<VectorLayer>(QFileInfo(path).fileName(), path);
    layer->setSupportedTypes(CanAll);
    layer->setCodePage(QStringLiteral("UTF-8"));
    Walker walker(*layer);
    XmlStream stream(walker);
    walker.attach(stream);
    Utf8Repair repair;

    bool ok = true, readFailed = false, first = true;
    std::string decoded;
    for (;;) {
        const bool final = got < qint64(buf.size());
        std::string_view chunk(buf.data(), std::size_t(std::max<qint64>(got, 0)));
        if (first && chunk.substr(0, 3) == "\xEF\xBB\xBF" && utf8) chunk.remove_prefix(3);
        first = false;
        if (utf8) {
            // checked and parsed in slices that stay in cache; a slice ends
            // before a byte that starts a character
            do { // at least once: an empty final read ends the document
                std::size_t cut = chunk.size();
                if (cut > kSlice) {
                    cut = kSlice;
                    while (cut > 0 && (static_cast<unsigned char>(chunk[cut]) & 0xC0) == 0x80)
                        --cut;
                    if (cut == 0) cut = kSlice;
                }
                const bool last = final && cut == chunk.size();
                ok = stream.feed(repair.feed(chunk.data(), cut, last), last);
                chunk.remove_prefix(cut);
            } while (ok && !chunk.empty());
            // the rest of what was read is still checked, so that invalid
            // text in it is noted as when the whole read was checked first
            if (!chunk.empty()) repair.feed(chunk.data(), chunk.size(), final);
        } else {
            if (codePage) {
                decoded = codePage->decode(chunk);
            } else {
                const QString text = utf16.decode(QByteArrayView(chunk.data(), qsizetype(chunk.size())));
                const QByteArray u = text.toUtf8();
                decoded.assign(u.constData(), std::size_t(u.size()));
            }
            ok = stream.feed(decoded, final);
        }
        if (!ok || final) break;
        got = file.read(buf.data(), qint64(buf.size()));
        if (got < 0) {
            readFailed = true;
            break;
        }
    }

    if (walker.notGpx)
        return fail(
            QStringLiteral("Plik %1, wiersz %2, kolumna %3: to nie jest plik GPX (element główny <%4> "
                           "zamiast <gpx>).")
                .arg(label)
                .arg(walker.rootAt.line)
                .arg(walker.rootAt.column)
                .arg(walker.rootName),
            walker.rootAt.line);
    QString reason;
    Position at;
    Error damaged;
    if (readFailed) {
        reason = QStringLiteral("błąd odczytu (%1).").arg(file.errorString());
        at = stream.tokenPosition();
    } else if (!walker.fault.isEmpty()) {
        reason = walker.fault;
        at = walker.faultAt;
    } else if (!ok) {
        reason = QStringLiteral("niepoprawny dokument XML (%1).").arg(xmlErrorText(stream.error()));
        at = stream.errorPosition();
    }
    if (!reason.isEmpty()) {
        if (!walker.rootSeen)
            return fail(QStringLiteral("Plik %1, wiersz %2, kolumna %3: %4")
                            .arg(label)
                            .arg(at.line)
                            .arg(at.column)
                            .arg(reason),
                        at.line);
        walker.closeAtFault();
        const QString damage = QStringLiteral("Plik %1 uszkodzony w wierszu %2, kolumnie %3: zachowano %4 "
                                              "punktów. Przyczyna: %5")
                                   .arg(label)
                                   .arg(at.line)
                                   .arg(at.column)
                                   .arg(walker.pointsKept())
                                   .arg(reason);
        damaged = Error(damage, label, at.line);
        if (notes) notes->pointsKept = walker.pointsKept();
    }
    if (repair.firstBadLine() > 0) {
        const QString bad = QStringLiteral("Plik %1, wiersz %2: niepoprawne znaki UTF-8 zastąpiono znakiem "
                                           "U+FFFD.")
                                .arg(label)
                                .arg(repair.firstBadLine());
        if (notes) notes->invalidText = bad;
    }
    layer->setDirty(false);
    return {std::move(layer), std::move(damaged)};
}

} // namespace gis

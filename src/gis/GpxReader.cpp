#include "gis/GpxReader.h"

#include "gis/TextEncoding.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <pugixml.hpp>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

namespace gis {

namespace {

constexpr int kTypeField = 0, kUidField = 1, kPartField = 2;

std::string_view localName(const char* name) {
    std::string_view n(name);
    const auto colon = n.rfind(':');
    return colon == std::string_view::npos ? n : n.substr(colon + 1);
}

bool isSpace(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

std::string_view trimmed(std::string_view s) {
    while (!s.empty() && isSpace(s.front()))
        s.remove_prefix(1);
    while (!s.empty() && isSpace(s.back()))
        s.remove_suffix(1);
    return s;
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

// The text of an element (all its text and CDATA children), or empty if it has
// element children mixed in only with white space.
std::string_view directText(pugi::xml_node n, std::string& scratch) {
    pugi::xml_node first = n.first_child();
    if (!first) return {};
    if (!first.next_sibling()) { // the usual case: one text node
        const auto t = first.type();
        return (t == pugi::node_pcdata || t == pugi::node_cdata) ? trimmed(first.value())
                                                                 : std::string_view();
    }
    scratch.clear();
    for (pugi::xml_node c = first; c; c = c.next_sibling()) {
        const auto t = c.type();
        if (t == pugi::node_pcdata || t == pugi::node_cdata) scratch.append(c.value());
    }
    return trimmed(scratch);
}

// A failure with the byte offset it happened at (line computed only then).
struct Failure {
    QString what; // Polish text after "Plik X, wiersz N: "
    std::ptrdiff_t offset = -1;
};

class Builder {
public:
    Builder(VectorLayer& layer) : mLayer(layer) {
        mLayer.addField(QStringLiteral("GPXTYPE"), FieldType::Text, 0);
        mLayer.addField(QStringLiteral("GPXUID"), FieldType::Number, 10, 0);
        mLayer.addField(QStringLiteral("GPXPART"), FieldType::Number, 10, 0);
    }

    bool run(pugi::xml_node root) {
        for (pugi::xml_node n = root.first_child(); n; n = n.next_sibling()) {
            if (n.type() != pugi::node_element) continue;
            const auto name = localName(n.name());
            if (name == "wpt") {
                if (!waypoint(n)) return false;
            } else if (name == "rte" || name == "trk") {
                if (!line(n, name == "trk")) return false;
            }
        }
        return true;
    }

    Failure failure;

private:
    bool coordinates(pugi::xml_node n, Point& p) {
        return coordinate(n, "lon", p.x) && coordinate(n, "lat", p.y);
    }

    bool coordinate(pugi::xml_node n, const char* attr, double& v) {
        const pugi::xml_attribute a = n.attribute(attr);
        if (!a) {
            failure = {QStringLiteral("element <%1> nie ma atrybutu %2.")
                           .arg(QString::fromUtf8(n.name()), QLatin1String(attr)),
                       n.offset_debug()};
            return false;
        }
        std::string_view s = trimmed(a.value());
        // xsd:decimal allows a leading '+', from_chars does not
        if (s.size() > 1 && s.front() == '+' && s[1] != '-' && s[1] != '+') s.remove_prefix(1);
        const char* end = s.data() + s.size();
        auto r = std::from_chars(s.data(), end, v);
        if (r.ec != std::errc() || r.ptr != end || s.empty() || !std::isfinite(v)) {
            failure = {
                QStringLiteral("atrybut %1=\"%2\" elementu <%3> nie jest liczbą.")
                    .arg(QLatin1String(attr), QString::fromUtf8(a.value()), QString::fromUtf8(n.name())),
                n.offset_debug()};
            return false;
        }
        return true;
    }

    bool waypoint(pugi::xml_node n) {
        Point p;
        if (!coordinates(n, p)) return false;
        const std::uint32_t i = mLayer.addPoint(p).index();
        setType(i, "wpt");
        children(i, n);
        return true;
    }

    // A route or track: its shape first (all vertices known up front), then its
    // own fields and points in document order.
    bool line(pugi::xml_node n, bool track) {
        mPts.clear();
        mStarts.clear();
        const char* pointName = track ? "trkpt" : "rtept";
        if (track) {
            for (pugi::xml_node seg = n.first_child(); seg; seg = seg.next_sibling()) {
                if (seg.type() != pugi::node_element || localName(seg.name()) != "trkseg") continue;
                mStarts.push_back(std::uint32_t(mPts.size()));
                for (pugi::xml_node pt = seg.first_child(); pt; pt = pt.next_sibling())
                    if (pt.type() == pugi::node_element && localName(pt.name()) == pointName) {
                        Point p;
                        if (!coordinates(pt, p)) return false;
                        mPts.push_back(p);
                    }
            }
        } else {
            for (pugi::xml_node pt = n.first_child(); pt; pt = pt.next_sibling())
                if (pt.type() == pugi::node_element && localName(pt.name()) == pointName) {
                    Point p;
                    if (!coordinates(pt, p)) return false;
                    mPts.push_back(p);
                }
        }
        // one part per segment; a single segment is the layer's "one part" form
        std::span<const std::uint32_t> starts;
        if (mStarts.size() > 1) starts = mStarts;
        const std::uint32_t li = mLayer.addShape(ShapeType::Line, mPts, starts).index();
        setType(li, track ? "trk" : "rte");
        const double uid = double(li) + 1;

        std::size_t k = 0; // next vertex
        int part = -1;
        auto addVertex = [&](pugi::xml_node pt) {
            const std::uint32_t pi = mLayer.addPoint(mPts[k++]).index();
            setType(pi, "wptI");
            mLayer.setValue(pi, kUidField, Value(uid));
            mLayer.setValue(pi, kPartField, Value(double(track ? part : 0)));
            children(pi, pt);
        };
        for (pugi::xml_node c = n.first_child(); c; c = c.next_sibling()) {
            if (c.type() != pugi::node_element) continue;
            const auto name = localName(c.name());
            if (track && name == "trkseg") {
                ++part;
                for (pugi::xml_node pt = c.first_child(); pt; pt = pt.next_sibling())
                    if (pt.type() == pugi::node_element && localName(pt.name()) == pointName) addVertex(pt);
            } else if (!track && name == pointName) {
                addVertex(c);
            } else {
                child(li, c);
            }
        }
        return true;
    }

    void children(std::uint32_t i, pugi::xml_node n) {
        for (pugi::xml_node c = n.first_child(); c; c = c.next_sibling())
            if (c.type() == pugi::node_element) child(i, c);
    }

    void child(std::uint32_t i, pugi::xml_node c) {
        const auto name = localName(c.name());
        if (name == "extensions") {
            extensions(i, c);
            return;
        }
        const std::string_view text = directText(c, mScratch);
        if (!text.empty()) setField(i, name, text);
    }

    void extensions(std::uint32_t i, pugi::xml_node n) {
        for (pugi::xml_node c = n.first_child(); c; c = c.next_sibling()) {
            if (c.type() != pugi::node_element) continue;
            if (c.find_child([](pugi::xml_node x) { return x.type() == pugi::node_element; }))
                extensions(i, c);
            else if (const std::string_view text = directText(c, mScratch); !text.empty())
                setField(i, localName(c.name()), text);
        }
    }

    void setField(std::uint32_t i, std::string_view name, std::string_view text) {
        mLayer.setTextUtf8(i, fieldFor(name), text, true);
    }

    int fieldFor(std::string_view name) {
        if (mLast < mNames.size() && mNames[mLast].first == name) return mNames[mLast].second;
        for (std::size_t k = 0; k < mNames.size(); ++k)
            if (mNames[k].first == name) {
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

    VectorLayer& mLayer;
    std::vector<Point> mPts;
    std::vector<std::uint32_t> mStarts;
    std::vector<std::pair<std::string, int>> mNames;
    std::size_t mLast = 0;
    std::string mScratch;
};

QString fileLabel(const QString& path) {
    return QDir::toNativeSeparators(path);
}

// The encoding named in the XML declaration, lower-case; empty if none.
std::string declaredEncoding(const QByteArray& data) {
    if (!data.startsWith("<?xml")) return {};
    const qsizetype end = data.indexOf("?>");
    if (end < 0) return {};
    const QByteArray decl = data.left(end);
    const qsizetype at = decl.indexOf("encoding");
    if (at < 0) return {};
    qsizetype q = at + 8;
    while (q < decl.size() && (decl[q] == ' ' || decl[q] == '='))
        ++q;
    if (q >= decl.size() || (decl[q] != '"' && decl[q] != '\'')) return {};
    const char quote = decl[q];
    const qsizetype close = decl.indexOf(quote, q + 1);
    if (close < 0) return {};
    return decl.mid(q + 1, close - q - 1).toLower().toStdString();
}

bool isUtf(const std::string& enc) {
    return enc.empty() || enc == "utf-8" || enc == "utf8" || enc == "us-ascii" || enc == "ascii" ||
           enc.rfind("utf-16", 0) == 0 || enc.rfind("utf-32", 0) == 0;
}

// Converts a single-byte encoded document to UTF-8; false if the encoding is unknown.
bool toUtf8(const std::string& enc, QByteArray& data) {
    const Utf8Decoder decoder(normalizedCodePage(QString::fromStdString(enc)));
    if (!decoder.isValid()) return false;
    const std::string out = decoder.decode(std::string_view(data.constData(), std::size_t(data.size())));
    data = QByteArray(out.data(), qsizetype(out.size()));
    return true;
}

// Line of a byte offset, from a fresh read of the file (the parse works in
// place, so its buffer is no longer the file's text).
int lineAt(const QString& path, const std::string& enc, std::ptrdiff_t offset) {
    if (offset < 0) return 0;
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) return 0;
    QByteArray data = f.readAll();
    if (!isUtf(enc)) toUtf8(enc, data);
    const auto end = std::min<std::ptrdiff_t>(offset, data.size());
    return 1 + int(std::count(data.constData(), data.constData() + end, '\n'));
}

QString parseErrorText(pugi::xml_parse_status s) {
    switch (s) {
    case pugi::status_unrecognized_tag:
        return QStringLiteral("nierozpoznany znacznik");
    case pugi::status_bad_pi:
        return QStringLiteral("błędna instrukcja przetwarzania");
    case pugi::status_bad_comment:
        return QStringLiteral("błędny komentarz");
    case pugi::status_bad_cdata:
        return QStringLiteral("błędna sekcja CDATA");
    case pugi::status_bad_doctype:
        return QStringLiteral("błędna deklaracja DOCTYPE");
    case pugi::status_bad_pcdata:
        return QStringLiteral("błędny tekst");
    case pugi::status_bad_start_element:
        return QStringLiteral("błędny znacznik otwierający");
    case pugi::status_bad_attribute:
        return QStringLiteral("błędny atrybut");
    case pugi::status_bad_end_element:
        return QStringLiteral("błędny znacznik zamykający");
    case pugi::status_end_element_mismatch:
        return QStringLiteral("znacznik zamykający nie pasuje do otwierającego");
    case pugi::status_append_invalid_root:
    case pugi::status_no_document_element:
        return QStringLiteral("brak elementu głównego");
    default:
        return QStringLiteral("niepoprawny dokument XML");
    }
}

} // namespace

std::unique_ptr<VectorLayer> readGpx(const QString& path, QString* error) {
    auto fail = [&](const QString& msg) -> std::unique_ptr<VectorLayer> {
        if (error) *error = msg;
        return nullptr;
    };
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return fail(
            QStringLiteral("Nie można otworzyć pliku %1: %2.").arg(fileLabel(path), file.errorString()));
    QByteArray data = file.readAll();
    file.close();

    auto encoding = pugi::encoding_auto;
    const std::string enc = declaredEncoding(data);
    if (!isUtf(enc)) {
        if (!toUtf8(enc, data))
            return fail(QStringLiteral("Plik %1: nieobsługiwane kodowanie znaków \"%2\".")
                            .arg(fileLabel(path), QString::fromStdString(enc)));
        encoding = pugi::encoding_utf8;
    }

    pugi::xml_document doc;
    // line ends normalised to one line feed, as XML requires of every reader
    const unsigned options = pugi::parse_cdata | pugi::parse_escapes | pugi::parse_eol;
    const pugi::xml_parse_result res =
        doc.load_buffer_inplace(data.data(), std::size_t(data.size()), options, encoding);
    if (!res)
        return fail(QStringLiteral("Plik %1, wiersz %2: niepoprawny dokument XML (%3).")
                        .arg(fileLabel(path))
                        .arg(lineAt(path, enc, res.offset))
                        .arg(parseErrorText(res.status)));
    const pugi::xml_node root = doc.document_element();
    if (!root || localName(root.name()) != "gpx")
        return fail(
            QStringLiteral("Plik %1, wiersz %2: to nie jest plik GPX (element główny <%3> zamiast <gpx>).")
                .arg(fileLabel(path))
                .arg(lineAt(path, enc, root ? root.offset_debug() : 0))
                .arg(QString::fromUtf8(root ? root.name() : "")));

    auto layer = std::make_unique<VectorLayer>(QFileInfo(path).fileName(), path);
    layer->setSupportedTypes(CanAll);
    layer->setCodePage(QStringLiteral("UTF-8"));
    Builder builder(*layer);
    if (!builder.run(root))
        return fail(QStringLiteral("Plik %1, wiersz %2: %3")
                        .arg(fileLabel(path))
                        .arg(lineAt(path, enc, builder.failure.offset))
                        .arg(builder.failure.what));
    layer->setDirty(false);
    return layer;
}

} // namespace gis

#pragma once
// The query language of sections, searches and the attribute search:
//   FIELD op literal   with op one of = <> > >= < <=
//   literals: 'text' (a quote doubled inside), numbers (either decimal separator)
//   virtual fields GIS_UID, GIS_SELECTED, GIS_AREA, GIS_LENGTH; TRUE / FALSE
//   AND, OR, NOT and brackets; keywords and field names without regard to case.
// Comparisons follow the field's type: numbers numerically, dates as dates (a
// literal may be the short-date text of the locale or yyyy-mm-dd), logical as
// booleans, text without regard to case. A missing value compares as the empty
// text / never equal to a number. Parsed once, then bound to a layer and
// evaluated per shape; a text that does not parse gives an error, never a crash.
#include <QString>
#include <cstdint>
#include <memory>

namespace gis {

class VectorLayer;
struct QueryNode;

class BoundQuery;

class Query {
public:
    Query();  // matches everything
    // Parses `text`; a blank text matches everything. On error returns an
    // invalid query and, if given, sets *error to a message naming the query
    // and the position.
    static Query parse(const QString& text, QString* error = nullptr);
    bool isValid() const { return mValid; }
    bool matchesAll() const { return mValid && !mRoot; }
    bool usesSelection() const { return mUsesSelection; }
    const QString& text() const { return mText; }
    // Resolves field names against a layer; unknown fields compare as null.
    BoundQuery bind(const VectorLayer& layer) const;

private:
    std::shared_ptr<const QueryNode> mRoot;
    QString mText;
    bool mValid = true;
    bool mUsesSelection = false;
    friend class BoundQuery;
};

class BoundQuery {
public:
    bool matches(std::uint32_t index) const;
private:
    friend class Query;
    const VectorLayer* mLayer = nullptr;
    std::shared_ptr<const QueryNode> mRoot;  // nodes with field indices resolved for mLayer
    bool mValid = true;
};

} // namespace gis

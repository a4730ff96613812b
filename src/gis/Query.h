#pragma once
// The query language of sections, searches and the attribute search:
//   FIELD op literal   with op one of = <> > >= < <=  (!= is taken for <>)
//   FIELD: a name of letters, digits and '_', or "any name" / [any name]
//   literals: 'text' (a quote doubled inside), numbers (either decimal
//   separator, optional sign and exponent), TRUE / FALSE
//   virtual fields GIS_UID, GIS_SELECTED, GIS_AREA, GIS_LENGTH (they win over
//   layer fields of the same name)
//   NOT binds tighter than AND, AND tighter than OR; brackets group.
// Keywords and field names are matched without regard to case.
//
// Comparisons follow the field's type:
//   text     - without regard to case (Unicode case folding), so the thematic
//              colouring's TLV_USER = 'value' meets every spelling of value;
//              a null text is the empty text; against a number literal the
//              text is read as a number (unreadable: a null number)
//   number   - numerically; a quoted literal is read as a number (either
//              separator), and if it is no number both sides compare as text
//   date     - as dates; a literal may be the locale's short date (as toText
//              writes it), yyyy-mm-dd or yyyymmdd; a literal that is no date
//              compares with the date's text
//   logical  - false < true; literals TRUE/FALSE, or quoted True/False, T/F,
//              Y/N, Tak/Nie, 1/0; any other text compares with "True"/"False"
// A null number, date or logical value equals nothing: '=' and ordering are
// false for it, '<>' is true. An unknown field is null.
//
// Parsed once, then bound to a layer and evaluated per shape; a text that does
// not parse gives an error with a Polish message naming the query and the
// position (1-based character), never a crash.
#include "gis/Result.h"

#include <QString>
#include <cstdint>
#include <memory>
#include <vector>

namespace gis {

class VectorLayer;
struct QueryNode;
struct BoundQueryData;

class BoundQuery;

class Query {
public:
    Query(); // matches everything
    // Parses `text`; a blank text matches everything. A text that does not
    // parse gives an error naming the query and the position (its object is
    // the query's text).
    static Result<Query> parse(const QString& text);
    bool matchesAll() const { return !mRoot; }
    bool usesSelection() const { return mUsesSelection; }
    const QString& text() const { return mText; }
    // Resolves field names against a layer; unknown fields compare as null.
    // The bound query refers to the layer, which must outlive it and must not
    // change its fields meanwhile (values may change: they are read live).
    BoundQuery bind(const VectorLayer& layer) const;

private:
    std::shared_ptr<const QueryNode> mRoot;
    QString mText;
    bool mUsesSelection = false;
    friend class BoundQuery;
};

// Thread safety: matches() may be called from several threads at once.
class BoundQuery {
public:
    bool matches(std::uint32_t index) const;
    // When the whole query is one comparison on a dictionary-encoded text
    // field: the result per dictionary code as bound ([0] = null) and, in
    // *field, that field; otherwise nullptr.
    const std::vector<std::uint8_t>* codeResults(int* field) const;

private:
    friend class Query;
    const VectorLayer* mLayer = nullptr;
    std::shared_ptr<const BoundQueryData> mData; // nodes with field indices resolved for mLayer
};

// Writes a text as one literal of the language: in single quotes, quotes doubled.
QString quoteLiteral(const QString& text);

} // namespace gis

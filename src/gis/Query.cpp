/*
 * Turns a text condition on a layer's fields into a test that can be run for each shape.
 * Query::parse drives the Parser, which pulls tokens from the Lexer and builds a tree of
 * QueryNode; syntax errors travel as ParseError exceptions and become a Result there. Query::bind
 * resolves that tree against one layer into a flat list of BoundNode, choosing for each comparison
 * how the value is read and converting the literal once. BoundQuery::matches then walks the bound
 * nodes for a shape index. Bound data holds plain pointers to the layer and its columns, so these
 * must outlive it.
 */
#include "gis/Query.h"

#include "gis/Column.h"
#include "gis/VectorLayer.h"

#include <QLocale>
#include <cmath>
#include <vector>

namespace gis {

// ------------------------------------------------------------------ syntax

enum class CompareOp : unsigned char { Eq, Ne, Gt, Ge, Lt, Le };
// How the literal was written, not what the field wants; bindCompare converts it to suit the
// column.
enum class LiteralKind : unsigned char { Text, Number, Bool };

// One node of the parsed condition. "a = 1 AND b = 2 AND c = 3" is a single And node with three
// operands. Nodes are handed out as pointers to const, so a tree can be shared and bound to
// several layers.
struct QueryNode {
    enum class Kind : unsigned char { And, Or, Not, Compare } kind = Kind::Compare;
    // And / Or: the operands of a whole chain (flat, so that a long chain
    // needs no deep recursion); Not: one operand
    std::vector<std::shared_ptr<const QueryNode>> operands;
    // Compare
    QString field;
    CompareOp op = CompareOp::Eq;
    LiteralKind literal = LiteralKind::Text;
    QString literalText; // the text as written (without quotes for text)
    // Set only for Number literals, as boolean is only for Bool ones; literalText is filled for
    // all three kinds.
    double number = 0;
    bool boolean = false;
};

namespace {

// Counts grammar levels, not brackets. One pair of brackets passes through orExpr, andExpr,
// notExpr and primary and so costs 4, while a NOT costs 1: 49 nested pairs are accepted and the
// 50th is refused.
constexpr int kMaxDepth = 200;

// For quoted tokens text holds the content with the quotes removed and doubled ones merged; for
// numbers it is the spelling in the query. number and op mean something only for their own kinds.
struct Token {
    enum class Kind { End, Name, QuotedName, Text, Number, Op, LParen, RParen } kind = Kind::End;
    QString text;
    double number = 0;
    CompareOp op = CompareOp::Eq;
    int pos = 0; // 0-based index into the query text
};

// Thrown by Lexer and Parser and caught in Query::parse. pos is 0-based; the message shows it plus
// one.
struct ParseError {
    int pos;
    QString what;
};

bool isNameChar(QChar c) {
    // Letters and digits are Unicode ones, so a Polish field name needs no quoting; a name with a
    // space or a hyphen does.
    return c.isLetterOrNumber() || c == QLatin1Char('_');
}

// Cuts the query text into tokens on demand, one per call of next(), with mI standing just past
// the last token.
class Lexer {
public:
    explicit Lexer(const QString& s) : mS(s) {}

    Token next() {
        while (mI < mS.size() && mS[mI].isSpace())
            ++mI;
        Token t;
        t.pos = int(mI);
        // The end of the text gives an End token, and gives it again on each further call, so the
        // parser may look ahead freely.
        if (mI >= mS.size()) return t;
        const QChar c = mS[mI];
        if (c == QLatin1Char('(')) {
            ++mI;
            t.kind = Token::Kind::LParen;
            return t;
        }
        if (c == QLatin1Char(')')) {
            ++mI;
            t.kind = Token::Kind::RParen;
            return t;
        }
        if (c == QLatin1Char('\'')) return quoted(t, QLatin1Char('\''), Token::Kind::Text);
        if (c == QLatin1Char('"')) return quoted(t, QLatin1Char('"'), Token::Kind::QuotedName);
        if (c == QLatin1Char('[')) return quoted(t, QLatin1Char(']'), Token::Kind::QuotedName);
        if (c == QLatin1Char('=') || c == QLatin1Char('<') || c == QLatin1Char('>') || c == QLatin1Char('!'))
            return op(t);
        // Tested before names, so a field name that begins with a digit has to be quoted. A sign
        // or separator starts a number only with a digit right behind it: ",5" is one, "- 5" is an
        // error at the '-'.
        if (c.isDigit() || ((c == QLatin1Char('-') || c == QLatin1Char('+') || c == QLatin1Char('.') ||
                             c == QLatin1Char(',')) &&
                            mI + 1 < mS.size() && mS[mI + 1].isDigit()))
            return number(t);
        if (isNameChar(c)) {
            qsizetype j = mI;
            while (j < mS.size() && isNameChar(mS[j]))
                ++j;
            t.kind = Token::Kind::Name;
            t.text = mS.mid(mI, j - mI);
            mI = j;
            return t;
        }
        throw ParseError{t.pos, QStringLiteral("nieoczekiwany znak „%1”").arg(c)};
    }

private:
    // Reads up to the closing character. Inside '...' and "..." a doubled quote stands for one:
    // 'a''b' gives a'b. In [...] the first ']' always ends the name. An empty text is allowed, an
    // empty name is not, and errors point at the opening character.
    Token quoted(Token& t, QChar close, Token::Kind kind) {
        ++mI;
        QString out;
        for (;;) {
            if (mI >= mS.size()) {
                throw ParseError{t.pos, kind == Token::Kind::Text
                                            ? QStringLiteral("niezamknięty tekst w apostrofach")
                                            : QStringLiteral("niezamknięta nazwa pola")};
            }
            const QChar c = mS[mI++];
            if (c == close) {
                if (close != QLatin1Char(']') && mI < mS.size() && mS[mI] == close) {
                    out += c; // doubled quote
                    ++mI;
                    continue;
                }
                break;
            }
            out += c;
        }
        t.kind = kind;
        t.text = out;
        if (kind == Token::Kind::QuotedName && out.isEmpty())
            throw ParseError{t.pos, QStringLiteral("pusta nazwa pola")};
        return t;
    }

    // Takes one character and peeks at the next to find the longest operator. "==" is not one: it
    // comes out as two '=' tokens, and the parser refuses the second.
    Token op(Token& t) {
        const QChar c = mS[mI++];
        const QChar n = mI < mS.size() ? mS[mI] : QChar();
        t.kind = Token::Kind::Op;
        if (c == QLatin1Char('=')) {
            t.op = CompareOp::Eq;
            return t;
        }
        if (c == QLatin1Char('!')) {
            if (n == QLatin1Char('=')) {
                ++mI;
                t.op = CompareOp::Ne;
                return t;
            }
            throw ParseError{t.pos, QStringLiteral("nieoczekiwany znak „!”")};
        }
        if (c == QLatin1Char('<')) {
            if (n == QLatin1Char('>')) {
                ++mI;
                t.op = CompareOp::Ne;
                return t;
            }
            if (n == QLatin1Char('=')) {
                ++mI;
                t.op = CompareOp::Le;
                return t;
            }
            t.op = CompareOp::Lt;
            return t;
        }
        if (n == QLatin1Char('=')) {
            ++mI;
            t.op = CompareOp::Ge;
            return t;
        }
        t.op = CompareOp::Gt;
        return t;
    }

    // Builds a C-locale spelling in s while j runs ahead; mI moves only once the number is
    // accepted.
    Token number(Token& t) {
        qsizetype j = mI;
        QString s;
        if (mS[j] == QLatin1Char('-') || mS[j] == QLatin1Char('+')) s += mS[j++];
        bool sep = false, digits = false;
        while (j < mS.size()) {
            const QChar c = mS[j];
            if (c.isDigit()) {
                s += c;
                digits = true;
                ++j;
                continue;
            }
            // Point and comma both serve as decimal separator, once per number and only before a
            // digit. "1,5" is 1.5, while "1,234.5" stops after 1.234 and leaves ".5" as a token of
            // its own, which the parser refuses.
            if ((c == QLatin1Char('.') || c == QLatin1Char(',')) && !sep && j + 1 < mS.size() &&
                mS[j + 1].isDigit()) {
                s += QLatin1Char('.');
                sep = true;
                ++j;
                continue;
            }
            break;
        }
        // The exponent is taken only if a digit follows: "2e3" is 2000, but in "2e" the 'e' stays
        // unread and the next test rejects it.
        if (digits && j + 1 < mS.size() && (mS[j] == QLatin1Char('e') || mS[j] == QLatin1Char('E'))) {
            qsizetype k = j + 1;
            QString e = QStringLiteral("e");
            if (k < mS.size() && (mS[k] == QLatin1Char('-') || mS[k] == QLatin1Char('+'))) e += mS[k++];
            if (k < mS.size() && mS[k].isDigit()) {
                while (k < mS.size() && mS[k].isDigit())
                    e += mS[k++];
                s += e;
                j = k;
            }
        }
        // Without this "12abc" would split into the number 12 and the name abc; the error points
        // at the 'a'.
        if (j < mS.size() && isNameChar(mS[j]))
            throw ParseError{int(j), QStringLiteral("nieprawidłowa liczba")};
        bool ok = false;
        t.number = QLocale::c().toDouble(s, &ok);
        // Also catches values beyond the range of a double, such as 1e999.
        if (!ok || !std::isfinite(t.number)) throw ParseError{t.pos, QStringLiteral("nieprawidłowa liczba")};
        t.kind = Token::Kind::Number;
        // The original spelling is kept because text and date columns use it: 20240131 against a
        // date column is read as a date from this text.
        t.text = mS.mid(mI, j - mI);
        mI = j;
        return t;
    }

    // A reference, not a copy: the query text must live as long as the lexer.
    const QString& mS;
    qsizetype mI = 0;
};

// Only unquoted names can be keywords, so "and" in double quotes or [and] is still usable as a
// field name.
bool isKeyword(const Token& t, const char* kw) {
    return t.kind == Token::Kind::Name && t.text.compare(QLatin1String(kw), Qt::CaseInsensitive) == 0;
}

// Recursive descent with one token of lookahead in mTok. Each level calls the next tighter one, so
// NOT binds before AND and AND before OR.
class Parser {
public:
    // Reads the first token at once and may therefore throw, which is why Query::parse constructs
    // the parser inside its try block.
    explicit Parser(const QString& s) : mLex(s) { advance(); }

    std::shared_ptr<const QueryNode> parseAll() {
        auto n = orExpr(0);
        // orExpr stops at the first token it cannot use. A stray ')' gets its own message;
        // anything else left over means a missing AND or OR.
        if (mTok.kind == Token::Kind::RParen)
            throw ParseError{mTok.pos, QStringLiteral("nawias zamykający bez otwierającego")};
        if (mTok.kind != Token::Kind::End)
            throw ParseError{mTok.pos, QStringLiteral("oczekiwano AND, OR lub końca warunku")};
        return n;
    }
    // Becomes true once a comparison names GIS_SELECTED; complete only after parseAll() has
    // returned.
    bool usesSelection = false;

private:
    void advance() { mTok = mLex.next(); }

    // A lone operand is returned as it is, so passing through the levels and brackets adds no
    // nodes to the tree.
    static std::shared_ptr<const QueryNode> chain(QueryNode::Kind k,
                                                  std::vector<std::shared_ptr<const QueryNode>> v) {
        if (v.size() == 1) return std::move(v.front());
        auto n = std::make_shared<QueryNode>();
        n->kind = k;
        n->operands = std::move(v);
        return n;
    }

    // Called at every level before it descends. Since binding and evaluation recurse along the
    // same tree, this limit bounds their stack use too.
    void checkDepth(int depth) const {
        if (depth > kMaxDepth)
            throw ParseError{mTok.pos, QStringLiteral("zbyt głębokie zagnieżdżenie warunku")};
    }

    // "a = 1 OR b = 2 AND c = 3" gives Or(a, And(b, c)), because each operand is a whole andExpr.
    std::shared_ptr<const QueryNode> orExpr(int depth) {
        checkDepth(depth);
        std::vector<std::shared_ptr<const QueryNode>> v{andExpr(depth + 1)};
        while (isKeyword(mTok, "OR")) {
            advance();
            v.push_back(andExpr(depth + 1));
        }
        return chain(QueryNode::Kind::Or, std::move(v));
    }

    std::shared_ptr<const QueryNode> andExpr(int depth) {
        checkDepth(depth);
        std::vector<std::shared_ptr<const QueryNode>> v{notExpr(depth + 1)};
        while (isKeyword(mTok, "AND")) {
            advance();
            v.push_back(notExpr(depth + 1));
        }
        return chain(QueryNode::Kind::And, std::move(v));
    }

    std::shared_ptr<const QueryNode> notExpr(int depth) {
        checkDepth(depth);
        // Recurses into notExpr, so NOT NOT works, and takes just one operand: "NOT a = 1 AND b =
        // 2" means And(Not(a), b).
        if (isKeyword(mTok, "NOT")) {
            advance();
            auto n = std::make_shared<QueryNode>();
            n->kind = QueryNode::Kind::Not;
            n->operands.push_back(notExpr(depth + 1));
            return n;
        }
        return primary(depth + 1);
    }

    std::shared_ptr<const QueryNode> primary(int depth) {
        checkDepth(depth);
        if (mTok.kind == Token::Kind::LParen) {
            // Remembered so that a bracket still open at the end of the text is reported where it
            // was opened, not at the end.
            const int open = mTok.pos;
            advance();
            auto n = orExpr(depth + 1);
            if (mTok.kind != Token::Kind::RParen) {
                if (mTok.kind == Token::Kind::End)
                    throw ParseError{open, QStringLiteral("brak nawiasu zamykającego")};
                throw ParseError{mTok.pos, QStringLiteral("oczekiwano nawiasu zamykającego")};
            }
            advance();
            return n;
        }
        return comparison();
    }

    // The field stands on the left and the literal on the right; "5 < a" is refused. The five
    // reserved words can name a field only when quoted.
    std::shared_ptr<const QueryNode> comparison() {
        const bool plainName = mTok.kind == Token::Kind::Name;
        if (!(plainName || mTok.kind == Token::Kind::QuotedName) ||
            (plainName && (isKeyword(mTok, "AND") || isKeyword(mTok, "OR") || isKeyword(mTok, "NOT") ||
                           isKeyword(mTok, "TRUE") || isKeyword(mTok, "FALSE"))))
            throw ParseError{mTok.pos, mTok.kind == Token::Kind::End
                                           ? QStringLiteral("niepełny warunek: oczekiwano nazwy pola")
                                           : QStringLiteral("oczekiwano nazwy pola")};
        auto n = std::make_shared<QueryNode>();
        n->field = mTok.text;
        if (n->field.compare(QLatin1String("GIS_SELECTED"), Qt::CaseInsensitive) == 0) usesSelection = true;
        advance();
        if (mTok.kind != Token::Kind::Op)
            throw ParseError{mTok.pos,
                             QStringLiteral("oczekiwano operatora porównania (=, <>, >, >=, <, <=)")};
        n->op = mTok.op;
        advance();
        // A double-quoted word here is a field name, not a text, and so ends in the error below.
        switch (mTok.kind) {
        case Token::Kind::Text:
            n->literal = LiteralKind::Text;
            n->literalText = mTok.text;
            break;
        case Token::Kind::Number:
            n->literal = LiteralKind::Number;
            n->literalText = mTok.text;
            n->number = mTok.number;
            break;
        default:
            if (isKeyword(mTok, "TRUE") || isKeyword(mTok, "FALSE")) {
                n->literal = LiteralKind::Bool;
                n->boolean = isKeyword(mTok, "TRUE");
                // One fixed spelling whatever the query's own case, used when the column is
                // compared as text.
                n->literalText = n->boolean ? QStringLiteral("True") : QStringLiteral("False");
                break;
            }
            throw ParseError{
                mTok.pos,
                QStringLiteral("oczekiwano wartości (tekstu w apostrofach, liczby, TRUE lub FALSE)")};
        }
        advance();
        return n;
    }

    Lexer mLex;
    Token mTok;
};

} // namespace

Query::Query() = default;

// A blank text is a valid query without a root; once bound it matches every shape.
Result<Query> Query::parse(const QString& text) {
    Query q;
    q.mText = text;
    if (text.trimmed().isEmpty()) return q;
    try {
        Parser p(text);
        q.mRoot = p.parseAll();
        q.mUsesSelection = p.usesSelection;
    } catch (const ParseError& e) {
        return Error(QStringLiteral("Błąd w zapytaniu „%1”: %2 (znak %3).").arg(text, e.what).arg(e.pos + 1),
                     {}, -1, text);
    }
    return q;
}

// The inverse of Lexer::quoted for texts: a'b becomes 'a''b', which parses back to a'b.
QString quoteLiteral(const QString& text) {
    QString s = text;
    s.replace(QLatin1Char('\''), QLatin1String("''"));
    return QLatin1Char('\'') + s + QLatin1Char('\'');
}

// ------------------------------------------------------------------ binding

namespace {

// Where evalCompare gets the value for a comparison. bindCompare picks it once from the field and
// the literal, so no names or literals are looked at again per shape.
enum class Source : unsigned char {
    Constant, // result fixed at bind time
    Uid,
    Selected,
    Area,
    Length,
    TextCodes, // text column: result per dictionary code
    Numeric,   // column read as a number
    DateDays,  // date column against a date
    Logical,   // logical column against a bool
    AsText     // any column, its toText against a text
};

// NaN is neither smaller nor greater and would come out as 0, equal, so column values are checked
// for it before they get here.
int cmp3(double a, double b) {
    return a < b ? -1 : (a > b ? 1 : 0);
}

// Turns a three-way result (negative, zero, positive) into the answer for op, so every kind of
// value needs only one comparison.
bool apply(CompareOp op, int c) {
    switch (op) {
    case CompareOp::Eq:
        return c == 0;
    case CompareOp::Ne:
        return c != 0;
    case CompareOp::Gt:
        return c > 0;
    case CompareOp::Ge:
        return c >= 0;
    case CompareOp::Lt:
        return c < 0;
    case CompareOp::Le:
        return c <= 0;
    }
    return false;
}

// A null value meets only '<>'.
bool nullResult(CompareOp op) {
    // NOT is applied to this result afterwards: for a null number, "a = 5" is false and "NOT a =
    // 5" is true.
    return op == CompareOp::Ne;
}

bool isAscii(std::string_view s) {
    for (unsigned char c : s)
        if (c >= 0x80) return false;
    return true;
}

// Compares UTF-8 bytes directly, sparing a QString per text; valid only when both sides passed
// isAscii. Letters are folded to lower case, and a text that is the start of the other sorts
// first: "AB" comes before "abc".
int asciiCompareNoCase(std::string_view a, std::string_view b) {
    const std::size_t n = std::min(a.size(), b.size());
    for (std::size_t i = 0; i < n; ++i) {
        unsigned char x = static_cast<unsigned char>(a[i]), y = static_cast<unsigned char>(b[i]);
        if (x >= 'A' && x <= 'Z') x = static_cast<unsigned char>(x + 32);
        if (y >= 'A' && y <= 'Z') y = static_cast<unsigned char>(y + 32);
        if (x != y) return x < y ? -1 : 1;
    }
    return a.size() == b.size() ? 0 : (a.size() < b.size() ? -1 : 1);
}

// Compares by Unicode value without regard to case, not by the locale's alphabet. A null QString
// counts as equal to an empty one, which the null handling in bindCompare uses.
int textCompare(const QString& a, const QString& b) {
    const int c = a.compare(b, Qt::CaseInsensitive);
    return c < 0 ? -1 : (c > 0 ? 1 : 0);
}

// Accepts a comma as decimal separator: "1,5" is 1.5, while "1,234,5" turns into "1.234.5" and
// fails. On failure *out is left as it was.
bool parseNumberText(const QString& s, double* out) {
    QString t = s.trimmed();
    if (t.isEmpty()) return false;
    t.replace(QLatin1Char(','), QLatin1Char('.'));
    bool ok = false;
    const double d = QLocale::c().toDouble(t, &ok);
    if (ok && std::isfinite(d)) {
        *out = d;
        return true;
    }
    return false;
}

// -1 not a logical word, else 0/1.
int parseBoolText(const QString& s) {
    // English and Polish words are accepted in any case, with blanks around them ignored.
    const QString t = s.trimmed().toLower();
    static const char* const yes[] = {"true", "t", "y", "yes", "tak", "1"};
    static const char* const no[] = {"false", "f", "n", "no", "nie", "0"};
    for (auto w : yes)
        if (t == QLatin1String(w)) return 1;
    for (auto w : no)
        if (t == QLatin1String(w)) return 0;
    return -1;
}

// The locale's short date (two-digit years taken as the nearest century
// before a point 20 years ahead), yyyy-mm-dd, yyyymmdd.
QDate parseDateText(const QString& s) {
    // The fixed forms come before the locale's, so they mean the same date on every system. An
    // invalid date is returned when nothing fits.
    const QString t = s.trimmed();
    if (t.isEmpty()) return {};
    QDate d = QDate::fromString(t, Qt::ISODate);
    if (d.isValid()) return d;
    d = QDate::fromString(t, QStringLiteral("yyyyMMdd"));
    if (d.isValid() && t.size() == 8) return d;
    const QLocale loc;
    const QString fmt = loc.dateFormat(QLocale::ShortFormat);
    d = loc.toDate(t, fmt);
    if (d.isValid()) {
        if (!fmt.contains(QLatin1String("yyyy"))) {
            // Applies only if the locale's short format has no four-digit year. In 2024 the limit
            // is 2044: a year read as 1930 becomes 2030, but 1950 stays, as 2050 would pass the
            // limit.
            const int limit = QDate::currentDate().year() + 20;
            while (d.year() + 100 <= limit)
                d = d.addYears(100);
        }
        return d;
    }
    d = loc.toDate(t, QLocale::LongFormat);
    return d;
}

// A query node tied to one layer. Operands are indexes into BoundQueryData::nodes, not pointers,
// so they stay valid while that vector grows.
struct BoundNode {
    QueryNode::Kind kind = QueryNode::Kind::Compare;
    std::vector<int> operands; // And, Or, Not
    Source source = Source::Constant;
    CompareOp op = CompareOp::Eq;
    bool constant = false;
    int field = -1;
    // column and text point into the layer and are not owned here.
    const Column* column = nullptr;
    const TextColumn* text = nullptr;
    double number = 0;     // Numeric, Uid, Area, Length
    std::int32_t days = 0; // DateDays (Julian day)
    bool boolean = false;  // Logical, Selected
    QString literal;       // AsText, and text codes beyond the table
    std::string literalUtf8;
    bool literalAscii = false;
    bool numericText = false;          // TextCodes against a number: read the text as a number
    std::vector<std::uint8_t> perCode; // TextCodes: result per code, [0] = null
};

} // namespace

// Operands are stored before the node that uses them, so root is the last entry.
struct BoundQueryData {
    std::vector<BoundNode> nodes;
    int root = -1;
};

namespace {

// Result for one non-null text. It fills perCode at binding and also serves texts that joined the
// dictionary later, so both must go through it to agree.
bool textCodeResult(const BoundNode& n, std::string_view s) {
    if (n.numericText) {
        double d = 0;
        // A text that is no number counts as null here and meets only '<>'.
        if (!parseNumberText(QString::fromUtf8(s.data(), qsizetype(s.size())), &d)) return nullResult(n.op);
        return apply(n.op, cmp3(d, n.number));
    }
    // The byte comparison needs both sides in ASCII; with a letter such as 'Ł' on either side only
    // the Unicode comparison folds case correctly.
    if (n.literalAscii && isAscii(s)) return apply(n.op, asciiCompareNoCase(s, n.literalUtf8));
    return apply(n.op, textCompare(QString::fromUtf8(s.data(), qsizetype(s.size())), n.literal));
}

// Chooses source from the field and converts the literal to match. The GIS_ names are tested
// before the layer's fields, so they win over a column of the same name. A literal that does not
// fit the column's type leads to a comparison as text, not to an error.
void bindCompare(BoundNode& b, const QueryNode& q, const VectorLayer& layer) {
    b.op = q.op;
    const QString& name = q.field;
    auto is = [&](const char* v) { return name.compare(QLatin1String(v), Qt::CaseInsensitive) == 0; };

    // The literal as a number / bool where the field wants one; false if it is none.
    auto literalNumber = [&](double* out) {
        switch (q.literal) {
        case LiteralKind::Number:
            *out = q.number;
            return true;
        case LiteralKind::Bool:
            *out = q.boolean ? 1 : 0;
            return true;
        case LiteralKind::Text:
            return parseNumberText(q.literalText, out);
        }
        return false;
    };
    auto literalBool = [&](bool* out) {
        switch (q.literal) {
        case LiteralKind::Bool:
            *out = q.boolean;
            return true;
        case LiteralKind::Number:
            *out = q.number != 0;
            return true;
        case LiteralKind::Text: {
            const int v = parseBoolText(q.literalText);
            if (v < 0) return false;
            *out = v == 1;
            return true;
        }
        }
        return false;
    };
    // Needs b.column set already, so it is called only after the field has been found.
    auto asText = [&](int field) {
        b.source = Source::AsText;
        b.field = field;
        b.literal = q.literalText;
    };

    if (is("GIS_UID") || is("GIS_AREA") || is("GIS_LENGTH")) {
        b.source = is("GIS_UID") ? Source::Uid : (is("GIS_AREA") ? Source::Area : Source::Length);
        if (!literalNumber(&b.number)) {
            b.source = Source::Constant; // a number never equals a non-number
            b.constant = nullResult(q.op);
        }
        return;
    }
    if (is("GIS_SELECTED")) {
        b.source = Source::Selected;
        if (!literalBool(&b.boolean)) {
            b.source = Source::Constant;
            b.constant = nullResult(q.op);
        }
        return;
    }

    const int f = layer.findField(name);
    if (f < 0) {
        // unknown field: null
        b.source = Source::Constant;
        // Against a text the missing value acts as an empty one: "x = ''" is true and "x = 'a'"
        // false for all shapes. Against a number or bool only '<>' is true.
        b.constant = q.literal == LiteralKind::Text ? apply(q.op, textCompare(QString(), q.literalText))
                                                    : nullResult(q.op);
        return;
    }
    b.field = f;
    b.column = layer.column(f);
    switch (layer.field(f).type) {
    case FieldType::Text: {
        // Only a TextColumn has a dictionary; a text field stored in another column class is
        // compared value by value.
        b.text = dynamic_cast<const TextColumn*>(b.column);
        if (!b.text) {
            asText(f);
            return;
        }
        b.source = Source::TextCodes;
        // An unquoted number makes the texts compare as numbers, so "007" equals 7; with '7' in
        // quotes it does not.
        if (q.literal == LiteralKind::Number) {
            b.numericText = true;
            b.number = q.number;
        } else {
            b.literal = q.literalText;
        }
        const QByteArray u = b.literal.toUtf8();
        b.literalUtf8.assign(u.constData(), std::size_t(u.size()));
        b.literalAscii = isAscii(b.literalUtf8);
        // Codes run from 1 to n with 0 for null, hence n + 1 entries. Each distinct text is
        // compared once here, and a shape then costs only a table lookup.
        const std::uint32_t n = b.text->dictionarySize();
        b.perCode.resize(std::size_t(n) + 1);
        // Null against a text literal behaves as an empty text, so "name = ''" also finds nulls;
        // against a number it meets only '<>'.
        b.perCode[0] = b.numericText ? nullResult(q.op) : apply(q.op, textCompare(QString(), b.literal));
        for (std::uint32_t c = 1; c <= n; ++c)
            b.perCode[c] = textCodeResult(b, b.text->utf8(c));
        return;
    }
    case FieldType::Number:
    case FieldType::Float:
        if (literalNumber(&b.number))
            b.source = Source::Numeric;
        else
            asText(f);
        return;
    case FieldType::Logical:
        if (literalBool(&b.boolean))
            b.source = Source::Logical;
        else
            asText(f);
        return;
    case FieldType::Date: {
        // Uses the literal's spelling whatever its kind, so both '2024-01-31' and the unquoted
        // 20240131 give a date.
        const QDate d = parseDateText(q.literalText);
        if (d.isValid()) {
            b.source = Source::DateDays;
            b.days = std::int32_t(d.toJulianDay());
        } else {
            asText(f);
        }
        return;
    }
    }
    asText(f);
}

// Binds the operands first and appends the node last. b is kept as a local until then because the
// recursive calls grow out.nodes, and a reference into it could dangle. Returns the node's index.
int bindNode(BoundQueryData& out, const QueryNode& q, const VectorLayer& layer) {
    BoundNode b;
    b.kind = q.kind;
    if (q.kind == QueryNode::Kind::Compare) {
        bindCompare(b, q, layer);
    } else {
        b.operands.reserve(q.operands.size());
        for (const auto& o : q.operands)
            b.operands.push_back(bindNode(out, *o, layer));
    }
    out.nodes.push_back(std::move(b));
    return int(out.nodes.size() - 1);
}

bool evalCompare(const BoundNode& n, const VectorLayer& layer, std::uint32_t i) {
    switch (n.source) {
    case Source::Constant:
        return n.constant;
    case Source::Uid:
        // GIS_UID is the shape index plus one: index 0 has uid 1.
        return apply(n.op, cmp3(double(i) + 1, n.number));
    case Source::Selected:
        // The difference of two bools is -1, 0 or 1, a ready three-way result in which false sorts
        // before true.
        return apply(n.op, int(layer.isSelected(i)) - int(n.boolean));
    case Source::Area:
        // Shape is built from a non-const layer pointer, hence the cast; only area() is called on
        // it.
        return apply(n.op, cmp3(Shape(const_cast<VectorLayer*>(&layer), i).area(), n.number));
    case Source::Length:
        return apply(n.op, cmp3(Shape(const_cast<VectorLayer*>(&layer), i).length(), n.number));
    case Source::TextCodes: {
        const std::uint32_t c = n.text->code(i);
        // perCode has its size from binding time, so a higher code means a text that came later
        // and is compared now.
        if (c < n.perCode.size()) return n.perCode[c];
        return textCodeResult(n, n.text->utf8(c)); // text added after binding
    }
    case Source::Numeric: {
        const Value v = n.column->get(i);
        if (!v.isNumeric()) return nullResult(n.op);
        const double d = v.toDouble();
        // cmp3 would take NaN as equal to every number, so it is treated as null instead.
        if (std::isnan(d)) return nullResult(n.op);
        return apply(n.op, cmp3(d, n.number));
    }
    case Source::DateDays: {
        const Value v = n.column->get(i);
        if (!v.isDate()) return nullResult(n.op);
        const auto day = v.date().toJulianDay();
        return apply(n.op, day < n.days ? -1 : (day > n.days ? 1 : 0));
    }
    case Source::Logical: {
        const Value v = n.column->get(i);
        if (!v.isBool()) return nullResult(n.op);
        return apply(n.op, int(v.toBool()) - int(n.boolean));
    }
    case Source::AsText:
        return apply(n.op, textCompare(toText(n.column->get(i)), n.literal));
    }
    return false;
}

// And and Or stop at the first operand that settles the result, in the order written, so a cheap
// test placed first spares the later ones.
bool evalNode(const BoundQueryData& d, int idx, const VectorLayer& layer, std::uint32_t i) {
    const BoundNode& n = d.nodes[std::size_t(idx)];
    switch (n.kind) {
    case QueryNode::Kind::And:
        for (int o : n.operands)
            if (!evalNode(d, o, layer, i)) return false;
        return true;
    case QueryNode::Kind::Or:
        for (int o : n.operands)
            if (evalNode(d, o, layer, i)) return true;
        return false;
    case QueryNode::Kind::Not:
        return !evalNode(d, n.operands.front(), layer, i);
    case QueryNode::Kind::Compare:
        return evalCompare(n, layer, i);
    }
    return false;
}

} // namespace

// Field indexes, column pointers and converted literals are fixed here for this layer; a query
// without a root leaves mData empty.
BoundQuery Query::bind(const VectorLayer& layer) const {
    BoundQuery b;
    b.mLayer = &layer;
    if (mRoot) {
        auto data = std::make_shared<BoundQueryData>();
        data->root = bindNode(*data, *mRoot, layer);
        b.mData = std::move(data);
    }
    return b;
}

// index is the 0-based shape index, not the GIS_UID.
bool BoundQuery::matches(std::uint32_t index) const {
    if (!mData) return true;
    return evalNode(*mData, mData->root, *mLayer, index);
}

// Lets a caller use the per-code table directly when the whole query is one comparison on a
// dictionary text column; otherwise it gives null and leaves *field alone. The table is indexed by
// text code with 0 for null, covers the codes known at binding, and belongs to the bound data.
const std::vector<std::uint8_t>* BoundQuery::codeResults(int* field) const {
    if (!mData) return nullptr;
    const BoundNode& n = mData->nodes[std::size_t(mData->root)];
    if (n.kind != QueryNode::Kind::Compare || n.source != Source::TextCodes) return nullptr;
    if (field) *field = n.field;
    return &n.perCode;
}

} // namespace gis

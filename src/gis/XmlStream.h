#pragma once
// A streaming XML tokenizer for the GPX reader: UTF-8 text is fed in chunks
// and reported as events; nothing of the document is kept but the names of
// the open elements and the bytes of a token cut by a chunk's end. Depth
// costs no stack (no recursion).
//
// What it checks: tags nested and matched, one root element, attribute
// syntax, the predefined and numeric entities, comments, CDATA, processing
// instructions and a DOCTYPE (skipped; entities it declares are unknown),
// control characters in text, and the end of the input inside an element or
// token ("unexpected end"). Line ends in text are normalised to "\n".
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace gis {

class XmlStream {
public:
    struct Attribute {
        std::string_view name, value; // value with entities decoded
    };
    struct Position {
        int line = 0, column = 0; // 1-based; the column counts characters
    };
    enum class Error {
        None,
        UnexpectedEnd,
        TagMismatch,
        Syntax,
        InvalidCharacter,
        UndefinedEntity,
        BadCharacterReference,
        JunkAfterRoot,
        NoRoot,
    };
    // Views passed to a handler are valid during the call only.
    class Handler {
    public:
        virtual ~Handler() = default;
        virtual void startElement(std::string_view name, std::span<const Attribute> attributes) = 0;
        virtual void endElement() = 0;
        virtual void text(std::string_view text) = 0;  // character data, entities decoded; may come in pieces
        virtual void cdata(std::string_view text) = 0; // a whole CDATA section
        virtual void markup() = 0;                     // a comment or processing instruction
    };

    explicit XmlStream(Handler& handler) : mHandler(handler) {}

    // Feeds the next piece of the document; `final` says that nothing follows.
    // False once an error was found or a handler stopped the stream.
    bool feed(std::string_view utf8, bool final);
    // Called from a handler: no further events.
    void stop() { mStopped = true; }

    Error error() const { return mError; }
    Position errorPosition() const { return mErrorAt; }
    // Start of the token being reported (valid during a handler call).
    Position tokenPosition() const { return positionAt(mTokenStart); }

private:
    enum class Step { Done, NeedMore, Failed };
    Step step(bool final);
    Step startTag(bool final);
    Step endTag();
    Step textRun(bool final);
    bool fail(Error e, std::size_t at);
    bool decode(std::string_view raw, std::size_t rawAt, std::string& out);
    Position positionAt(std::size_t offset) const;
    void discardConsumed();

    Handler& mHandler;
    std::string mBuf;     // unconsumed input (from mPos on)
    std::size_t mPos = 0; // next byte to read in mBuf
    std::size_t mTokenStart = 0;
    // where mBuf starts in the document
    int mBaseLine = 1, mBaseColumn = 0; // characters already on that line
    std::string mNames;                 // the open elements' names, one after another
    std::vector<std::uint32_t> mNameStarts;
    bool mRootSeen = false, mRootClosed = false, mStopped = false;
    Error mError = Error::None;
    Position mErrorAt;
    std::string mScratch, mValues;
    std::vector<Attribute> mAttributes;
    std::vector<std::pair<std::size_t, std::size_t>> mValueSpans; // into mValues
};

} // namespace gis

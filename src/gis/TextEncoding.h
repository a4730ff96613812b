#pragma once
// Text encodings of vector files (internal to the file formats): code page
// names as layers carry them ("UTF-8", "CP1250") and conversion from UTF-8.
#include <QString>
#include <iconv.h>
#include <memory>
#include <string>
#include <string_view>

namespace gis {

// "UTF-8" for any spelling of UTF-8 or an empty name; "CPnnnn" for a Windows
// or DOS code page given as "1250", "cp1250", "windows-1250", "ANSI 1250";
// otherwise the name upper-cased.
QString normalizedCodePage(const QString& name);
bool isUtf8CodePage(const QString& normalized);
// The .cpg text for a normalised code page ("UTF-8", "1250").
QString cpgText(const QString& normalized);
// The dBASE language driver byte for a code page (0 if none is defined).
unsigned char dbfLanguageDriver(const QString& normalized);

// Converts UTF-8 to a code page; characters it cannot hold become '?'.
class Utf8Encoder {
public:
    explicit Utf8Encoder(const QString& normalized);
    bool isIdentity() const { return !mCd; }
    bool isValid() const { return mValid; }
    // Encoded text, or `utf8` itself when no conversion is needed.
    std::string encode(std::string_view utf8) const;

private:
    struct Closer {
        void operator()(void* cd) const { iconv_close(iconv_t(cd)); }
    };
    std::unique_ptr<void, Closer> mCd;
    bool mValid = true;
};

// Converts text of a code page to UTF-8 (bytes it cannot convert become '?').
class Utf8Decoder {
public:
    explicit Utf8Decoder(const QString& normalized);
    bool isIdentity() const { return !mCd; }
    bool isValid() const { return mValid; }
    std::string decode(std::string_view text) const;

private:
    struct Closer {
        void operator()(void* cd) const { iconv_close(iconv_t(cd)); }
    };
    std::unique_ptr<void, Closer> mCd;
    bool mValid = true;
};

// Cuts UTF-8 text to at most `bytes` bytes without splitting a character.
std::string_view cutUtf8(std::string_view s, std::size_t bytes);

} // namespace gis

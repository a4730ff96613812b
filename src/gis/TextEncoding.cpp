/*
 * Brings code page names to one spelling and converts text between those code pages and UTF-8
 * through iconv. A name goes through normalizedCodePage first, because the other functions compare
 * it exactly with forms such as "UTF-8" and "CP1250". The encoder and the decoder each open one
 * descriptor when constructed, keep it for their lifetime and share the convert loop.
 */
#include "gis/TextEncoding.h"

#include <cerrno>
#include <cstring>

namespace gis {

QString normalizedCodePage(const QString& name) {
    const QString n = name.trimmed().toUpper();
    if (n.isEmpty() || n == QLatin1String("UTF-8") || n == QLatin1String("UTF8"))
        return QStringLiteral("UTF-8");
    // "1250", "CP1250", "WINDOWS-1250", "ANSI 1250", "IBM852": a numbered code page
    QString digits = n;
    // "ANSI " stands before "ANSI" because the first match ends the loop: "ANSI 1250" must lose
    // its space too, or the digit test below fails.
    for (const char* prefix : {"CP", "WINDOWS-", "ANSI ", "ANSI", "IBM"})
        if (digits.startsWith(QLatin1String(prefix))) {
            digits = digits.mid(qsizetype(std::strlen(prefix)));
            break;
        }
    bool number = digits.size() >= 3 && digits.size() <= 4;
    for (QChar c : digits)
        number = number && c.isDigit();
    // Falls back to the whole name, not the stripped one, so "CP12" stays "CP12".
    return number ? QStringLiteral("CP") + digits : n;
}

bool isUtf8CodePage(const QString& normalized) {
    return normalized == QLatin1String("UTF-8");
}

QString cpgText(const QString& normalized) {
    if (normalized.startsWith(QLatin1String("CP"))) return normalized.mid(2);
    return normalized;
}

unsigned char dbfLanguageDriver(const QString& n) {
    struct Pair {
        const char* cp;
        unsigned char ldid;
    };
    static const Pair table[] = {{"CP437", 0x01},  {"CP850", 0x02},  {"CP852", 0x64},  {"CP1250", 0xC8},
                                 {"CP1251", 0xC9}, {"CP1252", 0x57}, {"CP1253", 0xCB}, {"CP1254", 0xCA}};
    for (const auto& p : table)
        if (n == QLatin1String(p.cp)) return p.ldid;
    return 0;
}

Utf8Encoder::Utf8Encoder(const QString& normalized) {
    if (isUtf8CodePage(normalized)) return;
    const QByteArray to = normalized.toLatin1();
    iconv_t cd = iconv_open(to.constData(), "UTF-8");
    // The descriptor stays empty here as it does for UTF-8, so text would pass through
    // unconverted; only isValid() tells the two cases apart.
    if (cd == iconv_t(-1)) {
        mValid = false;
        return;
    }
    mCd.reset(cd);
}

namespace {
// Runs iconv over the whole text; a sequence it cannot convert becomes one '?'
// (`utf8Input`: skip a whole UTF-8 sequence, else one byte).
std::string convert(iconv_t cd, std::string_view text, bool utf8Input) {
    // The descriptor is reused between calls, so this drops any shift state left by the previous
    // text.
    iconv(cd, nullptr, nullptr, nullptr, nullptr);
    std::string out(text.size() * 4 + 8, '\0');
    char* in = const_cast<char*>(text.data());
    std::size_t inLeft = text.size();
    char* o = out.data();
    std::size_t outLeft = out.size();
    while (inLeft > 0) {
        if (iconv(cd, &in, &inLeft, &o, &outLeft) != std::size_t(-1)) break;
        if (errno != EILSEQ && errno != EINVAL) break;
        std::size_t skip = 1;
        // In UTF-8 input the continuation bytes (10xxxxxx) go with their lead byte, so a two-byte
        // letter gives one '?', not two.
        if (utf8Input)
            while (skip < inLeft && (static_cast<unsigned char>(in[skip]) & 0xC0) == 0x80)
                ++skip;
        in += skip;
        inLeft -= skip;
        if (outLeft == 0) break;
        *o++ = '?';
        --outLeft;
    }
    out.resize(out.size() - outLeft);
    return out;
}
} // namespace

Utf8Decoder::Utf8Decoder(const QString& normalized) {
    if (isUtf8CodePage(normalized)) return;
    const QByteArray from = normalized.toLatin1();
    iconv_t cd = iconv_open("UTF-8", from.constData());
    if (cd == iconv_t(-1)) {
        mValid = false;
        return;
    }
    mCd.reset(cd);
}

std::string Utf8Decoder::decode(std::string_view text) const {
    if (!mCd || text.empty()) return std::string(text);
    return convert(iconv_t(mCd.get()), text, false);
}

std::string Utf8Encoder::encode(std::string_view utf8) const {
    if (!mCd || utf8.empty()) return std::string(utf8);
    return convert(iconv_t(mCd.get()), utf8, true);
}

std::string_view cutUtf8(std::string_view s, std::size_t bytes) {
    if (s.size() <= bytes) return s;
    std::size_t n = bytes;
    // s[n] is the first byte cut off; while it continues a character, the cut moves back. With
    // "aż" (3 bytes) and a limit of 2, n drops to 1 and "a" is left.
    while (n > 0 && (static_cast<unsigned char>(s[n]) & 0xC0) == 0x80)
        --n;
    return s.substr(0, n);
}

} // namespace gis

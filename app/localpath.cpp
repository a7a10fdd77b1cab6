// File names between the system's bytes and Qt's text, without loss.
#include "localpath.h"

namespace orvandel {
namespace {

// The length and code point of the well-formed UTF-8 sequence at bytes[i]; length 0 if none.
std::pair<std::size_t, char32_t> SequenceAt(std::string_view bytes, std::size_t i)
{
    const auto b = static_cast<unsigned char>(bytes[i]);
    if (b < 0x80) return {1, b};
    std::size_t length = 0;
    char32_t cp = 0;
    // C0 and C1 could only begin overlong two-byte forms, so they are left out here and the
    // overlong test below needs only lengths 3 and 4.
    if (b >= 0xC2 && b <= 0xDF) {
        length = 2;
        cp = b & 0x1Fu;
    } else if (b >= 0xE0 && b <= 0xEF) {
        length = 3;
        cp = b & 0x0Fu;
    } else if (b >= 0xF0 && b <= 0xF4) {
        length = 4;
        cp = b & 0x07u;
    } else {
        return {0, 0};
    }
    // A sequence cut off by the end of the name is refused whole; the caller then keeps its first
    // byte alone and tries again at the next.
    if (i + length > bytes.size()) return {0, 0};
    for (std::size_t k = 1; k < length; ++k) {
        const auto c = static_cast<unsigned char>(bytes[i + k]);
        if ((c & 0xC0) != 0x80) return {0, 0};
        cp = (cp << 6) | (c & 0x3Fu);
    }
    const bool overlong = (length == 3 && cp < 0x800) || (length == 4 && cp < 0x10000);
    // Refusing encoded surrogates keeps U+DC80..U+DCFF free for raw bytes. ED B2 80 would give
    // U+DC80, which encodes back as the single byte 80; refused, its three bytes are kept one by
    // one and all come back.
    if (overlong || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return {0, 0};
    return {length, cp};
}

// Does not check for surrogates: the caller must replace an unpaired one first, or the output is
// not well-formed UTF-8.
void AppendUtf8(std::string& out, char32_t cp)
{
    if (cp < 0x80) {
        out.push_back(static_cast<char>(cp));
    } else if (cp < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else if (cp < 0x10000) {
        out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    }
}

} // namespace

QString DecodeLocalPath(std::string_view bytes)
{
    std::u32string text;
    text.reserve(bytes.size());
    for (std::size_t i = 0; i < bytes.size();) {
        const auto [length, cp] = SequenceAt(bytes, i);
        if (length == 0) {
            // Bytes below 0x80 have length 1, so only 0x80..0xFF arrive here: FF becomes U+DCFF.
            text.push_back(0xDC00 + static_cast<unsigned char>(bytes[i]));
            ++i;
        } else {
            text.push_back(cp);
            i += length;
        }
    }
    // A lone surrogate is one UTF-16 unit of its own value.
    QString out;
    out.reserve(static_cast<qsizetype>(text.size()));
    for (const char32_t cp : text) {
        if (cp >= 0x10000) {
            out.append(QChar(QChar::highSurrogate(cp)));
            out.append(QChar(QChar::lowSurrogate(cp)));
        } else {
            out.append(QChar(static_cast<char16_t>(cp)));
        }
    }
    return out;
}

std::string EncodeLocalPath(const QString& path)
{
    std::string out;
    out.reserve(static_cast<std::size_t>(path.size()));
    for (qsizetype i = 0; i < path.size(); ++i) {
        const char16_t unit = path[i].unicode();
        // Pairs go first, and both units are consumed, because a real pair's low half may lie in
        // the raw-byte range: U+1F480 is D83D DC80, and its DC80 must not become the byte 80.
        if (QChar::isHighSurrogate(unit) && i + 1 < path.size() && path[i + 1].isLowSurrogate()) {
            AppendUtf8(out, QChar::surrogateToUcs4(unit, path[i + 1].unicode()));
            ++i;
        } else if (unit >= 0xDC80 && unit <= 0xDCFF) {
            out.push_back(static_cast<char>(unit - 0xDC00));
        } else if (QChar::isSurrogate(unit)) {
            AppendUtf8(out, 0xFFFD);
        } else {
            AppendUtf8(out, unit);
        }
    }
    return out;
}

std::string LocalFileOfUrl(const QUrl& url)
{
    if (!url.isLocalFile()) return {};
    // A file on another host (file://server/share) is Qt's to name: //server/share.
    if (!url.host().isEmpty()) return EncodeLocalPath(url.toLocalFile());
    // The fully encoded path is plain ASCII, so Latin-1 loses nothing, and %FF then decodes to the
    // one byte FF.
    const QByteArray escaped = url.path(QUrl::FullyEncoded).toLatin1();
    return QByteArray::fromPercentEncoding(escaped).toStdString();
}

} // namespace orvandel

// Decoding and encoding of profile files. Units are carried over unchanged in both directions, so
// a rewrite gives back every byte of the text it did not change.
#include "profiletext.h"

namespace orvandel::profile {
namespace {

bool isHighSurrogate(char16_t u) noexcept
{
    return u >= 0xD800 && u <= 0xDBFF;
}

bool isLowSurrogate(char16_t u) noexcept
{
    return u >= 0xDC00 && u <= 0xDFFF;
}

} // namespace

ProfileText decodeProfile(std::string_view bytes)
{
    ProfileText file;
    if (bytes.starts_with("\xFF\xFE")) {
        file.encoding = Encoding::Utf16Le;
    } else if (bytes.starts_with("\xFE\xFF")) {
        file.encoding = Encoding::Utf16Be;
    } else {
        if (bytes.starts_with("\xEF\xBB\xBF")) {
            file.mark = bytes.substr(0, 3);
            bytes.remove_prefix(3);
        }
        file.text.assign(bytes.size(), u'\0');
        for (std::size_t i = 0; i < bytes.size(); ++i)
            file.text[i] = static_cast<unsigned char>(bytes[i]);
        return file;
    }

    file.mark = bytes.substr(0, 2);
    bytes.remove_prefix(2);
    // A last odd byte is half a character: it is not read.
    file.damaged = bytes.size() % 2 != 0;
    const bool little = file.encoding == Encoding::Utf16Le;
    file.text.resize(bytes.size() / 2);
    for (std::size_t i = 0; i < file.text.size(); ++i) {
        const auto first = static_cast<unsigned char>(bytes[2 * i]);
        const auto second = static_cast<unsigned char>(bytes[2 * i + 1]);
        file.text[i] = static_cast<char16_t>(little ? (first | (second << 8)) : ((first << 8) | second));
    }
    for (std::size_t i = 0; i < file.text.size() && !file.damaged; ++i) {
        if (isHighSurrogate(file.text[i]) && i + 1 < file.text.size() && isLowSurrogate(file.text[i + 1]))
            ++i;
        else if (isHighSurrogate(file.text[i]) || isLowSurrogate(file.text[i]))
            file.damaged = true;
    }
    return file;
}

std::string encodeProfile(const ProfileText& file, std::u16string_view text)
{
    std::string bytes = file.mark;
    if (file.encoding == Encoding::Bytes) {
        // 8-bit files hold units below 0x100 only: those read from them and those widened from
        // the engine's 8-bit arguments.
        for (const char16_t u : text)
            bytes += u < 0x100 ? static_cast<char>(u) : '?';
        return bytes;
    }
    const bool little = file.encoding == Encoding::Utf16Le;
    bytes.reserve(bytes.size() + 2 * text.size());
    for (const char16_t u : text) {
        const auto low = static_cast<char>(u & 0xFF);
        const auto high = static_cast<char>(u >> 8);
        bytes += little ? low : high;
        bytes += little ? high : low;
    }
    return bytes;
}

std::u16string widen(std::string_view s)
{
    std::u16string units(s.size(), u'\0');
    for (std::size_t i = 0; i < s.size(); ++i)
        units[i] = static_cast<unsigned char>(s[i]);
    return units;
}

std::string narrow(std::u16string_view s)
{
    std::string text;
    text.reserve(s.size());
    for (std::size_t i = 0; i < s.size(); ++i) {
        if (s[i] < 0x100) {
            text += static_cast<char>(s[i]);
            continue;
        }
        text += '?';
        if (isHighSurrogate(s[i]) && i + 1 < s.size() && isLowSurrogate(s[i + 1])) ++i;
    }
    return text;
}

} // namespace orvandel::profile

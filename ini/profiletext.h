// A profile file's bytes as text: 8-bit files (with or without a UTF-8 byte-order mark) one
// character per byte, and "Unicode" files in UTF-16 of either byte order, as Windows reads them.
#pragma once

#include <string>
#include <string_view>

namespace orvandel::profile {

enum class Encoding { Bytes, Utf16Le, Utf16Be };

struct ProfileText {
    Encoding encoding = Encoding::Bytes;
    std::string mark;    // the byte-order mark as found; it stays in front of every rewrite
    std::u16string text; // what follows it: one unit per byte in 8-bit files, UTF-16 units otherwise
    // UTF-16 with an odd byte count or an unpaired surrogate: read as far as it goes, never
    // rewritten, since a rewrite could not give back the bytes it was read from.
    bool damaged = false;
};

[[nodiscard]] ProfileText decodeProfile(std::string_view bytes);

// The bytes of a file that holds text in the encoding and behind the mark of file.
[[nodiscard]] std::string encodeProfile(const ProfileText& file, std::u16string_view text);

// The engine's 8-bit text is Latin-1: each character is the unit of the same number, and a unit
// beyond Latin-1 (a surrogate pair counts as one) comes through as "?".
[[nodiscard]] std::u16string widen(std::string_view s);
[[nodiscard]] std::string narrow(std::u16string_view s);

} // namespace orvandel::profile

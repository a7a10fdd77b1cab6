// How the ROM layer's messages name files, offsets and the system's reasons, so that every
// message of the ROM file, its journal and its byte access reads alike. Private to the library.
#pragma once

#include <cstdint>
#include <cstring>
#include <string>

namespace orvandel::romwording {

inline std::string Quoted(const std::string& path)
{
    return "'" + path + "'";
}

// 0x and upper-case hex digits, no leading zeros.
inline std::string OffsetText(std::int64_t position)
{
    constexpr char digits[] = "0123456789ABCDEF";
    std::string hex;
    auto v = static_cast<std::uint64_t>(position);
    do {
        hex.insert(hex.begin(), digits[v & 0xF]);
        v >>= 4;
    } while (v != 0);
    return "0x" + hex;
}

inline std::string SystemReason(int err)
{
    return std::strerror(err);
}

} // namespace orvandel::romwording

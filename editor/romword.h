// The ROM's 32-bit words: little-endian, as the GameBoy Advance stores them, read from any
// byte of a buffer.
#pragma once

#include <bit>
#include <cstdint>
#include <cstring>

namespace orvandel {

// The word whose first byte is at.
[[nodiscard]] inline std::uint32_t WordAt(const char* at) noexcept
{
    std::uint32_t w = 0;
    std::memcpy(&w, at, sizeof w);
    if constexpr (std::endian::native == std::endian::big)
        w = (w >> 24) | ((w >> 8) & 0xFF00u) | ((w << 8) & 0xFF0000u) | (w << 24);
    return w;
}

} // namespace orvandel

// Test literals are written in UTF-8 like the rest of the source; the codec works in Latin-1.
// This converts them independently of the code under test.
#pragma once

#include <initializer_list>
#include <stdexcept>
#include <string>
#include <string_view>

namespace texttest {

inline std::string Latin1(std::string_view utf8)
{
    std::string out;
    for (std::size_t i = 0; i < utf8.size(); ++i) {
        const auto b = static_cast<unsigned char>(utf8[i]);
        if (b < 0x80) {
            out.push_back(static_cast<char>(b));
        } else if ((b == 0xC2 || b == 0xC3) && i + 1 < utf8.size()) {
            const auto next = static_cast<unsigned char>(utf8[++i]);
            out.push_back(static_cast<char>(((b & 0x03) << 6) | (next & 0x3F)));
        } else {
            throw std::invalid_argument("test literal is not Latin-1");
        }
    }
    return out;
}

inline std::string Bytes(std::initializer_list<unsigned> values)
{
    std::string out;
    for (const unsigned v : values)
        out.push_back(static_cast<char>(static_cast<unsigned char>(v)));
    return out;
}

} // namespace texttest

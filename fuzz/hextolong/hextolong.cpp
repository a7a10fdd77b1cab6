// HexToLong and the hex helpers beside it over arbitrary text. HexToLong must agree with the
// standard library on every number it accepts, refuse everything else with RomError, and let
// no other exception out; EvenHex, HexToBytes and BytesToHex must undo each other.
#include "fuzzcheck.h"
#include "saveloadmodul.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace {

bool IsHexDigit(char c)
{
    return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F') || (c >= 'a' && c <= 'f');
}

bool AllHex(std::string_view text)
{
    for (const char c : text)
        if (!IsHexDigit(c)) return false;
    return true;
}

std::string Upper(std::string_view text)
{
    std::string up(text);
    for (char& c : up)
        if (c >= 'a' && c <= 'f') c = static_cast<char>(c - 'a' + 'A');
    return up;
}

// The value HexToLong must give, or none where it must refuse.
std::optional<std::int32_t> Reference(std::string_view text)
{
    if (text.empty()) return 0;
    if (text.size() > 8 || !AllHex(text)) return std::nullopt;
    const unsigned long v = std::stoul(std::string(text), nullptr, 16);
    if (v > 0x7FFFFFFFul) return std::nullopt;
    return static_cast<std::int32_t>(v);
}

std::optional<std::int32_t> Call(std::string_view text)
{
    try {
        return orvandel::HexToLong(text);
    } catch (const orvandel::RomError&) {
        return std::nullopt;
    } catch (...) {
        fuzzcheck::PrintBytes("hex", text);
        fuzzcheck::Fail("HexToLong throws nothing but RomError");
    }
}

void CheckEvenHex(std::int32_t v)
{
    const std::string hex = orvandel::EvenHex(static_cast<std::uint32_t>(v));
    FUZZ_CHECK(!hex.empty() && hex.size() % 2 == 0, "EvenHex gives an even number of digits");
    FUZZ_CHECK(hex == Upper(hex) && AllHex(hex), "EvenHex gives upper-case hex digits");
    FUZZ_CHECK(hex.size() == 2 || hex.compare(0, 2, "00") != 0, "EvenHex pads with one zero at most");
    FUZZ_CHECK(Call(hex) == v, "HexToLong reads EvenHex's text back");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view text(reinterpret_cast<const char*>(data), size);

    const std::optional<std::int32_t> expected = Reference(text);
    const std::optional<std::int32_t> got = Call(text);
    if (got != expected) {
        fuzzcheck::PrintBytes("hex", text);
        std::fprintf(stderr, "  got %s%ld, expected %s%ld\n", got ? "" : "refusal ", got ? long{*got} : 0L,
                     expected ? "" : "refusal ", expected ? long{*expected} : 0L);
        fuzzcheck::Fail("HexToLong agrees with std::stoul on 0..7FFFFFFF and refuses the rest");
    }
    if (got) CheckEvenHex(*got);

    // Any bytes survive the trip through hex text.
    const std::string asHex = orvandel::BytesToHex(text);
    FUZZ_CHECK(asHex.size() == 2 * text.size() && asHex == Upper(asHex) && AllHex(asHex),
               "BytesToHex gives two upper-case digits a byte");
    FUZZ_CHECK(orvandel::HexToBytes(asHex) == text, "HexToBytes undoes BytesToHex");

    // Hex text comes back in upper case; anything not hex is refused.
    if (AllHex(text)) {
        const std::string bytes = orvandel::HexToBytes(text);
        FUZZ_CHECK(bytes.size() == (text.size() + 1) / 2, "HexToBytes gives one byte a digit pair");
        // An odd last digit is a byte of its own: ABC gives AB 0C.
        std::string back = Upper(text);
        if (back.size() % 2 != 0) back.insert(back.size() - 1, "0");
        FUZZ_CHECK(orvandel::BytesToHex(bytes) == back, "BytesToHex undoes HexToBytes");
    } else {
        bool refused = false;
        try {
            (void)orvandel::HexToBytes(text);
        } catch (const orvandel::RomError&) {
            refused = true;
        }
        FUZZ_CHECK(refused, "HexToBytes refuses text that is not hex");
    }
    return 0;
}

// cInifile::CLngDefault over arbitrary text. It never fails; plain whole numbers and short
// "&H" forms must give the value the standard library reads, blanks around them or not, and
// the default must never change what a number reads as.
#include "cinifile.h"
#include "fuzzcheck.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>

namespace {

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

bool IsHexDigit(char c)
{
    return IsDigit(c) || (c >= 'A' && c <= 'F') || (c >= 'a' && c <= 'f');
}

// The value for the forms whose reading is beyond doubt: an optional sign and one to nine
// decimal digits, or "&H" and one to four hex digits. None for everything else.
std::optional<std::int32_t> Reference(const std::string& s)
{
    std::size_t i = 0;
    if (!s.empty() && (s[0] == '+' || s[0] == '-')) i = 1;
    const std::size_t digits = s.size() - i;
    if (digits >= 1 && digits <= 9) {
        bool all = true;
        for (std::size_t k = i; k < s.size(); ++k) all = all && IsDigit(s[k]);
        if (all) return static_cast<std::int32_t>(std::stol(s));
    }
    if (s.size() >= 3 && s.size() <= 6 && s.compare(0, 2, "&H") == 0) {
        bool all = true;
        for (std::size_t k = 2; k < s.size(); ++k) all = all && IsHexDigit(s[k]);
        if (all) return static_cast<std::int32_t>(std::stol(s.substr(2), nullptr, 16));
    }
    return std::nullopt;
}

void Report(const std::string& s, std::int32_t lDefault, std::int32_t got)
{
    fuzzcheck::PrintBytes("sString", s);
    std::fprintf(stderr, "  lDefault %ld, got %ld\n", long{lDefault}, long{got});
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    // Four bytes of default in front, the text after them.
    if (size < 4) return 0;
    std::int32_t lDefault = 0;
    std::memcpy(&lDefault, data, sizeof lDefault);
    const std::string s(reinterpret_cast<const char*>(data) + 4, size - 4);

    const std::int32_t got = orvandel::cInifile::CLngDefault(s, lDefault);

    // What a text reads as does not depend on the default handed in.
    const std::int32_t other = lDefault == 12345 ? 54321 : 12345;
    const std::int32_t again = orvandel::cInifile::CLngDefault(s, other);
    if (!((got == lDefault && again == other) || got == again)) {
        Report(s, lDefault, got);
        std::fprintf(stderr, "  with lDefault %ld: %ld\n", long{other}, long{again});
        fuzzcheck::Fail("the default only stands in for text that is no number");
    }

    if (const std::optional<std::int32_t> expected = Reference(s)) {
        if (got != *expected) {
            Report(s, lDefault, got);
            std::fprintf(stderr, "  expected %ld\n", long{*expected});
            fuzzcheck::Fail("CLngDefault reads plain numbers as std::stol does");
        }
        const std::string padded = "  " + s + " ";
        if (orvandel::cInifile::CLngDefault(padded, lDefault) != *expected) {
            Report(padded, lDefault, orvandel::cInifile::CLngDefault(padded, lDefault));
            fuzzcheck::Fail("blanks around a number do not change it");
        }
    }
    return 0;
}

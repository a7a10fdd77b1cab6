// cInifile: every member that touches the file makes exactly one profile read or write.
#include "cinifile.h"

#include "profileengine.h"

#include <algorithm>
#include <string_view>

namespace orvandel {
namespace {

constexpr std::size_t kValueBuffer = 255;
constexpr std::size_t kListBuffer = 8192;

// Names from list text, one per NUL; characters after the last NUL are not a name.
void splitList(const std::string& list, bool keepEmpty, std::vector<std::string>& names, std::int32_t& count)
{
    names = std::vector<std::string>(); // count 0 holds no storage at all
    count = 0;
    std::size_t start = 0;
    for (auto next = list.find('\0'); next != std::string::npos; next = list.find('\0', start)) {
        if (next > start || keepEmpty) {
            if (names.empty()) names.emplace_back(); // element 0 is never used
            names.push_back(list.substr(start, next - start));
            ++count;
        }
        start = next + 1;
    }
}

bool isBlank(char c) noexcept
{
    return c == ' ' || c == '\t';
}

int hexDigit(char c) noexcept
{
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

bool isDigit(char c) noexcept
{
    return c >= '0' && c <= '9';
}

} // namespace

std::string cInifile::Value() const
{
    return readProfileString(section_, key_, default_, kValueBuffer, path_);
}

void cInifile::setValue(const std::string& sValue)
{
    std::string cleaned = sValue;
    cleaned.erase(std::remove(cleaned.begin(), cleaned.end(), '\0'), cleaned.end());
    lastReturnCode_ = writeProfileString(section_, key_, cleaned, path_);
}

void cInifile::DeleteKey()
{
    lastReturnCode_ = writeProfileString(section_, key_, std::nullopt, path_);
}

void cInifile::DeleteSection()
{
    lastReturnCode_ = writeProfileString(section_, std::nullopt, std::nullopt, path_);
}

std::string cInifile::INISection() const
{
    return readProfileString(section_, std::nullopt, default_, kListBuffer, path_);
}

void cInifile::setINISection(const std::string& sSection)
{
    // With the key left out the write removes the section; the text goes nowhere.
    lastReturnCode_ = writeProfileString(section_, std::nullopt, sSection, path_);
}

std::string cInifile::Sections() const
{
    return readProfileString(std::nullopt, std::nullopt, default_, kListBuffer, path_);
}

void cInifile::EnumerateCurrentSection(std::vector<std::string>& sKey, std::int32_t& iCount) const
{
    splitList(INISection(), true, sKey, iCount);
}

void cInifile::EnumerateAllSections(std::vector<std::string>& sSections, std::int32_t& iCount) const
{
    splitList(Sections(), false, sSections, iCount);
}

// Hex forms are 32-bit patterns, as hex constants are in the languages profile authors know:
// up to eight significant digits, "&HFFFFFFFF" is -1 and "&H80000000" the smallest value;
// a ninth significant digit is out of range. Decimal forms are exact values, rounded half to
// even after the point; no exponents, no thousands separators, and always "." as the point.
std::int32_t cInifile::CLngDefault(const std::string& sString, std::int32_t lDefault) noexcept
{
    std::string_view s = sString;
    while (!s.empty() && isBlank(s.front()))
        s.remove_prefix(1);
    while (!s.empty() && isBlank(s.back()))
        s.remove_suffix(1);
    if (s.empty()) return lDefault;

    if (s.size() >= 2 && s[0] == '&' && (s[1] == 'H' || s[1] == 'h')) {
        s.remove_prefix(2);
        if (s.empty()) return lDefault;
        std::uint32_t bits = 0;
        int significant = 0;
        for (const char c : s) {
            const int d = hexDigit(c);
            if (d < 0) return lDefault;
            if (significant == 0 && d == 0) continue;
            if (++significant > 8) return lDefault;
            bits = bits * 16 + static_cast<std::uint32_t>(d);
        }
        return static_cast<std::int32_t>(bits);
    }

    bool negative = false;
    if (s.front() == '+' || s.front() == '-') {
        negative = s.front() == '-';
        s.remove_prefix(1);
    }
    const auto point = s.find('.');
    const std::string_view whole = s.substr(0, point);
    const std::string_view fraction =
        point == std::string_view::npos ? std::string_view() : s.substr(point + 1);
    if (whole.empty() && fraction.empty()) return lDefault;
    if (!std::all_of(whole.begin(), whole.end(), isDigit) ||
        !std::all_of(fraction.begin(), fraction.end(), isDigit))
        return lDefault;

    constexpr std::int64_t kLimit = 2147483648; // magnitude of the smallest value
    std::int64_t magnitude = 0;
    for (const char c : whole) {
        magnitude = magnitude * 10 + (c - '0');
        if (magnitude > kLimit) return lDefault;
    }
    if (!fraction.empty()) {
        const char first = fraction.front();
        const bool beyondHalf = fraction.find_first_not_of('0', 1) != std::string_view::npos;
        if (first > '5' || (first == '5' && (beyondHalf || magnitude % 2 == 1))) ++magnitude;
    }
    const std::int64_t value = negative ? -magnitude : magnitude;
    if (value < -kLimit || value > kLimit - 1) return lDefault;
    return static_cast<std::int32_t>(value);
}

} // namespace orvandel

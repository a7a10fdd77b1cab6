// The settings-list line splitter over arbitrary file bytes. Entry numbers are effect and target
// values, so no line may be lost, merged or invented, and line ends never leak into an entry.
#include "fuzzcheck.h"
#include "settingslist.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace {

bool IsLineEndChar(char c) { return c == '\r' || c == '\n'; }

// CR LF counts once; a lone CR or LF counts on its own.
std::size_t CountLineEnds(std::string_view bytes)
{
    std::size_t n = 0;
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        if (bytes[i] == '\r' && i + 1 < bytes.size() && bytes[i + 1] == '\n') {
            ++n;
            ++i;
        } else if (IsLineEndChar(bytes[i])) {
            ++n;
        }
    }
    return n;
}

bool OnlyCrLf(std::string_view bytes)
{
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        if (bytes[i] == '\r' && !(i + 1 < bytes.size() && bytes[i + 1] == '\n')) return false;
        if (bytes[i] == '\n' && !(i > 0 && bytes[i - 1] == '\r')) return false;
    }
    return true;
}

void Report(std::string_view bytes, const std::vector<std::string>& entries)
{
    fuzzcheck::PrintBytes("file", bytes);
    for (const std::string& e : entries)
        fuzzcheck::PrintBytes("entry", e);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    const std::vector<std::string> entries = orvandel::SplitSettingsLines(bytes);

    std::string joined;
    std::string text;
    for (std::size_t i = 0; i < entries.size(); ++i) {
        if (entries[i].find_first_of("\r\n") != std::string::npos) {
            Report(bytes, entries);
            fuzzcheck::Fail("entries never hold CR or LF");
        }
        if (i > 0) joined += "\r\n";
        joined += entries[i];
        text += entries[i];
    }

    // Nothing but the line ends is dropped.
    std::string withoutEnds;
    for (const char c : bytes)
        if (!IsLineEndChar(c)) withoutEnds += c;
    if (text != withoutEnds) {
        Report(bytes, entries);
        fuzzcheck::Fail("the entries hold every character that is not a line end, in order");
    }

    // One entry per line end, plus the last line when it has none; so an empty line is an entry
    // and a line end after the last line adds none.
    const bool openLast = !bytes.empty() && !IsLineEndChar(bytes.back());
    if (entries.size() != CountLineEnds(bytes) + (openLast ? 1 : 0)) {
        Report(bytes, entries);
        fuzzcheck::Fail("one entry per line, no trailing empty entry");
    }

    if (OnlyCrLf(bytes)) {
        const std::string back = openLast || bytes.empty() ? joined : joined + "\r\n";
        if (back != bytes) {
            Report(bytes, entries);
            fuzzcheck::Fail("joining the entries with CR LF gives the file back");
        }
    }
    return 0;
}

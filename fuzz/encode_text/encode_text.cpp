// EncodeText over arbitrary display text (Latin-1 bytes). It must always give upper-case hex
// text with no more bytes than the text has characters, whatever the user types; the checked
// encoding gives the same bytes and names the characters the table lacks.
#include "fuzzcheck.h"
#include "textmodule.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace {

void CheckHexText(std::string_view hex, std::string_view text)
{
    FUZZ_CHECK(hex.size() % 2 == 0, "encoded text has two digits per byte");
    for (const char c : hex)
        FUZZ_CHECK((c >= '0' && c <= '9') || (c >= 'A' && c <= 'F'), "encoded text is upper-case hex");
    FUZZ_CHECK(hex.size() / 2 <= text.size(), "at most one byte per character");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const std::string hex = orvandel::EncodeText(text);
    CheckHexText(hex, text);
    if (!text.empty()) FUZZ_CHECK(!hex.empty(), "every character yields a byte or belongs to one");

    // No token, escape or name starts with a letter, so a plain letter in front cannot join
    // the text and must encode on its own ("A" is 0xBB) without shifting the rest.
    const std::string prefixed = orvandel::EncodeText("A" + std::string(text));
    if (prefixed != "BB" + hex) {
        fuzzcheck::PrintBytes("text", text);
        fuzzcheck::PrintBytes("encoded", hex);
        fuzzcheck::PrintBytes("with A in front", prefixed);
        fuzzcheck::Fail("a leading letter encodes on its own");
    }

    // The checked encoding gives the same bytes and names each character it wrote as a blank
    // without knowing it once, every one of them taken from the text.
    const orvandel::CheckedEncoding checked = orvandel::EncodeTextChecked(text);
    FUZZ_CHECK(checked.hex == hex, "the checked encoding gives the same bytes");
    for (std::size_t i = 0; i < checked.unknown.size(); ++i) {
        FUZZ_CHECK(text.find(checked.unknown[i]) != std::string_view::npos,
                   "an unknown character is in the text");
        FUZZ_CHECK(checked.unknown.find(checked.unknown[i]) == i, "each unknown character is named once");
    }
    return 0;
}

// DecodeText over arbitrary bytes with either table. The first input byte picks the table
// selector, the rest is the game text. Latin decodings of bytes that the encoder can reproduce
// must encode back to the very same bytes.
#include "fuzzcheck.h"
#include "saveloadmodul.h"
#include "textmodule.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace {

// Codes whose display form the encoder turns into another code (shared display forms, the line
// breaks chosen by state, the terminator); a text holding any of them cannot round-trip.
bool Reproducible(std::string_view bytes)
{
    for (const char ch : bytes) {
        switch (static_cast<unsigned char>(ch)) {
        case 0x2C: case 0xB1: case 0xB2: case 0xB3: case 0xFA: case 0xFB: case 0xFE: case 0xFF:
            return false;
        default:
            break;
        }
    }
    return true;
}

// Display text is Latin-1 characters from U+0020 up, with CR and LF only as CR LF pairs.
void CheckDisplayText(std::string_view text)
{
    for (std::size_t i = 0; i < text.size(); ++i) {
        const auto c = static_cast<unsigned char>(text[i]);
        if (c == '\r') {
            FUZZ_CHECK(i + 1 < text.size() && text[i + 1] == '\n', "a decoded CR is followed by LF");
        } else if (c == '\n') {
            FUZZ_CHECK(i > 0 && text[i - 1] == '\r', "a decoded LF follows a CR");
        } else {
            FUZZ_CHECK(c >= 0x20, "decoded text holds no control characters besides CR LF");
        }
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size == 0) return 0;
    // Signed, so negative selectors are tried as well as positive ones.
    const auto selector = static_cast<std::int16_t>(static_cast<std::int8_t>(data[0]));
    const std::string_view bytes(reinterpret_cast<const char*>(data) + 1, size - 1);

    const std::string shown = orvandel::DecodeText(bytes, selector);
    CheckDisplayText(shown);
    if (!bytes.empty()) FUZZ_CHECK(!shown.empty(), "non-empty bytes never decode to empty text");
    if (selector != 0) {
        FUZZ_CHECK(shown == orvandel::DecodeText(bytes, 1), "every non-zero selector picks the Japanese table");
    }

    const std::string latin = selector == 0 ? shown : orvandel::DecodeText(bytes, 0);
    if (selector != 0) {
        CheckDisplayText(latin);
        if (!bytes.empty()) FUZZ_CHECK(!latin.empty(), "non-empty bytes never decode to empty text");
    }
    if (Reproducible(bytes)) {
        const std::string encoded = orvandel::EncodeText(latin);
        const std::string expected = orvandel::BytesToHex(bytes);
        if (encoded != expected) {
            fuzzcheck::PrintBytes("bytes", bytes);
            fuzzcheck::PrintBytes("decoded", latin);
            fuzzcheck::PrintBytes("encoded", encoded);
            fuzzcheck::PrintBytes("expected", expected);
            fuzzcheck::Fail("EncodeText(DecodeText(b, 0)) gives b back");
        }
    }
    return 0;
}

// What every fuzz target uses to report a broken rule: a short note on stderr, then abort(),
// which libFuzzer records as a crash together with the input that caused it.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <string_view>

namespace fuzzcheck {

// Prints bytes with the unprintable ones as \xNN, so a report shows exactly what differed.
inline void PrintBytes(const char* label, std::string_view bytes)
{
    std::fprintf(stderr, "  %s (%zu bytes): \"", label, bytes.size());
    for (const char ch : bytes) {
        const auto c = static_cast<unsigned char>(ch);
        if (c >= 0x20 && c < 0x7F && c != '"' && c != '\\')
            std::fputc(c, stderr);
        else
            std::fprintf(stderr, "\\x%02X", c);
    }
    std::fputs("\"\n", stderr);
}

[[noreturn]] inline void Fail(const char* rule)
{
    std::fprintf(stderr, "FUZZ CHECK FAILED: %s\n", rule);
    std::abort();
}

} // namespace fuzzcheck

#define FUZZ_CHECK(cond, rule)                                                                     \
    do {                                                                                           \
        if (!(cond)) fuzzcheck::Fail(rule);                                                        \
    } while (false)

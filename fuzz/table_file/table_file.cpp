// The CLI's readers of outside files over arbitrary bytes: a table file (JSON or CSV) and a
// JSON document are read or refused with the tool's own error, never another exception, a
// crash or a stack overflow; CSV rows are never all empty; and valid UTF-8 quoted by the
// writer reads back as itself.
#include "clierror.h"
#include "csv.h"
#include "fuzzcheck.h"
#include "json.h"
#include "tablefile.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    try {
        const orvandel::cli::ImportFile file = orvandel::cli::ReadTable(input);
        for (const orvandel::cli::ImportEntry& entry : file.entries)
            FUZZ_CHECK(entry.index >= 0 && entry.index <= 354, "an entry's index is an attack's");
    } catch (const orvandel::cli::CliError&) {
    }
    try {
        (void)orvandel::cli::ParseJson(input);
    } catch (const orvandel::cli::JsonError&) {
    }
    try {
        for (const orvandel::cli::CsvRow& row : orvandel::cli::ParseCsv(input)) {
            bool any = false;
            for (const std::string& field : row.fields)
                any = any || !field.empty();
            FUZZ_CHECK(any, "a row of empty fields is skipped");
        }
    } catch (const orvandel::cli::CsvError&) {
    }
    if (orvandel::cli::IsValidUtf8(input)) {
        const std::string quoted = orvandel::cli::JsonQuote(input);
        const orvandel::cli::JsonValue back = orvandel::cli::ParseJson(quoted);
        if (back.text != input) {
            fuzzcheck::PrintBytes("text", input);
            fuzzcheck::PrintBytes("quoted", quoted);
        }
        FUZZ_CHECK(back.kind == orvandel::cli::JsonValue::Kind::String && back.text == input,
                   "quoted text reads back as itself");
    }
    return 0;
}

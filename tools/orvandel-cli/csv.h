// Comma-separated tables as spreadsheets write them: fields in double quotes when they hold the
// separator, a quote or a line break, quotes doubled inside; rows end with CR LF, LF or CR.
#pragma once

#include "tableline.h"

#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace orvandel::cli {

class CsvError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

struct CsvRow {
    std::vector<std::string> fields;
    int line = 1; // where the row starts
};

// Every row of the text, after a UTF-8 byte order mark if there is one. The separator is the
// first comma, semicolon or tab of the first line that is not empty (outside quotes), then the
// same for every row. A line end after the last row adds no row, and rows whose fields are all empty are
// skipped. Throws CsvError for a stray quote or a quoted field that never closes.
[[nodiscard]] std::vector<CsvRow> ParseCsv(std::string_view text);

// One field as it is written: CsvField of the editor library, shared with the window's copy.
using orvandel::CsvField;

} // namespace orvandel::cli

// Comma-separated tables as spreadsheets write them: fields in double quotes when they hold a
// comma, a quote or a line break, quotes doubled inside; rows end with LF or CR LF.
#pragma once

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

// Every row of the text; a line end after the last row adds no row, and rows that are wholly
// empty are skipped. Throws CsvError for a stray quote or a quoted field that never closes.
[[nodiscard]] std::vector<CsvRow> ParseCsv(std::string_view text);

// One field as it is written: quoted only when it has to be.
[[nodiscard]] std::string CsvField(std::string_view field);

} // namespace orvandel::cli

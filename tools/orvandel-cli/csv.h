// Comma-separated tables as spreadsheets write them: fields in double quotes when they hold the
// separator, a quote or a line break, quotes doubled inside; rows end with CR LF, LF or CR.
#pragma once

#include "tableline.h"

#include <cstddef>
#include <functional>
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
    int line = 1;          // where the row starts
    std::size_t count = 0; // the fields the row has, also those past the ones kept
};

// Every row of the text, after a UTF-8 byte order mark if there is one. The separator is the
// first comma, semicolon or tab of the first line that is not empty (outside quotes), then the
// same for every row. A line end after the last row adds no row, and rows whose fields are all empty are
// skipped. Throws CsvError for a stray quote or a quoted field that never closes.
[[nodiscard]] std::vector<CsvRow> ParseCsv(std::string_view text);

// The same row by row, without holding the rows: each goes to onRow as it ends, with at most
// keep of its fields (the rest only counted), so that a hostile file of millions of rows or of
// fields costs no more memory than its longest field. Throws CsvError as ParseCsv does, at the
// first fault, after the rows before it.
void ForEachCsvRow(std::string_view text, std::size_t keep, const std::function<void(const CsvRow&)>& onRow);

// One field as it is written: CsvField of the editor library, shared with the window's copy.
using orvandel::CsvField;

} // namespace orvandel::cli

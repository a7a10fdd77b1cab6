// The export table's columns and one attack as a row of it: the cells, and the CSV line that
// the tool's export writes and its import reads back (the window copies one such line).
#pragma once

#include "recordmodel.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace orvandel {

struct TableRow {
    int index = 0;
    std::string name; // UTF-8
    Record record;
    // UTF-8, CR LF between lines; empty for attack 0; nothing when the ROM has no description
    // table (the column is then left out).
    std::optional<std::string> description = std::nullopt;
};

// The CSV columns, also the JSON member names of an entry; "description" last, written only for
// rows that have one.
[[nodiscard]] const std::vector<std::string>& TableColumns();

// The cells of one row, in column order, as text (UTF-8); the description last when it has one.
[[nodiscard]] std::vector<std::string> TableCells(const TableRow& row, const SettingsLists& lists);

// One CSV field as it is written: in double quotes only when it holds a comma, a quote or a
// line break, quotes doubled inside.
[[nodiscard]] std::string CsvField(std::string_view field);

// The header line (with the description column, or without it) and one row's line of the CSV
// table, without their line ends.
[[nodiscard]] std::string CsvHeaderLine(bool withDescription = false);
[[nodiscard]] std::string CsvLine(const TableRow& row, const SettingsLists& lists);

} // namespace orvandel

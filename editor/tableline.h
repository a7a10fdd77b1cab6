// The export table's columns and one attack as a row of it: the cells, and the CSV line that
// the tool's export writes and its import reads back (the window copies one such line).
#pragma once

#include "recordmodel.h"

#include <string>
#include <string_view>
#include <vector>

namespace orvandel {

struct TableRow {
    int index = 0;
    std::string name; // UTF-8
    Record record;
};

// The CSV columns, also the JSON member names of an entry.
[[nodiscard]] const std::vector<std::string>& TableColumns();

// The cells of one row, in column order, as text (UTF-8).
[[nodiscard]] std::vector<std::string> TableCells(const TableRow& row, const SettingsLists& lists);

// One CSV field as it is written: in double quotes only when it holds a comma, a quote or a
// line break, quotes doubled inside.
[[nodiscard]] std::string CsvField(std::string_view field);

// The header line and one row's line of the CSV table, without their line ends.
[[nodiscard]] std::string CsvHeaderLine();
[[nodiscard]] std::string CsvLine(const TableRow& row, const SettingsLists& lists);

} // namespace orvandel

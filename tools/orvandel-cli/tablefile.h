// The table files of export and import: every attack with its name and fields, as JSON or CSV,
// and reading such a file back into the entries an import applies.
#pragma once

#include "recordmodel.h"
#include "tableline.h"

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace orvandel::cli {

enum class TableFormat { Json, Csv };

// The rows and columns are the editor library's, shared with the window's copy of one row.
using orvandel::TableColumns;
using orvandel::TableRow;

// One entry as a JSON object on one line, the members in column order.
[[nodiscard]] std::string TableEntryJson(const TableRow& row, const SettingsLists& lists);

[[nodiscard]] std::string WriteTable(TableFormat format, const std::string& gameCode, int revision,
                                     const std::vector<TableRow>& rows, const SettingsLists& lists);

// One entry of an imported file: what it gives, as written. Anything left out is nothing.
struct ImportEntry {
    int line = 0;
    int index = 0;
    std::optional<std::string> name;
    std::array<std::optional<long long>, 9> values;  // by Field
    std::array<std::optional<std::string>, 9> names; // the *_name of effect, type and target
    std::optional<std::string> padding;              // 3 raw bytes
    std::optional<std::string> description;          // UTF-8, as written
};

struct ImportFile {
    std::optional<std::string> gameCode;
    std::optional<long long> revision;
    std::vector<ImportEntry> entries;
};

// Reads a table file; JSON when its first character other than white space is '{', else CSV.
// Every entry is checked for form (known members, whole numbers that fit their byte, index
// 0..354 once each); the values against the ROM and the editing ranges are the import's to
// check. Throws CliError naming the line.
[[nodiscard]] ImportFile ReadTable(std::string_view text);

} // namespace orvandel::cli

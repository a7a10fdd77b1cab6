// The export table's columns and one attack as a row of it.
#include "tableline.h"

#include "saveloadmodul.h"

namespace orvandel {
namespace {

// Attacks become CSV text here by way of the record model's field list. TableColumns and
// TableCells walk Fields() in the same order and put a name beside the number of each list field,
// so a column added to one walk must be added to the other at the same place. Joined then quotes
// each string through CsvField and sets commas between them.
bool IsListField(const FieldInfo& info)
{
    return info.list != FieldList::None;
}

std::string Joined(const std::vector<std::string>& fields)
{
    std::string line;
    for (std::size_t c = 0; c < fields.size(); ++c)
        line += (c ? "," : "") + CsvField(fields[c]);
    return line;
}

} // namespace

const std::vector<std::string>& TableColumns()
{
    static const std::vector<std::string> columns = [] {
        std::vector<std::string> c = {"index", "name"};
        for (const FieldInfo& info : Fields()) {
            c.emplace_back(info.key);
            if (IsListField(info)) c.push_back(std::string(info.key) + "_name");
        }
        c.emplace_back("padding");
        c.emplace_back("description");
        return c;
    }();
    return columns;
}

std::vector<std::string> TableCells(const TableRow& row, const SettingsLists& lists)
{
    std::vector<std::string> cells = {std::to_string(row.index), row.name};
    for (const FieldInfo& info : Fields()) {
        const int v = FieldValue(row.record, info.field);
        cells.push_back(std::to_string(v));
        if (IsListField(info)) cells.push_back(ChoiceName(info, v, lists));
    }
    cells.push_back(BytesToHex(row.record.padding()));
    // A row without a description is one cell shorter, so it belongs under CsvHeaderLine(false).
    if (row.description) cells.push_back(*row.description);
    return cells;
}

std::string CsvField(std::string_view field)
{
    if (field.find_first_of(",\"\r\n") == std::string_view::npos) return std::string(field);
    // The field say "hi" is written as "say ""hi""".
    std::string out = "\"";
    for (const char c : field) {
        if (c == '"') out.push_back('"');
        out.push_back(c);
    }
    out.push_back('"');
    return out;
}

std::string CsvHeaderLine(bool withDescription)
{
    std::vector<std::string> columns = TableColumns();
    // Relies on "description" being the last column; the copy leaves the shared static list whole.
    if (!withDescription) columns.pop_back();
    return Joined(columns);
}

std::string CsvLine(const TableRow& row, const SettingsLists& lists)
{
    return Joined(TableCells(row, lists));
}

} // namespace orvandel

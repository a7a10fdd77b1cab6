// Writing and reading the export's JSON and CSV forms.
#include "tablefile.h"

#include "clierror.h"
#include "csv.h"
#include "json.h"
#include "saveloadmodul.h"

#include <optional>
#include <set>
#include <utility>

namespace orvandel::cli {
namespace {

bool IsListField(const FieldInfo& info)
{
    return info.list != FieldList::None;
}

std::string NameKey(const FieldInfo& info)
{
    return std::string(info.key) + "_name";
}

bool IsTextColumn(std::string_view column)
{
    return column == "name" || column == "padding" || column == "description" || column.ends_with("_name");
}

[[noreturn]] void Refuse(int line, const std::string& what)
{
    throw CliError("line " + std::to_string(line) + ": " + what);
}

// Where an entry's text comes from: a JSON member, or a CSV cell, which may have passed through
// a spreadsheet.
enum class Source { Json, Csv };

// A name cell's line breaks as the codec reads them: a spreadsheet saves the CR LF of a name as
// LF (or CR) alone, and neither of those stands for a line break in a name.
std::string CrLfLineBreaks(std::string_view text)
{
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') {
            out += "\r\n";
            ++i;
        } else if (c == '\r' || c == '\n') {
            out += "\r\n";
        } else {
            out.push_back(c);
        }
    }
    return out;
}

// Puts one cell or member into the entry; column is a known column name.
void Put(ImportEntry& entry, std::string_view column, const std::string& text, Source source)
{
    const bool fromJsonNumber = source == Source::Json;
    const auto number = [&](const char* what) {
        const auto v = ParseInteger(text);
        // JSON numbers are written in decimal; only CSV cells may use 0x.
        if (!v || (fromJsonNumber && text.find_first_of("xX") != std::string::npos))
            Refuse(entry.line, std::string(what) + " must be a whole number, not '" + text + "'.");
        return *v;
    };
    if (column == "index") {
        const long long v = number("index");
        if (v < 0 || v > kAttackCount)
            Refuse(entry.line, "there is no attack " + text + "; the indexes run from 0 to " +
                                   std::to_string(kAttackCount) + ".");
        entry.index = static_cast<int>(v);
        return;
    }
    if (column == "name") {
        if (!IsValidUtf8(text)) Refuse(entry.line, "a name is not valid UTF-8.");
        entry.name = source == Source::Csv ? CrLfLineBreaks(text) : text;
        return;
    }
    if (column == "description") {
        if (!IsValidUtf8(text)) Refuse(entry.line, "a description is not valid UTF-8.");
        entry.description = source == Source::Csv ? CrLfLineBreaks(text) : text;
        return;
    }
    if (column == "padding") {
        // A spreadsheet takes 000000 or 001234 for a number and drops the leading zeros.
        const bool csv = source == Source::Csv;
        const bool fits = csv ? !text.empty() && text.size() <= 6 : text.size() == 6;
        if (!fits || !IsHexText(text))
            Refuse(entry.line, std::string("padding must be ") +
                                   (csv ? "a hex number of up to 6 digits" : "6 hex digits") +
                                   " (bytes 9 to 11), not '" + text + "'.");
        entry.padding = HexToBytes(std::string(6 - text.size(), '0') + text);
        return;
    }
    for (const FieldInfo& info : Fields()) {
        const auto k = static_cast<std::size_t>(info.field);
        if (column == info.key) {
            const long long v = number(info.key);
            // Only what the byte can hold here: a stored value beyond the editing range (a PP of
            // 120) exports and imports unchanged; changing a field to one is the import's refusal.
            const int low = info.min < 0 ? -128 : 0;
            const int high = info.min < 0 ? 127 : 255;
            if (v < low || v > high)
                Refuse(entry.line, std::string(info.key) + " must be from " + std::to_string(info.min) +
                                       " to " + std::to_string(info.max) + "; " + text + " is refused.");
            entry.values[k] = v;
            return;
        }
        if (IsListField(info) && column == NameKey(info)) {
            if (!IsValidUtf8(text)) Refuse(entry.line, std::string(column) + " is not valid UTF-8.");
            entry.names[k] = text;
            return;
        }
    }
}

bool KnownColumn(std::string_view column)
{
    for (const std::string& c : TableColumns())
        if (c == column) return true;
    return false;
}

void CheckUnique(std::vector<bool>& seen, const ImportEntry& entry)
{
    if (seen[static_cast<std::size_t>(entry.index)])
        Refuse(entry.line, "attack " + std::to_string(entry.index) + " appears twice.");
    seen[static_cast<std::size_t>(entry.index)] = true;
}

// Reads the table's JSON as it streams past, keeping only the entries: memory follows the
// number of attacks, never the size of the file (a 16 MiB array of numbers or of empty objects
// is refused at its first item). The first fault of the table is kept and everything after it
// is only parsed, so that a fault of the JSON itself, anywhere, is still the one refused, as it
// would be had the whole document been read first.
class JsonTableReader final : public JsonEvents {
public:
    void Value(JsonValue::Kind kind, bool, std::string& text, int line) override
    {
        if (!fault_.empty()) return;
        Guard([&] {
            if (depth_ == 0) Refuse(line, "the file must hold one JSON object.");
            if (depth_ == 1) return TopMember(kind, &text, line);
            if (depth_ == 2) Refuse(line, "each attack must be a JSON object.");
            if (depth_ == 3) return Field(kind, text, line);
        });
    }

    void Key(std::string& name, int line) override
    {
        if (!fault_.empty()) return;
        if (depth_ == 1) {
            if (!topKeys_.insert(name).second)
                throw JsonFault(line, "the member \"" + name + "\" appears twice");
        } else if (depth_ == 3) {
            // Only the known fields are kept to look for a repeat; any other is refused at its value.
            if (KnownColumn(name) && !fieldKeys_.insert(name).second)
                throw JsonFault(line, "the member \"" + name + "\" appears twice");
        }
        key_ = std::move(name);
    }

    void Open(JsonValue::Kind kind, int line) override
    {
        ++depth_;
        if (!fault_.empty()) return;
        Guard([&] {
            const bool object = kind == JsonValue::Kind::Object;
            if (depth_ == 1) {
                if (!object) Refuse(line, "the file must hold one JSON object.");
                docLine_ = line;
            } else if (depth_ == 2) {
                TopMember(kind, nullptr, line);
            } else if (depth_ == 3) {
                if (!object) Refuse(line, "each attack must be a JSON object.");
                entry_ = ImportEntry{};
                entry_.line = line;
                hasIndex_ = false;
                fieldKeys_.clear();
            } else {
                Field(kind, key_, line);
            }
        });
    }

    void Close() override
    {
        --depth_;
        if (!fault_.empty()) return;
        Guard([&] {
            if (depth_ == 2) {
                if (!hasIndex_) Refuse(entry_.line, "an attack has no \"index\".");
                CheckUnique(seen_, entry_);
                file_.entries.push_back(std::move(entry_));
            } else if (depth_ == 0) {
                if (!sawAttacks_) Refuse(docLine_, "the object has no \"attacks\" array.");
            }
        });
    }

    ImportFile Take()
    {
        if (!fault_.empty()) throw CliError(fault_);
        return std::move(file_);
    }

private:
    // A fault of the table is kept, not thrown: the JSON after it is still to be checked.
    template <typename Step> void Guard(Step step)
    {
        try {
            step();
        } catch (const CliError& e) {
            fault_ = e.what();
        }
    }

    // A member of the top object: text is its value's for a scalar, none for an array or object.
    void TopMember(JsonValue::Kind kind, std::string* text, int line)
    {
        if (key_ == "game" && kind == JsonValue::Kind::String) {
            file_.gameCode = std::move(*text);
        } else if (key_ == "revision" && kind == JsonValue::Kind::Number) {
            file_.revision = ParseInteger(*text);
        } else if (key_ == "attacks" && kind == JsonValue::Kind::Array) {
            sawAttacks_ = true;
        } else {
            Refuse(line, "the member \"" + key_ +
                             "\" is not one of \"game\" (a string), \"revision\" (a number), "
                             "\"attacks\" (an array).");
        }
    }

    // A member of an attack's object; an array or object as its value comes here too.
    void Field(JsonValue::Kind kind, const std::string& text, int line)
    {
        if (!KnownColumn(key_)) Refuse(line, "an attack has no field \"" + key_ + "\".");
        const bool isText = IsTextColumn(key_);
        if (isText && kind != JsonValue::Kind::String) Refuse(line, "\"" + key_ + "\" must be a string.");
        if (!isText && kind != JsonValue::Kind::Number) Refuse(line, "\"" + key_ + "\" must be a number.");
        Put(entry_, key_, text, Source::Json);
        hasIndex_ = hasIndex_ || key_ == "index";
    }

    ImportFile file_;
    std::vector<bool> seen_ = std::vector<bool>(kAttackEntries, false);
    ImportEntry entry_;
    std::string key_;
    std::set<std::string> topKeys_;
    std::set<std::string> fieldKeys_;
    int depth_ = 0;
    int docLine_ = 1;
    bool sawAttacks_ = false;
    bool hasIndex_ = false;
    std::string fault_;
};

ImportFile ReadJsonTable(std::string_view text)
{
    JsonTableReader reader;
    try {
        ParseJsonEvents(text, reader);
    } catch (const JsonError& e) {
        throw CliError(e.what());
    }
    return reader.Take();
}

// The line of the first byte of text that is not part of well-formed UTF-8, with that byte; none
// for a text that is UTF-8 throughout. Lines end as CSV rows do: CR LF, LF or CR alone.
std::optional<std::pair<int, unsigned char>> FirstNonUtf8(std::string_view text)
{
    const std::size_t bad = FirstInvalidUtf8(text);
    if (bad == text.size()) return std::nullopt;
    int line = 1;
    for (std::size_t i = 0; i < bad; ++i)
        if (text[i] == '\n' || (text[i] == '\r' && text[i + 1] != '\n')) ++line;
    return std::pair{line, static_cast<unsigned char>(text[bad])};
}

ImportFile ReadCsvTable(std::string_view text)
{
    // Excel's plain "CSV" is in the system's code page (Windows-1252 in the West: é as one byte
    // E9); every cell of such a file would be read wrong, so it is refused whole, saying how to
    // save it so that it reads right.
    if (const auto bad = FirstNonUtf8(text)) {
        static constexpr char kHex[] = "0123456789ABCDEF";
        Refuse(bad->first, std::string("the file is not valid UTF-8 text (its byte ") +
                               kHex[bad->second >> 4] + kHex[bad->second & 15] +
                               " starts no UTF-8 character); a spreadsheet writes UTF-8 when the file is "
                               "saved as \"CSV UTF-8\".");
    }
    // Row by row, keeping the entries only, as for JSON: the first fault of the table is kept and
    // the rest only parsed, so that a fault of the CSV itself, anywhere, is still the one refused.
    std::optional<CsvRow> header;
    int indexColumn = -1;
    ImportFile file;
    std::vector<bool> seen(kAttackEntries, false);
    std::string fault;
    const auto onRow = [&](const CsvRow& row) {
        if (!fault.empty()) return;
        try {
            if (!header) {
                // One more than the columns there are: a header that long has a column too many.
                for (std::size_t c = 0; c < row.fields.size(); ++c) {
                    const std::string& column = row.fields[c];
                    if (!KnownColumn(column))
                        Refuse(row.line, "the header names an unknown column '" + column + "'.");
                    for (std::size_t d = 0; d < c; ++d)
                        if (row.fields[d] == column)
                            Refuse(row.line, "the column '" + column + "' appears twice.");
                    if (column == "index") indexColumn = static_cast<int>(c);
                }
                if (indexColumn < 0) Refuse(row.line, "the header has no 'index' column.");
                header = row;
                return;
            }
            if (row.count != header->fields.size())
                Refuse(row.line, "the row has " + std::to_string(row.count) + " fields, the header " +
                                     std::to_string(header->fields.size()) + ".");
            ImportEntry entry;
            entry.line = row.line;
            if (row.fields[static_cast<std::size_t>(indexColumn)].empty())
                Refuse(row.line, "the index is empty.");
            for (std::size_t c = 0; c < row.fields.size(); ++c)
                if (!row.fields[c].empty()) Put(entry, header->fields[c], row.fields[c], Source::Csv);
            CheckUnique(seen, entry);
            file.entries.push_back(std::move(entry));
        } catch (const CliError& e) {
            fault = e.what();
        }
    };
    try {
        ForEachCsvRow(text, TableColumns().size() + 1, onRow);
    } catch (const CsvError& e) {
        throw CliError(e.what());
    }
    if (!fault.empty()) throw CliError(fault);
    if (!header) Refuse(1, "the CSV file is empty; it needs a header row.");
    return file;
}

} // namespace

std::string TableEntryJson(const TableRow& row, const SettingsLists& lists)
{
    const std::vector<std::string>& columns = TableColumns();
    const std::vector<std::string> cells = TableCells(row, lists);
    std::string out = "{";
    for (std::size_t c = 0; c < cells.size(); ++c) {
        out += (c ? ", " : "") + JsonQuote(columns[c]) + ": ";
        out += IsTextColumn(columns[c]) ? JsonQuote(cells[c]) : cells[c];
    }
    return out + "}";
}

std::string WriteTable(TableFormat format, const std::string& gameCode, int revision,
                       const std::vector<TableRow>& rows, const SettingsLists& lists)
{
    const std::vector<std::string>& columns = TableColumns();
    // The description column only when the ROM has descriptions.
    const std::size_t shown = columns.size() - (rows.empty() || !rows.front().description ? 1 : 0);
    std::string out;
    if (format == TableFormat::Csv) {
        out += CsvHeaderLine(shown == columns.size()) + "\n";
        for (const TableRow& row : rows)
            out += CsvLine(row, lists) + "\n";
        return out;
    }
    // One attack a line, so that the file reads and diffs well.
    out += "{\n  \"game\": " + JsonQuote(gameCode) + ",\n  \"revision\": " + std::to_string(revision) +
           ",\n  \"attacks\": [\n";
    for (std::size_t r = 0; r < rows.size(); ++r)
        out += "    " + TableEntryJson(rows[r], lists) + (r + 1 < rows.size() ? ",\n" : "\n");
    out += "  ]\n}\n";
    return out;
}

ImportFile ReadTable(std::string_view text)
{
    std::string_view body = text;
    if (body.substr(0, 3) == "\xEF\xBB\xBF") body.remove_prefix(3);
    const auto first = body.find_first_not_of(" \t\r\n");
    if (first != std::string_view::npos && body[first] == '{') return ReadJsonTable(text);
    return ReadCsvTable(text);
}

} // namespace orvandel::cli

// Reading and writing comma-separated tables.
#include "csv.h"

namespace orvandel::cli {

std::vector<CsvRow> ParseCsv(std::string_view text)
{
    if (text.substr(0, 3) == "\xEF\xBB\xBF") text.remove_prefix(3);
    std::vector<CsvRow> rows;
    CsvRow row;
    std::string field;
    int line = 1;
    std::size_t i = 0;
    const auto fail = [&line](const std::string& what) {
        return CsvError("CSV line " + std::to_string(line) + ": " + what + ".");
    };
    const auto endRow = [&] {
        row.fields.push_back(std::move(field));
        field.clear();
        const bool empty = row.fields.size() == 1 && row.fields[0].empty();
        if (!empty) rows.push_back(std::move(row));
        row = CsvRow{};
        row.line = line;
    };
    bool quotedField = false; // the current field was quoted and has closed
    while (i < text.size()) {
        const char c = text[i];
        if (c == '"') {
            if (!field.empty() || quotedField)
                throw fail("a quote inside a field that does not start with one");
            ++i;
            for (;;) {
                if (i >= text.size()) throw fail("a quoted field has no closing quote");
                const char q = text[i++];
                if (q == '"') {
                    if (i < text.size() && text[i] == '"') {
                        field.push_back('"');
                        ++i;
                        continue;
                    }
                    break;
                }
                if (q == '\n') ++line;
                field.push_back(q);
            }
            quotedField = true;
            continue;
        }
        if (c == ',') {
            row.fields.push_back(std::move(field));
            field.clear();
            quotedField = false;
            ++i;
            continue;
        }
        if (c == '\n' || (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n')) {
            i += c == '\r' ? 2 : 1;
            ++line;
            // endRow records where the next row starts.
            endRow();
            quotedField = false;
            continue;
        }
        if (quotedField) throw fail("text after the closing quote of a field");
        field.push_back(c);
        ++i;
    }
    if (!field.empty() || !row.fields.empty() || quotedField) endRow();
    return rows;
}

std::string CsvField(std::string_view field)
{
    if (field.find_first_of(",\"\r\n") == std::string_view::npos) return std::string(field);
    std::string out = "\"";
    for (const char c : field) {
        if (c == '"') out.push_back('"');
        out.push_back(c);
    }
    out.push_back('"');
    return out;
}

} // namespace orvandel::cli

// Reading and writing comma-separated tables.
#include "csv.h"

namespace orvandel::cli {
namespace {

// The separator of the header, the first line that is not empty: its first comma, semicolon or
// tab outside quotes. A line with none of them is one column, and a comma is as good as any.
char DetectSeparator(std::string_view text)
{
    bool quoted = false;
    bool lineStarted = false;
    for (const char c : text) {
        if (c == '"') quoted = !quoted;
        if (quoted) continue;
        if (c == ',' || c == ';' || c == '\t') return c;
        if (c == '\r' || c == '\n') {
            if (lineStarted) break;
            continue;
        }
        lineStarted = true;
    }
    return ',';
}

} // namespace

std::vector<CsvRow> ParseCsv(std::string_view text)
{
    std::vector<CsvRow> rows;
    ForEachCsvRow(text, static_cast<std::size_t>(-1), [&rows](const CsvRow& row) { rows.push_back(row); });
    return rows;
}

void ForEachCsvRow(std::string_view text, std::size_t keep, const std::function<void(const CsvRow&)>& onRow)
{
    if (text.substr(0, 3) == "\xEF\xBB\xBF") text.remove_prefix(3);
    const char separator = DetectSeparator(text);
    CsvRow row;
    bool anyText = false; // a field of the current row is not empty
    std::string field;
    int line = 1;
    std::size_t i = 0;
    const auto fail = [&line](const std::string& what) {
        return CsvError("CSV line " + std::to_string(line) + ": " + what + ".");
    };
    // The length of the line end at pos: CR LF, LF or CR alone; 0 when there is none.
    const auto lineEnd = [&text](std::size_t pos) -> std::size_t {
        if (text[pos] == '\n') return 1;
        if (text[pos] != '\r') return 0;
        return pos + 1 < text.size() && text[pos + 1] == '\n' ? 2 : 1;
    };
    // A field ends: kept while the row has room for it, counted always.
    const auto endField = [&] {
        anyText = anyText || !field.empty();
        if (row.count++ < keep) row.fields.push_back(std::move(field));
        field.clear();
    };
    const auto endRow = [&] {
        endField();
        if (anyText) onRow(row);
        row = CsvRow{};
        row.line = line;
        anyText = false;
    };
    bool quotedField = false; // the current field was quoted and has closed
    bool rowStarted = false;  // anything of the current row has been read
    while (i < text.size()) {
        const char c = text[i];
        rowStarted = true;
        if (c == '"') {
            if (!field.empty() || quotedField)
                throw fail("a quote inside a field that does not start with one");
            ++i;
            for (;;) {
                if (i >= text.size()) throw fail("a quoted field has no closing quote");
                const char q = text[i];
                if (q == '"') {
                    ++i;
                    if (i < text.size() && text[i] == '"') {
                        field.push_back('"');
                        ++i;
                        continue;
                    }
                    break;
                }
                // Line breaks inside a field are kept as they are, and counted as lines.
                if (const std::size_t n = lineEnd(i)) {
                    field.append(text.substr(i, n));
                    i += n;
                    ++line;
                    continue;
                }
                field.push_back(q);
                ++i;
            }
            quotedField = true;
            continue;
        }
        if (c == separator) {
            endField();
            quotedField = false;
            ++i;
            continue;
        }
        if (const std::size_t n = lineEnd(i)) {
            i += n;
            ++line;
            // endRow records where the next row starts.
            endRow();
            quotedField = false;
            rowStarted = false;
            continue;
        }
        if (quotedField) throw fail("text after the closing quote of a field");
        field.push_back(c);
        ++i;
    }
    if (rowStarted) endRow();
}

} // namespace orvandel::cli

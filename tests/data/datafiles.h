// Helpers for the tests of the shipped data: where the files are, and how the editor cuts a
// settings list into entries.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#ifndef ORVANDEL_DATA_DIR
#error "ORVANDEL_DATA_DIR must name the source folder of the shipped data"
#endif

namespace datatest {

inline std::string DataPath(std::string_view name)
{
    return std::string(ORVANDEL_DATA_DIR) + "/" + std::string(name);
}

// Entries of a settings list: CR LF or a lone CR ends a line, a line end after the last line
// adds no entry, and an empty file has none.
inline std::vector<std::string> SettingsEntries(std::string_view text)
{
    std::vector<std::string> entries;
    std::string line;
    bool open = false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\r') {
            entries.push_back(line);
            line.clear();
            open = false;
            if (i + 1 < text.size() && text[i + 1] == '\n') ++i;
        } else {
            line += text[i];
            open = true;
        }
    }
    if (open) entries.push_back(line);
    return entries;
}

// Empty when every line of text ends in CR LF, the last one too; otherwise what is wrong.
inline std::string CrLfProblem(std::string_view text)
{
    if (text.empty()) return "the file is empty";
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\n' && (i == 0 || text[i - 1] != '\r'))
            return "a line feed without a carriage return at byte " + std::to_string(i);
        if (text[i] == '\r' && (i + 1 == text.size() || text[i + 1] != '\n'))
            return "a carriage return without a line feed at byte " + std::to_string(i);
    }
    if (!text.ends_with("\r\n")) return "the last line has no line end";
    return {};
}

} // namespace datatest

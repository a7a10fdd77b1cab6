// Parsing and editing profile text. Edits splice the changed lines into the file's own bytes, so
// comments, blank lines, spacing and line ends that a write does not touch stay exactly as they were.
#include "profileengine.h"

#include "profilefile.h"

#include <vector>

namespace orvandel {
namespace {

constexpr std::string_view kBom = "\xEF\xBB\xBF";

bool isBlank(char c) noexcept
{
    return c == ' ' || c == '\t';
}

std::string_view trim(std::string_view s) noexcept
{
    while (!s.empty() && isBlank(s.front()))
        s.remove_prefix(1);
    while (!s.empty() && isBlank(s.back()))
        s.remove_suffix(1);
    return s;
}

// The classic functions take C strings: everything from the first NUL on is not seen.
std::string_view cText(std::string_view s) noexcept
{
    const auto nul = s.find('\0');
    return nul == std::string_view::npos ? s : s.substr(0, nul);
}

std::string_view unquote(std::string_view s) noexcept
{
    if (s.size() >= 2 && (s.front() == '"' || s.front() == '\'') && s.back() == s.front())
        return s.substr(1, s.size() - 2);
    return s;
}

char lowerAscii(char c) noexcept
{
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

bool sameName(std::string_view a, std::string_view b) noexcept
{
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (lowerAscii(a[i]) != lowerAscii(b[i])) return false;
    return true;
}

enum class LineKind { Other, Header, Key };

struct Line {
    std::size_t begin = 0; // first byte of the line
    std::size_t end = 0;   // one past its last byte, before the line end
    std::size_t next = 0;  // first byte of the following line
    LineKind kind = LineKind::Other;
    std::string_view name;       // section or key name, trimmed
    std::size_t afterEquals = 0; // key lines: the byte after the "="
    std::size_t valueBegin = 0;  // key lines: where the value starts (or would start when empty)
    std::string_view value;      // key lines: the value, trimmed, quotes still on
};

Line classify(std::string_view text, std::size_t begin, std::size_t end, std::size_t next)
{
    Line line;
    line.begin = begin;
    line.end = end;
    line.next = next;
    const std::string_view content = text.substr(begin, end - begin);
    const std::string_view trimmed = trim(content);
    if (trimmed.empty() || trimmed.front() == ';') return line;
    if (trimmed.front() == '[') {
        const auto close = trimmed.find(']');
        if (close != std::string_view::npos) {
            line.kind = LineKind::Header;
            line.name = trim(trimmed.substr(1, close - 1));
            return line;
        }
    }
    const auto eq = content.find('=');
    if (eq == std::string_view::npos) return line;
    line.kind = LineKind::Key;
    line.name = trim(content.substr(0, eq));
    const std::string_view rest = content.substr(eq + 1);
    line.value = trim(rest);
    std::size_t lead = 0;
    while (!line.value.empty() && isBlank(rest[lead]))
        ++lead;
    line.afterEquals = begin + eq + 1;
    line.valueBegin = line.afterEquals + lead;
    return line;
}

std::vector<Line> parse(std::string_view text)
{
    std::vector<Line> lines;
    std::size_t pos = text.starts_with(kBom) ? kBom.size() : 0;
    while (pos < text.size()) {
        std::size_t end = text.find_first_of("\r\n", pos);
        std::size_t next = 0;
        if (end == std::string_view::npos) {
            end = next = text.size();
        } else if (text[end] == '\r' && end + 1 < text.size() && text[end + 1] == '\n') {
            next = end + 2;
        } else {
            next = end + 1;
        }
        lines.push_back(classify(text, pos, end, next));
        pos = next;
    }
    return lines;
}

// The first line end in the file sets the style of the lines we add; a new file gets CR LF.
std::string_view lineEndOf(std::string_view text) noexcept
{
    const auto end = text.find_first_of("\r\n");
    if (end == std::string_view::npos) return "\r\n";
    if (text[end] == '\n') return "\n";
    return end + 1 < text.size() && text[end + 1] == '\n' ? "\r\n" : "\r";
}

// The index of the first header of that name, or lines.size().
std::size_t findSection(const std::vector<Line>& lines, std::string_view name)
{
    for (std::size_t i = 0; i < lines.size(); ++i)
        if (lines[i].kind == LineKind::Header && sameName(lines[i].name, name)) return i;
    return lines.size();
}

// One past the last line of the section whose header is at index header.
std::size_t sectionEnd(const std::vector<Line>& lines, std::size_t header)
{
    std::size_t i = header + 1;
    while (i < lines.size() && lines[i].kind != LineKind::Header)
        ++i;
    return i;
}

std::size_t findKey(const std::vector<Line>& lines, std::size_t header, std::size_t end,
                    std::string_view name)
{
    for (std::size_t i = header + 1; i < end; ++i)
        if (lines[i].kind == LineKind::Key && sameName(lines[i].name, name)) return i;
    return end;
}

std::string listNames(const std::vector<Line>& lines, std::size_t from, std::size_t to, LineKind kind)
{
    std::string list;
    for (std::size_t i = from; i < to; ++i) {
        if (lines[i].kind != kind) continue;
        list += lines[i].name;
        list += '\0';
    }
    return list;
}

// A name or text that would change the file's structure when written: a line break, a key that
// holds "=" or would read as a comment or header, a section name that holds "]".
bool writableSection(std::string_view s) noexcept
{
    return s.find_first_of("\r\n]") == std::string_view::npos;
}

bool writableKey(std::string_view k) noexcept
{
    if (k.find_first_of("\r\n=") != std::string_view::npos) return false;
    return k.empty() || (k.front() != ';' && k.front() != '[');
}

bool writableText(std::string_view t) noexcept
{
    return t.find_first_of("\r\n") == std::string_view::npos;
}

std::string keyLine(std::string_view key, std::string_view text)
{
    std::string line(key);
    line += '=';
    line += text;
    return line;
}

// Adds a whole line at pos, which starts a line or is the end of the text.
void insertLine(std::string& text, std::size_t pos, const std::string& line, std::string_view lineEnd)
{
    std::string piece;
    if (pos == text.size() && pos > 0 && text.back() != '\n' && text.back() != '\r' &&
        !(pos == kBom.size() && text.starts_with(kBom)))
        piece += lineEnd; // the last line had no line end of its own
    piece += line;
    // A lone CR in front of an LF would join with it and swallow the empty line that follows.
    piece += (lineEnd == "\r" && pos < text.size() && text[pos] == '\n') ? std::string_view("\r\n") : lineEnd;
    text.insert(pos, piece);
}

std::string setKey(const std::string& text, std::string_view section, std::string_view key,
                   std::string_view value)
{
    std::string out = text;
    const auto lines = parse(text);
    const auto lineEnd = lineEndOf(text);
    const std::size_t header = findSection(lines, section);
    if (header == lines.size()) {
        std::string head = "[";
        head += section;
        head += ']';
        insertLine(out, out.size(), head, lineEnd);
        insertLine(out, out.size(), keyLine(key, value), lineEnd);
        return out;
    }
    const std::size_t end = sectionEnd(lines, header);
    const std::size_t found = findKey(lines, header, end, key);
    if (found != end) {
        const Line& line = lines[found];
        // The file's blanks after "=" stay in front of a new value, unless the text brings its
        // own or is empty; either way a second write of the same text changes nothing.
        const std::size_t from = value.empty() || isBlank(value.front()) ? line.afterEquals : line.valueBegin;
        out.replace(from, line.end - from, value);
        return out;
    }
    std::size_t last = header;
    for (std::size_t i = header + 1; i < end; ++i)
        if (lines[i].kind == LineKind::Key) last = i;
    insertLine(out, lines[last].next, keyLine(key, value), lineEnd);
    return out;
}

std::string deleteKey(const std::string& text, std::string_view section, std::string_view key)
{
    const auto lines = parse(text);
    const std::size_t header = findSection(lines, section);
    if (header == lines.size()) return text;
    const std::size_t end = sectionEnd(lines, header);
    const std::size_t found = findKey(lines, header, end, key);
    if (found == end) return text;
    std::string out = text;
    out.erase(lines[found].begin, lines[found].next - lines[found].begin);
    return out;
}

std::string deleteSection(const std::string& text, std::string_view section)
{
    const auto lines = parse(text);
    const std::size_t header = findSection(lines, section);
    if (header == lines.size()) return text;
    const std::size_t end = sectionEnd(lines, header);
    const std::size_t stop = end < lines.size() ? lines[end].begin : text.size();
    std::string out = text;
    out.erase(lines[header].begin, stop - lines[header].begin);
    return out;
}

} // namespace

std::string readProfileString(ProfileArg section, ProfileArg key, ProfileArg defaultText,
                              std::size_t capacity, const std::string& path)
{
    const std::size_t limit = capacity == 0 ? 0 : capacity - 1;
    const auto file = profile::loadFile(path);
    const std::string_view text =
        file.state == profile::LoadedFile::State::Present ? std::string_view(file.bytes) : std::string_view();
    const auto lines = parse(text);

    std::string result;
    if (!section) {
        result = listNames(lines, 0, lines.size(), LineKind::Header);
    } else {
        const std::string_view sectionName = trim(cText(*section));
        const std::size_t header = findSection(lines, sectionName);
        const std::size_t end = header == lines.size() ? header : sectionEnd(lines, header);
        if (!key) {
            if (header != lines.size()) result = listNames(lines, header + 1, end, LineKind::Key);
        } else {
            const std::string_view keyName = trim(cText(*key));
            const std::size_t found = header == lines.size() ? end : findKey(lines, header, end, keyName);
            if (found != end) {
                result = unquote(lines[found].value);
            } else if (defaultText) {
                std::string_view def = cText(*defaultText);
                while (!def.empty() && def.back() == ' ')
                    def.remove_suffix(1);
                result = unquote(def);
            }
        }
    }
    if (result.size() > limit) result.resize(limit);
    return result;
}

std::int32_t writeProfileString(ProfileArg section, ProfileArg key, ProfileArg text, const std::string& path)
{
    return writeProfileString(section, key, text, path, ProfileFileOps());
}

std::int32_t writeProfileString(ProfileArg section, ProfileArg key, ProfileArg text, const std::string& path,
                                const ProfileFileOps& ops)
{
    if (!section) return 0;
    const std::string_view sectionName = trim(cText(*section));
    const std::string_view keyName = key ? trim(cText(*key)) : std::string_view();
    const std::string_view value = text ? cText(*text) : std::string_view();
    const bool setting = key && text;
    if (setting && !(writableSection(sectionName) && writableKey(keyName) && writableText(value))) return 0;

    const auto file = profile::loadFile(path);
    using State = profile::LoadedFile::State;
    if (file.state == State::Failed) return 0;
    if (file.state == State::Present && !file.writable) return 0;

    std::string updated;
    if (!key)
        updated = deleteSection(file.bytes, sectionName);
    else if (!text)
        updated = deleteKey(file.bytes, sectionName, keyName);
    else
        updated = setKey(file.bytes, sectionName, keyName, value);

    // Nothing to change (say, a deletion of what is not there): leave the file alone, create none.
    if (updated == file.bytes) return 1;
    return profile::replaceFile(file, updated, ops) ? 1 : 0;
}

} // namespace orvandel

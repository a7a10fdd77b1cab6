// Parsing and editing profile text. Edits splice the changed lines into the file's own text, so
// comments, blank lines, spacing and line ends that a write does not touch stay exactly as they were,
// in whichever encoding the file has.
#include "profileengine.h"

#include "profilefile.h"
#include "profiletext.h"

#include <vector>

namespace orvandel {
namespace {

using profile::narrow;
using profile::widen;
using Units = std::u16string;
using UnitView = std::u16string_view;

bool isBlank(char16_t c) noexcept
{
    return c == u' ' || c == u'\t';
}

UnitView trim(UnitView s) noexcept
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

// A section or key name as the file compares it: up to its first NUL, blanks around it dropped.
Units argName(std::string_view s)
{
    const Units units = widen(cText(s));
    return Units(trim(units));
}

template <class View> View unquote(View s) noexcept
{
    if (s.size() >= 2 && (s.front() == '"' || s.front() == '\'') && s.back() == s.front())
        return s.substr(1, s.size() - 2);
    return s;
}

char16_t lowerAscii(char16_t c) noexcept
{
    return c >= u'A' && c <= u'Z' ? static_cast<char16_t>(c - u'A' + u'a') : c;
}

bool sameName(UnitView a, UnitView b) noexcept
{
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (lowerAscii(a[i]) != lowerAscii(b[i])) return false;
    return true;
}

// Bare: a line inside a section that is neither blank, a comment, a header nor a key line. Reads
// do not see it, but a write of a key of its name turns it into that key, as Windows does.
enum class LineKind { Other, Header, Key, Bare };

struct Line {
    std::size_t begin = 0; // first unit of the line
    std::size_t end = 0;   // one past its last unit, before the line end
    std::size_t next = 0;  // first unit of the following line
    LineKind kind = LineKind::Other;
    UnitView name;               // section, key or bare line name, trimmed
    std::size_t afterEquals = 0; // key lines: the unit after the "="
    std::size_t valueBegin = 0;  // key lines: where the value starts (or would start when empty)
    UnitView value;              // key lines: the value, trimmed, quotes still on
};

Line classify(UnitView text, std::size_t begin, std::size_t end, std::size_t next)
{
    Line line;
    line.begin = begin;
    line.end = end;
    line.next = next;
    const UnitView content = text.substr(begin, end - begin);
    const UnitView trimmed = trim(content);
    if (trimmed.empty() || trimmed.front() == u';') return line;
    if (trimmed.front() == u'[') {
        const auto close = trimmed.find(u']');
        if (close != UnitView::npos) {
            line.kind = LineKind::Header;
            line.name = trim(trimmed.substr(1, close - 1));
            return line;
        }
    }
    const auto eq = content.find(u'=');
    if (eq == UnitView::npos) {
        line.kind = LineKind::Bare;
        line.name = trimmed;
        return line;
    }
    line.kind = LineKind::Key;
    line.name = trim(content.substr(0, eq));
    const UnitView rest = content.substr(eq + 1);
    line.value = trim(rest);
    std::size_t lead = 0;
    while (!line.value.empty() && isBlank(rest[lead]))
        ++lead;
    line.afterEquals = begin + eq + 1;
    line.valueBegin = line.afterEquals + lead;
    return line;
}

// The lines of the text behind the byte-order mark.
std::vector<Line> parse(UnitView text)
{
    std::vector<Line> lines;
    std::size_t pos = 0;
    while (pos < text.size()) {
        std::size_t end = text.find_first_of(u"\r\n", pos);
        std::size_t next = 0;
        if (end == UnitView::npos) {
            end = next = text.size();
        } else if (text[end] == u'\r' && end + 1 < text.size() && text[end + 1] == u'\n') {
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
UnitView lineEndOf(UnitView text) noexcept
{
    const auto end = text.find_first_of(u"\r\n");
    if (end == UnitView::npos) return u"\r\n";
    if (text[end] == u'\n') return u"\n";
    return end + 1 < text.size() && text[end + 1] == u'\n' ? u"\r\n" : u"\r";
}

// The index of the first header of that name, or lines.size().
std::size_t findSection(const std::vector<Line>& lines, UnitView name)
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

// The first line of the name among the section's lines of the given kinds, or end.
std::size_t findLine(const std::vector<Line>& lines, std::size_t header, std::size_t end, UnitView name,
                     bool bareToo)
{
    for (std::size_t i = header + 1; i < end; ++i)
        if ((lines[i].kind == LineKind::Key || (bareToo && lines[i].kind == LineKind::Bare)) &&
            sameName(lines[i].name, name))
            return i;
    return end;
}

std::string listNames(const std::vector<Line>& lines, std::size_t from, std::size_t to, LineKind kind)
{
    std::string list;
    for (std::size_t i = from; i < to; ++i) {
        if (lines[i].kind != kind) continue;
        list += narrow(lines[i].name);
        list += '\0';
    }
    return list;
}

// A name or text that would change the file's structure when written: a line break, a key that
// holds "=" or would read as a comment or header, a section name that holds "]".
bool writableSection(UnitView s) noexcept
{
    return s.find_first_of(u"\r\n]") == UnitView::npos;
}

bool writableKey(UnitView k) noexcept
{
    if (k.find_first_of(u"\r\n=") != UnitView::npos) return false;
    return k.empty() || (k.front() != u';' && k.front() != u'[');
}

bool writableText(UnitView t) noexcept
{
    return t.find_first_of(u"\r\n") == UnitView::npos;
}

Units keyLine(UnitView key, UnitView text)
{
    Units line(key);
    line += u'=';
    line += text;
    return line;
}

// Adds a whole line at pos, which starts a line or is the end of the text.
void insertLine(Units& text, std::size_t pos, UnitView line, UnitView lineEnd)
{
    Units piece;
    if (pos == text.size() && pos > 0 && text.back() != u'\n' && text.back() != u'\r')
        piece += lineEnd; // the last line had no line end of its own
    piece += line;
    // A lone CR in front of an LF would join with it and swallow the empty line that follows.
    piece += (lineEnd == u"\r" && pos < text.size() && text[pos] == u'\n') ? UnitView(u"\r\n") : lineEnd;
    text.insert(pos, piece);
}

Units setKey(const Units& text, UnitView section, UnitView key, UnitView value)
{
    Units out = text;
    const auto lines = parse(text);
    const auto lineEnd = lineEndOf(text);
    const std::size_t header = findSection(lines, section);
    if (header == lines.size()) {
        Units head = u"[";
        head += section;
        head += u']';
        insertLine(out, out.size(), head, lineEnd);
        insertLine(out, out.size(), keyLine(key, value), lineEnd);
        return out;
    }
    const std::size_t end = sectionEnd(lines, header);
    const std::size_t found = findLine(lines, header, end, key, true);
    if (found != end) {
        const Line& line = lines[found];
        if (line.kind == LineKind::Bare) {
            // The line keeps its spelling of the name and becomes the key.
            Units tail = u"=";
            tail += value;
            out.insert(line.end, tail);
            return out;
        }
        // The file's blanks after "=" stay in front of a new value, unless the text brings its
        // own or is empty; either way a second write of the same text changes nothing.
        const std::size_t from = value.empty() || isBlank(value.front()) ? line.afterEquals : line.valueBegin;
        out.replace(from, line.end - from, value);
        return out;
    }
    std::size_t last = header;
    for (std::size_t i = header + 1; i < end; ++i)
        if (lines[i].kind == LineKind::Key || lines[i].kind == LineKind::Bare) last = i;
    insertLine(out, lines[last].next, keyLine(key, value), lineEnd);
    return out;
}

Units deleteKey(const Units& text, UnitView section, UnitView key)
{
    const auto lines = parse(text);
    const std::size_t header = findSection(lines, section);
    if (header == lines.size()) return text;
    const std::size_t end = sectionEnd(lines, header);
    const std::size_t found = findLine(lines, header, end, key, true);
    if (found == end) return text;
    Units out = text;
    out.erase(lines[found].begin, lines[found].next - lines[found].begin);
    return out;
}

Units deleteSection(const Units& text, UnitView section)
{
    const auto lines = parse(text);
    const std::size_t header = findSection(lines, section);
    if (header == lines.size()) return text;
    const std::size_t end = sectionEnd(lines, header);
    const std::size_t stop = end < lines.size() ? lines[end].begin : text.size();
    Units out = text;
    out.erase(lines[header].begin, stop - lines[header].begin);
    return out;
}

} // namespace

std::string readProfileString(ProfileArg section, ProfileArg key, ProfileArg defaultText,
                              std::size_t capacity, const std::string& path)
{
    const auto file = profile::loadFile(path);
    profile::ProfileText text;
    if (file.state == profile::LoadedFile::State::Present) text = profile::decodeProfile(file.bytes);
    const auto lines = parse(text.text);

    std::string result;
    const bool list = !section || !key;
    if (!section) {
        result = listNames(lines, 0, lines.size(), LineKind::Header);
    } else {
        const Units sectionName = argName(*section);
        const std::size_t header = findSection(lines, sectionName);
        const std::size_t end = header == lines.size() ? header : sectionEnd(lines, header);
        if (!key) {
            if (header != lines.size()) result = listNames(lines, header + 1, end, LineKind::Key);
        } else {
            const Units keyName = argName(*key);
            const std::size_t found =
                header == lines.size() ? end : findLine(lines, header, end, keyName, false);
            if (found != end) {
                result = narrow(unquote(lines[found].value));
            } else if (defaultText) {
                std::string_view def = cText(*defaultText);
                while (!def.empty() && def.back() == ' ')
                    def.remove_suffix(1);
                result = unquote(def);
            }
        }
    }
    // A value is cut to capacity - 1 characters. A list that does not fit is cut to capacity - 2,
    // as Windows does, leaving room for the two NULs that end a cut list in its buffer; a list
    // fits only with that room to spare.
    const std::size_t reserved = list ? 2 : 1;
    const std::size_t limit = capacity < reserved ? 0 : capacity - reserved;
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
    const Units sectionName = argName(*section);
    const Units keyName = key ? argName(*key) : Units();
    const Units value = text ? widen(cText(*text)) : Units();
    const bool setting = key && text;
    if (setting && !(writableSection(sectionName) && writableKey(keyName) && writableText(value))) return 0;

    const auto file = profile::loadFile(path);
    using State = profile::LoadedFile::State;
    // Without its folder a profile can be neither written nor deleted from: nothing is done.
    if (file.state == State::Failed || file.state == State::NoFolder) return 0;
    if (file.state == State::Present && !file.writable) return 0;
    profile::ProfileText old;
    if (file.state == State::Present) old = profile::decodeProfile(file.bytes);
    if (old.damaged) return 0;

    Units updated;
    if (!key)
        updated = deleteSection(old.text, sectionName);
    else if (!text)
        updated = deleteKey(old.text, sectionName, keyName);
    else
        updated = setKey(old.text, sectionName, keyName, value);

    // Nothing to change (say, a deletion of what is not there): leave the file alone, create none.
    if (updated == old.text) return 1;
    const std::string bytes = profile::encodeProfile(old, updated);
    // A profile grown past the limit would no longer be read at all: the write is refused instead.
    if (bytes.size() > kMaxProfileBytes) return 0;
    return profile::replaceFile(file, bytes, ops) ? 1 : 0;
}

} // namespace orvandel

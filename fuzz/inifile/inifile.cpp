// cInifile and the profile engine behind it over arbitrary profile files and names. Each input
// is one profile file, one section, key and value; the target reads everything cInifile can
// read, makes one write, and checks that the write kept every line it had no business touching
// and that a value written reads back.
//
// Profile files are compared as text: one unit per byte, or UTF-16 units where the file starts
// with a UTF-16 byte-order mark (such a file must stay UTF-16, and a damaged one is never written).
//
// Input: byte 0 picks the write (low two bits: set the value, delete the key, delete the
// section, set INISection; bit 2: start with no file at all); byte 1 is a separator, and the
// rest, split at it, is file contents, section, key and value (the value takes what is left).
#include "cinifile.h"
#include "fuzzcheck.h"

#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <string>
#include <string_view>
#include <unistd.h>
#include <vector>

namespace {

constexpr const char* kFileName = "profile.ini";
constexpr const char* kDefault = "(none)";

// One folder for the whole run; making one per input would only measure mkdir.
class Folder {
public:
    Folder()
    {
        const char* tmp = std::getenv("TMPDIR");
        std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/orvandel-fuzz-ini-XXXXXX";
        if (::mkdtemp(pattern.data()) == nullptr) {
            std::perror("mkdtemp");
            std::abort();
        }
        dir_ = pattern;
        file_ = dir_ + "/" + kFileName;
    }
    ~Folder()
    {
        ::unlink(file_.c_str());
        ::rmdir(dir_.c_str());
    }
    Folder(const Folder&) = delete;
    Folder& operator=(const Folder&) = delete;

    [[nodiscard]] const std::string& dir() const noexcept { return dir_; }
    [[nodiscard]] const std::string& file() const noexcept { return file_; }

private:
    std::string dir_;
    std::string file_;
};

const Folder& TheFolder()
{
    static const Folder folder;
    return folder;
}

void WriteWhole(const std::string& path, std::string_view bytes)
{
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) {
        std::perror("open");
        std::abort();
    }
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            std::perror("write");
            std::abort();
        }
        done += static_cast<std::size_t>(n);
    }
    ::close(fd);
}

// The file's bytes, or false when there is no file.
bool ReadWhole(const std::string& path, std::string& bytes)
{
    bytes.clear();
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        if (errno == ENOENT) return false;
        std::perror("open");
        std::abort();
    }
    char buffer[4096];
    for (;;) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            std::perror("read");
            std::abort();
        }
        if (n == 0) break;
        bytes.append(buffer, static_cast<std::size_t>(n));
    }
    ::close(fd);
    return true;
}

std::vector<std::string> FolderEntries(const std::string& dir)
{
    std::vector<std::string> names;
    DIR* d = ::opendir(dir.c_str());
    if (d == nullptr) {
        std::perror("opendir");
        std::abort();
    }
    while (const dirent* e = ::readdir(d)) {
        const std::string name = e->d_name;
        if (name != "." && name != "..") names.push_back(name);
    }
    ::closedir(d);
    std::sort(names.begin(), names.end());
    return names;
}

using Units = std::u16string;
using UnitView = std::u16string_view;

// A profile's text behind its byte-order mark.
struct FileText {
    std::string mark;
    Units text;
    bool damaged = false; // UTF-16 with an odd byte count or an unpaired surrogate
};

FileText Decode(std::string_view bytes)
{
    FileText file;
    const bool little = bytes.starts_with("\xFF\xFE");
    if (!little && !bytes.starts_with("\xFE\xFF")) {
        if (bytes.starts_with("\xEF\xBB\xBF")) {
            file.mark = bytes.substr(0, 3);
            bytes.remove_prefix(3);
        }
        for (const char c : bytes)
            file.text += static_cast<char16_t>(static_cast<unsigned char>(c));
        return file;
    }
    file.mark = bytes.substr(0, 2);
    bytes.remove_prefix(2);
    file.damaged = bytes.size() % 2 != 0;
    for (std::size_t i = 0; i + 1 < bytes.size(); i += 2) {
        const unsigned a = static_cast<unsigned char>(bytes[i]);
        const unsigned b = static_cast<unsigned char>(bytes[i + 1]);
        file.text += static_cast<char16_t>(little ? a | (b << 8) : (a << 8) | b);
    }
    for (std::size_t i = 0; i < file.text.size(); ++i) {
        const char16_t u = file.text[i];
        if (u >= 0xD800 && u <= 0xDBFF && i + 1 < file.text.size() && file.text[i + 1] >= 0xDC00 &&
            file.text[i + 1] <= 0xDFFF)
            ++i;
        else if (u >= 0xD800 && u <= 0xDFFF)
            file.damaged = true;
    }
    return file;
}

// The 8-bit arguments reach a file's text as Latin-1.
Units Widen(std::string_view s)
{
    Units units;
    for (const char c : s)
        units += static_cast<char16_t>(static_cast<unsigned char>(c));
    return units;
}

template <class Ch> bool IsBlank(Ch c)
{
    return c == ' ' || c == '\t';
}

template <class Ch> std::basic_string_view<Ch> Trim(std::basic_string_view<Ch> s)
{
    while (!s.empty() && IsBlank(s.front()))
        s.remove_prefix(1);
    while (!s.empty() && IsBlank(s.back()))
        s.remove_suffix(1);
    return s;
}

// Arguments reach the profile functions as C strings.
std::string_view CText(std::string_view s)
{
    const auto nul = s.find('\0');
    return nul == std::string_view::npos ? s : s.substr(0, nul);
}

// Case folding for ASCII and the Latin-1 letters. Wider than any profile engine needs, which only
// makes more sections count as possibly touched.
unsigned Fold(unsigned c)
{
    if (c >= 'A' && c <= 'Z') return c - 'A' + 'a';
    if (c >= 0xC0 && c <= 0xDE && c != 0xD7) return c + 0x20;
    return c;
}

unsigned Unit(char c)
{
    return static_cast<unsigned char>(c);
}
unsigned Unit(char16_t c)
{
    return c;
}

template <class Ch> bool SameName(std::basic_string_view<Ch> a, std::basic_string_view<Ch> b)
{
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (Fold(Unit(a[i])) != Fold(Unit(b[i]))) return false;
    return true;
}

// Names in plain ASCII, where any engine's case folding agrees with the one above.
bool Ascii(std::string_view s)
{
    return std::all_of(s.begin(), s.end(), [](char c) { return Unit(c) < 0x80; });
}

// Lines without their ends. CR LF, a lone CR and a lone LF each end a line, as in the engine; a
// line end at the very end adds no empty line. The text is what follows the byte-order mark.
std::vector<UnitView> Lines(UnitView text)
{
    std::vector<UnitView> lines;
    std::size_t pos = 0;
    while (pos < text.size()) {
        std::size_t end = text.find_first_of(u"\r\n", pos);
        if (end == UnitView::npos) {
            lines.push_back(text.substr(pos));
            break;
        }
        lines.push_back(text.substr(pos, end - pos));
        pos = end + ((text[end] == '\r' && end + 1 < text.size() && text[end + 1] == '\n') ? 2 : 1);
    }
    return lines;
}

// The lines of the old file that a write to section may not change. A line belongs to the
// section of the last header above it. Any line holding "[" that is not a plain "[name]" might
// be a header to some reading and might not, so the lines from it to the next plain header count
// as possibly touched; so does the part before the first header when the section name is blank.
std::vector<UnitView> UntouchedLines(UnitView text, std::string_view section)
{
    const Units touchedUnits = Widen(Trim(CText(section)));
    const UnitView touched = touchedUnits;
    std::vector<UnitView> kept;
    bool touchedRegion = touched.empty();
    for (const UnitView line : Lines(text)) {
        const UnitView t = Trim(line);
        const bool plainHeader = t.size() >= 2 && t.front() == '[' && t.back() == ']' &&
                                 std::count(t.begin(), t.end(), '[') == 1 &&
                                 std::count(t.begin(), t.end(), ']') == 1;
        if (plainHeader) {
            UnitView name = Trim(t.substr(1, t.size() - 2));
            const UnitView beforeNul = name.substr(0, name.find(u'\0'));
            touchedRegion = SameName(name, touched) || SameName(beforeNul, touched);
        } else if (line.find('[') != UnitView::npos) {
            touchedRegion = true;
        }
        if (!touchedRegion) kept.push_back(line);
    }
    return kept;
}

void CheckUntouchedLinesKept(std::string_view before, std::string_view after, std::string_view section)
{
    const FileText old = Decode(before);
    const FileText now = Decode(after);
    if (now.mark != old.mark || now.damaged) {
        fuzzcheck::PrintBytes("before", before);
        fuzzcheck::PrintBytes("after", after);
        fuzzcheck::Fail("a write keeps the file's byte-order mark and encoding");
    }
    const std::vector<UnitView> kept = UntouchedLines(old.text, section);
    const std::vector<UnitView> lines = Lines(now.text);
    std::size_t at = 0;
    for (const UnitView line : kept) {
        while (at < lines.size() && lines[at] != line)
            ++at;
        if (at == lines.size()) {
            fuzzcheck::PrintBytes("before", before);
            fuzzcheck::PrintBytes("after", after);
            fuzzcheck::PrintBytes("section", section);
            fuzzcheck::Fail("a write keeps every line outside the section it touches, in order");
        }
        ++at;
    }
}

std::size_t CountNuls(std::string_view s)
{
    return static_cast<std::size_t>(std::count(s.begin(), s.end(), '\0'));
}

// The names of list text, in order; characters after the last NUL are no name.
std::vector<std::string> ListNames(std::string_view list, bool keepEmpty)
{
    std::vector<std::string> names;
    std::size_t start = 0;
    for (auto next = list.find('\0'); next != std::string_view::npos; next = list.find('\0', start)) {
        if (next > start || keepEmpty) names.emplace_back(list.substr(start, next - start));
        start = next + 1;
    }
    return names;
}

void CheckNameArray(const std::vector<std::string>& array, std::int32_t count,
                    const std::vector<std::string>& names)
{
    FUZZ_CHECK(count >= 0 && static_cast<std::size_t>(count) == names.size(),
               "the count is the number of names");
    if (count == 0) {
        FUZZ_CHECK(array.empty(), "no names, no array");
        return;
    }
    FUZZ_CHECK(array.size() == names.size() + 1, "the array runs from 1 to the count");
    for (std::size_t i = 0; i < names.size(); ++i)
        FUZZ_CHECK(array[i + 1] == names[i], "the array holds the names in list order");
}

// Everything cInifile reads, each against the others; none of it may change the file or the
// result of the last write.
void ReadEverything(const orvandel::cInifile& ini, const std::string& bytesBefore, bool existed)
{
    const std::int32_t rc = ini.LastReturnCode();

    FUZZ_CHECK(ini.Value().size() <= 254, "a value reads as 254 characters at most");

    // A list that does not fit is cut to 8190 characters; one that arrives whole ends in its NUL.
    const std::string keys = ini.INISection();
    FUZZ_CHECK(keys.size() <= 8190, "a list reads as 8190 characters at most");
    FUZZ_CHECK(keys.empty() || keys.back() == '\0' || keys.size() == 8190,
               "only a cut list lacks its last NUL");
    std::vector<std::string> array{"stale"};
    std::int32_t count = -1;
    ini.EnumerateCurrentSection(array, count);
    CheckNameArray(array, count, ListNames(keys, true));
    FUZZ_CHECK(static_cast<std::size_t>(count) == CountNuls(keys),
               "EnumerateCurrentSection keeps empty names");

    const std::string sections = ini.Sections();
    FUZZ_CHECK(sections.size() <= 8190, "a list reads as 8190 characters at most");
    FUZZ_CHECK(sections.empty() || sections.back() == '\0' || sections.size() == 8190,
               "only a cut list lacks its last NUL");
    array = {"stale"};
    count = -1;
    ini.EnumerateAllSections(array, count);
    CheckNameArray(array, count, ListNames(sections, false));

    FUZZ_CHECK(ini.LastReturnCode() == rc, "reads never change LastReturnCode");
    std::string now;
    const bool exists = ReadWhole(ini.Path(), now);
    FUZZ_CHECK(exists == existed && now == bytesBefore, "reads never change the file");
}

// Names that a profile file can hold as they are: not blank, no blanks around them, no line
// break, and nothing that would make the line read as a header or a comment.
bool PlainSection(std::string_view s)
{
    return !s.empty() && Trim(s) == s && s.find_first_of("\r\n[]") == std::string_view::npos;
}

bool PlainKey(std::string_view k)
{
    return !k.empty() && Trim(k) == k && k.find_first_of("\r\n=") == std::string_view::npos &&
           k.front() != '[' && k.front() != ';' && k.front() != '#';
}

bool HasName(const std::vector<std::string>& names, std::string_view name)
{
    return std::any_of(names.begin(), names.end(),
                       [name](const std::string& n) { return SameName<char>(n, name); });
}

// A value reads back as written; an engine may drop blanks around it and one pair of quotes.
void CheckReadBack(orvandel::cInifile& ini, const std::string& written)
{
    const std::string got = ini.Value();
    const std::string_view trimmed = Trim<char>(written);
    std::string_view unquoted = trimmed;
    if (unquoted.size() >= 2 && (unquoted.front() == '"' || unquoted.front() == '\'') &&
        unquoted.back() == unquoted.front())
        unquoted = unquoted.substr(1, unquoted.size() - 2);
    const auto matches = [&got](std::string_view want) { return got == want.substr(0, 254); };
    if (!(matches(written) || matches(trimmed) || matches(unquoted))) {
        fuzzcheck::PrintBytes("section", ini.Section());
        fuzzcheck::PrintBytes("key", ini.Key());
        fuzzcheck::PrintBytes("written", written);
        fuzzcheck::PrintBytes("read", got);
        fuzzcheck::Fail("a value written reads back");
    }

    const std::string keys = ini.INISection();
    if (keys.size() < 8000)
        FUZZ_CHECK(HasName(ListNames(keys, true), CText(ini.Key())),
                   "a key written is listed in its section");
    const std::string sections = ini.Sections();
    if (sections.size() < 8000)
        FUZZ_CHECK(HasName(ListNames(sections, false), CText(ini.Section())), "a section written is listed");
}

// How often a section, and a key inside it, occur in a file, under the usual reading: a header is
// a line that starts with "[" and has a "]", a key line holds "=", a ";" line is a comment. Any
// other line is bare: reads do not see it, but to writes it is the key of its name, as in
// Windows, so it counts as an occurrence of the key. Only where a name occurs once is it certain
// what a deletion must have removed.
struct Occurrences {
    int sections = 0;
    int keys = 0;
    bool firstIsKeyLine = false; // the section's first line of the key's name holds "="
};

Occurrences Count(std::string_view bytes, std::string_view sectionArg, std::string_view keyArg)
{
    const Units sectionUnits = Widen(sectionArg);
    const Units keyUnits = Widen(keyArg);
    const UnitView section = sectionUnits;
    const UnitView key = keyUnits;
    const FileText file = Decode(bytes);
    Occurrences n;
    bool inside = false;
    for (const UnitView line : Lines(file.text)) {
        const UnitView t = Trim(line);
        if (!t.empty() && t.front() == '[' && t.find(']') != UnitView::npos) {
            inside = SameName(Trim(t.substr(1, t.find(']') - 1)), section);
            if (inside) ++n.sections;
        } else if (inside && !t.empty() && t.front() != ';') {
            const auto eq = line.find('=');
            if (SameName(eq == UnitView::npos ? t : Trim(line.substr(0, eq)), key)) {
                if (n.keys++ == 0 && n.sections == 1) n.firstIsKeyLine = eq != UnitView::npos;
            }
        }
    }
    return n;
}

// A deletion of a name that occurs once leaves no trace of it in what cInifile reads.
void CheckDeleted(const orvandel::cInifile& ini, const std::string& before, bool wholeSection)
{
    const std::string_view section = CText(ini.Section());
    const std::string_view key = CText(ini.Key());
    if (!Ascii(section) || !Ascii(key)) return;
    const Occurrences n = Count(before, section, key);
    if (n.sections != 1) return;
    // A name that holds a NUL comes out of list text as several names; one of them may look
    // like the deleted one. So may a name beyond Latin-1, which reads as "?".
    const FileText file = Decode(before);
    const bool listsExact =
        std::all_of(file.text.begin(), file.text.end(), [](char16_t u) { return u != 0 && u < 0x100; });
    if (wholeSection) {
        const std::string sections = ini.Sections();
        if (listsExact && sections.size() < 8000)
            FUZZ_CHECK(!HasName(ListNames(sections, false), section),
                       "a deleted section is no longer listed");
        FUZZ_CHECK(ini.INISection().empty(), "a deleted section has no keys");
    } else if (n.keys == 1) {
        FUZZ_CHECK(ini.Value() == kDefault, "a deleted key reads as the default");
        const std::string keys = ini.INISection();
        if (listsExact && keys.size() < 8000)
            FUZZ_CHECK(!HasName(ListNames(keys, true), key), "a deleted key is no longer listed");
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size < 2) return 0;
    const unsigned op = data[0] & 3u;
    const bool noFile = (data[0] & 4u) != 0;
    const char sep = static_cast<char>(data[1]);
    std::string_view rest(reinterpret_cast<const char*>(data) + 2, size - 2);
    std::string_view parts[4];
    for (int i = 0; i < 3; ++i) {
        const auto at = rest.find(sep);
        parts[i] = rest.substr(0, at);
        rest = at == std::string_view::npos ? std::string_view() : rest.substr(at + 1);
    }
    parts[3] = rest;
    const std::string contents = noFile ? std::string() : std::string(parts[0]);
    const std::string section(parts[1]);
    const std::string key(parts[2]);
    const std::string value(parts[3]);

    const Folder& folder = TheFolder();
    if (noFile)
        ::unlink(folder.file().c_str());
    else
        WriteWhole(folder.file(), contents);

    orvandel::cInifile ini;
    ini.setPath(folder.file());
    ini.setSection(section);
    ini.setKey(key);
    ini.setDefault(kDefault);
    FUZZ_CHECK(!ini.Success(), "a new object reports no success");
    ReadEverything(ini, contents, !noFile);

    switch (op) {
    case 0:
        ini.setValue(value);
        break;
    case 1:
        ini.DeleteKey();
        break;
    case 2:
        ini.DeleteSection();
        break;
    default:
        ini.setINISection(value);
        break;
    }
    FUZZ_CHECK(ini.Success() == (ini.LastReturnCode() != 0), "Success reports LastReturnCode");
    FUZZ_CHECK(ini.Path() == folder.file() && ini.Section() == section && ini.Key() == key &&
                   ini.Default() == kDefault,
               "no member changes path, section, key or default");

    // A damaged UTF-16 file would not come back as it was from any rewrite.
    const bool damaged = !noFile && Decode(contents).damaged;
    if (damaged) FUZZ_CHECK(!ini.Success(), "a damaged UTF-16 profile is never written");

    std::string after;
    const bool exists = ReadWhole(folder.file(), after);
    // A write leaves no temporary file behind, whether it worked or not.
    const std::vector<std::string> entries = FolderEntries(folder.dir());
    FUZZ_CHECK(entries == (exists ? std::vector<std::string>{kFileName} : std::vector<std::string>{}),
               "the profile folder holds the profile and nothing else");
    if (!ini.Success()) {
        FUZZ_CHECK(exists == !noFile && after == contents, "a failed write leaves the file as it was");
    } else {
        CheckUntouchedLinesKept(contents, after, section);
    }
    ReadEverything(ini, after, exists);

    std::string cleaned = value;
    cleaned.erase(std::remove(cleaned.begin(), cleaned.end(), '\0'), cleaned.end());
    if (op != 0 && ini.Success() && PlainSection(CText(section)) && (op != 1 || PlainKey(CText(key))))
        CheckDeleted(ini, contents, op != 1);

    if (op == 0 && !damaged && PlainSection(CText(section)) && PlainKey(CText(key)) &&
        cleaned.find_first_of("\r\n") == std::string::npos) {
        FUZZ_CHECK(ini.Success(), "a value with plain names can be written");
        CheckReadBack(ini, cleaned);
        // A reader that takes the first line of the key's name, as Windows does, finds the value:
        // a line without "=" of that name became the key instead of hiding a key added later.
        if (Ascii(CText(section)) && Ascii(CText(key))) {
            const Occurrences n = Count(after, Trim(CText(section)), Trim(CText(key)));
            if (n.sections == 1)
                FUZZ_CHECK(n.firstIsKeyLine,
                           "a write leaves no line without \"=\" of the key's name before it");
        }
        // Writing the same value again has nothing left to change.
        ini.setValue(value);
        std::string again;
        FUZZ_CHECK(ini.Success() && ReadWhole(folder.file(), again) && again == after,
                   "writing the same value twice changes the file once");
    }
    return 0;
}

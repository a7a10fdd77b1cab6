// The profile engine on real files: the read and write rules, the classic profile conventions
// existing files rely on, byte-exact preservation of what a write does not touch, and failures
// that must leave the old file as it was.
#include "profileengine.h"
#include "tempdir.h"

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

using namespace orvandel;
using namespace std::string_literals;
using testsupport::ReadFile;
using testsupport::TempDir;
using testsupport::WriteFile;

namespace {

// Checks readProfileString and writeProfileString byte for byte on real files. A test lays down
// raw bytes with write, calls put or value, and then compares the result, the whole file and often
// the names in the folder. Null arguments pick the operation: a null key lists names when reading
// and deletes the section when writing, and a null text deletes the key. The last test swaps in
// file operations that fail at a chosen step. kBig is far larger than any result expected here, so
// cutting shows only where a test passes its own capacity.
constexpr std::size_t kBig = 4096;

// Gives each test its own folder and one file name in it. The file does not exist until a test
// writes it, which is what the tests of missing and newly made files start from.
class Profile : public ::testing::Test {
protected:
    TempDir dir;
    std::string path = dir.file("test.ini");

    void write(std::string_view bytes) const { WriteFile(path, bytes); }
    [[nodiscard]] std::string contents() const { return ReadFile(path); }
    // Reads from the fixture's file. With no default given, a missing key reads as empty text, so
    // tests that must tell missing from empty pass one.
    [[nodiscard]] std::string value(ProfileArg section, ProfileArg key, ProfileArg def = std::nullopt,
                                    std::size_t capacity = kBig) const
    {
        return readProfileString(section, key, def, capacity, path);
    }
    // Returns the engine's own result: 1 when the file is as asked for afterwards, 0 when the
    // change was refused or failed.
    [[nodiscard]] std::int32_t put(ProfileArg section, ProfileArg key, ProfileArg text) const
    {
        return writeProfileString(section, key, text, path);
    }
    // Shows temporary files left behind by a write. The names are sorted because a directory is
    // listed in no particular order.
    [[nodiscard]] std::vector<std::string> folderEntries() const
    {
        std::vector<std::string> names;
        for (const auto& entry : std::filesystem::directory_iterator(dir.path()))
            names.push_back(entry.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    }
};

struct ReadCase {
    const char* section;
    const char* key;
    std::string expected;
};

// ---- reading -------------------------------------------------------------------------------

TEST_F(Profile, ValueOrDefault)
{
    write("[Nameoffset]\r\noffset=&H3C8A2\r\n[Dataoffset]\r\noffset=1234\r\n");
    EXPECT_EQ(value("Nameoffset", "offset", "d"), "&H3C8A2");
    EXPECT_EQ(value("Dataoffset", "offset", "d"), "1234");
    EXPECT_EQ(value("Dataoffset", "missing", "d"), "d");
    EXPECT_EQ(value("Nosuch", "offset", "d"), "d");
    EXPECT_EQ(value("Nosuch", "offset", std::nullopt), "");
    // A file, its folder or even the whole path may be missing: each reads as a profile without
    // entries and gives the default.
    EXPECT_EQ(readProfileString("Nameoffset", "offset", "d", kBig, dir.file("absent.ini")), "d");
    EXPECT_EQ(readProfileString("Nameoffset", "offset", "d", kBig, dir.file("no/folder.ini")), "d");
    EXPECT_EQ(readProfileString("Nameoffset", "offset", "d", kBig, ""), "d");
    // A folder in place of the file reads as a missing file.
    EXPECT_EQ(readProfileString("Nameoffset", "offset", "d", kBig, dir.path().string()), "d");
}

TEST_F(Profile, ValueAndDefaultAreCutToCapacityMinusOne)
{
    write("[s]\nk=abcdef\n");
    // Six characters and the closing NUL need a capacity of 7; at 4 only "abc" is left.
    EXPECT_EQ(value("s", "k", std::nullopt, 7), "abcdef");
    EXPECT_EQ(value("s", "k", std::nullopt, 4), "abc");
    // With room for the NUL alone, or for nothing, the result is empty and not an error.
    EXPECT_EQ(value("s", "k", std::nullopt, 1), "");
    EXPECT_EQ(value("s", "k", std::nullopt, 0), "");
    EXPECT_EQ(value("s", "none", "123456", 4), "123");
}

TEST_F(Profile, ListsAreNamesInFileOrderEachWithNul)
{
    // The first [B] ends at [a], so its list has z, y, the empty name and Z, but not w from the
    // second [B]. The comment and the line without "=" are left out, and z and Z are both listed
    // although a lookup does not tell them apart.
    write("pre=0\n[B]\nz=1\n; c=2\nbare line\ny=2\n=empty\nZ=3\n[a]\n[]\nq=1\n[open\n[B]\nw=9\n");
    EXPECT_EQ(value("B", std::nullopt), "z\0y\0\0Z\0"s);
    EXPECT_EQ(value("a", std::nullopt), "");
    EXPECT_EQ(value("", std::nullopt), "q\0"s) << R"("[open" is no header, so "[]" has just q)";
    EXPECT_EQ(value("nosuch", std::nullopt), "");
    // Sections are listed as they stand in the file, the repeated B and the empty name included;
    // "pre" lies before the first header and belongs to none.
    EXPECT_EQ(value(std::nullopt, std::nullopt), "B\0a\0\0B\0"s);
    // A list does not use the default, not even when the file is missing.
    EXPECT_EQ(readProfileString("B", std::nullopt, "d", kBig, dir.file("absent.ini")), "");
    EXPECT_EQ(readProfileString(std::nullopt, std::nullopt, "d", kBig, dir.file("absent.ini")), "");
}

// A list fits only with two characters to spare; one that does not is cut to capacity - 2, the
// count Windows reports for it.
TEST_F(Profile, ListThatDoesNotFitIsCutToCapacityMinusTwoAndACutNameHasNoNul)
{
    write("[s]\nalpha=1\nbeta=2\n[abc]\n[defg]\n[ijkl]\n");
    // The full list has 11 characters: "alpha" and "beta" with a NUL each. It needs a capacity of
    // 13; at 12 it is cut to 10, which takes the last NUL away, and at 8 to 6, which happens to
    // end just after a NUL.
    const std::pair<std::size_t, std::string> keys[] = {
        {100, "alpha\0beta\0"s},
        {13, "alpha\0beta\0"s},
        {12, "alpha\0beta"s},
        {11, "alpha\0bet"s},
        {9, "alpha\0b"s},
        {8, "alpha\0"s},
        {7, "alpha"s},
        {3, "a"s},
        {2, ""s},
        {1, ""s},
        {0, ""s},
    };
    for (const auto& [capacity, expected] : keys)
        EXPECT_EQ(value("s", std::nullopt, std::nullopt, capacity), expected) << capacity;

    const std::string sections = "s\0abc\0defg\0ijkl\0"s; // 16 characters
    // 16 characters need a capacity of 18. At 17 the text is cut to 15, not 16, because the cut
    // leaves two characters free as well.
    const std::pair<std::size_t, std::string> all[] = {
        {18, sections}, {17, sections.substr(0, 15)}, {16, sections.substr(0, 14)}, {4, "s\0"s}, {3, "s"s},
    };
    for (const auto& [capacity, expected] : all)
        EXPECT_EQ(value(std::nullopt, std::nullopt, std::nullopt, capacity), expected) << capacity;
}

TEST_F(Profile, ClassicConventionsForReading)
{
    // Each line stands for one rule: blanks around names and values, a second "=", kinds of
    // quotes, comments, repeated names and broken or unusual headers. The cases below look them up
    // one at a time.
    write("pre=before any header\n"
          "[Main]\n"
          "Key=1\n"
          " \tspaced \t=\t  v v \t\n"
          "a=b=c\n"
          "bare\n"
          "q1=\"x y\"\n"
          "q2='z'\n"
          "q3=\"mismatch'\n"
          "q4=\"\"\n"
          "q5=\" padded \"\n"
          "q6=\"\n"
          "q7=\"\"inner\"\"\n"
          ";c=1\n"
          "  ;c2=1\n"
          "v=a ; x\n"
          "d=first\n"
          "D=second\n"
          "[ s ]\n"
          "k=in s\n"
          "[t] trailing text\n"
          "k=in t\n"
          "[open\n"
          "k2=still in t\n"
          "[]\n"
          "e=empty section\n"
          "[dup]\n"
          "k=1\n"
          "[DUP]\n"
          "k=2\n"
          "m=3\n"
          "[\xC3\x84]\n"
          "k=umlaut\n");
    // "<d>" marks what was not found, so q4 with its empty quotes is seen to exist. A line splits
    // at its first "=", and one matching pair of quotes is removed: q7 keeps its inner pair, and
    // the single quote of q6 stays. A ";" starts a comment only at the front of a line, not inside
    // a value. Of two sections with the same name only the first is searched, so "m" in [DUP] is
    // not found through "dup".
    const ReadCase cases[] = {
        {"Main", "Key", "1"},        {"main", "KEY", "1"},       {"  main\t", " key ", "1"},
        {"Main", "spaced", "v v"},   {"Main", "a", "b=c"},       {"Main", "bare", "<d>"},
        {"Main", "q1", "x y"},       {"Main", "q2", "z"},        {"Main", "q3", "\"mismatch'"},
        {"Main", "q4", ""},          {"Main", "q5", " padded "}, {"Main", "q6", "\""},
        {"Main", "q7", "\"inner\""}, {"Main", ";c", "<d>"},      {"Main", "c2", "<d>"},
        {"Main", "v", "a ; x"},      {"Main", "d", "first"},     {"Main", "pre", "<d>"},
        {"s", "k", "in s"},          {" s ", "k", "in s"},       {"t", "k", "in t"},
        {"t", "k2", "still in t"},   {"", "e", "empty section"}, {"", "pre", "<d>"},
        {"dup", "k", "1"},           {"dup", "m", "<d>"},        {"\xC3\x84", "k", "umlaut"},
        {"\xC3\xA4", "k", "<d>"}, // only ASCII letters fold
    };
    for (const auto& c : cases)
        EXPECT_EQ(value(c.section, c.key, "<d>"), c.expected) << c.section << "/" << c.key;
    // Both spellings of the repeated section are listed, though a lookup reaches only the first.
    EXPECT_EQ(value(std::nullopt, std::nullopt), "Main\0s\0t\0\0dup\0DUP\0\xC3\x84\0"s);
}

TEST_F(Profile, DefaultLosesTrailingSpacesAndOuterQuotes)
{
    write("[s]\n");
    // The trailing blanks go first and then the quotes, so 'q' with blanks behind it still gives
    // q. Blanks in front, and blanks inside the quotes, stay. The text also ends at its first NUL,
    // which leaves "ab" of the seventh case.
    const std::pair<std::string, std::string> cases[] = {
        {"x   ", "x"},        {"  lead", "  lead"}, {"\"q\"", "q"},    {"'q'  ", "q"},
        {"\" in \"", " in "}, {"\"half", "\"half"}, {"ab\0cd"s, "ab"}, {"", ""},
    };
    for (const auto& [def, expected] : cases)
        EXPECT_EQ(value("s", "k", def), expected) << def;
}

TEST_F(Profile, ByteOrderMarkAndEveryLineEnd)
{
    // A lone CR, CR LF and a lone LF each end a line; LF CR counts as two ends with an empty line
    // between. The mark in front has to be skipped, or the first line would not be read as a
    // header, and the last line counts without a line end.
    write("\xEF\xBB\xBF[first]\na=1\rb=2\r\nc=3\n\rd=4");
    EXPECT_EQ(value("first", "a"), "1");
    EXPECT_EQ(value("first", "b"), "2");
    EXPECT_EQ(value("first", "c"), "3");
    EXPECT_EQ(value("first", "d"), "4");
    EXPECT_EQ(value(std::nullopt, std::nullopt), "first\0"s);
    EXPECT_EQ(value("first", std::nullopt), "a\0b\0c\0d\0"s);
}

// ---- UTF-16 profiles ------------------------------------------------------------------------

// text in UTF-16 bytes of either order; a byte-order mark is U+FEFF in front.
std::string utf16(std::u16string_view text, bool little = true)
{
    std::string bytes;
    // Goes by code units, not characters: a surrogate pair is already two units in the text, so
    // each half is written in the chosen byte order and the pair keeps its order.
    for (const char16_t u : text) {
        const auto low = static_cast<char>(u & 0xFF);
        const auto high = static_cast<char>(u >> 8);
        bytes += little ? low : high;
        bytes += little ? high : low;
    }
    return bytes;
}

// Names for the second argument of utf16 and for the loops below, where a bare true or false would
// not say which order is meant.
constexpr bool kLittleEndian = true;
constexpr bool kBigEndian = false;

TEST_F(Profile, Utf16ProfilesReadAsText)
{
    // U+4E2D is beyond Latin-1, U+1F600 a surrogate pair: each reads as one "?".
    const std::u16string text =
        u"\uFEFF; \u4E2D\r\n[Nameoffset]\r\noffset=&H3C8A2\r\n"
        u"[D\u00E4ta]\r\nname=\u4E2D\U0001F600 caf\u00E9\r\n\u0100=x\r\nq=\"quoted\"\r\n";
    // The same text in both byte orders must give the same results; only the mark tells the reader
    // which one it has.
    for (const bool little : {kLittleEndian, kBigEndian}) {
        write(utf16(text, little));
        EXPECT_EQ(value("nameoffset", "OFFSET", "d"), "&H3C8A2") << little;
        // Results and arguments are Latin-1 bytes, so U+00E4 is the single byte E4 here.
        EXPECT_EQ(value("D\xE4ta", "name", "d"), "?? caf\xE9") << little;
        EXPECT_EQ(value("D\xE4ta", "q", "d"), "quoted") << little;
        // The list below shows this key as "?", but the name in the list cannot be used to look it
        // up: different names would all read as "?".
        EXPECT_EQ(value("D\xE4ta", "?", "d"), "d") << little << ": a name beyond Latin-1 is not \"?\"";
        EXPECT_EQ(value("D\xE4ta", std::nullopt), "name\0?\0q\0"s) << little;
        EXPECT_EQ(value(std::nullopt, std::nullopt), "Nameoffset\0D\xE4ta\0"s) << little;
        // A capacity of 3 leaves two characters. The cut is made after conversion, so the
        // surrogate pair counts as one.
        EXPECT_EQ(value("D\xE4ta", "name", "d", 3), "??") << little;
    }
}

TEST_F(Profile, Utf16ProfilesAreWrittenInTheirOwnEncoding)
{
    struct Case {
        const char* name;
        std::u16string before;
        ProfileArg section;
        ProfileArg key;
        ProfileArg text;
        std::u16string after;
    };
    // Holds characters that read as "?" in a comment and in a value. They must come back unchanged
    // from each write that does not remove their line, which a rewrite from the converted text
    // could not do.
    const std::u16string file = u"\uFEFF; \u4E2D\U0001F600\r\n[a]\r\nk=old\r\nbare\r\n[b]\r\nz=\u4E2D\r\n";
    const Case cases[] = {
        {"existing key", file, "a", "K", "new \xE9",
         u"\uFEFF; \u4E2D\U0001F600\r\n[a]\r\nk=new \u00E9\r\n"
         u"bare\r\n[b]\r\nz=\u4E2D\r\n"},
        {"new key after the bare line", file, "a", "n", "1",
         u"\uFEFF; \u4E2D\U0001F600\r\n[a]\r\nk=old\r\nbare\r\nn=1\r\n[b]\r\nz=\u4E2D\r\n"},
        {"bare line becomes the key", file, "a", "bare", "2",
         u"\uFEFF; \u4E2D\U0001F600\r\n[a]\r\nk=old\r\nbare=2\r\n[b]\r\nz=\u4E2D\r\n"},
        {"new section", file, "c", "k", "v",
         u"\uFEFF; \u4E2D\U0001F600\r\n[a]\r\nk=old\r\nbare\r\n[b]\r\nz=\u4E2D\r\n[c]\r\nk=v\r\n"},
        {"delete key", file, "b", "z", std::nullopt,
         u"\uFEFF; \u4E2D\U0001F600\r\n[a]\r\nk=old\r\nbare\r\n[b]\r\n"},
        {"delete section", file, "a", std::nullopt, std::nullopt,
         u"\uFEFF; \u4E2D\U0001F600\r\n[b]\r\nz=\u4E2D\r\n"},
        {"lone mark", u"\uFEFF", "s", "k", "v", u"\uFEFF[s]\r\nk=v\r\n"},
        {"line ends of the file", u"\uFEFF[s]\nk=1", "s", "n", "2", u"\uFEFF[s]\nk=1\nn=2\n"},
    };
    for (const bool little : {kLittleEndian, kBigEndian}) {
        for (const auto& c : cases) {
            write(utf16(c.before, little));
            EXPECT_EQ(put(c.section, c.key, c.text), 1) << c.name << " " << little;
            // Compares whole files, so the mark, the byte order and the characters beyond Latin-1
            // are checked along with the change itself.
            EXPECT_EQ(contents(), utf16(c.after, little)) << c.name << " " << little;
            // Only the cases that set a key have something to read back; the deletions have a null
            // key or text.
            if (c.key && c.text) {
                EXPECT_EQ(value(c.section, c.key), *c.text) << c.name << " " << little;
            }
        }
    }
}

// A damaged UTF-16 file reads as far as it goes, but a rewrite could not give back the bytes it
// was read from: every write is refused and the file stays as it was.
TEST_F(Profile, DamagedUtf16ProfilesReadButAreNeverWritten)
{
    const std::u16string text = u"\uFEFF[s]\r\nk=1\r\n";
    // An extra byte leaves half a unit at the end, and a surrogate without its partner is no
    // character. Each fault comes after the entry k=1, which is therefore still readable.
    const std::pair<const char*, std::string> damaged[] = {
        {"odd byte count", utf16(text) + "x"},
        {"odd byte count, big-endian", utf16(text, kBigEndian) + "x"},
        {"lone high surrogate", utf16(text + u"x=\xD83D\r\n")},
        {"lone low surrogate", utf16(text + u"x=\xDE00\r\n")},
        {"high surrogate at the end", utf16(text + u"\xD83D")},
    };
    for (const auto& [name, bytes] : damaged) {
        write(bytes);
        EXPECT_EQ(value("s", "k", "d"), "1") << name;
        EXPECT_EQ(put("s", "k", "2"), 0) << name;
        EXPECT_EQ(put("s", "new", "2"), 0) << name;
        EXPECT_EQ(put("s", "k", std::nullopt), 0) << name;
        // Deleting a missing key changes nothing and succeeds on a sound file, but here it is
        // refused like the other writes.
        EXPECT_EQ(put("s", "nosuch", std::nullopt), 0) << name;
        EXPECT_EQ(put("s", std::nullopt, std::nullopt), 0) << name;
        EXPECT_EQ(contents(), bytes) << name;
        // The refusal must not leave a half-made replacement beside the file either.
        EXPECT_EQ(folderEntries(), std::vector<std::string>{"test.ini"}) << name;
    }
    write(utf16(text + u"x=\xDE00 ok\r\n"));
    EXPECT_EQ(value("s", "x"), "? ok") << "an unpaired surrogate reads as \"?\"";
}

// ---- size limit --------------------------------------------------------------------------------

// A profile is a few lines; a file beyond the limit is damaged and never read into memory, so a
// huge or sparse file costs nothing and is never rewritten. No write makes a profile that large.
TEST_F(Profile, OversizedFileReadsAsUnreadableAndIsNeverWritten)
{
    const std::string head = "[s]\r\nk=1\r\n";
    // The filler is one comment line: the 4 bytes taken off are its "; " and its CR LF, which
    // brings the file to the limit exactly.
    const std::string atLimit = head + "; " + std::string(kMaxProfileBytes - head.size() - 4, 'x') + "\r\n";
    ASSERT_EQ(atLimit.size(), kMaxProfileBytes);
    write(atLimit);
    EXPECT_EQ(value("s", "k", "d"), "1") << "a file at the limit is read";
    // One digit replaces another, so the size stays at the limit and the write is allowed.
    ASSERT_EQ(put("s", "k", "2"), 1);
    EXPECT_EQ(contents(), "[s]\r\nk=2\r\n" + atLimit.substr(head.size()));
    // One digit more makes the file one byte too large.
    EXPECT_EQ(put("s", "k", "22"), 0) << "the file would grow past the limit";
    // Even an empty value needs a whole line, "new=" and its line end, which is 6 bytes.
    EXPECT_EQ(put("s", "new", ""), 0) << "the file would grow past the limit";
    EXPECT_EQ(contents(), "[s]\r\nk=2\r\n" + atLimit.substr(head.size()));
    ASSERT_EQ(put("s", "k", std::nullopt), 1) << "a file at the limit can shrink";
    EXPECT_EQ(contents(), "[s]\r\n" + atLimit.substr(head.size()));

    // One byte over the limit is enough: from here on keys read as their default and lists as
    // empty, as if the file were missing.
    const std::string over = atLimit + ";";
    write(over);
    EXPECT_EQ(value("s", "k", "d"), "d");
    EXPECT_EQ(value("s", std::nullopt), "");
    EXPECT_EQ(value(std::nullopt, std::nullopt), "");
    // Unlike a missing file, this one is not written anew, since that would throw away what it
    // holds. Deletions are refused too, although they would make it smaller.
    EXPECT_EQ(put("s", "k", "2"), 0);
    EXPECT_EQ(put("s", "k", std::nullopt), 0);
    EXPECT_EQ(put("s", "nosuch", std::nullopt), 0);
    EXPECT_EQ(put("s", std::nullopt, std::nullopt), 0);
    EXPECT_EQ(contents(), over);

    // 3 GiB that take no disk space: a whole read would run out of memory.
    write(head);
    // Lengthening a file with truncate leaves a hole that reads as zero bytes. The entry k=1 at
    // the front is intact, yet it must not be read.
    ASSERT_EQ(::truncate(path.c_str(), std::int64_t{3} << 30), 0);
    EXPECT_EQ(value("s", "k", "d"), "d");
    EXPECT_EQ(put("s", "k", "2"), 0);
    EXPECT_EQ(folderEntries(), std::vector<std::string>{"test.ini"});
    struct stat info {};
    ASSERT_EQ(::stat(path.c_str(), &info), 0);
    // The size is taken from stat, since ReadFile would have to load the whole file for the
    // comparison.
    EXPECT_EQ(info.st_size, std::int64_t{3} << 30);
}

// ---- writing -------------------------------------------------------------------------------

TEST_F(Profile, SetCreatesFileSectionAndKey)
{
    // Blanks around the section and key are removed before they are stored. A new file gets CR LF
    // line ends, having no style of its own to follow.
    ASSERT_EQ(put(" Game ", " offset ", "12"), 1);
    EXPECT_EQ(contents(), "[Game]\r\noffset=12\r\n");

    ASSERT_EQ(put("Game", "next", "x"), 1);
    EXPECT_EQ(contents(), "[Game]\r\noffset=12\r\nnext=x\r\n");

    ASSERT_EQ(put("Other", "k", ""), 1);
    EXPECT_EQ(contents(), "[Game]\r\noffset=12\r\nnext=x\r\n[Other]\r\nk=\r\n");
    // The key exists with an empty value, so the default "d" is not used.
    EXPECT_EQ(value("other", "K", "d"), "");
}

// A write has to look as if it had been made by hand in that file: it takes over the line ends,
// keeps the spelling and spacing of an existing key, and puts a new key after the last key of its
// section, or right under the header if there is none.
TEST_F(Profile, SetInTheFilesOwnLayout)
{
    struct Case {
        const char* name;
        std::string before;
        const char* section;
        const char* key;
        std::string after;
    };
    // Added lines end like the first line of the file, with one exception. In "[a]\rk0=1\r\n\n"
    // that style is a lone CR, but a CR written in front of the empty line's LF would join it to a
    // single line end and swallow the empty line, so the new line gets CR LF. A last line without
    // an end gets one before anything is added after it.
    const Case cases[] = {
        {"new section, LF file", "[a]\nx=1\n", "b", "k", "[a]\nx=1\n[b]\nk=v\n"},
        {"new section, CR file", "[a]\rx=1\r", "b", "k", "[a]\rx=1\r[b]\rk=v\r"},
        {"new section after a last line without line end", "[a]\nx=1", "b", "k", "[a]\nx=1\n[b]\nk=v\n"},
        {"new section in an empty file", "", "b", "k", "[b]\r\nk=v\r\n"},
        {"new section after a lone BOM", "\xEF\xBB\xBF", "b", "k", "\xEF\xBB\xBF[b]\r\nk=v\r\n"},
        {"new key after the section's last key", "[a]\nx=1\n; note\n\n[b]\ny=2\n", "a", "k",
         "[a]\nx=1\nk=v\n; note\n\n[b]\ny=2\n"},
        {"new key in a section without keys", "[a]\n; only a comment\n[b]\n", "a", "k",
         "[a]\nk=v\n; only a comment\n[b]\n"},
        {"new key under a header that ends the file", "[z]\n[a]", "A", "k", "[z]\n[a]\nk=v\n"},
        {"new key after a last key without line end", "[a]\nx=1", "a", "k", "[a]\nx=1\nk=v\n"},
        {"new key takes the style of the first line end", "[a]\r\nx=1\ny=2\n", "a", "k",
         "[a]\r\nx=1\ny=2\nk=v\r\n"},
        {"existing key keeps spelling and spacing", "[A]\n  Key \t=  old  \nz=1\n", "a", "KEY",
         "[A]\n  Key \t=  v\nz=1\n"},
        {"existing empty value", "[a]\nk=   \n", "a", "k", "[a]\nk=v\n"},
        {"no comments inside a value", "[a]\nk=old ; note\n", "a", "k", "[a]\nk=v\n"},
        {"quoted value replaced whole", "[a]\nk=\"old\"\n", "a", "k", "[a]\nk=v\n"},
        {"first duplicate key wins", "[a]\nk=1\nk=2\n", "a", "k", "[a]\nk=v\nk=2\n"},
        {"first duplicate section wins", "[a]\nx=1\n[a]\nk=2\n", "a", "k", "[a]\nx=1\nk=v\n[a]\nk=2\n"},
        {"keys before any header are in no section", "k=1\n[a]\n", "a", "k", "k=1\n[a]\nk=v\n"},
        {"a lone CR before an empty LF line stays two line ends", "[a]\rk0=1\r\n\n", "a", "k",
         "[a]\rk0=1\r\nk=v\r\n\n"},
        // A line without "=" is the key of its name for writes: it becomes the key in place,
        // so a reader that meets it first still finds the value written.
        {"a bare line becomes the key in place", "[a]\nx=1\nk\ny=2\n", "a", "k", "[a]\nx=1\nk=v\ny=2\n"},
        {"a bare line keeps its spelling and blanks", "[a]\n  K \t\r\n", "a", "k", "[a]\n  K \t=v\r\n"},
        {"a bare line before a key line of its name", "[a]\nk\nk=1\n", "a", "k", "[a]\nk=v\nk=1\n"},
        {"a key line before a bare line of its name", "[a]\nk=1\nk\n", "a", "k", "[a]\nk=v\nk\n"},
        {"a bare line without line end", "[a]\nk", "a", "k", "[a]\nk=v"},
        {"new key after a bare last line", "[a]\nx=1\nbare\n\n[b]\n", "a", "k",
         "[a]\nx=1\nbare\nk=v\n\n[b]\n"},
        {"new key after a bare line without line end", "[a]\nbare", "a", "k", "[a]\nbare\nk=v\n"},
        {"new key after a bare line, before a comment", "[a]\nbare\n; note\n", "a", "k",
         "[a]\nbare\nk=v\n; note\n"},
        {"a bare line of another section is not the key", "k\n[b]\nk\n[a]\n", "a", "k",
         "k\n[b]\nk\n[a]\nk=v\n"},
    };
    for (const auto& c : cases) {
        write(c.before);
        EXPECT_EQ(put(c.section, c.key, "v"), 1) << c.name;
        EXPECT_EQ(contents(), c.after) << c.name;
        // Reading back shows that the line written is the one a reader meets first, which matters
        // where the name occurs twice.
        EXPECT_EQ(value(c.section, c.key), "v") << c.name;
    }
}

// Blanks between "=" and the old value are layout and are kept, unless the new text brings blanks
// of its own. For "v" both blanks stay, while " spaced " replaces them with its own single one.
// Without that rule a second write of " spaced " would add to the blanks each time.
TEST_F(Profile, WritingTheSameTextAgainChangesNothing)
{
    const std::pair<std::string, std::string> cases[] = {
        {"v", "[a]\nk =  v\n"}, {" spaced ", "[a]\nk = spaced \n"}, {"\t tab", "[a]\nk =\t tab\n"},
        {"", "[a]\nk =\n"},     {"\"q\"", "[a]\nk =  \"q\"\n"},
    };
    for (const auto& [text, after] : cases) {
        // Each case starts from the same line, so what one text leaves behind does not reach the
        // next.
        write("[a]\nk =  old\n");
        ASSERT_EQ(put("a", "k", text), 1) << text;
        EXPECT_EQ(contents(), after) << text;
        ASSERT_EQ(put("a", "k", text), 1) << text;
        EXPECT_EQ(contents(), after) << text;
    }
}

TEST_F(Profile, DeleteKeyAndSection)
{
    struct Case {
        const char* name;
        std::string before;
        const char* section;
        ProfileArg key;
        ProfileArg text;
        std::string after;
    };
    // Has two sections whose names differ only in case, a comment about a key and an empty line,
    // to show how far each deletion reaches. Deleting y takes its line but leaves the comment
    // above it; deleting the section takes all lines up to the next header and leaves the second
    // [A] alone.
    const std::string file = "; head\n[a]\nx=1\n; about y\nY=2\n\n[b]\nz=3\r\n[A]\ny=4\n";
    // With a null key the text does not matter and the section is deleted. Where nothing matches,
    // the file stays as it is.
    const Case cases[] = {
        {"key", file, "a", "y", std::nullopt, "; head\n[a]\nx=1\n; about y\n\n[b]\nz=3\r\n[A]\ny=4\n"},
        {"missing key", file, "a", "nosuch", std::nullopt, file},
        {"key in a missing section", file, "nosuch", "x", std::nullopt, file},
        {"last key without line end", "[a]\nx=1\ny=2", "a", "y", std::nullopt, "[a]\nx=1\n"},
        {"section with its comments and blank lines", file, "A", std::nullopt, std::nullopt,
         "; head\n[b]\nz=3\r\n[A]\ny=4\n"},
        {"last section", file, "b", std::nullopt, std::nullopt,
         "; head\n[a]\nx=1\n; about y\nY=2\n\n[A]\ny=4\n"},
        {"section, text given", file, "b", std::nullopt, "ignored",
         "; head\n[a]\nx=1\n; about y\nY=2\n\n[A]\ny=4\n"},
        {"missing section", file, "nosuch", std::nullopt, std::nullopt, file},
        {"first section after a BOM", "\xEF\xBB\xBF[a]\nx=1\n[b]\n", "a", std::nullopt, std::nullopt,
         "\xEF\xBB\xBF[b]\n"},
        {"bare line of the key's name", "[a]\nx=1\n K \ny=2\n[b]\nk\n", "a", "k", std::nullopt,
         "[a]\nx=1\ny=2\n[b]\nk\n"},
        {"bare line before a key line of its name", "[a]\nk\nk=1\n", "a", "k", std::nullopt, "[a]\nk=1\n"},
        {"bare line without line end", "[a]\nx=1\nk", "a", "k", std::nullopt, "[a]\nx=1\n"},
    };
    for (const auto& c : cases) {
        write(c.before);
        // Succeeds for each case, also where there was nothing to delete: what was asked for
        // already holds.
        EXPECT_EQ(put(c.section, c.key, c.text), 1) << c.name;
        EXPECT_EQ(contents(), c.after) << c.name;
    }
}

TEST_F(Profile, DeletingFromAMissingFileSucceedsAndCreatesNothing)
{
    // The folder exists and only the file is missing, so the key is already absent. No empty file
    // may appear as a side effect.
    EXPECT_EQ(put("s", "k", std::nullopt), 1);
    EXPECT_EQ(put("s", std::nullopt, std::nullopt), 1);
    EXPECT_TRUE(folderEntries().empty());
}

// Without its folder there is no profile to change and none can be made: every write, deletions
// included, reports that nothing was done.
TEST_F(Profile, NothingIsDoneInAMissingFolder)
{
    // Used as a folder in one of the paths below. Going through a file fails with another system
    // error than a missing folder does, and both must end the same way.
    WriteFile(dir.file("plain"), "not a folder");
    for (const std::string& missing :
         {dir.file("no/such/folder.ini"), dir.file("no/folder.ini"), dir.file("plain/x.ini")}) {
        EXPECT_EQ(writeProfileString("s", "k", "v", missing), 0) << missing;
        EXPECT_EQ(writeProfileString("s", "k", std::nullopt, missing), 0) << missing;
        EXPECT_EQ(writeProfileString("s", std::nullopt, std::nullopt, missing), 0) << missing;
        // A null key means deletion even with a text, so nothing here asks for new contents, and
        // the answer is still 0.
        EXPECT_EQ(writeProfileString("s", std::nullopt, "text", missing), 0) << missing;
        EXPECT_EQ(readProfileString("s", "k", "d", kBig, missing), "d") << missing;
    }
    // The folders on the way must not be created by any of these calls.
    EXPECT_EQ(folderEntries(), std::vector<std::string>{"plain"});
    EXPECT_EQ(ReadFile(dir.file("plain")), "not a folder");
}

TEST_F(Profile, ReadOnlyFileIsRefusedAndUntouched)
{
    const std::string before = "; keep\n[s]\nk=1\n";
    write(before);
    // Renaming a new file over this one takes permission on the folder, not on the file, so the
    // rename alone would not stop a write. The file's own permission has to be respected before
    // that.
    ASSERT_EQ(::chmod(path.c_str(), 0444), 0);
    EXPECT_EQ(put("s", "k", "2"), 0);
    EXPECT_EQ(put("s", "new", "2"), 0);
    EXPECT_EQ(put("s", "k", std::nullopt), 0);
    // The same call succeeds on a writable file, where it has nothing to do; on a read-only one it
    // is refused all the same.
    EXPECT_EQ(put("s", "nosuch", std::nullopt), 0);
    EXPECT_EQ(put("s", std::nullopt, std::nullopt), 0);
    EXPECT_EQ(contents(), before);
    EXPECT_EQ(folderEntries(), std::vector<std::string>{"test.ini"});
    EXPECT_EQ(value("s", "k"), "1") << "reads still work";
}

TEST_F(Profile, WhatCannotBeWrittenSafelyIsRefused)
{
    const std::string before = "[s]\nk=1\n";
    struct Case {
        ProfileArg section;
        ProfileArg key;
        ProfileArg text;
    };
    // Each of these would read back as something else: a line end splits the entry in two, a "="
    // in the key moves the split, a ";" in front makes the line a comment, and a "]" ends the
    // section name early. A null section names nothing to change, with or without a key.
    const Case cases[] = {
        {"s", "k", "two\nlines"}, {"s", "k", "cr\rhere"},
        {"s", "a=b", "v"},        {"s", ";k", "v"},
        {"s", "[k", "v"},         {"s", "k\n", "v"},
        {"s]x", "k", "v"},        {"s\r\nt", "k", "v"},
        {std::nullopt, "k", "v"}, {std::nullopt, std::nullopt, std::nullopt},
    };
    for (const auto& c : cases) {
        write(before);
        // value_or gives the message something to print for the null arguments.
        EXPECT_EQ(put(c.section, c.key, c.text), 0) << c.section.value_or("-") << "/" << c.key.value_or("-");
        EXPECT_EQ(contents(), before);
    }
    // A folder where the file should be cannot be read, so it is not replaced.
    EXPECT_EQ(writeProfileString("s", "k", "v", dir.path().string()), 0);
}

TEST_F(Profile, ArgumentsEndAtTheirFirstNul)
{
    write("[s]\n");
    // Section, key and value are all cut at the NUL, so neither the NUL nor the text behind it
    // reaches the file.
    ASSERT_EQ(put("s\0junk"s, "k\0junk"s, "v\0junk"s), 1);
    EXPECT_EQ(contents(), "[s]\nk=v\n");
    EXPECT_EQ(value("s\0x"s, "k\0y"s), "v");
}

TEST_F(Profile, UntouchedBytesSurviveAnySequenceOfWrites)
{
    // Mixes all three line ends, odd spacing, a comment after a header, a line without "=" and a
    // last line without an end. A writer that parsed the file and printed it again would lose some
    // of this.
    write("\xEF\xBB\xBF; Profile for a game\r\n"
          "\r\n"
          "top = level\n"
          "[ Nameoffset ]   ; where the names are\r\n"
          "   offset\t =  &H3C8A2   \r\n"
          "; spare\r"
          "other=\"quoted\"\n"
          "\n"
          "\n"
          "[Dataoffset]\n"
          "offset=1234\r\n"
          "junk without equals\r\n"
          "[Gone]\r\n"
          "a=1\r\n"
          "; gone too\r\n"
          "[Last]\r\n"
          "x=1");
    // Changes the value only. The spelling "offset", the tab and the blanks after "=" stay, and
    // the blanks behind the old value go with it.
    ASSERT_EQ(put("nameoffset", "OFFSET", "&H3D000"), 1);
    // Goes after "other", the last key of the section and before the empty lines. It ends in CR LF
    // like the first line of the file, although the line before it ends in LF.
    ASSERT_EQ(put("Nameoffset", "added", "yes"), 1);
    ASSERT_EQ(put("Dataoffset", "offset", std::nullopt), 1);
    // Takes the comment inside [Gone] along, since a section reaches up to the next header.
    ASSERT_EQ(put("gone", std::nullopt, std::nullopt), 1);
    // "x=1" had no line end, so it gets one first; otherwise the new header would become part of
    // its value.
    ASSERT_EQ(put("Fresh", "k", "v"), 1);
    EXPECT_EQ(contents(), "\xEF\xBB\xBF; Profile for a game\r\n"
                          "\r\n"
                          "top = level\n"
                          "[ Nameoffset ]   ; where the names are\r\n"
                          "   offset\t =  &H3D000\r\n"
                          "; spare\r"
                          "other=\"quoted\"\n"
                          "added=yes\r\n"
                          "\n"
                          "\n"
                          "[Dataoffset]\n"
                          "junk without equals\r\n"
                          "[Last]\r\n"
                          "x=1\r\n"
                          "[Fresh]\r\n"
                          "k=v\r\n");
    EXPECT_EQ(value("Nameoffset", "offset"), "&H3D000");
    EXPECT_EQ(value("Nameoffset", "other"), "quoted");
}

TEST_F(Profile, ReplacementKeepsPermissionsAndFollowsLinks)
{
    write("[s]\nk=1\n");
    ASSERT_EQ(::chmod(path.c_str(), 0640), 0);
    const std::string link = dir.file("link.ini");
    // The target is relative and is resolved from the folder of the link, not from the working
    // folder of the test.
    ASSERT_EQ(::symlink("test.ini", link.c_str()), 0);

    // Writes through the link. Renaming the new file onto the link's own name would turn the link
    // into a plain file and leave test.ini with the old value.
    ASSERT_EQ(writeProfileString("s", "k", "2", link), 1);
    EXPECT_TRUE(std::filesystem::is_symlink(link));
    EXPECT_EQ(contents(), "[s]\nk=2\n");
    struct stat info {};
    ASSERT_EQ(::stat(path.c_str(), &info), 0);
    // The mask removes the file type, which st_mode also holds, and leaves the permission bits. A
    // newly made file does not get 0640 by itself, so the mode has to be carried over.
    EXPECT_EQ(info.st_mode & 07777, 0640u);
    // Only the file and the link are left, with no temporary file beside them.
    EXPECT_EQ(folderEntries(), (std::vector<std::string>{"link.ini", "test.ini"}));
}

// A file system that fails at one step of the replacement, as a full disk or an I/O error would.
enum class FailAt { Write, WriteAfterPart, Fsync, Close, Rename };

// Passes each call on to the real operations except at the chosen step, where it reports an error
// the way the system does. The steps before that one really happen, so there is something on disk
// to tidy up.
class FailingOps : public ProfileFileOps {
public:
    explicit FailingOps(FailAt step) : step_(step) {}
    std::ptrdiff_t write(int fd, const char* data, std::size_t size) const override
    {
        // ENOSPC is what a full disk reports. For WriteAfterPart it comes only once a first part
        // has been written.
        if (step_ == FailAt::Write || (step_ == FailAt::WriteAfterPart && wrote_)) return fail(ENOSPC);
        if (step_ == FailAt::WriteAfterPart) {
            wrote_ = true;
            // A short count is not an error: write may store less than it was given, and the
            // caller has to come back with the rest. That next call is the one that fails, with
            // half of the data already in the temporary file.
            return ProfileFileOps::write(fd, data, size / 2);
        }
        return ProfileFileOps::write(fd, data, size);
    }
    int fsync(int fd) const override
    {
        return step_ == FailAt::Fsync ? fail(EIO) : ProfileFileOps::fsync(fd);
    }
    int close(int fd) const override
    {
        // Closes for real even when a failure is to be reported, so the test itself does not leak
        // a descriptor.
        const int rc = ProfileFileOps::close(fd); // the descriptor is gone either way
        return step_ == FailAt::Close ? fail(EIO) : rc;
    }
    int rename(const char* from, const char* to) const override
    {
        // The last step: by now the new file is complete and closed, and only its move into place
        // fails.
        return step_ == FailAt::Rename ? fail(EXDEV) : ProfileFileOps::rename(from, to);
    }

private:
    // Follows the convention of the system calls, which return -1 and leave the reason in errno.
    static int fail(int err)
    {
        errno = err;
        return -1;
    }
    FailAt step_;
    // Mutable because write is const in the base class. It is not reset, so a second profile write
    // through the same object fails at its first call, with nothing written.
    mutable bool wrote_ = false;
};

TEST_F(Profile, AFailedStepLeavesTheOldFileAndNoTemporaryFile)
{
    const std::string before = "; keep me\r\n[s]\r\nk=1\r\n";
    // The steps stand in the order a replacement goes through them, from the first byte to the
    // rename, so a failure is tried at each stage.
    for (const FailAt step :
         {FailAt::Write, FailAt::WriteAfterPart, FailAt::Fsync, FailAt::Close, FailAt::Rename}) {
        write(before);
        const FailingOps ops(step);
        EXPECT_EQ(writeProfileString("s", "k", "2", path, ops), 0) << static_cast<int>(step);
        // Deleting a section replaces the file in the same way as setting a key, and so must
        // survive the same failures.
        EXPECT_EQ(writeProfileString("s", std::nullopt, std::nullopt, path, ops), 0)
            << static_cast<int>(step);
        // The old bytes are still there because the new contents go to another file until the
        // rename.
        EXPECT_EQ(contents(), before) << static_cast<int>(step);
        // The failed attempt has to remove its own temporary file, whatever step it stopped at.
        EXPECT_EQ(folderEntries(), std::vector<std::string>{"test.ini"}) << static_cast<int>(step);

        // There is no old file to keep here, so a failure must leave nothing at all under the new
        // name, not even an empty or half-written profile.
        const std::string fresh = dir.file("fresh.ini");
        EXPECT_EQ(writeProfileString("s", "k", "2", fresh, ops), 0) << static_cast<int>(step);
        EXPECT_FALSE(std::filesystem::exists(fresh)) << static_cast<int>(step);
    }
}

} // namespace

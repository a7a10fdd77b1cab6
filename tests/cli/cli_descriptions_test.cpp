// Attack descriptions through orvandel-cli on the sample ROM (16 MiB, Emerald-shaped, with its
// description table, shared texts and free space): show, set, export and import, the locator's
// table, and every write compared with the whole file byte for byte.
#include "clifixture.h"
#include "descriptions.h"
#include "json.h"
#include "romfixture.h"
#include "samplerom.h"
#include "saveloadmodul.h"
#include "scopedenv.h"
#include "tempdir.h"
#include "textmodule.h"

#include <gtest/gtest.h>

using clitest::ExpectRefused;
using clitest::Result;
using clitest::RunTool;
using namespace orvandel;

namespace {

// Table and text positions in these tests are offsets in the file; a pointer word is this offset
// plus 0x08000000.
constexpr std::int64_t kTable = static_cast<std::int64_t>(samplerom::kDescriptionTableOffset);
// The first new text is expected 16 bytes after the start of the free space, which keeps a gap
// behind whatever comes before it.
constexpr std::int64_t kFree = static_cast<std::int64_t>(samplerom::kFreeSpaceOffset) + 16;

// Gives the tool the three tables of the sample ROM, in the &H notation for hex numbers. Tests
// about a missing key write a shorter profile over this one.
std::string SampleProfile()
{
    return "[Nameoffset]\r\noffset=&H319789\r\n[Dataoffset]\r\noffset=&H31C898\r\n"
           "[Descriptionoffset]\r\noffset=&H61C524\r\n";
}

// The pointer word of an attack's description in an image.
std::uint32_t EntryWord(const std::string& image, std::int64_t table, int attack)
{
    // The word is stored low byte first, so the loop runs from byte 3 down to byte 0 and shifts
    // each in from the right. Attack 0 has no entry: attack 1 is at the start of the table, and
    // attack 7 is 24 bytes in.
    std::uint32_t w = 0;
    for (int k = 3; k >= 0; --k)
        w = (w << 8) |
            static_cast<unsigned char>(image[static_cast<std::size_t>(table + 4 * (attack - 1) + k)]);
    return w;
}

// The console sees the cartridge from address 0x08000000 on, so a pointer of 0x0861C524 means
// offset 0x61C524 in the file.
std::int64_t TextAt(const std::string& image, std::int64_t table, int attack)
{
    return static_cast<std::int64_t>(EntryWord(image, table, attack)) - 0x08000000;
}

// Takes the bytes from the offset up to and including the first FF. The length is thus the room an
// in-place write may use, end mark counted.
std::string TextBytes(const std::string& image, std::int64_t at)
{
    const std::size_t end = image.find('\xFF', static_cast<std::size_t>(at));
    return image.substr(static_cast<std::size_t>(at), end - static_cast<std::size_t>(at) + 1); // with its FF
}

// A typed text as it reads back: every LF a CR LF.
std::string CrLf(const std::string& typed)
{
    std::string out;
    // Meant for text with bare LF breaks. A CR already in front of an LF would be kept and
    // doubled.
    for (const char c : typed)
        out += c == '\n' ? std::string("\r\n") : std::string(1, c);
    return out;
}

// The sample's list starts with attack 1, so the index is one less than the attack number and 0
// must not be passed.
std::string Utf8(int attack)
{
    return DisplayToUtf8(samplerom::AttackDescriptions()[static_cast<std::size_t>(attack - 1)]);
}

// Holds a program folder, the sample ROM in it and the same bytes in memory. The tests change the
// file through the tool, make the same change on a copy of the image, and compare the two.
class SampleRomCli : public ::testing::Test {
protected:
    void SetUp() override { Make({}); }

    // Tests call this again to start over from an untouched ROM, or to get a differently built
    // one. It replaces the profile, the image and the ROM file together, so they never drift
    // apart.
    void Make(const samplerom::Options& options)
    {
        folder.WriteProfile("BPEE", SampleProfile());
        image = samplerom::BuildImage(options);
        rom = folder.WriteRom("sample.gba", image);
    }

    Result Run(std::vector<std::string> args, const std::string& in = "") const
    {
        return RunTool(args, folder.path(), in);
    }

    void ExpectRomIs(const std::string& expected) const
    {
        // The sizes are asserted first because mismatch would read past the end of a shorter
        // expected string. Only the first differing offset is reported, as printing two 16 MiB
        // strings would be useless.
        const std::string now = testsupport::ReadFile(rom);
        ASSERT_EQ(now.size(), expected.size());
        const auto diff = std::mismatch(now.begin(), now.end(), expected.begin());
        EXPECT_TRUE(diff.first == now.end()) << "first difference at offset " << (diff.first - now.begin());
    }

    // The image with attack's pointer aimed at `at` and the text (with its FF) written there.
    std::string Repointed(std::string base, int attack, std::int64_t at, const std::string& bytes) const
    {
        // The base is taken by value and handed back changed, so calls can be chained for several
        // attacks. The bytes must come without their end mark, which is added here.
        testsupport::Put(base, at, bytes + '\xFF');
        testsupport::Put(base, kTable + 4 * (attack - 1), testsupport::PointerWord(at));
        return base;
    }

    testsupport::ProgramFolder folder;
    std::string image;
    std::string rom;
};

} // namespace

TEST_F(SampleRomCli, ShowPrintsTheDescriptionAsTheGameBreaksItAndJsonAsAnExportEntry)
{
    const Result r = Run({"show", rom, "3"});
    ASSERT_EQ(r.status, 0) << r.err;
    std::string block = "description:\n";
    // Each line the library splits the text into is expected with an indent of two blanks, so the
    // line breaks shown are those stored in the ROM.
    for (const std::string& line : DescriptionLines(samplerom::AttackDescriptions()[2]))
        block += "  " + DisplayToUtf8(line) + "\n";
    ASSERT_TRUE(r.out.ends_with(block)) << r.out;
    // One line break belongs to the heading, so three mean at least two lines of text. This guards
    // the test itself: a one-line sample text would prove nothing about breaks.
    EXPECT_GE(std::count(block.begin(), block.end(), '\n'), 3) << "two lines or more";

    const Result zero = Run({"show", rom, "0"});
    EXPECT_TRUE(zero.out.ends_with("description: none (attack 0 has no description)\n")) << zero.out;

    // Attack 0 has no description, 3 is an ordinary one and 354 is the last.
    for (const int attack : {0, 3, 354}) {
        const Result j = Run({"show", rom, std::to_string(attack), "--json"});
        ASSERT_EQ(j.status, 0) << j.err;
        const cli::JsonValue v = cli::ParseJson(j.out);
        ASSERT_EQ(v.kind, cli::JsonValue::Kind::Object);
        EXPECT_EQ(v.members.front().first, "index");
        EXPECT_EQ(v.members.back().first, "description");
        // In JSON the member is present for attack 0 as well, as an empty text, so the shape of
        // the object does not depend on the attack.
        EXPECT_EQ(v.members.back().second.text, attack == 0 ? std::string() : Utf8(attack)) << attack;
        // The same members as the export's entry of this attack.
        const Result e = Run({"export", rom});
        const cli::JsonValue table = cli::ParseJson(e.out);
        // The export's list begins with attack 0, so here the attack number is the index without
        // subtracting one.
        const cli::JsonValue& entry = table.members.back().second.items[static_cast<std::size_t>(attack)];
        ASSERT_EQ(entry.members.size(), v.members.size());
        for (std::size_t k = 0; k < v.members.size(); ++k) {
            EXPECT_EQ(entry.members[k].first, v.members[k].first);
            EXPECT_EQ(entry.members[k].second.text, v.members[k].second.text) << v.members[k].first;
        }
    }
    ExpectRomIs(image);
}

TEST_F(SampleRomCli, ExportAndImportRoundTripEveryDescriptionByteForByte)
{
    for (const char* format : {"json", "csv"}) {
        SCOPED_TRACE(format);
        const std::string file = folder.file(std::string("table.") + format);
        const Result e = Run({"export", rom, "--format", format, "-o", file});
        ASSERT_EQ(e.status, 0) << e.err;
        const std::string text = testsupport::ReadFile(file);
        // Every description is in the file, its line breaks as CR LF.
        for (int i = 1; i <= 354; ++i) {
            const std::string utf8 = Utf8(i);
            // JSON holds the text quoted with its breaks escaped, while CSV holds it as it is,
            // with real line breaks inside the cell.
            const std::string written = std::string(format) == "json" ? cli::JsonQuote(utf8) : utf8;
            ASSERT_NE(text.find(written), std::string::npos) << "attack " << i;
        }
        // Importing an unedited export has to recognise each text as unchanged. Writing the same
        // texts again could move shared ones to new places, which the comparison with the image
        // would show.
        const Result i = Run({"import", rom, file});
        ASSERT_EQ(i.status, 0) << i.err;
        EXPECT_EQ(i.out, "0 changes; nothing written.\n");
        ExpectRomIs(image);
        // Reading the file back gives the same export.
        EXPECT_EQ(Run({"export", rom, "--format", format}).out, text);
    }
}

TEST_F(SampleRomCli, ImportWritesChangedDescriptionsInPlaceOrIntoTheFreeSpaceOneAfterAnother)
{
    const std::string file = folder.file("table.json");
    ASSERT_EQ(Run({"export", rom, "-o", file}).status, 0);
    std::string text = testsupport::ReadFile(file);
    // Searches for the whole quoted old text, quotes included, so a text that merely contains
    // another one is not hit. The first match is replaced.
    const auto replace = [&text](int attack, const std::string& with) {
        const std::string old = cli::JsonQuote(Utf8(attack));
        const std::size_t at = text.find(old);
        ASSERT_NE(at, std::string::npos);
        text.replace(at, old.size(), cli::JsonQuote(with));
    };
    const std::string longer = "A text far longer than any of the sample's own texts, typed on one line";
    replace(10, "Zap.");            // in place
    replace(11, longer);            // into the free space
    replace(12, longer + " again"); // after it
    testsupport::WriteFile(file, text);
    const Result r = Run({"import", rom, file});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find("3 changes written."), std::string::npos) << r.out;

    std::string expected = image;
    const std::int64_t at10 = TextAt(image, kTable, 10);
    const std::string old10 = TextBytes(image, at10);
    const std::string zap = EncodeDescription("Zap.");
    // The shorter text is followed by FF up to the end of the old one. The first FF is the end
    // mark, and the rest clears what was left of the old text.
    testsupport::Put(expected, at10, zap + std::string(old10.size() - zap.size(), '\xFF'));
    const std::string b11 = EncodeDescription(longer);
    expected = Repointed(expected, 11, kFree, b11);
    // Works out where the second moved text goes: 16 bytes are skipped after the last byte in
    // front of the end mark, then the offset is rounded up to a multiple of four. For a text of 10
    // bytes at offset 0 this gives 10 - 1 + 17 + 3 = 29, and 29 / 4 * 4 = 28.
    const std::int64_t next = (kFree + static_cast<std::int64_t>(b11.size()) - 1 + 17 + 3) / 4 * 4;
    // The second text is put on top of the image that already holds the first, since both come
    // from one import and the later must not land on the earlier.
    expected = Repointed(expected, 12, next, EncodeDescription(longer + " again"));
    ExpectRomIs(expected);
    EXPECT_EQ(Run({"show", rom, "12", "--json"}).out.find(cli::JsonQuote(longer + " again")) !=
                  std::string::npos,
              true);
}

TEST_F(SampleRomCli, ImportWithoutADescriptionLeavesItAlone)
{
    // Attack 5's power byte: the record of attack 5 at the data table plus 12 x 5, byte 1.
    std::string expected = image;
    // Offset 0x31C898 + 60 + 1 = 0x31C8D5, the one byte that may differ in all three rounds.
    expected[0x31C898 + 12 * 5 + 1] = static_cast<char>(99);
    // Three ways to say nothing about the description. The empty cell is the delicate one: it must
    // mean "leave as it is" and not "make it empty".
    const std::pair<const char*, std::string> files[] = {
        {"no description column", "index,power\r\n5,99\r\n"},
        {"an empty description cell", "index,power,description\r\n5,99,\r\n"},
        {"no description member", "{\"attacks\": [{\"index\": 5, \"power\": 99}]}\n"},
    };
    for (const auto& [what, table] : files) {
        SCOPED_TRACE(what);
        Make({});
        // The extension names neither format, so the tool has to tell CSV from JSON by the
        // content.
        const std::string file = folder.file("table.txt");
        testsupport::WriteFile(file, table);
        const Result r = Run({"import", rom, file});
        ASSERT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.out.find("description"), std::string::npos) << r.out;
        ExpectRomIs(expected);
    }
}

TEST_F(SampleRomCli, SetWritesInPlaceWhenItFitsAndNothingElsePointsAtIt)
{
    const std::int64_t at = TextAt(image, kTable, 7);
    const std::string old = TextBytes(image, at);
    // LF and CR LF are both line breaks (FE), never the end mark or FA.
    for (const std::string& typed : {std::string("Short\nlines"), std::string("Short\r\nlines")}) {
        // Starts from a fresh ROM, so the second round replaces the original text again and not
        // the result of the first.
        Make({});
        const Result r = Run({"set", rom, "7", "--description", typed});
        ASSERT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.err, "");
        // The new text as it reads back, whichever line break was typed.
        EXPECT_NE(r.out.find(": description " + cli::JsonQuote(Utf8(7)) + " -> \"Short\\r\\nlines\"\n"),
                  std::string::npos)
            << r.out;
        std::string expected = image;
        // The two words take 5 + 1 + 5 + 1 = 12 bytes with the break and the end mark. What the
        // old text had beyond that is filled with FF.
        const std::string bytes =
            testsupport::GameText("Short") + '\xFE' + testsupport::GameText("lines") + '\xFF';
        testsupport::Put(expected, at, bytes + std::string(old.size() - bytes.size(), '\xFF'));
        ExpectRomIs(expected);
    }
}

TEST_F(SampleRomCli, SetRepointsALongerOrSharedTextAndLeavesTheOldOneUntouched)
{
    const std::string longer = "A much longer text than before,\nwith a second line.";
    // One call of set: the attack, the typed text, extra options, a piece of the report, and
    // whether the write stays at the old place.
    struct Case {
        const char* what;
        int attack;
        std::string typed;
        std::vector<std::string> options;
        std::string says; // a line of the report
        bool inPlace;
    };
    const std::int64_t item =
        static_cast<std::int64_t>(samplerom::kItemAreaOffset + samplerom::kItemPointerAt); // attack 40's item
    const auto hex = [](std::int64_t v) { return "&H" + EvenHex(static_cast<std::uint32_t>(v)); };
    // "Zap." would fit over each of the old texts, so in the two shared cases it is the second
    // pointer alone that forces the move. Attack 24 shares with attack 25, whose entry lies at the
    // table plus 4 x 24.
    const Case cases[] = {
        {"longer", 8, longer, {}, "and only the pointer at " + hex(kTable + 4 * 7) + " changed", false},
        {"shared by the next entry",
         24,
         "Zap.",
         {},
         "the old text is also pointed at from 1 other place (" + hex(kTable + 4 * 24) +
             "); it keeps the old text; --in-place changes it there too",
         false},
        {"shared by an item",
         40,
         "Zap.",
         {},
         "the old text is also pointed at from 1 other place (" + hex(item) + ")",
         false},
        {"shared, --in-place", 40, "Zap.", {"--in-place"}, ": description ", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Make({});
        std::vector<std::string> args = {"set", rom, std::to_string(c.attack), "--description", c.typed};
        args.insert(args.end(), c.options.begin(), c.options.end());
        const Result r = Run(args);
        ASSERT_EQ(r.status, 0) << r.err;
        EXPECT_NE(r.out.find(c.says), std::string::npos) << r.out;
        const std::int64_t at = TextAt(image, kTable, c.attack);
        const std::string old = TextBytes(image, at);
        const std::string bytes = EncodeDescription(c.typed);
        std::string expected = image;
        // With --in-place the shared text itself is overwritten and no pointer changes, so the
        // item that points there shows the new text too.
        if (c.inPlace)
            testsupport::Put(expected, at, bytes + std::string(old.size() - bytes.size(), '\xFF'));
        else
            expected = Repointed(image, c.attack, kFree, bytes);
        ExpectRomIs(expected);
        const std::string now = testsupport::ReadFile(rom);
        if (!c.inPlace) {
            EXPECT_EQ(TextBytes(now, at), old) << "the old text is untouched";
        }
        // Reads the text back through the table, which proves the pointer and the text belong
        // together. The breaks were typed as LF but are decoded as CR LF.
        EXPECT_EQ(DescriptionOf(OpenDescriptionTableIn(now, {true, kTable, "offset", ""}), c.attack),
                  CrLf(c.typed));
    }
}

TEST_F(SampleRomCli, AFullRomRefusesAndWritesNothing)
{
    // A ROM without free space takes away the way out by moving a text, so a write has to fit in
    // place or be refused.
    Make({.tables = samplerom::Options::Tables::InPlace, .full = true});
    // Sixty letters and the end mark make the 61 bytes of the message. The 45 is counted in
    // characters, without the mark.
    const Result longer = Run({"set", rom, "8", "--description", std::string(60, 'A')});
    ExpectRefused(longer,
                  "The new description needs 61 bytes with its end mark; only 45 characters fit in place");
    EXPECT_NE(longer.err.find("the ROM has no free space at its end"), std::string::npos) << longer.err;
    ExpectRomIs(image);
    // Fits, but shared: --in-place is offered.
    const Result shared = Run({"set", rom, "24", "--description", "Zap."});
    ExpectRefused(shared, "(--in-place writes it there, and the other places show it too.)");
    ExpectRomIs(image);
    // Together with a field: nothing of either is written.
    const Result both = Run({"set", rom, "8", "--power", "99", "--description", std::string(120, 'A')});
    EXPECT_EQ(both.status, 1);
    ExpectRomIs(image);
}

// The limits are advice: the command succeeds and the text is stored as typed. In the normal
// output the warning goes to standard error, while with --json it becomes part of the result.
TEST_F(SampleRomCli, LineGuidanceWarnsAtTheGamesLimitsAndTheWriteStillHappens)
{
    const std::string threeLines = "One\nTwo\nThree";
    const Result r = Run({"set", rom, "9", "--description", threeLines});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err,
              "orvandel-cli: warning: attack 9 (" + DisplayToUtf8(samplerom::AttackNames()[8]) +
                  "): The description has 3 lines; the descriptions of Ruby, Sapphire and Emerald have 2.\n");
    Make({});
    const std::string wide(30, 'W');
    const Result j = Run({"set", rom, "9", "--description", wide, "--json"});
    ASSERT_EQ(j.status, 0) << j.err;
    // Standard error stays empty with --json because the warning is delivered in the member looked
    // up below; the same warning should not arrive twice.
    EXPECT_EQ(j.err, "");
    const cli::JsonValue v = cli::ParseJson(j.out);
    const cli::JsonValue* warnings = nullptr;
    for (const auto& m : v.members)
        if (m.first == "warnings") warnings = &m.second;
    ASSERT_NE(warnings, nullptr) << j.out;
    ASSERT_EQ(warnings->items.size(), 1u) << j.out;
    EXPECT_NE(warnings->items[0].text.find("Line 1 has 30 characters"), std::string::npos);
    // The too wide text has to be in the ROM as one unbroken line, neither cut nor wrapped.
    EXPECT_EQ(
        DescriptionOf(OpenDescriptionTableIn(testsupport::ReadFile(rom), {true, kTable, "offset", ""}), 9),
        wide);
}

TEST_F(SampleRomCli, DescriptionFileDropsOneTrailingLineBreak)
{
    const std::string path = folder.file("text.txt");
    testsupport::WriteFile(path, "From a file\r\n\r\n");
    ASSERT_EQ(Run({"set", rom, "5", "--description-file", path}).status, 0);
    // Reads the file anew on each call, so the same lambda serves after both writes.
    const auto read = [this] {
        return DescriptionOf(OpenDescriptionTableIn(testsupport::ReadFile(rom), {true, kTable, "offset", ""}),
                             5);
    };
    // Two breaks were in the file and one is left. Only the last goes, the one editors add, so a
    // break typed on purpose survives. The second write shows the same for a bare LF, with the
    // dash standing for standard input.
    EXPECT_EQ(read(), "From a file\r\n");
    ASSERT_EQ(Run({"set", rom, "5", "--description-file", "-"}, "From standard input\n").status, 0);
    EXPECT_EQ(read(), "From standard input");
}

TEST_F(SampleRomCli, RefusesBadTextAndUsageWithTheNamesHintsAndWritesNothing)
{
    struct Case {
        std::vector<std::string> args;
        int status;
        const char* says;
    };
    const std::string missing = folder.file("missing.txt");
    // The status tells two kinds of refusal apart: 1 when the command is well formed but the text,
    // attack or file won't do, 2 when the options contradict each other. The text of 256 letters
    // is one byte over the limit.
    const Case cases[] = {
        {{"set", rom, "5", "--description", "A*B"}, 1, "The game cannot show these characters: *"},
        {{"set", rom, "5", "--description", "A[&HFF]"}, 1, "the game takes that byte as the end of the text"},
        {{"set", rom, "5", "--description", std::string(256, 'A')},
         1,
         "at most 255 bytes; this one needs 256"},
        {{"set", rom, "0", "--description", "A"}, 1, "attack 0 (\"No Attack\") has no description"},
        {{"set", rom, "5", "--description-file", missing}, 1, "could not be opened"},
        {{"set", rom, "5", "--description", "A", "--description-file", missing}, 2, "cannot both be given"},
        {{"set", rom, "5", "--in-place"}, 2, "--in-place goes with --description"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.says);
        const Result r = Run(c.args);
        EXPECT_EQ(r.status, c.status);
        EXPECT_NE(r.err.find(c.says), std::string::npos) << r.err;
        ExpectRomIs(image);
    }
}

TEST_F(SampleRomCli, TheLocatorFindsAMovedTableAndRefusesAnAmbiguousOne)
{
    // This image has the table in a new place and the old one still in the file, while the profile
    // goes on naming the old offset. With --tables auto the references decide, and they point at
    // the new place.
    Make({.tables = samplerom::Options::Tables::MovedKept});
    const std::int64_t moved = static_cast<std::int64_t>(samplerom::kMovedDescriptionTableOffset);
    const Result info = Run({"info", rom, "--tables", "auto"});
    ASSERT_EQ(info.status, 0) << info.err;
    EXPECT_NE(info.out.find("description table: &HF02500 (15738112), found by the locator, 2 references\n"),
              std::string::npos)
        << info.out;
    const Result located = Run({"locate", rom});
    EXPECT_NE(located.out.find("description table: &HF02500 (15738112), 2 references; profile: differs\n"),
              std::string::npos)
        << located.out;
    // A write goes into the table the game uses; the profile's old copy stays as it was. The
    // old copy still points at the texts, so every text counts as shared and is repointed.
    const Result set = Run({"set", rom, "6", "--description", "Zap.", "--tables", "auto"});
    ASSERT_EQ(set.status, 0) << set.err;
    // The other place is attack 6's entry in the old table: 0x61C524 + 4 x 5 = 0x61C538.
    EXPECT_NE(set.out.find("also pointed at from 1 other place (&H61C538)"), std::string::npos) << set.out;
    std::string expected = image;
    testsupport::Put(expected, kFree, EncodeDescription("Zap.") + '\xFF');
    // Attack 6 is 20 bytes into the moved table as well. Only this pointer is redirected.
    testsupport::Put(expected, moved + 20, testsupport::PointerWord(kFree));
    ExpectRomIs(expected);

    // Both copies pointed at, and no profile key: never guessed.
    Make({.tables = samplerom::Options::Tables::MovedKept});
    folder.WriteProfile("BPEE", "[Nameoffset]\r\noffset=&H319789\r\n[Dataoffset]\r\noffset=&H31C898\r\n");
    // Adds a pointer to the old table, so that both tables are now referenced and the locator has
    // two equal candidates. The image is changed along with the file, as it is the expected
    // content afterwards.
    testsupport::Put(image, 0x30000, testsupport::PointerWord(kTable));
    testsupport::WriteFile(rom, image);
    // Showing an attack still succeeds with the reason in place of the text, while the write below
    // is refused.
    const Result show = Run({"show", rom, "6", "--tables", "auto"});
    ASSERT_EQ(show.status, 0) << show.err;
    EXPECT_TRUE(show.out.ends_with(
        "description: unknown (no description table found: the profile has no [Descriptionoffset] key; "
        "locator: 2 "
        "positions look like the description table (&H61C524 and &HF02500), so none was chosen)\n"))
        << show.out;
    ExpectRefused(Run({"set", rom, "6", "--description", "Zap.", "--tables", "auto"}),
                  "the description cannot be written: unknown (no description table found:");
    ExpectRomIs(image);
}

TEST_F(SampleRomCli, LocateJsonGivesTheDescriptionTableOrWhyThereIsNone)
{
    // Gives the address of the member's value, or null when there is none. The pointer leads into
    // the parsed object, which must outlive it.
    const auto member = [](const cli::JsonValue& object, const std::string& key) -> const cli::JsonValue* {
        for (const auto& m : object.members)
            if (m.first == key) return &m.second;
        return nullptr;
    };
    Make({.tables = samplerom::Options::Tables::MovedKept});
    const Result moved = Run({"locate", rom, "--json"});
    ASSERT_EQ(moved.status, 0) << moved.err;
    const cli::JsonValue v = cli::ParseJson(moved.out);
    const cli::JsonValue* table = member(v, "description_table");
    ASSERT_NE(table, nullptr) << moved.out;
    ASSERT_EQ(table->kind, cli::JsonValue::Kind::Object) << moved.out;
    const std::int64_t movedAt = static_cast<std::int64_t>(samplerom::kMovedDescriptionTableOffset);
    ASSERT_NE(member(*table, "offset"), nullptr);
    // Numbers are compared by their text in the JSON, so the offset has to be written in plain
    // decimal.
    EXPECT_EQ(member(*table, "offset")->text, std::to_string(movedAt));
    ASSERT_NE(member(*table, "references"), nullptr);
    EXPECT_EQ(member(*table, "references")->text, "2");
    ASSERT_NE(member(*table, "profile"), nullptr);
    EXPECT_EQ(member(*table, "profile")->text, std::to_string(kTable))
        << "the profile's value, which differs";
    // The problem member is left out when a table was found; the second half of the test shows it
    // next to a null table.
    EXPECT_EQ(member(v, "description_table_problem"), nullptr);

    // Attack 1's entry no longer points into the file: no run of 354 is left.
    Make({});
    // Zero is no pointer into the cartridge, so the run of valid words starts one entry later, at
    // the table plus 4, and has 353 words. One short is enough to reject it.
    testsupport::Put(image, kTable, std::string(4, '\0'));
    testsupport::WriteFile(rom, image);
    const Result broken = Run({"locate", rom, "--json"});
    ASSERT_EQ(broken.status, 0) << broken.err << " (the attack tables are still found)";
    const cli::JsonValue b = cli::ParseJson(broken.out);
    ASSERT_NE(member(b, "description_table"), nullptr) << broken.out;
    EXPECT_EQ(member(b, "description_table")->kind, cli::JsonValue::Kind::Null);
    ASSERT_NE(member(b, "description_table_problem"), nullptr) << broken.out;
    EXPECT_EQ(member(b, "description_table_problem")->text,
              "the longest run of aligned words pointing at texts is 353 words, at &H" +
                  EvenHex(static_cast<std::uint32_t>(kTable + 4)) + " (354 needed)");
    ExpectRomIs(image);
}

TEST_F(SampleRomCli, DiffShowsAChangedDescription)
{
    // The copy has a name of its own, so the original stays in the folder as the left side of the
    // comparison.
    const std::string copy = folder.WriteRom("copy.gba", image);
    ASSERT_EQ(Run({"set", copy, "7", "--description", "Zap."}).status, 0);
    const Result r = Run({"diff", rom, copy});
    // Status 1 reports a difference and not a failure, as with the usual diff tool. Equal files
    // give 0, checked at the end.
    EXPECT_EQ(r.status, 1) << "the ROMs differ";
    const std::string label = "attack 7 (" + DisplayToUtf8(samplerom::AttackNames()[6]) + ")";
    EXPECT_EQ(r.out,
              label + ": description " + cli::JsonQuote(Utf8(7)) + " -> \"Zap.\"\n1 attack differs.\n");
    const Result j = Run({"diff", rom, copy, "--json"});
    const cli::JsonValue v = cli::ParseJson(j.out);
    const cli::JsonValue* differences = nullptr;
    for (const auto& m : v.members)
        if (m.first == "differences") differences = &m.second;
    ASSERT_NE(differences, nullptr) << j.out;
    ASSERT_EQ(differences->items.size(), 1u) << j.out;
    // The changed fields are the last member of the entry, each with its values from the two ROMs
    // in order, so item 1 comes from the copy.
    const cli::JsonValue& fields = differences->items[0].members.back().second;
    ASSERT_EQ(fields.members.size(), 1u) << j.out;
    EXPECT_EQ(fields.members[0].first, "description");
    EXPECT_EQ(fields.members[0].second.items[1].text, "Zap.");
    // The same ROM twice: nothing differs.
    EXPECT_EQ(Run({"diff", rom, rom}).status, 0);
}

TEST_F(SampleRomCli, UndoOfAnImportOfDescriptionsGivesBackTheFileByteForByte)
{
    const testsupport::TempDir state;
    // The history that undo reads must outlive the import, since each command is a run of its own.
    // Pointing the state folder at a temporary one keeps the test out of the user's real history.
    const testsupport::ScopedEnv stateHome{"XDG_STATE_HOME", state.path().string()};
    const std::string file = folder.file("table.json");
    ASSERT_EQ(Run({"export", rom, "-o", file}).status, 0);
    std::string text = testsupport::ReadFile(file);
    // Covers the three ways a description can be written in a single import, because undo has to
    // take back the texts in place, the new ones in the free space and the changed pointers.
    const std::pair<int, std::string> changes[] = {
        {20, "Zap."},                                                                // in place
        {21, "A text far longer than any of the sample's own, on one line"},         // repointed
        {24, "Shared with attack 25, so it is repointed though it is short enough"}, // shared
    };
    for (const auto& [attack, with] : changes) {
        const std::string old = cli::JsonQuote(Utf8(attack));
        const std::size_t at = text.find(old);
        ASSERT_NE(at, std::string::npos);
        text.replace(at, old.size(), cli::JsonQuote(with));
    }
    testsupport::WriteFile(file, text);
    ASSERT_EQ(Run({"import", rom, file}).status, 0);
    const std::string after = testsupport::ReadFile(rom);
    // Makes sure there is something to undo. The comparison is done inside the macro so that a
    // failure does not print two whole ROMs.
    ASSERT_FALSE(after == image);
    // A single undo has to take back all three changes, as one import is one step. The redo that
    // follows must give the same bytes as the import did.
    const Result undo = Run({"undo", rom});
    ASSERT_EQ(undo.status, 0) << undo.err;
    ExpectRomIs(image);
    ASSERT_EQ(Run({"redo", rom}).status, 0);
    ExpectRomIs(after);
}

// The undo history on its own: its lines, torn and damaged files, the replay behind undo and
// redo, the append with its bounds, and the file found through every name of a ROM.
#include "history.h"
#include "romfile.h"
#include "statefolder.h"
#include "tempdir.h"

#include <filesystem>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <unistd.h>

using namespace orvandel;
using testsupport::ReadFile;
using testsupport::TempDir;
using testsupport::WriteFile;

namespace {

HistoryEntry Write(std::int64_t number, std::string command = "set",
                   std::vector<JournalRun> runs = {{16, "\x01", "\x02"}})
{
    HistoryEntry e;
    e.number = number;
    e.when = 1798000000 + number;
    e.program = "cli";
    e.command = std::move(command);
    e.what = "set 33 Thunderbolt: power 95 \xE2\x86\x92 90";
    e.runs = std::move(runs);
    return e;
}

HistoryEntry Undo(std::int64_t number, std::int64_t of, const char* command = kUndoCommand)
{
    HistoryEntry e = Write(number, command);
    e.of = of;
    e.what = UndoWhat(command, of);
    return e;
}

// An entry as appended: what was given, with the number the file gave it.
HistoryEntry As(std::int64_t number, HistoryEntry e)
{
    e.number = number;
    return e;
}

std::string Lines(const std::vector<HistoryEntry>& entries)
{
    std::string text;
    for (const HistoryEntry& e : entries)
        text += EncodeHistoryEntry(e) + "\n";
    return text;
}

// line with its first from replaced by to; from must be there.
std::string Replaced(std::string line, const std::string& from, const std::string& to)
{
    const auto at = line.find(from);
    EXPECT_NE(at, std::string::npos) << from;
    return at == std::string::npos ? line : line.replace(at, from.size(), to);
}

} // namespace

TEST(HistoryLine, ReadsBackWhatItWrote)
{
    HistoryEntry set = Write(7, "import",
                             {{0x3010, std::string("\x5F\x0F", 2), std::string("\x5A\x0A", 2)},
                              {0x1000, std::string("\xFF\x00", 2), std::string("\x00\xFF", 2)}});
    set.what = "import moves.csv: 2 attacks, 3 fields \"quoted\"\n";
    set.nameTable = 0x1000; // the tables it went through
    set.dataTable = 0x3000;
    const HistoryEntry undo = Undo(8, 7);
    for (const HistoryEntry& e : {set, undo}) {
        const std::string line = EncodeHistoryEntry(e);
        EXPECT_EQ(line.find('\n'), std::string::npos) << line;
        const DecodedHistoryLine decoded = DecodeHistoryLine(line);
        ASSERT_TRUE(decoded.entry) << decoded.fault << "\n" << line;
        EXPECT_EQ(*decoded.entry, e);
    }
    // A person can read it: hex bytes, the time in UTC, the command by name.
    EXPECT_EQ(EncodeHistoryEntry(undo),
              "{\"n\":8,\"when\":\"2026-12-23T04:26:48Z\",\"program\":\"cli\",\"command\":\"undo\",\"of\":7,"
              "\"what\":\"undo of #7\",\"runs\":[{\"offset\":16,\"old\":\"01\",\"new\":\"02\"}]}");
}

TEST(HistoryLine, NamesWhyALineIsNoEntry)
{
    const std::string good = EncodeHistoryEntry(Write(3));
    const auto with = [&good](const std::string& from, const std::string& to) {
        return Replaced(good, from, to);
    };
    const std::pair<std::string, std::string> cases[] = {
        {"", "it is not JSON"},
        {good.substr(0, good.size() - 1), "it is not JSON"},
        {"[1,2]", "it is not a JSON object"},
        {with("\"n\":3", "\"n\":0"), "it has no entry number"},
        {with("\"n\":3", "\"n\":-3"), "it has no entry number"},
        {with("\"n\":3", "\"n\":\"3\""), "it has no entry number"},
        {with("2026-12-23T04:26:43Z", "yesterday"), "it has no time"},
        {with("\"program\":\"cli\"", "\"program\":1"), "it has no program"},
        {with("\"command\":\"set\"", "\"command\":\"\""), "it has no command"},
        {with("\"command\":\"set\"", "\"command\":\"undo\""), "its undo names no earlier entry"},
        {with("\"runs\":[{\"offset\":16,\"old\":\"01\",\"new\":\"02\"}]", "\"runs\":[]"), "it has no runs"},
        {with("\"offset\":16", "\"offset\":-16"), "a run lacks its offset, old or new bytes"},
        {with("\"what\":", "\"tables\":[1],\"what\":"), "its tables are not two offsets"},
        {with("\"what\":", "\"tables\":[1,-2],\"what\":"), "its tables are not two offsets"},
        {with("\"old\":\"01\"", "\"old\":\"0\""),
         "a run's old and new bytes are not hex digits of one length"},
        {with("\"old\":\"01\"", "\"old\":\"0102\""),
         "a run's old and new bytes are not hex digits of one length"},
        {with("\"old\":\"01\"", "\"old\":\"0G\""),
         "a run's old and new bytes are not hex digits of one length"},
        {with("{\"offset\":16,\"old\":\"01\",\"new\":\"02\"}",
              "{\"offset\":16,\"old\":\"0101\",\"new\":\"0202\"},{\"offset\":17,\"old\":\"01\",\"new\":"
              "\"02\"}"),
         "its runs overlap"},
    };
    for (const auto& [line, fault] : cases) {
        const DecodedHistoryLine decoded = DecodeHistoryLine(line);
        EXPECT_FALSE(decoded.entry) << line;
        EXPECT_EQ(decoded.fault, fault) << line;
    }
    // An undo must name an entry before itself.
    const std::string undo = EncodeHistoryEntry(Undo(5, 4));
    EXPECT_TRUE(DecodeHistoryLine(undo).entry);
    std::string later = undo;
    later.replace(later.find("\"of\":4"), 6, "\"of\":5");
    EXPECT_EQ(DecodeHistoryLine(later).fault, "its undo names no earlier entry");
}

TEST(HistoryLine, ReadsTheSameEntryWhateverShapeAPersonGaveTheLine)
{
    // Texts that need escapes, bytes beyond ASCII, and every optional member.
    HistoryEntry e = Write(41, "import",
                           {{0x3001, std::string("\x00\xFF", 2), std::string("\xFF\x00", 2)},
                            {0x1000, "\x7F", "\x80"},
                            {9, "abc", "ABC"}});
    e.program = "window";
    e.nameTable = 0x1000;
    e.dataTable = 0x3000;
    const char* whats[] = {
        "import \"a\\b\".csv: 3 attacks, 5 fields", "rename 33 Thunderbolt \xE2\x86\x92 Zap",
        "tab\there, a line\nend, a bell \x07 and a delete \x7F", "", "/ and } and ] and \\\" inside"};
    for (const char* what : whats) {
        e.what = what;
        const std::string line = EncodeHistoryEntry(e);
        const DecodedHistoryLine own = DecodeHistoryLine(line);
        ASSERT_TRUE(own.entry) << own.fault << "\n" << line;
        EXPECT_EQ(*own.entry, e) << line;
        // The same members in the JSON library's own order and spacing, as a person's editor
        // might save them, and with every character of the texts escaped.
        const nlohmann::json doc = nlohmann::json::parse(line);
        for (const std::string& other : {doc.dump(), doc.dump(-1, ' ', true), doc.dump(1).insert(0, " ")}) {
            std::string flat = other;
            std::erase(flat, '\n'); // one line still
            const DecodedHistoryLine again = DecodeHistoryLine(flat);
            ASSERT_TRUE(again.entry) << again.fault << "\n" << flat;
            EXPECT_EQ(*again.entry, e) << flat;
        }
    }
    // An undo, whose number of the entry it takes back stands before the tables.
    HistoryEntry undo = Undo(42, 41);
    undo.nameTable = 7;
    undo.dataTable = 8;
    EXPECT_EQ(DecodeHistoryLine(EncodeHistoryEntry(undo)).entry, undo);
    // Numbers at the edges of what is taken.
    HistoryEntry big = Write(std::int64_t{1} << 53, "set", {{std::int64_t{1} << 40, "\x01", "\x02"}});
    big.when = 1798000000;
    EXPECT_EQ(DecodeHistoryLine(EncodeHistoryEntry(big)).entry, big);
}

TEST(HistoryLine, RefusesInTheEncodersOwnShapeWhatItRefusesInAnyOther)
{
    const std::string good = EncodeHistoryEntry(Write(3));
    const auto with = [&good](const std::string& from, const std::string& to) {
        return Replaced(good, from, to);
    };
    const std::pair<std::string, std::string> cases[] = {
        {with("\"n\":3", "\"n\":9007199254740993"), "it has no entry number"},
        {with("\"n\":3", "\"n\":03"), "it is not JSON"},
        {with("\"n\":3", "\"n\":3.0"), "it has no entry number"},
        {with("\"offset\":16", "\"offset\":1099511627777"), "a run lacks its offset, old or new bytes"},
        {with("\"offset\":16", "\"offset\":16e0"), "a run lacks its offset, old or new bytes"},
        {with("\"what\":", "\"tables\":[1,1099511627777],\"what\":"), "its tables are not two offsets"},
        {with("\"program\":\"cli\"", "\"program\":\"c\xC3\""), "it is not JSON"}, // torn UTF-8
        {with("\"program\":\"cli\"", "\"program\":\"c\x01\""), "it is not JSON"}, // a raw control byte
        {with("\"program\":\"cli\"", "\"program\":\"c\\q\""), "it is not JSON"},  // no such escape
        {with("\"old\":\"01\"", "\"old\":\"\""),
         "a run's old and new bytes are not hex digits of one length"},
        {good + "x", "it is not JSON"},
        {good.substr(0, good.size() - 2) + "]", "it is not JSON"},
    };
    for (const auto& [line, fault] : cases) {
        const DecodedHistoryLine decoded = DecodeHistoryLine(line);
        EXPECT_FALSE(decoded.entry) << line;
        EXPECT_EQ(decoded.fault, fault) << line;
    }
    // Whitespace after the object is JSON still; an "of" on a plain write is passed over.
    EXPECT_EQ(DecodeHistoryLine(good + " ").entry, Write(3));
    EXPECT_EQ(DecodeHistoryLine(with("\"what\":", "\"of\":2,\"what\":")).entry, Write(3));
}

TEST(HistoryFileText, IgnoresATornLastLineAndStopsAtDamage)
{
    const std::string whole = Lines({Write(1), Write(2), Write(3)});
    // Cut anywhere inside the last line: that line is gone without a word, the others stand.
    const std::size_t lastStart = Lines({Write(1), Write(2)}).size();
    for (std::size_t cut = lastStart + 1; cut < whole.size() - 1; ++cut) {
        const HistoryLog log = ParseHistory(std::string_view(whole).substr(0, cut));
        ASSERT_EQ(log.entries.size(), 2u) << cut;
        EXPECT_TRUE(log.tornTail);
        EXPECT_EQ(log.damagedLine, 0u);
        EXPECT_EQ(log.firstUsable, 0u);
    }
    // Only its line end lost: the entry is whole, and counts.
    const HistoryLog endless = ParseHistory(std::string_view(whole).substr(0, whole.size() - 1));
    EXPECT_EQ(endless.entries.size(), 3u);
    EXPECT_FALSE(endless.tornTail);

    // A damaged line that is not the last one: what lies before it cannot be trusted.
    const std::string damaged = Lines({Write(1), Write(2)}) + "{\"n\":\n" + Lines({Write(4), Write(5)});
    const HistoryLog log = ParseHistory(damaged);
    EXPECT_EQ(log.entries.size(), 4u);
    EXPECT_EQ(log.damagedLine, 3u);
    EXPECT_EQ(log.damage, "it is not JSON");
    EXPECT_EQ(log.firstUsable, 2u);
    const HistoryState state = Replay(log);
    EXPECT_EQ(state.done, (std::vector<std::int64_t>{4, 5}));
    // Undo goes back to the damage, and then says why it stops.
    HistoryLog rest = log;
    rest.entries.push_back(Undo(6, 5));
    rest.entries.push_back(Undo(7, 4));
    const HistoryState undone = Replay(rest);
    EXPECT_TRUE(undone.done.empty());
    try {
        (void)NextUndo(rest, undone);
        FAIL() << "undid past the damage";
    } catch (const EditorError& e) {
        EXPECT_STREQ(e.what(),
                     "There is nothing more to undo: line 3 of the history of this ROM is damaged (it is "
                     "not JSON), and nothing before it can be trusted.");
    }
    EXPECT_EQ(NextRedo(rest, undone).number, 4);
}

TEST(HistoryReplay, UndoAndRedoFollowTheLog)
{
    struct Case {
        const char* name;
        std::vector<HistoryEntry> log;
        std::vector<std::int64_t> done;
        std::vector<std::int64_t> undone;
    };
    const Case cases[] = {
        {"empty", {}, {}, {}},
        {"writes", {Write(1), Write(2), Write(3)}, {1, 2, 3}, {}},
        {"undo twice, newest first", {Write(1), Write(2), Write(3), Undo(4, 3), Undo(5, 2)}, {1}, {3, 2}},
        {"redo puts back the newest undone",
         {Write(1), Write(2), Undo(3, 2), Undo(4, 1), Undo(5, 1, kRedoCommand)},
         {1},
         {2}},
        {"a write drops the redo branch", {Write(1), Write(2), Undo(3, 2), Write(4)}, {1, 4}, {}},
        {"an undo of an undone entry changes nothing", {Write(1), Undo(2, 1), Undo(3, 1)}, {}, {1}},
        {"an undo of what is not the newest changes nothing", {Write(1), Write(2), Undo(3, 1)}, {1, 2}, {}},
        {"a redo of what was not undone changes nothing", {Write(1), Undo(2, 1, kRedoCommand)}, {1}, {}},
        {"undo after redo takes it back again",
         {Write(1), Undo(2, 1), Undo(3, 1, kRedoCommand), Undo(4, 1)},
         {},
         {1}},
    };
    for (const Case& c : cases) {
        HistoryLog log;
        log.entries = c.log;
        const HistoryState state = Replay(log);
        EXPECT_EQ(state.done, c.done) << c.name;
        EXPECT_EQ(state.undone, c.undone) << c.name;
    }
    HistoryLog log;
    log.entries = {Write(1)};
    try {
        (void)NextRedo(log, Replay(log));
        FAIL() << "redid nothing";
    } catch (const EditorError& e) {
        EXPECT_STREQ(e.what(), "There is nothing to redo in the history of this ROM.");
    }
    // What an undo writes: the new bytes expected, the old ones put back.
    const HistoryEntry e = Write(9, "set", {{4, "ab", "cd"}, {10, "e", "f"}});
    EXPECT_EQ(UndoRuns(e), (std::vector<JournalRun>{{4, "cd", "ab"}, {10, "f", "e"}}));
}

TEST(HistoryAppend, NumbersEntriesAndCutsATornLine)
{
    TempDir dir;
    const std::string path = dir.file("state/history/1-2.jsonl");
    // Folder and file are made on the first append, for the user only.
    EXPECT_EQ(AppendHistory(path, Write(0)), 1);
    EXPECT_EQ(std::filesystem::status(dir.file("state/history")).permissions() & std::filesystem::perms::all,
              std::filesystem::perms::owner_all);
    EXPECT_EQ(AppendHistory(path, Write(0, "rename")), 2);
    const HistoryEntry first = As(1, Write(0));
    const HistoryEntry second = As(2, Write(0, "rename"));
    EXPECT_EQ(ReadFile(path), Lines({first, second}));

    // A crash while appending left half a line: it goes, and the numbers go on from the newest whole one.
    const std::string torn = EncodeHistoryEntry(Write(3)).substr(0, 30);
    WriteFile(path, Lines({first, second}) + torn);
    EXPECT_EQ(AppendHistory(path, Write(0, "import")), 3);
    EXPECT_EQ(ReadFile(path), Lines({first, second, As(3, Write(0, "import"))}));

    // A whole last entry that lost only its line end stays, ended.
    WriteFile(path, Lines({first}) + EncodeHistoryEntry(second));
    EXPECT_EQ(AppendHistory(path, Write(0, "import")), 3);
    EXPECT_EQ(ReadFile(path), Lines({first, second, As(3, Write(0, "import"))}));

    // Damaged lines stay as they are (a person may mend them); the number follows the newest entry.
    WriteFile(path, Lines({first}) + "garbage\n");
    EXPECT_EQ(AppendHistory(path, Write(0)), 2);
    EXPECT_EQ(ReadFile(path), Lines({first}) + "garbage\n" + Lines({As(2, Write(0))}));
}

TEST(HistoryAppend, KeepsTheNewestWithinBothBounds)
{
    TempDir dir;
    const std::string path = dir.file("h.jsonl");
    std::vector<HistoryEntry> all;
    for (int n = 1; n <= 7; ++n) {
        all.push_back(As(n, Write(0)));
        EXPECT_EQ(AppendHistory(path, Write(0), {4, kHistoryMaxBytes}), n);
    }
    EXPECT_EQ(ReadFile(path), Lines({all.begin() + 3, all.end()}));
    EXPECT_FALSE(std::filesystem::exists(dir.file("h.jsonl.tmp")));
    std::size_t files = 0;
    for ([[maybe_unused]] const auto& f : std::filesystem::directory_iterator(dir.path()))
        ++files;
    EXPECT_EQ(files, 1u) << "a temporary file was left behind";

    // By size: every line is as long as the others here, so three fit in three lines' bytes.
    const auto lineSize = static_cast<std::int64_t>(Lines({Write(8)}).size());
    EXPECT_EQ(AppendHistory(path, Write(0), {1000, 3 * lineSize}), 8);
    all.push_back(As(8, Write(0)));
    EXPECT_EQ(ReadFile(path), Lines({all.end() - 3, all.end()}));
    // The newest entry stays even when it alone is larger than the bound.
    EXPECT_EQ(AppendHistory(path, Write(0), {1000, 10}), 9);
    EXPECT_EQ(ReadFile(path), Lines({As(9, Write(0))}));
}

TEST(HistoryAppend, TheRealBoundsAreAThousandEntriesAndEightMiB)
{
    TempDir dir;
    const std::string path = dir.file("h.jsonl");
    std::vector<HistoryEntry> entries;
    for (int n = 1; n <= 1000; ++n)
        entries.push_back(As(n, Write(0)));
    WriteFile(path, Lines(entries));
    EXPECT_EQ(AppendHistory(path, Write(0)), 1001);
    entries.erase(entries.begin());
    entries.push_back(As(1001, Write(0)));
    EXPECT_EQ(ReadFile(path), Lines(entries));

    // Entries of an import's size (each run one byte of a record, 3,000 of them): the newest that
    // fit in 8 MiB stay.
    std::vector<JournalRun> runs;
    for (int i = 0; i < 3000; ++i)
        runs.push_back({0x3000 + 2 * i, "\x01", "\x02"});
    const HistoryEntry big = Write(0, "import", runs);
    const std::size_t lineSize = Lines({As(100, big)}).size();
    std::vector<HistoryEntry> bigOnes;
    std::string text;
    for (int n = 100; text.size() + lineSize <= static_cast<std::size_t>(kHistoryMaxBytes); ++n) {
        bigOnes.push_back(As(n, big));
        text += Lines({bigOnes.back()});
    }
    WriteFile(path, text);
    const std::int64_t next = bigOnes.back().number + 1;
    EXPECT_EQ(AppendHistory(path, big), next);
    const std::string kept = ReadFile(path);
    EXPECT_LE(static_cast<std::int64_t>(kept.size()), kHistoryMaxBytes);
    const HistoryLog log = ParseHistory(kept);
    ASSERT_EQ(log.entries.size(), bigOnes.size()); // one dropped, one added
    EXPECT_EQ(log.entries.front().number, bigOnes[1].number);
    EXPECT_EQ(log.entries.back().number, next);
}

TEST(HistoryAppend, SaysWhyItCouldNotWrite)
{
    TempDir dir;
    WriteFile(dir.file("state"), "a file where the folder should be");
    try {
        (void)AppendHistory(dir.file("state/history/1-2.jsonl"), Write(0));
        FAIL() << "appended";
    } catch (const HistoryError& e) {
        EXPECT_NE(std::string(e.what()).find("could not be made: Not a directory"), std::string::npos)
            << e.what();
    }
    std::filesystem::create_directories(dir.file("h/x.jsonl"));
    try {
        (void)AppendHistory(dir.file("h/x.jsonl"), Write(0));
        FAIL() << "appended to a folder";
    } catch (const HistoryError& e) {
        EXPECT_NE(std::string(e.what()).find("'" + dir.file("h/x.jsonl") + "' could not be opened"),
                  std::string::npos)
            << e.what();
    }
    EXPECT_EQ(HistoryNotAddedMessage("attack 33's power", "no space"),
              "attack 33's power was written; it could not be added to the history: no space");
}

TEST(HistoryPathOf, OneFileForEveryNameOfTheRom)
{
    TempDir dir;
    std::filesystem::create_directories(dir.file("a"));
    std::filesystem::create_directories(dir.file("b"));
    WriteFile(dir.file("a/game.gba"), std::string(256, 'x'));
    std::filesystem::create_hard_link(dir.file("a/game.gba"), dir.file("b/other.gba"));
    std::filesystem::create_directory_symlink(dir.file("a"), dir.file("link"));
    const auto pathOf = [](const std::string& rom) {
        return HistoryPath("/state", RomFile::OpenForRead(rom).Identity());
    };
    const std::string history = pathOf(dir.file("a/game.gba"));
    EXPECT_EQ(pathOf(dir.file("b/other.gba")), history);
    EXPECT_EQ(pathOf(dir.file("link/game.gba")), history);
    // A copy is another file, with a history of its own.
    std::filesystem::copy_file(dir.file("a/game.gba"), dir.file("a/copy.gba"));
    EXPECT_NE(pathOf(dir.file("a/copy.gba")), history);
    EXPECT_EQ(history.rfind("/state/history/", 0), 0u) << history;
    EXPECT_EQ(history.substr(history.size() - 6), ".jsonl");
}

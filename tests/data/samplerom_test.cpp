// The sample ROM maker, run as the user runs it: what the image holds, and how the tool treats
// its command line and an existing file.
#include "cinifile.h"
#include "datafiles.h"
#include "descriptions.h"
#include "locator.h"
#include "samplerom.h"
#include "saveloadmodul.h"
#include "tempdir.h"
#include "textmodule.h"

#include <cstdlib>
#include <filesystem>
#include <gtest/gtest.h>
#include <memory>
#include <set>
#include <sys/wait.h>

#ifndef ORVANDEL_MAKE_SAMPLE_ROM
#error "ORVANDEL_MAKE_SAMPLE_ROM must name the built sample ROM maker"
#endif

using datatest::DataPath;
using namespace orvandel;
using testsupport::ReadFile;
using testsupport::TempDir;
using testsupport::WriteFile;

namespace {

// An image size of 16 MiB, 16777216 bytes. The fixture insists on exactly this size before a test
// runs, so the fixed offsets used below can be read without a bounds check of their own.
constexpr std::size_t kSize = 16u * 1024u * 1024u;
// Attacks are numbered from 1 to 354. The name and record tables also hold an entry 0, so code
// that covers a whole table works with 355 entries, while the description table has 354 and starts
// at attack 1.
constexpr int kNames = 354;
constexpr int kRecords = 355;

// Makes one shell word of any path. Inside single quotes only the quote itself is special, so it
// closes the string, adds an escaped quote and opens the string again: it's becomes 'it'\''s'.
std::string Quote(const std::string& s)
{
    std::string q = "'";
    for (char c : s)
        q += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return q + "'";
}

// The status is the exit code, or -1 if the shell could not be started or did not exit normally.
// Since -1 matches none of the codes expected below, such a run fails the comparison.
struct ToolRun {
    int status;
    std::string err;
};

// Runs the tool with the given (already quoted) arguments; its error output is kept.
ToolRun RunTool(const TempDir& dir, const std::string& args)
{
    // The error output lands in the caller's own folder and is overwritten by the next run there.
    // A test that counts the files in that folder has to leave stderr.txt out.
    const std::string errPath = dir.file("stderr.txt");
    const std::string command =
        Quote(ORVANDEL_MAKE_SAMPLE_ROM) + " " + args + " >/dev/null 2>" + Quote(errPath);
    const int raw = std::system(command.c_str());
    // std::system returns a wait status, not an exit code. WEXITSTATUS has a meaning only after
    // WIFEXITED has said yes, so the order of the two matters.
    const int status = (raw != -1 && WIFEXITED(raw)) ? WEXITSTATUS(raw) : -1;
    return {status, ReadFile(errPath)};
}

// Takes the table positions from the same profile the editor reads, so the tests notice when the
// sample ROM and BPEE.ini drift apart. The fallback of -1 is caught by the checks in SetUp.
std::int32_t EmeraldOffset(const char* section)
{
    cInifile ini;
    ini.setPath(DataPath("ini/BPEE.ini"));
    ini.setSection(section);
    ini.setKey("offset");
    return cInifile::CLngDefault(ini.Value(), -1);
}

// The tool runs once for the whole suite and the tests share the resulting image. They must
// therefore treat image_ as read-only: a test that needs another version works on a copy, as the
// one that blanks the known areas does.
class SampleRom : public ::testing::Test {
protected:
    // googletest calls this once, before the first test of the suite. The folder must exist before
    // the path is formed, and the image is read only after a successful run; otherwise it stays
    // empty and SetUp fails the tests.
    static void SetUpTestSuite()
    {
        dir_ = std::make_unique<TempDir>();
        path_ = dir_->file("sample.gba");
        status_ = RunTool(*dir_, Quote(path_)).status;
        if (status_ == 0) image_ = ReadFile(path_);
        nameOffset_ = EmeraldOffset("Nameoffset");
        dataOffset_ = EmeraldOffset("Dataoffset");
    }
    static void TearDownTestSuite() { dir_.reset(); }

    // A fatal failure here keeps the test body from running, so the bodies may index image_
    // without checking it. The name offset must exceed 13 because entry 0 lies 13 bytes before it.
    void SetUp() override
    {
        ASSERT_EQ(status_, 0);
        ASSERT_EQ(image_.size(), kSize);
        ASSERT_GT(nameOffset_, 13);
        ASSERT_GT(dataOffset_, 0);
    }

    // The profile's name offset belongs to attack 1, and an entry has 13 bytes. Attack 2 is thus
    // at the offset plus 13, and attack 0 at the offset minus 13.
    static std::size_t nameAt(int attack)
    {
        return static_cast<std::size_t>(nameOffset_ + 13 * (attack - 1));
    }
    // Unlike the names, the records are counted from attack 0, which lies at the profile's offset
    // itself. Attack 1 follows 12 bytes later.
    static std::size_t recordAt(int attack) { return static_cast<std::size_t>(dataOffset_ + 12 * attack); }
    // Plain char may be signed. Without the cast a stored 250 could come out as -6 and slip under
    // the upper limits the tests check.
    static unsigned char byteAt(std::size_t at) { return static_cast<unsigned char>(image_[at]); }

    static inline std::unique_ptr<TempDir> dir_;
    static inline std::string path_;
    static inline int status_ = -1;
    static inline std::string image_;
    static inline std::int32_t nameOffset_ = -1;
    static inline std::int32_t dataOffset_ = -1;
};

} // namespace

TEST_F(SampleRom, HeaderNamesEmeraldRevisionZero)
{
    // In a GBA cartridge header the four-character game code is at 0xAC and the software version
    // at 0xBC.
    EXPECT_EQ(image_.substr(0xAC, 4), "BPEE");
    EXPECT_EQ(byteAt(0xBC), 0);
}

TEST_F(SampleRom, NamesReadBackAsDistinctShortPlainText)
{
    // The names are read through the ROM layer and the text decoder, not from image_, so the test
    // also shows that the editor can read what the tool wrote.
    const SaveLoadModul rom(path_);
    std::set<std::string> seen;
    for (int i = 1; i <= kNames; ++i) {
        const std::string text =
            DecodeText(ReadTextBytes(rom, EvenHex(static_cast<std::uint32_t>(nameAt(i))), 50, "FF"), 0);
        EXPECT_FALSE(text.empty()) << "attack " << i;
        // An entry's 13 bytes include the terminator, which leaves 12 for the name.
        EXPECT_LE(text.size(), 12u) << "attack " << i << ": " << text;
        // An unknown code or an escape would show as a bracket or backslash.
        EXPECT_EQ(text.find_first_of("[]\\\r\n"), std::string::npos) << "attack " << i << ": " << text;
        // insert reports false in its second member when the text is already in the set, which is
        // how a repeated name is found.
        EXPECT_TRUE(seen.insert(text).second) << "attack " << i << " repeats " << text;
    }
}

TEST_F(SampleRom, NameEntriesAreNameTerminatorAndZeroFill)
{
    // Starts at 0 so that the entry before the profile's offset is held to the same layout.
    for (int i = 0; i <= kNames; ++i) {
        const std::string entry = image_.substr(nameAt(i), 13);
        const std::size_t end = entry.find('\xFF');
        // This has to be fatal. With no terminator, end + 1 would wrap to 0 and 12 - end to 13,
        // and an entry of 13 zeros would then pass the comparison below.
        ASSERT_NE(end, std::string::npos) << "attack " << i;
        EXPECT_GT(end, 0u) << "attack " << i;
        // A name of 5 characters has its terminator at index 5 and needs 12 - 5 = 7 zeros after
        // it: 5 + 1 + 7 = 13.
        EXPECT_EQ(entry.substr(end + 1), std::string(12 - end, '\0')) << "attack " << i;
    }
}

TEST_F(SampleRom, RecordZeroStartsTheDataTable)
{
    EXPECT_EQ(image_.substr(recordAt(0) - 12, 12), std::string(12, '\0')) << "nothing just before the table";
    EXPECT_EQ(image_.substr(recordAt(0), 12), std::string(12, '\0'))
        << "record 0 is all zero, as in the games";
    // The first seven bytes of attack 1: effect 1, power 0x50 = 80, type 0, accuracy 0x64 = 100,
    // PP 0x23 = 35, chance 0x1E = 30, target 0.
    EXPECT_EQ(BytesToHex(image_.substr(recordAt(1), 7)), "01500064231E00");
}

TEST_F(SampleRom, RecordsStayInTheGamesRangesExceptTheTwoEdgeCases)
{
    // A target byte is zero or has a single bit set, so a combination such as 3 is refused.
    const std::set<int> targets = {0, 1, 2, 4, 8, 16, 32, 64};
    std::set<int> effects;
    int pp120 = 0;
    int effect250 = 0;
    // Record 0 is all zero (RecordZeroStartsTheDataTable).
    for (int i = 1; i < kRecords; ++i) {
        SCOPED_TRACE("attack " + std::to_string(i));
        const std::size_t at = recordAt(i);
        const int effect = byteAt(at);
        const int pp = byteAt(at + 4);
        // The two odd values are counted instead of being let through by a wider limit. The totals
        // after the loop then demand exactly one record with effect 250 and one with PP 120.
        if (effect == 250)
            ++effect250;
        else {
            EXPECT_LE(effect, 213);
            effects.insert(effect);
        }
        if (pp == 120)
            ++pp120;
        else {
            EXPECT_GE(pp, 5);
            EXPECT_LE(pp, 40);
        }
        // Bytes 1 to 3 are power, type and accuracy, byte 5 is the chance, byte 6 the target, and
        // bytes 9 to 11 the padding.
        EXPECT_LE(byteAt(at + 1), 250);
        EXPECT_LE(byteAt(at + 2), 17);
        EXPECT_LE(byteAt(at + 3), 100);
        EXPECT_LE(byteAt(at + 5), 100);
        EXPECT_TRUE(targets.count(byteAt(at + 6)));
        EXPECT_EQ(image_.substr(at + 9, 3), std::string(3, '\0'));
    }
    EXPECT_EQ(pp120, 1);
    EXPECT_EQ(effect250, 1);
    // The set holds only values from 0 to 213, which are 214 different ones. A size of 214
    // therefore means that none of them is missing.
    EXPECT_EQ(effects.size(), 214u) << "every effect value is used by some record";
}

TEST_F(SampleRom, EverythingOutsideTheHeaderTablesAndFreeSpaceIsZero)
{
    // Works by elimination: the areas with known content are blanked in a copy, and whatever is
    // left must be zero before the free space and FF inside it. A stray byte anywhere else shows
    // up.
    std::string rest = image_;
    // Each replace puts in as many bytes as it takes out. A different count would shift everything
    // behind it and spoil the later offsets.
    rest.replace(0xAC, 4, 4, '\0');
    const std::size_t namesStart = nameAt(1) - 13;
    rest.replace(namesStart, 13 * (kNames + 1), 13 * (kNames + 1), '\0');
    rest.replace(recordAt(0), 12 * kRecords, 12 * kRecords, '\0');
    rest.replace(samplerom::kCodeAreaOffset, samplerom::kCodeAreaSize, samplerom::kCodeAreaSize, '\0');
    rest.replace(samplerom::kHeaderNamePointer, 4, 4, '\0');
    rest.replace(samplerom::kHeaderDataPointer, 4, 4, '\0');
    // The descriptions: their texts back to back up to the table, the table, the items' words.
    const std::size_t texts = samplerom::kDescriptionTextsOffset;
    const std::size_t tableEnd = samplerom::kDescriptionTableOffset + 4 * kNames;
    rest.replace(texts, tableEnd - texts, tableEnd - texts, '\0');
    // Only the pointer word of each item record is blanked, so the rest of the record must already
    // be zero.
    for (std::size_t k = 0; k < std::size(samplerom::kItemAttacks); ++k)
        rest.replace(samplerom::kItemAreaOffset + samplerom::kItemRecordSize * k + samplerom::kItemPointerAt,
                     4, 4, '\0');
    const std::size_t free = samplerom::kFreeSpaceOffset;
    EXPECT_EQ(rest.substr(free).find_first_not_of('\xFF'), std::string::npos) << "free space to the end";
    EXPECT_EQ(rest.substr(0, free).find_first_not_of('\0'), std::string::npos);
}

TEST_F(SampleRom, DescriptionsLieWhereTheProfileSaysAndReadBack)
{
    cInifile reader;
    const ProfileDescriptionOffset profile =
        ReadProfileDescriptionOffset(reader, DataPath("ini/BPEE.ini"), 0);
    ASSERT_TRUE(profile.present);
    EXPECT_EQ(profile.offset, static_cast<std::int64_t>(samplerom::kDescriptionTableOffset));
    const SaveLoadModul rom(path_);
    const DescriptionTable table = OpenDescriptionTable(rom, profile);
    ASSERT_EQ(table.source, DescriptionSource::Profile) << table.why;
    EXPECT_EQ(CountPointersTo(rom, profile.offset), samplerom::kDescriptionPointers)
        << "the code's two words";
    // The expected texts are indexed from 0, so attack i is compared with element i - 1.
    const std::vector<std::string> expected = samplerom::AttackDescriptions();
    ASSERT_EQ(expected.size(), static_cast<std::size_t>(kNames));
    std::set<std::string> distinct;
    int shared = 0;
    for (int i = 1; i <= kNames; ++i) {
        SCOPED_TRACE("attack " + std::to_string(i));
        const std::string text = DescriptionOf(table, i);
        EXPECT_EQ(text, expected[static_cast<std::size_t>(i - 1)]);
        const std::size_t lines = DescriptionLines(text).size();
        EXPECT_GE(lines, 2u);
        EXPECT_LE(lines, 4u);
        EXPECT_EQ(text.find_first_of("[]\\"), std::string::npos) << "no escapes or unknown codes: " << text;
        distinct.insert(text);
        // Sharing means that two neighbouring table words are equal, not merely that the texts
        // are. Attack 1 has no predecessor, so the function must answer false for it or the index
        // i - 2 would fall below zero.
        if (samplerom::SharesTextWithPrevious(i)) {
            ++shared;
            EXPECT_EQ(table.texts.words[static_cast<std::size_t>(i - 1)],
                      table.texts.words[static_cast<std::size_t>(i - 2)]);
        }
    }
    EXPECT_GE(shared, 3);
    // A shared text adds nothing to the set. With 3 shared entries, for example, 354 - 3 = 351
    // different texts must remain.
    EXPECT_EQ(distinct.size(), static_cast<std::size_t>(kNames - shared)) << "every other text is its own";
    // The items' words point at their attacks' texts.
    for (std::size_t k = 0; k < std::size(samplerom::kItemAttacks); ++k) {
        const std::size_t at =
            samplerom::kItemAreaOffset + samplerom::kItemRecordSize * k + samplerom::kItemPointerAt;
        // The table begins with attack 1, so the entry is found at 4 * (attack - 1). Comparing the
        // raw words shows that item and attack use the very same text.
        const std::int64_t entry = samplerom::kDescriptionTableOffset + 4 * (samplerom::kItemAttacks[k] - 1);
        EXPECT_EQ(image_.substr(at, 4), image_.substr(static_cast<std::size_t>(entry), 4));
    }
    // The locator finds the same table.
    const DescriptionLocateResult located = LocateDescriptionTableIn(image_);
    ASSERT_TRUE(located.found()) << located.message;
    EXPECT_EQ(located.table, profile.offset);
}

TEST_F(SampleRom, HasFreeSpaceAtItsEndForARepointedText)
{
    EXPECT_EQ(image_.substr(samplerom::kFreeSpaceOffset),
              std::string(kSize - samplerom::kFreeSpaceOffset, '\xFF'));
    // The byte before the free space must differ from FF, otherwise the run of FF would begin
    // earlier and the place expected for the new text would not hold.
    EXPECT_NE(image_[samplerom::kFreeSpaceOffset - 1], '\xFF');
    // A text of 200 characters is too long for attack 1's old place, so the plan has to move it.
    // The new text starts 16 bytes into the free space, which leaves a gap after the last data.
    const DescriptionPlan plan = PlanDescriptionWriteIn(image_, samplerom::kDescriptionTableOffset, 1,
                                                        EncodeDescription(std::string(200, 'A')), false);
    EXPECT_EQ(plan.placement, DescriptionPlacement::Repointed);
    EXPECT_EQ(plan.newTextAt, static_cast<std::int64_t>(samplerom::kFreeSpaceOffset) + 16);
}

TEST_F(SampleRom, CodePointsAtBothTablesAsTheGamesDo)
{
    const LocateResult found = LocateTablesIn(image_);
    ASSERT_EQ(found.verdict, LocateVerdict::Found) << found.message;
    EXPECT_EQ(found.offsets.nameOffset, nameOffset_) << "the profile's offsets";
    EXPECT_EQ(found.offsets.dataOffset, dataOffset_);
    // The constant counts the words in the code area. The pointer in the header comes on top of
    // it, hence the + 1.
    EXPECT_EQ(found.nameReferences, samplerom::kNamePointers + 1) << "the code's words and the header's";
    EXPECT_EQ(found.dataReferences, samplerom::kDataPointers + 1);
    EXPECT_GE(samplerom::kNamePointers, 12);
    EXPECT_GE(samplerom::kDataPointers, 12);
    EXPECT_TRUE(found.headerPointsAtNames);
    EXPECT_TRUE(found.headerPointsAtRecords);
    EXPECT_EQ(found.candidates.size(), 2u) << "nothing else is pointed at";
}

TEST_F(SampleRom, EveryRunWritesTheSameImage)
{
    TempDir other;
    const std::string again = other.file("again.gba");
    ASSERT_EQ(RunTool(other, Quote(again)).status, 0);
    // Compared inside EXPECT_TRUE because EXPECT_EQ would try to print two images of 16 MiB on a
    // mismatch.
    EXPECT_TRUE(ReadFile(again) == image_);
}

TEST(SampleRomTool, MovesTablesAndWritesOtherGameCodes)
{
    TempDir dir;
    const std::string base = dir.file("base.gba");
    ASSERT_EQ(RunTool(dir, Quote(base)).status, 0);
    // The image made without options is the yardstick for the tables, the texts and the old copies
    // in all the cases below.
    const std::string plain = ReadFile(base);
    const std::int32_t name = EmeraldOffset("Nameoffset");
    const std::int32_t data = EmeraldOffset("Dataoffset");
    // Both helpers cut out a whole table from entry 0 on, so the names need the position 13 bytes
    // before the profile's offset.
    const auto names = [](const std::string& image, std::size_t at) { return image.substr(at, 355 * 13); };
    const auto records = [](const std::string& image, std::size_t at) { return image.substr(at, 355 * 12); };
    struct Case {
        const char* args;
        bool moved, wiped;
        const char* code;
        bool full = false;
    };
    // Covers both spellings of an option's value, after a space and after an equals sign, and
    // options given together.
    const Case cases[] = {
        {"--move-tables keep", true, false, "BPEE"},
        {"--move-tables=wipe", true, true, "BPEE"},
        {"--game-code ZORV", false, false, "ZORV"},
        {"--game-code=ZORV --move-tables wipe", true, true, "ZORV"},
        {"--full", false, false, "BPEE", true},
        {"--full --move-tables keep", true, false, "BPEE", true},
    };
    const std::size_t descriptions = samplerom::kDescriptionTableOffset;
    const std::size_t free = samplerom::kFreeSpaceOffset;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args);
        const std::string path = dir.file("made.gba");
        // The path is used again for each case, and without --force the tool refuses a file that
        // exists.
        std::filesystem::remove(path);
        ASSERT_EQ(RunTool(dir, std::string(c.args) + " " + Quote(path)).status, 0);
        const std::string image = ReadFile(path);
        ASSERT_EQ(image.size(), kSize);
        EXPECT_EQ(image.substr(0xAC, 4), c.code);
        const LocateResult found = LocateTablesIn(image);
        ASSERT_EQ(found.verdict, LocateVerdict::Found) << found.message;
        const std::size_t liveNames = c.moved ? samplerom::kMovedNameTableOffset : std::size_t(name - 13);
        const std::size_t liveRecords = c.moved ? samplerom::kMovedDataTableOffset : std::size_t(data);
        // The locator reports the place of attack 1's name, while liveNames is the start of entry
        // 0, so the two differ by 13.
        EXPECT_EQ(found.offsets.nameOffset, static_cast<std::int32_t>(liveNames + 13));
        EXPECT_EQ(found.offsets.dataOffset, static_cast<std::int32_t>(liveRecords));
        EXPECT_TRUE(found.headerPointsAtNames);
        EXPECT_TRUE(found.headerPointsAtRecords);
        EXPECT_TRUE(names(image, liveNames) == names(plain, name - 13));
        EXPECT_TRUE(records(image, liveRecords) == records(plain, data));
        // The description table moves with the others; its texts stay, and so does the free space.
        const DescriptionLocateResult located = LocateDescriptionTableIn(image);
        ASSERT_TRUE(located.found()) << located.message;
        const std::size_t liveDescriptions = c.moved ? samplerom::kMovedDescriptionTableOffset : descriptions;
        EXPECT_EQ(located.table, static_cast<std::int64_t>(liveDescriptions));
        // The table's words are compared unchanged because the texts they point at stay where they
        // were when the table moves.
        EXPECT_TRUE(image.substr(liveDescriptions, 4 * 354) == plain.substr(descriptions, 4 * 354));
        EXPECT_TRUE(image.substr(samplerom::kDescriptionTextsOffset,
                                 descriptions - samplerom::kDescriptionTextsOffset) ==
                    plain.substr(samplerom::kDescriptionTextsOffset,
                                 descriptions - samplerom::kDescriptionTextsOffset));
        // The two sides must agree: the end of the ROM is all FF exactly when --full was not
        // given.
        EXPECT_EQ(image.substr(free) == std::string(kSize - free, '\xFF'), !c.full);
        if (c.full) {
            EXPECT_EQ(image.substr(free), std::string(kSize - free, '\0'));
        }
        if (c.moved) {
            EXPECT_TRUE(image.substr(descriptions, 4 * 354) ==
                        (c.wiped ? std::string(4 * 354, '\0') : plain.substr(descriptions, 4 * 354)));
            // The old copies: intact and pointed at by nothing, or zeros.
            EXPECT_EQ(CountReferencesIn(image, name - 13, data), (std::array<int, 2>{0, 0}));
            const std::string oldNames = names(image, name - 13);
            const std::string oldRecords = records(image, data);
            EXPECT_TRUE(oldNames == (c.wiped ? std::string(355 * 13, '\0') : names(plain, name - 13)));
            EXPECT_TRUE(oldRecords == (c.wiped ? std::string(355 * 12, '\0') : records(plain, data)));
        }
    }
    // Covers a code in lower case, one of three letters, an unknown mode, and options without a
    // value. In the last kind the path that follows stands where the value belongs. A usage error
    // must end before a file is made.
    for (const char* bad :
         {"--game-code bpee", "--game-code BPE", "--game-code", "--move-tables", "--move-tables both"}) {
        SCOPED_TRACE(bad);
        const ToolRun run = RunTool(dir, std::string(bad) + " " + Quote(dir.file("bad.gba")));
        EXPECT_EQ(run.status, 2);
        EXPECT_NE(run.err.find("Usage:"), std::string::npos);
        EXPECT_FALSE(std::filesystem::exists(dir.file("bad.gba")));
    }
}

TEST(SampleRomTool, RefusesWrongUsage)
{
    TempDir dir;
    const std::string file = Quote(dir.file("x.gba"));
    const std::pair<const char*, std::string> cases[] = {
        {"no file", ""},
        {"two files", file + " " + Quote(dir.file("y.gba"))},
        {"unknown option", "--frobnicate " + file},
    };
    for (const auto& [what, args] : cases) {
        const ToolRun run = RunTool(dir, args);
        // Status 2 stands for a wrong command line. A run that was asked for correctly but could
        // not be done gives 1, as the tests below show.
        EXPECT_EQ(run.status, 2) << what;
        EXPECT_NE(run.err.find("Usage:"), std::string::npos) << what;
    }
    EXPECT_FALSE(std::filesystem::exists(dir.file("x.gba")));
    EXPECT_FALSE(std::filesystem::exists(dir.file("y.gba")));
}

TEST(SampleRomTool, KeepsAnExistingFileUnlessForced)
{
    TempDir dir;
    const std::string path = dir.file("taken.gba");
    WriteFile(path, "keep me");

    const ToolRun refused = RunTool(dir, Quote(path));
    EXPECT_EQ(refused.status, 1);
    EXPECT_NE(refused.err.find("already exists"), std::string::npos) << refused.err;
    EXPECT_EQ(ReadFile(path), "keep me");

    for (const char* force : {"--force", "-f"}) {
        // Puts the short file back so that the second spelling of the option also meets an
        // existing file, not the image written by the first.
        WriteFile(path, "keep me");
        EXPECT_EQ(RunTool(dir, std::string(force) + " " + Quote(path)).status, 0) << force;
        EXPECT_EQ(std::filesystem::file_size(path), kSize) << force;
    }
    // Nothing is left behind beside the target.
    std::size_t files = 0;
    for (const auto& e : std::filesystem::directory_iterator(dir.path()))
        files += e.path().filename() != "stderr.txt";
    // Only taken.gba may remain. A temporary file left by one of the runs would make the count 2.
    EXPECT_EQ(files, 1u);
}

TEST(SampleRomTool, ReportsAFolderItCannotWriteTo)
{
    TempDir dir;
    // The folder "missing" is not created, so the tool has nowhere to put its file. The message
    // must name the path, and the status is 1 because the command line itself was right.
    const std::string path = dir.file("missing/sample.gba");
    const ToolRun run = RunTool(dir, Quote(path));
    EXPECT_EQ(run.status, 1);
    EXPECT_NE(run.err.find(path), std::string::npos) << run.err;
    EXPECT_FALSE(std::filesystem::exists(path));
}

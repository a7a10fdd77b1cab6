// The editor's rules without any window: settings lists, ROM header and profile, table checks,
// the record fields, the save record and the rename run.
#include "attackrecord.h"
#include "cinifile.h"
#include "editorerror.h"
#include "rename.h"
#include "romfixture.h"
#include "romopen.h"
#include "saveloadmodul.h"
#include "settingslist.h"

#include <filesystem>
#include <gtest/gtest.h>
#include <sys/stat.h>

using namespace orvandel;
using testsupport::ProgramFolder;
using testsupport::RomLayout;
using testsupport::TempDir;
using testsupport::WriteFile;

using Lines = std::vector<std::string>;

TEST(SettingsList, SplitsLinesAtEveryKindOfLineEnd)
{
    // CR LF counts as one line end, while LF CR counts as two and leaves an empty line between. A
    // line end at the very end closes the last line and adds no empty one, so "a\r\n" is one line
    // and "\r\n" is one empty line. Blanks, bytes above 7F and a zero byte stay in the line as
    // they are.
    const std::pair<std::string, Lines> cases[] = {
        {"", {}},
        {"a", {"a"}},
        {"a\r\n", {"a"}},
        {"a\r\nb", {"a", "b"}},
        {"a\r\n\r\nb\r\n", {"a", "", "b"}},
        {"a\rb\r", {"a", "b"}},
        {"a\nb\n", {"a", "b"}},
        {"\r\n", {""}},
        {"\r\n\r\n", {"", ""}},
        {"a\n\rb", {"a", "", "b"}},
        {"a\r\r\nb", {"a", "", "b"}},
        {" x \t", {" x \t"}},
        {std::string("\xE9t\xE9\0z", 5), {std::string("\xE9t\xE9\0z", 5)}},
    };
    for (const auto& [bytes, lines] : cases)
        EXPECT_EQ(SplitSettingsLines(bytes), lines) << testing::PrintToString(bytes);
}

TEST(SettingsList, ReadsAFileAndReportsOneThatCannotBeRead)
{
    TempDir dir;
    WriteFile(dir.file("Effects.dat"), "Hit\r\n\r\nSleep");
    EXPECT_EQ(ReadSettingsList(dir.file("Effects.dat")), (Lines{"Hit", "", "Sleep"}));
    // On Linux a folder can be opened for reading and only the read itself fails, so a check of
    // the open alone would return an empty list here.
    try {
        (void)ReadSettingsList(dir.path().string()); // a folder of that name
        FAIL() << "a folder was read as a list";
    } catch (const EditorError& e) {
        EXPECT_NE(std::string(e.what()).find("could not be read: Is a directory"), std::string::npos)
            << e.what();
    }
    // A named pipe has no end until a writer comes; it must be refused, not waited for.
    ASSERT_EQ(::mkfifo(dir.file("Targets.dat").c_str(), 0644), 0);
    try {
        (void)ReadSettingsList(dir.file("Targets.dat"));
        FAIL() << "a pipe was read as a list";
    } catch (const EditorError& e) {
        EXPECT_NE(std::string(e.what()).find("Targets.dat' could not be read: it is not a plain file"),
                  std::string::npos)
            << e.what();
    }
}

TEST(SettingsList, ProfileFolderIsCreatedOnlyWhenMissing)
{
    TempDir dir;
    EnsureProfileFolder(dir.path().string());
    EXPECT_TRUE(std::filesystem::is_directory(dir.path() / "ini"));
    WriteFile(dir.file("ini/keep.ini"), "x");
    // The second call meets a folder with a file in it. It must neither fail because the folder
    // exists nor replace it, which keep.ini shows.
    EnsureProfileFolder(dir.path().string());
    EXPECT_TRUE(std::filesystem::exists(dir.path() / "ini/keep.ini"));

    // A program folder that is no folder: creating ini inside it fails for root too.
    WriteFile(dir.file("plain"), "");
    try {
        EnsureProfileFolder(dir.file("plain"));
        FAIL() << "created a folder inside a file";
    } catch (const EditorError& e) {
        EXPECT_NE(std::string(e.what()).find("could not be created: Not a directory"), std::string::npos)
            << e.what();
    }
}

TEST(SettingsList, MissingListsAreReportedEffectsFirst)
{
    TempDir dir;
    const std::string effects = "Settings file 'Effects.dat' not found.\r\nPlease re-download.";
    const std::string targets = "Settings file 'Targets.dat' not found.\r\nPlease re-download.";
    EXPECT_EQ(MissingSettingsMessages(dir.path().string()), (Lines{effects, targets}));
    // An empty file is enough to drop its message: presence is what counts here, not content.
    // Targets.dat is made first so that the effects message is seen standing alone.
    WriteFile(dir.file("Targets.dat"), "");
    EXPECT_EQ(MissingSettingsMessages(dir.path().string()), (Lines{effects}));
    WriteFile(dir.file("Effects.dat"), "");
    EXPECT_TRUE(MissingSettingsMessages(dir.path().string()).empty());
}

TEST(RomOpen, OffsetValuesInDecimalOrAmpersandHex)
{
    // A value is either plain decimal digits or &H with hex digits, with blanks allowed around it
    // but not inside. The largest accepted value is 2147483647 in both forms, so &H80000000 is
    // refused and does not wrap to a negative offset. Hex digits without the prefix, signs,
    // fractions and other prefixes give no value.
    const std::pair<const char*, std::optional<std::int32_t>> cases[] = {
        {"31", 31},
        {"&H1F", 31},
        {"&h1f", 31},
        {"&H1f", 31},
        {"0", 0},
        {" 12 ", 12},
        {"&H31C898", 0x31C898},
        {"2147483647", 2147483647},
        {"&H7FFFFFFF", 0x7FFFFFFF},
        {"", std::nullopt},
        {"&H", std::nullopt},
        {"-5", std::nullopt},
        {"+5", std::nullopt},
        {"1F", std::nullopt},
        {"0x1F", std::nullopt},
        {"12.5", std::nullopt},
        {"12abc", std::nullopt},
        {"2147483648", std::nullopt},
        {"&H80000000", std::nullopt},
        {"&HFFFFFFFFF", std::nullopt},
        {"1 2", std::nullopt},
        {"&H-1", std::nullopt},
        {"&O17", std::nullopt},
    };
    for (const auto& [text, value] : cases)
        EXPECT_EQ(ParseOffsetValue(text), value) << text;
}

TEST(RomOpen, GameCodesThatMayNameAProfile)
{
    for (const char* good : {"BPEE", "AXVE", "0000", "Z9A1"})
        EXPECT_TRUE(IsValidGameCode(good)) << good;
    // The code becomes part of a profile's file name, so "../x" and "BP/E" matter most: both have
    // the right length of four and must be refused for their characters.
    for (const char* bad : {"bpee", "BPE", "BPEEE", "../x", "BP/E", "BP.E", "", "BP E"})
        EXPECT_FALSE(IsValidGameCode(bad)) << bad;
    // The length is given because a plain literal would end at the zero byte and be refused as the
    // two-character "BP", which would not test the zero byte at all.
    EXPECT_FALSE(IsValidGameCode(std::string("BP\0E", 4)));
    // The literal is split because a hex escape takes every hex digit that follows, so the E would
    // otherwise be read as part of \xC9.
    EXPECT_FALSE(IsValidGameCode("BP\xC9"
                                 "E"));
}

TEST(RomOpen, HeaderGivesGameCodeAndRevision)
{
    ProgramFolder folder;
    RomLayout romLayout;
    romLayout.gameCode = "AXVE";
    romLayout.revision = 2;
    SaveLoadModul rom(folder.WriteRom("a.gba", testsupport::MakeRom(romLayout)));
    const RomHeader header = ReadRomHeader(rom);
    EXPECT_EQ(header.gameCode, "AXVE");
    EXPECT_EQ(header.revision, 2);

    // A GBA header keeps the game code in bytes 172 to 175, so 175 bytes cut off its last
    // character and 176 just hold it. The revision byte lies further on, at 188, so the 176-byte
    // file is checked for its game code only. A file that is too short gives EditorError, a
    // missing one RomError.
    SaveLoadModul shortRom(folder.WriteRom("short.gba", std::string(175, 'A')));
    EXPECT_THROW((void)ReadRomHeader(shortRom), EditorError);
    SaveLoadModul exact(folder.WriteRom("exact.gba", std::string(176, 'A')));
    EXPECT_EQ(ReadRomHeader(exact).gameCode, "AAAA");
    SaveLoadModul gone(folder.file("gone.gba"));
    EXPECT_THROW((void)ReadRomHeader(gone), RomError);
}

// Each test gets its own folder and reader, but within a test the calls of Read share both: the
// profile is written anew before each read, and the reader keeps its state afterwards so that a
// test can look at it.
class ProfileOffsets : public testing::Test {
protected:
    ProgramFolder folder;
    cInifile reader;
    TableOffsets Read(const std::string& text, std::uint8_t revision = 0)
    {
        folder.WriteProfile("BPEE", text);
        return ReadProfileOffsets(reader, folder.profile("BPEE"), revision);
    }
    // Returns the message of the expected error after checking its title. If the text is accepted,
    // the test is marked as failed and an empty string comes back, so the caller's own searches
    // fail as well.
    std::string Refusal(const std::string& text)
    {
        try {
            (void)Read(text);
        } catch (const EditorError& e) {
            EXPECT_EQ(e.title(), "Offset error");
            return e.what();
        }
        // ADD_FAILURE is used because FAIL returns without a value, which does not compile in a
        // function that returns a string.
        ADD_FAILURE() << "accepted: " << text;
        return {};
    }
};

TEST_F(ProfileOffsets, ReadsBothSectionsInEitherForm)
{
    const TableOffsets hex = Read("[Nameoffset]\r\noffset=&H1F\r\n[Dataoffset]\r\noffset=&h20\r\n");
    EXPECT_EQ(hex.nameOffset, 31);
    EXPECT_EQ(hex.dataOffset, 32);
    const TableOffsets dec = Read("[Nameoffset]\r\noffset=31\r\n[Dataoffset]\r\noffset=32\r\n");
    EXPECT_EQ(dec.nameOffset, 31);
    EXPECT_EQ(dec.dataOffset, 32);
    // The reader is left on the last value read.
    EXPECT_EQ(reader.Section(), "Dataoffset");
    EXPECT_EQ(reader.Key(), "offset");
    EXPECT_EQ(reader.Path(), folder.profile("BPEE"));
}

TEST_F(ProfileOffsets, RevisionKeyWinsWhereItIsPresent)
{
    // The fallback is decided for each section on its own. Revision 2 therefore mixes the general
    // name offset, 100, with its own data offset, 202.
    const std::string text =
        "[Nameoffset]\noffset=100\nrev1=&H101\n[Dataoffset]\noffset=200\nrev1=201\nrev2=202\n";
    EXPECT_EQ(Read(text, 0).nameOffset, 100);
    EXPECT_EQ(Read(text, 0).dataOffset, 200);
    EXPECT_EQ(Read(text, 1).nameOffset, 0x101);
    EXPECT_EQ(Read(text, 1).dataOffset, 201);
    EXPECT_EQ(Read(text, 2).nameOffset, 100); // no rev2 for names
    EXPECT_EQ(Read(text, 2).dataOffset, 202);
    // Each value says which key it came from, for those who report it.
    const TableOffsets rev2 = Read(text, 2);
    EXPECT_EQ(rev2.nameKey, "offset");
    EXPECT_EQ(rev2.dataKey, "rev2");
    EXPECT_EQ(Read(text, 1).nameKey, "rev1");
}

TEST_F(ProfileOffsets, MissingOrMalformedValuesNameProfileAndSection)
{
    // The name offset is valid here, yet the read as a whole is refused: a profile with one usable
    // section gives no half-filled offsets.
    const std::string missingData = Refusal("[Nameoffset]\noffset=1\n");
    EXPECT_NE(missingData.find("'BPEE.ini'"), std::string::npos) << missingData;
    EXPECT_NE(missingData.find("[Dataoffset]"), std::string::npos) << missingData;
    const std::string badName = Refusal("[Nameoffset]\noffset=&HXYZ\n[Dataoffset]\noffset=1\n");
    // The message quotes the value as it was written, so the user can find it in the profile.
    EXPECT_NE(badName.find("[Nameoffset]"), std::string::npos) << badName;
    EXPECT_NE(badName.find("&HXYZ"), std::string::npos) << badName;
    (void)Refusal("[Nameoffset]\noffset=-4\n[Dataoffset]\noffset=1\n");
    (void)Refusal("[Nameoffset]\noffset=1\n[Dataoffset]\noffset=1.5\n");
    (void)Refusal("[Nameoffset]\nofset=1\n[Dataoffset]\noffset=1\n");
}

TEST(RomOpen, TablesMustLieInsideTheFile)
{
    // Names are kept for attacks 1 to 354 at 13 bytes each, 4602 in all. Records also include
    // attack 0, so there are 355 of 12 bytes, 4260 in all.
    const std::int64_t nameBytes = 354 * 13;
    const std::int64_t dataBytes = 355 * 12;
    // The two tables back to back fill a file of 8862 bytes exactly, so ending at the file's end
    // is allowed. With one byte less the last record is cut and the check must throw.
    EXPECT_NO_THROW(CheckTablesInside(nameBytes + dataBytes, {0, static_cast<std::int32_t>(nameBytes)}));
    EXPECT_THROW(CheckTablesInside(nameBytes + dataBytes - 1, {0, static_cast<std::int32_t>(nameBytes)}),
                 EditorError);
    // A name table at 5399 would end at 10001, one byte past the file. At 5398, in the next check,
    // it ends exactly at 10000.
    EXPECT_THROW(CheckTablesInside(10000, {static_cast<std::int32_t>(10000 - nameBytes + 1), 0}),
                 EditorError);
    EXPECT_NO_THROW(CheckTablesInside(10000, {static_cast<std::int32_t>(10000 - nameBytes), 0}));
    // The largest offset plus a table's size does not fit in 32 bits. A sum that wrapped to a
    // negative number would look as if it lay inside the file, so both tables are tried with it.
    EXPECT_THROW(CheckTablesInside(10000, {0, 0x7FFFFFFF}), EditorError);
    EXPECT_THROW(CheckTablesInside(10000, {0x7FFFFFFF, 0}), EditorError);
}

TEST(RomOpen, NameTablePlausibility)
{
    std::string good;
    // The bytes after the terminator are 00 in odd entries and FF in even ones, so both kinds of
    // fill have to count as well-formed.
    for (int i = 0; i < 354; ++i) {
        std::string entry = testsupport::GameText("Move") + '\xFF';
        entry.resize(13, i % 2 ? '\0' : '\xFF');
        good += entry;
    }
    EXPECT_TRUE(NameTableLooksRight(good));
    // 95% of 354 is 336.3: 337 good entries pass, 336 do not.
    const auto spoil = [&good](int count, char fill, int at) {
        // Overwrites one byte, at the given place within the entry, in each of the first count
        // entries of a copy. The good table stays intact for the next call.
        std::string t = good;
        for (int i = 0; i < count; ++i)
            t[static_cast<std::size_t>(i * 13 + at)] = fill;
        return t;
    };
    // Byte 12 lies in the fill after the terminator of "Move", so a stray 01 there spoils the
    // entry. 17 spoiled entries leave 337 good ones, and 18 leave 336.
    EXPECT_TRUE(NameTableLooksRight(spoil(354 - 337, '\x01', 12)));
    EXPECT_FALSE(NameTableLooksRight(spoil(354 - 336, '\x01', 12)));
    // No terminator within the entry at all.
    std::string noEnd = good;
    // This replaces the FF fill along with the terminators, so no later FF can be taken for the
    // end of a name.
    for (char& c : noEnd)
        if (c == '\xFF') c = '\x00';
    EXPECT_FALSE(NameTableLooksRight(noEnd));
    EXPECT_FALSE(NameTableLooksRight(testsupport::PatternBytes(354 * 13, 3)));
    // A full 12-byte name ends in FF at its last byte.
    std::string full;
    for (int i = 0; i < 354; ++i)
        full += std::string(12, '\xBB') + '\xFF';
    EXPECT_TRUE(NameTableLooksRight(full));
    // An empty name (FF as the first byte) is no well-formed entry: a table of FF is free space.
    EXPECT_FALSE(NameTableLooksRight(std::string(354 * 13, '\xFF')));
    // FF in byte 0 makes the name empty, and such an entry counts as spoiled under the same limit.
    // A few unused entries are therefore tolerated although a table made of them is not.
    EXPECT_TRUE(NameTableLooksRight(spoil(354 - 337, '\xFF', 0)));
    EXPECT_FALSE(NameTableLooksRight(spoil(354 - 336, '\xFF', 0)));
}

TEST(RomOpen, OffsetTablesAndNames)
{
    // Both tables are indexed by attack number, but they start differently. Names begin at attack
    // 1, so attack 5 is at 1000 + 4 * 13 = 1052. Records begin at attack 0, so attack 5 is at 5000
    // + 5 * 12 = 5060. Mixing up the two bases would shift every access by one entry.
    const OffsetTable names = NameOffsetTable(1000);
    EXPECT_EQ(names[1], 1000);
    EXPECT_EQ(names[5], 1052);
    EXPECT_EQ(names[354], 1000 + 353 * 13);
    const OffsetTable data = DataOffsetTable(5000);
    EXPECT_EQ(data[0], 5000);
    EXPECT_EQ(data[5], 5060);
    EXPECT_EQ(data[354], 5000 + 354 * 12);

    ProgramFolder folder;
    RomLayout romLayout;
    std::string image = testsupport::MakeRom(romLayout);
    // An entry of FF bytes has its terminator first and reads as an empty name. It must keep its
    // place in the list, or the names after it would move to the wrong attacks.
    testsupport::Put(image, testsupport::NameEntryAt(romLayout, 2), std::string(13, '\xFF'));
    SaveLoadModul rom(folder.WriteRom("a.gba", image));
    const std::vector<std::string> read = ReadAttackNames(rom, NameOffsetTable(romLayout.nameOffset));
    ASSERT_EQ(read.size(), 354u);
    // The list of names counts from 0 while attacks count from 1, so attack 2, blanked above, is
    // read[1].
    EXPECT_EQ(read[0], "Move 1");
    EXPECT_EQ(read[1], "");
    EXPECT_EQ(read[353], "Move 354");
    EXPECT_TRUE(NameTableLooksRight(ReadNameTable(rom, romLayout.nameOffset)));
}

TEST(AttackRecordFields, ParsesBytesZeroToSix)
{
    // The literal is split by meaning: 01 50 00 64 23 give effect 1, power 80, type 0, accuracy
    // 100 and PP 35, then come the hidden byte and the target. The last five bytes belong to no
    // field checked here.
    const AttackRecord r = ParseRecord("0150006423"
                                       "1E"
                                       "00"
                                       "AABBCCDDEE");
    EXPECT_EQ(r.effect, 1);
    EXPECT_EQ(r.power, 80);
    EXPECT_EQ(r.type, 0);
    EXPECT_EQ(r.accuracy, 100);
    EXPECT_EQ(r.pp, 35);
    EXPECT_EQ(r.hidden, 0x1E);
    EXPECT_EQ(r.target, 0);
    EXPECT_THROW((void)ParseRecord("0150"), RomError);
    // The length is right and the seven fields are readable. The bad digits stand in the last
    // byte, so the whole record must be hex, not just the part that is used.
    EXPECT_THROW((void)ParseRecord("01500064231E00AABBCCDDZZ"), RomError);
}

TEST(AttackRecordFields, ClampFollowsTheNumberNotTheText)
{
    // Each case is the typed text, the upper limit and the text expected back. A number above the
    // limit becomes the limit and one below zero becomes "0". Anything else comes back unchanged,
    // including blanks, leading zeros and text that is no plain number, such as "-" or "1e5", so
    // half-typed input is not disturbed. "99.5" is already above 99 and is clamped, while "-0" is
    // not below zero and stays.
    const std::tuple<const char*, int, const char*> cases[] = {
        {"300", 255, "255"}, {"255", 255, "255"},
        {"256", 255, "255"}, {"-7", 255, "0"},
        {"-0.5", 255, "0"},  {"150", 99, "99"},
        {"255", 99, "99"},   {"99.5", 99, "99"},
        {"99", 99, "99"},    {"120", 99, "99"},
        {"0", 255, "0"},     {"-0", 255, "-0"},
        {"", 255, ""},       {"-", 255, "-"},
        {"abc", 99, "abc"},  {"12a", 255, "12a"},
        {"1e5", 255, "1e5"}, {" 7 ", 255, " 7 "},
        {"007", 255, "007"}, {"99999999999999999999999", 255, "255"},
    };
    for (const auto& [text, upper, result] : cases)
        EXPECT_EQ(ClampFieldText(text, upper), result) << text;
    // More decimals than a double holds: a fraction too small to hold is no huge number.
    const std::string tiny = "0." + std::string(400, '0') + "1";
    EXPECT_EQ(ClampFieldText(tiny, 255), tiny);
    EXPECT_EQ(FieldByte(tiny, 255, "Power"), 0);
    // Unlike -0.5 above, this fraction is too small for a double and counts as zero, not as a
    // negative number, so the text stays as typed.
    EXPECT_EQ(ClampFieldText("-" + tiny, 255), "-" + tiny);
    EXPECT_EQ(ClampFieldText("1" + std::string(400, '0') + ".5", 255), "255");
}

TEST(AttackRecordFields, FieldBytesRoundHalfToEven)
{
    // A half goes to the even neighbour: 2.5 gives 2, 3.5 gives 4 and 254.5 gives 254. Blanks
    // around the number, a plus sign and a missing digit on one side of the point are accepted,
    // and -0.4 passes because it rounds to 0.
    const std::pair<const char*, int> cases[] = {
        {"0", 0},   {"255", 255}, {"2.5", 2},  {"3.5", 4}, {"254.5", 254}, {" 80 ", 80},
        {"007", 7}, {"-0.4", 0},  {"+12", 12}, {".5", 0},  {"1.", 1},
    };
    for (const auto& [text, value] : cases)
        EXPECT_EQ(FieldByte(text, 255, "Power"), value) << text;
    // ClampFieldText lets unfinished text stand, but here a byte is needed, so the same text is an
    // error. "inf", "nan", "1e2" and "0x10" are listed because the C library's number conversion
    // would accept them.
    for (const char* bad : {"", " ", "-", "abc", "256", "-1", "1.2.3", "inf", "nan", "1e2", "0x10"}) {
        try {
            (void)FieldByte(bad, 255, "Power");
            ADD_FAILURE() << "accepted " << bad;
        } catch (const EditorError& e) {
            EXPECT_NE(std::string(e.what()).find("Power"), std::string::npos);
        }
    }
    EXPECT_THROW((void)FieldByte("100", 99, "PP"), EditorError);
    EXPECT_EQ(FieldByte("98.5", 99, "PP"), 98);
}

TEST(AttackRecordFields, ChooserByteIsTheEntryItsTextNames)
{
    // The list has an empty entry at 2 and the same text at 1 and 3, so the byte cannot be settled
    // by the text alone.
    const std::vector<std::string> entries{"Normal", "Fighting", "", "Fighting"};
    const auto byte = [&](int current, std::string text, std::optional<std::uint8_t> unlisted = {}) {
        return ChooserByte({entries, current, std::move(text), unlisted}, "a type");
    };
    EXPECT_EQ(byte(1, "Fighting"), 1);
    EXPECT_EQ(byte(3, "Fighting"), 3); // the current one of two equal entries
    EXPECT_EQ(byte(-1, "Fighting"), 1);
    // The index still points to "Normal" but the text says otherwise. The text decides, and the
    // index only settles which of several equal entries is meant.
    EXPECT_EQ(byte(0, "Fighting"), 1); // typed over the current entry
    EXPECT_EQ(byte(-1, ""), 2);
    EXPECT_EQ(byte(-1, "#250", 250), 250);
    // The unlisted value counts only while the text still shows it. Once the text names a list
    // entry, that entry's index is used.
    EXPECT_EQ(byte(-1, "Normal", 250), 0);
    // Matching is exact: other case or only the beginning of an entry is refused. "#250" is
    // refused as well when no unlisted value goes with it.
    for (const auto& [current, text] :
         std::vector<std::pair<int, std::string>>{{0, "normal"}, {-1, "#250"}, {1, "Fight"}}) {
        try {
            (void)byte(current, text);
            ADD_FAILURE() << "accepted " << text;
        } catch (const EditorError& e) {
            EXPECT_STREQ(e.what(), "Choose a type from the list.");
        }
    }
    // Index 299 is found but does not fit in a byte, so it must be refused and not cut down to 43.
    // Index 255 is the last that fits, and as the current entry it wins over the other entries
    // with the text "x".
    std::vector<std::string> many(300, "x");
    many[299] = "last";
    EXPECT_THROW((void)ChooserByte({many, 299, "last", {}}, "an effect"), EditorError);
    EXPECT_EQ(ChooserByte({many, 255, "x", {}}, "an effect"), 255);
}

TEST(AttackRecordFields, SaveRecordIsBuiltWholeOrRefused)
{
    const std::vector<std::string> effects{"E0", "E1"};
    const std::vector<std::string> types{"Normal", "Fighting"};
    const std::vector<std::string> targets{"T0"};
    SaveFields f{{effects, 1, "E1", {}}, "80", {types, 0, "Normal", {}}, "100", "35", 0x1E,
                 {targets, 0, "T0", {}}};
    // The decimal fields turn into hex bytes in record order: 80 is 50, 100 is 64 and 35 is 23.
    // The run is seven bytes long and stops after the target.
    EXPECT_EQ(BuildSaveRecord(f), "01500064231E00");
    // These are the ends of the ranges: 0, 255 and, for PP, 99, which is 63 in hex. All of them
    // must still be accepted.
    f.power = "0";
    f.accuracy = "255";
    f.pp = "99";
    f.hidden = 0xFF;
    EXPECT_EQ(BuildSaveRecord(f), "010000FF63FF00");

    const auto refusal = [](SaveFields g) {
        try {
            (void)BuildSaveRecord(g);
        } catch (const EditorError& e) {
            return std::string(e.what());
        }
        return std::string("accepted");
    };
    // Every case starts again from the valid fields and breaks one of them, so the message can
    // only come from that field.
    SaveFields g = f;
    g.effect.text = "E7";
    EXPECT_EQ(refusal(g), "Choose an effect from the list.");
    g = f;
    g.type.text = "Fire";
    EXPECT_EQ(refusal(g), "Choose a type from the list.");
    g = f;
    // Empty text with no current entry is refused here because the list has no empty entry.
    // ChooserByte accepts it where the list has one.
    g.target.currentIndex = -1;
    g.target.text = "";
    EXPECT_EQ(refusal(g), "Choose a target from the list.");
    g = f;
    g.accuracy = "";
    EXPECT_NE(refusal(g).find("Accuracy"), std::string::npos);
    g = f;
    g.pp = "100";
    EXPECT_NE(refusal(g).find("PP"), std::string::npos);
}

TEST(RenameRun, NameBytesTerminatorAndFill)
{
    // Five letters: five bytes, FF, seven 00 - the whole 13-byte entry.
    EXPECT_EQ(BuildNameRun("POUND", 5), "CAC9CFC8BEFF00000000000000");
    // Twelve letters and the terminator fill the 13 bytes, so no 00 follows. The fill is 12 minus
    // the given count: seven for 5, none for 12 and four for the 8 characters of "[PK][MN]". Since
    // that name takes only two bytes, its run is 7 bytes long and ends before the entry does.
    EXPECT_EQ(BuildNameRun("ABCDEFGHIJKL", 12), "BBBCBDBEBFC0C1C2C3C4C5C6FF");
    // Tokens count their characters but give one byte each: 2 bytes, FF, 4 x 00.
    EXPECT_EQ(BuildNameRun("[PK][MN]", 8), "5354FF00000000");
    // The count must lie between 1 and 12. Thirteen characters would leave no room for the
    // terminator in a 13-byte entry.
    for (const auto& [name, n] :
         std::vector<std::pair<std::string, std::size_t>>{{"", 0}, {"ABCDEFGHIJKLM", 13}}) {
        try {
            (void)BuildNameRun(name, n);
            ADD_FAILURE() << "accepted " << name;
        } catch (const EditorError& e) {
            EXPECT_STREQ(e.what(), "Chill...It's just a n00b...");
        }
    }
    try {
        // The name table starts at attack 1, so attack 0 has no entry that could be written.
        CheckRenamable(0);
        ADD_FAILURE() << "attack 0 renamable";
    } catch (const EditorError& e) {
        EXPECT_STREQ(e.what(), "n00b...");
    }
    EXPECT_NO_THROW(CheckRenamable(1));
}

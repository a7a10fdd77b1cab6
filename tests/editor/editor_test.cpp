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

TEST(SettingsList, AListOver1MiBIsDamagedAndNotRead)
{
    TempDir dir;
    std::string list(std::size_t{1} << 20, 'x');
    list[10] = '\n';
    WriteFile(dir.file("Effects.dat"), list);
    EXPECT_EQ(ReadSettingsList(dir.file("Effects.dat")).size(), 2u); // 1 MiB exactly is still a list
    WriteFile(dir.file("Effects.dat"), list + "x");
    // Sparse, so it costs no disk: read whole it would not fit in memory.
    WriteFile(dir.file("Targets.dat"), "");
    std::filesystem::resize_file(dir.file("Targets.dat"), std::uintmax_t{3} << 30);
    for (const char* name : {"Effects.dat", "Targets.dat"}) {
        try {
            (void)ReadSettingsList(dir.file(name));
            ADD_FAILURE() << name << " was read";
        } catch (const EditorError& e) {
            EXPECT_EQ(std::string(e.what()),
                      "The settings file '" + dir.file(name) +
                          "' is damaged: it is larger than 1 MiB, which no settings list is.");
        }
    }
}

TEST(SettingsList, ProfileFolderIsCreatedOnlyWhenMissing)
{
    TempDir dir;
    EnsureProfileFolder(dir.path().string());
    EXPECT_TRUE(std::filesystem::is_directory(dir.path() / "ini"));
    WriteFile(dir.file("ini/keep.ini"), "x");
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
    WriteFile(dir.file("Targets.dat"), "");
    EXPECT_EQ(MissingSettingsMessages(dir.path().string()), (Lines{effects}));
    WriteFile(dir.file("Effects.dat"), "");
    EXPECT_TRUE(MissingSettingsMessages(dir.path().string()).empty());
}

TEST(RomOpen, OffsetValuesInDecimalOrAmpersandHex)
{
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
        {"&H00000000000000000000031C898", 0x31C898}, // leading zeros do not count
        {"0000000000000000000000000031", 31},
        {"2147483648", std::nullopt},
        {"&H80000000", std::nullopt},
        {"&HFFFFFFFFF", std::nullopt},
        {"1 2", std::nullopt},
        {"&H-1", std::nullopt},
        {"&O17", std::nullopt},
    };
    for (const auto& [text, value] : cases) {
        EXPECT_EQ(ParseOffsetValue(text), value) << text;
        if (value) {
            EXPECT_EQ(ParseWideOffsetValue(text), *value) << text;
        }
    }
    // A profile's values may be larger: from 2 GiB up they are one value, far outside any ROM.
    for (const char* beyond : {"2147483648", "&H80000000", "&HFFFFFFFFF", "99999999999999999999999999999"})
        EXPECT_EQ(ParseWideOffsetValue(beyond), kOffsetBeyondRange) << beyond;
    for (const char* bad : {"", "&H", "-5", "1F", "12.5", "&H-1"})
        EXPECT_EQ(ParseWideOffsetValue(bad), std::nullopt) << bad;
}

TEST(RomOpen, GameCodesThatMayNameAProfile)
{
    for (const char* good : {"BPEE", "AXVE", "0000", "Z9A1"})
        EXPECT_TRUE(IsValidGameCode(good)) << good;
    for (const char* bad : {"bpee", "BPE", "BPEEE", "../x", "BP/E", "BP.E", "", "BP E"})
        EXPECT_FALSE(IsValidGameCode(bad)) << bad;
    EXPECT_FALSE(IsValidGameCode(std::string("BP\0E", 4)));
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

    SaveLoadModul shortRom(folder.WriteRom("short.gba", std::string(175, 'A')));
    EXPECT_THROW((void)ReadRomHeader(shortRom), EditorError);
    SaveLoadModul exact(folder.WriteRom("exact.gba", std::string(176, 'A')));
    EXPECT_EQ(ReadRomHeader(exact).gameCode, "AAAA");
    SaveLoadModul gone(folder.file("gone.gba"));
    EXPECT_THROW((void)ReadRomHeader(gone), RomError);
}

class ProfileOffsets : public testing::Test {
protected:
    ProgramFolder folder;
    cInifile reader;
    TableOffsets Read(const std::string& text, std::uint8_t revision = 0)
    {
        folder.WriteProfile("BPEE", text);
        return ReadProfileOffsets(reader, folder.profile("BPEE"), revision);
    }
    std::string Refusal(const std::string& text)
    {
        try {
            (void)Read(text);
        } catch (const EditorError& e) {
            EXPECT_EQ(e.title(), "Offset error");
            return e.what();
        }
        ADD_FAILURE() << "accepted: " << text;
        return {};
    }
};

TEST_F(ProfileOffsets, ReadsBothSectionsInEitherForm)
{
    const TableOffsets hex = Read("[Nameoffset]\r\noffset=&H1F1\r\n[Dataoffset]\r\noffset=&h20A\r\n");
    EXPECT_EQ(hex.nameOffset, 0x1F1);
    EXPECT_EQ(hex.dataOffset, 0x20A);
    const TableOffsets dec = Read("[Nameoffset]\r\noffset=497\r\n[Dataoffset]\r\noffset=522\r\n");
    EXPECT_EQ(dec.nameOffset, 0x1F1);
    EXPECT_EQ(dec.dataOffset, 0x20A);
    // The reader is left on the last value read.
    EXPECT_EQ(reader.Section(), "Dataoffset");
    EXPECT_EQ(reader.Key(), "offset");
    EXPECT_EQ(reader.Path(), folder.profile("BPEE"));
}

TEST_F(ProfileOffsets, RevisionKeyWinsWhereItIsPresent)
{
    const std::string text =
        "[Nameoffset]\noffset=1000\nrev1=&H1001\n[Dataoffset]\noffset=2000\nrev1=2001\nrev2=2002\n";
    EXPECT_EQ(Read(text, 0).nameOffset, 1000);
    EXPECT_EQ(Read(text, 0).dataOffset, 2000);
    EXPECT_EQ(Read(text, 1).nameOffset, 0x1001);
    EXPECT_EQ(Read(text, 1).dataOffset, 2001);
    EXPECT_EQ(Read(text, 2).nameOffset, 1000); // no rev2 for names
    EXPECT_EQ(Read(text, 2).dataOffset, 2002);
    // Each value says which key it came from, for those who report it.
    const TableOffsets rev2 = Read(text, 2);
    EXPECT_EQ(rev2.nameKey, "offset");
    EXPECT_EQ(rev2.dataKey, "rev2");
    EXPECT_EQ(Read(text, 1).nameKey, "rev1");
}

TEST_F(ProfileOffsets, MissingOrMalformedValuesNameProfileAndSection)
{
    const std::string missingData = Refusal("[Nameoffset]\noffset=1000\n");
    EXPECT_NE(missingData.find("'BPEE.ini'"), std::string::npos) << missingData;
    EXPECT_NE(missingData.find("[Dataoffset]"), std::string::npos) << missingData;
    const std::string badName = Refusal("[Nameoffset]\noffset=&HXYZ\n[Dataoffset]\noffset=1000\n");
    EXPECT_NE(badName.find("[Nameoffset]"), std::string::npos) << badName;
    EXPECT_NE(badName.find("&HXYZ"), std::string::npos) << badName;
    (void)Refusal("[Nameoffset]\noffset=-4\n[Dataoffset]\noffset=1000\n");
    (void)Refusal("[Nameoffset]\noffset=1000\n[Dataoffset]\noffset=1.5\n");
    (void)Refusal("[Nameoffset]\nofset=1000\n[Dataoffset]\noffset=1000\n");
}

// The reader hands back at most 254 characters of a value, so one that long may have been cut:
// "&H" and 250 zeros and "31C898" would be read as "&H" and zeros and "31", an offset in the header.
TEST_F(ProfileOffsets, AValueThatFillsTheReadBufferIsDamaged)
{
    const auto profile = [](const std::string& nameValue) {
        return "[Nameoffset]\noffset=" + nameValue + "\n[Dataoffset]\noffset=&H3000\n";
    };
    const std::string longest = "&H" + std::string(245, '0') + "31C898"; // 253 characters: read whole
    EXPECT_EQ(Read(profile(longest)).nameOffset, 0x31C898);
    for (const std::size_t zeros : {246u, 250u, 400u}) {
        const std::string message = Refusal(profile("&H" + std::string(zeros, '0') + "31C898"));
        EXPECT_NE(message.find("'BPEE.ini', section [Nameoffset]"), std::string::npos) << message;
        EXPECT_NE(message.find("too long to be read whole"), std::string::npos) << message;
    }
    // The revision's own key is held to the same rule.
    const std::string rev = Refusal("[Nameoffset]\noffset=&H1000\nrev0=" + std::string(300, '1') +
                                    "\n[Dataoffset]\noffset=&H3000\n");
    EXPECT_NE(rev.find("too long"), std::string::npos) << rev;
}

// No table starts inside the 192-byte header, the name table counting attack 0's entry 13 bytes
// before the one the profile names, and none ends past 32 MiB or lies beyond 2 GiB.
TEST_F(ProfileOffsets, TablesInTheHeaderOrBeyond32MiBAreRefusedNamingTheProfile)
{
    const auto profile = [](const std::string& name, const std::string& data) {
        return "[Nameoffset]\noffset=" + name + "\n[Dataoffset]\noffset=" + data + "\n";
    };
    EXPECT_EQ(Read(profile("&HCD", "&HC0")).nameOffset,
              0xCD); // attack 0's entry at C0: the first byte allowed
    const std::int64_t mib32 = 32 << 20;
    const std::string lastName = std::to_string(mib32 - 354 * 13);
    const std::string lastData = std::to_string(mib32 - 355 * 12);
    EXPECT_EQ(Read(profile(lastName, lastData)).dataOffset, mib32 - 355 * 12);

    struct Case {
        std::string name, data, section, says;
    };
    const Case cases[] = {
        {"&HCC", "&H3000", "[Nameoffset]", "inside the ROM header"},
        {"0", "&H3000", "[Nameoffset]", "inside the ROM header"},
        {"&H1000", "&HBF", "[Dataoffset]", "inside the ROM header"},
        {"&H1000", "0", "[Dataoffset]", "inside the ROM header"},
        {std::to_string(mib32 - 354 * 13 + 1), "&H3000", "[Nameoffset]", "outside the ROM file"},
        {"&H1000", std::to_string(mib32 - 355 * 12 + 1), "[Dataoffset]", "outside the ROM file"},
        {"&H1000", "&H7FFFFFFF", "[Dataoffset]", "outside the ROM file"},
        {"&H80000000", "&H3000", "[Nameoffset]", "at 2 GiB or beyond, outside the ROM file"},
        {"&H1000", "99999999999999999999", "[Dataoffset]", "at 2 GiB or beyond, outside the ROM file"},
    };
    for (const Case& c : cases) {
        const std::string message = Refusal(profile(c.name, c.data));
        EXPECT_NE(message.find("'BPEE.ini', section " + c.section), std::string::npos) << message;
        EXPECT_NE(message.find(c.says), std::string::npos) << message;
        EXPECT_EQ(message.find("hex"), std::string::npos) << "no parser's words: " << message;
    }
}

TEST_F(ProfileOffsets, AProfileOver1MiBIsRefusedBeforeItIsRead)
{
    std::string text = "[Nameoffset]\noffset=&H1000\n[Dataoffset]\noffset=&H3000\n";
    text.resize(std::size_t{1} << 20, ';');
    EXPECT_EQ(Read(text).dataOffset, 0x3000); // 1 MiB exactly is still a profile
    text.push_back(';');
    const std::string message = Refusal(text);
    EXPECT_NE(message.find("'BPEE.ini' is damaged"), std::string::npos) << message;
    EXPECT_NE(message.find("1 MiB"), std::string::npos) << message;
    // Sparse: read whole it would not fit in memory.
    std::filesystem::resize_file(folder.profile("BPEE"), std::uintmax_t{3} << 30);
    EXPECT_THROW((void)ReadProfileOffsets(reader, folder.profile("BPEE"), 0), EditorError);
}

TEST(RomOpen, TablesMustLieInsideTheFileAfterTheHeader)
{
    const std::int32_t nameBytes = 354 * 13;
    const std::int32_t dataBytes = 355 * 12;
    // Packed: records right after the header, then attack 0's name entry and the names.
    const std::int32_t data = 0xC0;
    const std::int32_t names = data + dataBytes + 13;
    const std::int64_t end = names + nameBytes;
    EXPECT_NO_THROW(CheckTablesInside(end, {names, data}));
    EXPECT_THROW(CheckTablesInside(end - 1, {names, data}), EditorError);
    EXPECT_NO_THROW(CheckTablesInside(10000, {static_cast<std::int32_t>(10000 - nameBytes), data}));
    EXPECT_THROW(CheckTablesInside(10000, {static_cast<std::int32_t>(10000 - nameBytes + 1), data}),
                 EditorError);
    const auto message = [](std::int64_t size, TableOffsets offsets) {
        try {
            CheckTablesInside(size, offsets);
        } catch (const EditorError& e) {
            return std::string(e.what());
        }
        return std::string("accepted");
    };
    EXPECT_NE(message(1 << 20, {0xCC, 0x2000}).find("name table at &HBF to"), std::string::npos);
    EXPECT_NE(message(1 << 20, {0x1000, 0xBF}).find("inside the ROM header"), std::string::npos);
    EXPECT_NE(message(1 << 20, {5, 0x2000}).find("at -&H08 to"), std::string::npos);
    EXPECT_NE(message(10000, {0x1000, 0x7FFFFFFF}).find("outside the ROM file"), std::string::npos);
    EXPECT_NE(message(10000, {0x7FFFFFFF, 0x1000}).find("outside the ROM file"), std::string::npos);
}

TEST(RomOpen, NameTablePlausibility)
{
    std::string good;
    for (int i = 0; i < 354; ++i) {
        std::string entry = testsupport::GameText("Move") + '\xFF';
        entry.resize(13, i % 2 ? '\0' : '\xFF');
        good += entry;
    }
    EXPECT_TRUE(NameTableLooksRight(good));
    // 95% of 354 is 336.3: 337 good entries pass, 336 do not.
    const auto spoil = [&good](int count, char fill, int at) {
        std::string t = good;
        for (int i = 0; i < count; ++i)
            t[static_cast<std::size_t>(i * 13 + at)] = fill;
        return t;
    };
    EXPECT_TRUE(NameTableLooksRight(spoil(354 - 337, '\x01', 12)));
    EXPECT_FALSE(NameTableLooksRight(spoil(354 - 336, '\x01', 12)));
    // No terminator within the entry at all.
    std::string noEnd = good;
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
    EXPECT_TRUE(NameTableLooksRight(spoil(354 - 337, '\xFF', 0)));
    EXPECT_FALSE(NameTableLooksRight(spoil(354 - 336, '\xFF', 0)));
}

TEST(RomOpen, OffsetTablesAndNames)
{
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
    testsupport::Put(image, testsupport::NameEntryAt(romLayout, 2), std::string(13, '\xFF'));
    SaveLoadModul rom(folder.WriteRom("a.gba", image));
    const std::vector<std::string> read = ReadAttackNames(rom, NameOffsetTable(romLayout.nameOffset));
    ASSERT_EQ(read.size(), 354u);
    EXPECT_EQ(read[0], "Move 1");
    EXPECT_EQ(read[1], "");
    EXPECT_EQ(read[353], "Move 354");
    EXPECT_TRUE(NameTableLooksRight(ReadNameTable(rom, romLayout.nameOffset)));
}

TEST(AttackRecordFields, ParsesBytesZeroToSix)
{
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
    EXPECT_THROW((void)ParseRecord("01500064231E00AABBCCDDZZ"), RomError);
}

TEST(AttackRecordFields, ClampFollowsTheNumberNotTheText)
{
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
    EXPECT_EQ(ClampFieldText("-" + tiny, 255), "-" + tiny);
    EXPECT_EQ(ClampFieldText("1" + std::string(400, '0') + ".5", 255), "255");
}

TEST(AttackRecordFields, FieldBytesRoundHalfToEven)
{
    const std::pair<const char*, int> cases[] = {
        {"0", 0},   {"255", 255}, {"2.5", 2},  {"3.5", 4}, {"254.5", 254}, {" 80 ", 80},
        {"007", 7}, {"-0.4", 0},  {"+12", 12}, {".5", 0},  {"1.", 1},
    };
    for (const auto& [text, value] : cases)
        EXPECT_EQ(FieldByte(text, 255, "Power"), value) << text;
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
    const std::vector<std::string> entries{"Normal", "Fighting", "", "Fighting"};
    const auto byte = [&](int current, std::string text, std::optional<std::uint8_t> unlisted = {}) {
        return ChooserByte({entries, current, std::move(text), unlisted}, "a type");
    };
    EXPECT_EQ(byte(1, "Fighting"), 1);
    EXPECT_EQ(byte(3, "Fighting"), 3); // the current one of two equal entries
    EXPECT_EQ(byte(-1, "Fighting"), 1);
    EXPECT_EQ(byte(0, "Fighting"), 1); // typed over the current entry
    EXPECT_EQ(byte(-1, ""), 2);
    EXPECT_EQ(byte(-1, "#250", 250), 250);
    EXPECT_EQ(byte(-1, "Normal", 250), 0);
    for (const auto& [current, text] :
         std::vector<std::pair<int, std::string>>{{0, "normal"}, {-1, "#250"}, {1, "Fight"}}) {
        try {
            (void)byte(current, text);
            ADD_FAILURE() << "accepted " << text;
        } catch (const EditorError& e) {
            EXPECT_STREQ(e.what(), "Choose a type from the list.");
        }
    }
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
    EXPECT_EQ(BuildSaveRecord(f), "01500064231E00");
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
    SaveFields g = f;
    g.effect.text = "E7";
    EXPECT_EQ(refusal(g), "Choose an effect from the list.");
    g = f;
    g.type.text = "Fire";
    EXPECT_EQ(refusal(g), "Choose a type from the list.");
    g = f;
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

TEST(RenameRun, TheWholeEntryNameTerminatorAndFill)
{
    // Typed as UTF-8; always 13 bytes: the name's bytes, FF, 00 to the entry's end.
    const std::pair<const char*, const char*> cases[] = {
        {"POUND", "CAC9CFC8BEFF00000000000000"},
        {"ABCDEFGHIJKL", "BBBCBDBEBFC0C1C2C3C4C5C6FF"},
        // Tokens count their characters but give one byte each.
        {"[PK][MN]", "5354FF00000000000000000000"},
        {"[PLAYER]", "FD01FF00000000000000000000"},
        {"Flamm\xC3\xA9", "C0E0D5E1E11BFF000000000000"}, // é in UTF-8
        {"A B", "BB00BCFF000000000000000000"},           // a typed blank is the space code
        {"A\r\nB", "BBFEBCFF000000000000000000"},        // a line break the game shows
    };
    for (const auto& [typed, entry] : cases) {
        EXPECT_EQ(BuildNameRun(typed), entry) << typed;
        EXPECT_EQ(BuildNameRun(typed).size(), 26u);
    }
    // Display text with its count, as before, gives the same entry.
    EXPECT_EQ(BuildNameRun("[PK][MN]", 8), "5354FF00000000000000000000");
}

// A name whose bytes would not show what was typed is refused with nothing to write, saying why.
TEST(RenameRun, RefusesNamesTheGameWouldNotShowAsTyped)
{
    const std::pair<const char*, const char*> cases[] = {
        {"", "Chill...It's just a n00b..."},
        {"ABCDEFGHIJKLM", "Chill...It's just a n00b..."},
        {"\xE2\x98\x85 \xCE\xA9", "The game cannot show these characters: \xE2\x98\x85 \xCE\xA9"}, // ★ Ω
        // Each once, in the order typed, as typed; Latin-1 ones the table lacks too.
        {"A\xE2\x98\x85"
         "B\xE2\x98\x85*\xC2\xA4",
         "The game cannot show these characters: \xE2\x98\x85 * \xC2\xA4"},
        {"\xF0\x9F\x98\x80", "The game cannot show these characters: \xF0\x9F\x98\x80"},
        // A backslash before no escape, a bracket outside a token: shown as typed.
        {"\\x", "The game cannot show these characters: \\"},
        {"[lv]", "The game cannot show these characters: [ ]"},
        // Characters that would not be seen are named by their code.
        {"A\rB", "The game cannot show these characters: U+000D"},
        {"A\tB\x01", "The game cannot show these characters: U+0009 U+0001"},
        {"\xC2\x85", "The game cannot show these characters: U+0085"},
        // FF ends a name, wherever it comes from.
        {"A\nB", kTerminatorInName},
        {"Cut[&HFF]", kTerminatorInName},
        {"[&Hff]", kTerminatorInName},
        // An introducer left last would take the end mark for its parameter.
        {"Hit\\c", kEscapeAtNameEnd},
        {"\\v", kEscapeAtNameEnd},
        {"A[&HFC]", kEscapeAtNameEnd},
        {"\\c[&HFC]\\v", kEscapeAtNameEnd},
    };
    for (const auto& [typed, refusal] : cases) {
        try {
            const std::string run = BuildNameRun(typed);
            ADD_FAILURE() << "accepted " << testing::PrintToString(std::string(typed)) << ": " << run;
        } catch (const EditorError& e) {
            EXPECT_EQ(std::string(e.what()), refusal) << testing::PrintToString(std::string(typed));
        }
    }
    // From display text the characters beyond Latin-1 are gone; they are still refused.
    try {
        (void)BuildNameRun("A\x01", 2);
        ADD_FAILURE() << "accepted";
    } catch (const EditorError& e) {
        EXPECT_STREQ(e.what(), "The game cannot show these characters: \xEF\xBF\xBD");
    }
}

TEST(RenameRun, NoAttackAndTheNameShownAfterwards)
{
    // The list shows what the bytes written show: a hex escape for a code the table leaves open.
    EXPECT_EQ(NameOfEntry(HexToBytes(BuildNameRun("Hit[&H41]"))), "Hit[&H41]"); // 0x41 has no character
    EXPECT_EQ(NameOfEntry(HexToBytes(BuildNameRun("[&HBB]b"))), "Ab");
    EXPECT_EQ(NameOfEntry(HexToBytes(BuildNameRun("[PLAYER]"))), "[PLAYER]");
    // An introducer's parameter may be FC or FD itself.
    EXPECT_EQ(NameOfEntry(HexToBytes(BuildNameRun("\\c[&HFC]"))), "\\c[&HFC]");
    EXPECT_EQ(NameOfEntry(std::string("\xBB\xFF\xBC", 3)), "A");
    try {
        CheckRenamable(0);
        ADD_FAILURE() << "attack 0 renamable";
    } catch (const EditorError& e) {
        EXPECT_STREQ(e.what(), "n00b...");
    }
    EXPECT_NO_THROW(CheckRenamable(1));
}

// Our own errors are shown as they are; a library's text never reaches a message box.
TEST(EditorErrors, OnlyOurOwnTextsAreShown)
{
    EXPECT_EQ(UserMessage(EditorError("Choose a type from the list.")), "Choose a type from the list.");
    EXPECT_EQ(UserMessage(RomError("The ROM file 'x' is write-protected: nothing was written.")),
              "The ROM file 'x' is write-protected: nothing was written.");
    EXPECT_EQ(UserMessage(std::bad_alloc()), "There was not enough memory to finish this.");
    const std::string other = UserMessage(std::out_of_range("basic_string::substr: __pos (which is 99)"));
    EXPECT_EQ(other, "This was stopped by an unexpected error.");
}

// The bytes a save was filled from: a number field still showing its byte's text gives that
// byte, beyond the range too; any other text is an edit, held to the range.
TEST(AttackRecordFields, SaveRecordGivesBackWhatWasNotEdited)
{
    const std::vector<std::string> effects{"E0", "E1"};
    const std::vector<std::string> types{"Normal", "Fighting"};
    const std::vector<std::string> targets{"T0"};
    const std::string read("\x01\x50\x00\xFF\x78\x1E\x00\xAA\xBB\xCC\xDD\xEE", 12); // accuracy 255, PP 120
    SaveFields f{{effects, 1, "E1", {}}, "80", {types, 0, "Normal", {}}, "255", "120", 0x1E,
                 {targets, 0, "T0", {}}};
    EXPECT_EQ(BuildSaveRecord(f, read), "015000FF781E00");
    EXPECT_THROW((void)BuildSaveRecord(f), EditorError) << "without the record read, 120 is an edit";
    // Each is another text than the one shown, so each is held to 0..99 (99.9 rounds to 100).
    for (const char* edited : {"120.0", " 120", "0120", "99.9"}) {
        SCOPED_TRACE(edited);
        f.pp = edited;
        EXPECT_THROW((void)BuildSaveRecord(f, read), EditorError);
    }
    f.pp = "99";
    EXPECT_EQ(BuildSaveRecord(f, read), "015000FF631E00");
}

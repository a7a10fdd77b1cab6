// The hex helpers and the ROM byte layer on real temporary files; after every write the whole
// file is compared with what it must hold.
#include "saveloadmodul.h"
#include "tempdir.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace orvandel;
using testsupport::ReadFile;
using testsupport::TempDir;
using testsupport::WriteFile;

// An odd digit count gains one leading zero: 4095 is FFF and becomes 0FFF, and 0x1000000 has seven
// digits and becomes 01000000. Zero still gives one whole byte, 00.
TEST(HexHelpers, EvenHexPadsToAnEvenNumberOfDigits)
{
    const std::pair<std::uint32_t, const char*> cases[] = {
        {0, "00"},         {10, "0A"},          {15, "0F"},           {255, "FF"},
        {256, "0100"},     {4095, "0FFF"},      {65535, "FFFF"},      {0x1F8D4, "01F8D4"},
        {0x31C898, "31C898"}, {0x7FFFFFFF, "7FFFFFFF"}, {0x1000000, "01000000"},
    };
    for (const auto& [n, hex] : cases) EXPECT_EQ(EvenHex(n), hex) << n;
}

TEST(HexHelpers, HexToLongReadsEitherCase)
{
    const std::pair<const char*, std::int32_t> cases[] = {
        {"", 0}, {"0A", 10}, {"ff", 255}, {"FF", 255}, {"0000AC", 172}, {"AC", 172},
        {"7FFFFFFF", 0x7FFFFFFF}, {"00000000", 0}, {"aBcD", 0xABCD},
    };
    for (const auto& [hex, n] : cases) EXPECT_EQ(HexToLong(hex), n) << hex;
}

TEST(HexHelpers, HexToLongRefusesWhatIsNoNumber)
{
    // The accepted range ends at 7FFFFFFF, so 80000000, one more, is refused instead of turning
    // negative. 123456789 has nine digits; the other entries hold a sign, a blank, a prefix or a
    // letter beyond F.
    for (const char* bad : {"G1", "12 ", "-1", "0x10", "123456789", "80000000", "FFFFFFFF", "&H10"})
        EXPECT_THROW((void)HexToLong(bad), RomError) << bad;
}

TEST(HexHelpers, CharConversions)
{
    // Empty text stands for one zero byte here, whereas HexToBytes turns empty text into no bytes
    // at all.
    EXPECT_EQ(HexToChar(""), std::string(1, '\0'));
    EXPECT_EQ(CharToHex(0), "00");
    EXPECT_EQ(CharToHex(0xAB), "AB");
    EXPECT_EQ(HexToChar("A"), std::string(1, '\x0A'));
    EXPECT_EQ(HexToChar("ff"), std::string(1, '\xFF'));
    // All 256 byte values make the round trip, so those from 128 up must not be mangled by a
    // signed char.
    for (int c = 0; c < 256; ++c) EXPECT_EQ(HexToChar(CharToHex(static_cast<unsigned char>(c))), std::string(1, static_cast<char>(c)));
    // 100 is 256, one more than a byte can hold.
    EXPECT_THROW((void)HexToChar("100"), RomError);
    EXPECT_THROW((void)HexToChar("zz"), RomError);
}

// Digits are paired from the left, so ABC is AB and then C alone, which becomes 0C. Padding in
// front, as EvenHex does, would give 0A BC instead.
TEST(HexHelpers, HexToBytesKeepsAnOddLastDigitAsItsOwnByte)
{
    EXPECT_EQ(HexToBytes("ABC"), std::string("\xAB\x0C", 2));
    EXPECT_EQ(HexToBytes(""), "");
    EXPECT_EQ(HexToBytes("ab12"), std::string("\xAB\x12", 2));
    EXPECT_THROW((void)HexToBytes("A G"), RomError);
    // The explicit length is needed because the literal begins with a zero byte, which would
    // otherwise end the string at once.
    EXPECT_EQ(BytesToHex(std::string("\x00\xff\x1e", 3)), "00FF1E");
}

TEST(HexHelpers, FileExistsSeesFilesAndFolders)
{
    TempDir dir;
    WriteFile(dir.file("a.bin"), "x");
    EXPECT_TRUE(FileExists(dir.file("a.bin")));
    EXPECT_TRUE(FileExists(dir.path().string()));
    EXPECT_FALSE(FileExists(dir.file("missing")));
    EXPECT_FALSE(FileExists(""));
}

// Each test gets its own 512-byte file, with the same bytes kept in memory as the reference for
// later comparisons.
class RomBytes : public ::testing::Test {
protected:
    void SetUp() override
    {
        original = testsupport::PatternBytes(512, 7);
        path = dir.file("rom.gba");
        WriteFile(path, original);
        rom.setRomPath(path);
    }
    // The file must equal the original with `bytes` at `at`.
    void ExpectFileIs(std::size_t at, const std::string& bytes)
    {
        // The replacement is as long as what it replaces, so the expected size stays 512 and a
        // file that grew or shrank fails as well.
        std::string expected = original;
        expected.replace(at, bytes.size(), bytes);
        EXPECT_EQ(ReadFile(path), expected);
    }
    void ExpectUnchanged() { EXPECT_EQ(ReadFile(path), original); }

    TempDir dir;
    std::string path;
    std::string original;
    SaveLoadModul rom;
};

TEST_F(RomBytes, WriteThenReadRoundTrips)
{
    rom.WriteHexAt("0100", "ab12");
    ExpectFileIs(0x100, "\xAB\x12");
    EXPECT_EQ(rom.ReadHexAt("0100", 2), "AB12");
}

TEST_F(RomBytes, OddDataWritesItsLastDigitAsAByte)
{
    rom.WriteHexAt("10", "ABC");
    ExpectFileIs(0x10, std::string("\xAB\x0C", 2));
}

TEST_F(RomBytes, EmptyDataWritesNothing)
{
    rom.WriteHexAt("10", "");
    ExpectUnchanged();
}

TEST_F(RomBytes, OffsetsWithAndWithoutLeadingZerosNameTheSameByte)
{
    EXPECT_EQ(rom.ReadHexAt("AC", 1), rom.ReadHexAt("0000AC", 1));
    EXPECT_EQ(rom.ReadHexAt("AC", 1), CharToHex(static_cast<unsigned char>(original[172])));
    rom.WriteHexAt("0000AC", "5A");
    ExpectFileIs(172, "\x5A");
}

TEST_F(RomBytes, CountOfZeroOrLessReadsNothing)
{
    EXPECT_EQ(rom.ReadHexAt("00", 0), "");
    EXPECT_EQ(rom.ReadHexAt("00", -5), "");
}

TEST_F(RomBytes, ReadsTheLastBytesButNotPastTheEnd)
{
    // Offsets 510 and 511 are the last two of the 512 bytes. A third byte would lie at 512, so the
    // next read must throw instead of returning a short result.
    EXPECT_EQ(rom.ReadHexAt(EvenHex(510), 2), BytesToHex(original.substr(510)));
    EXPECT_THROW((void)rom.ReadHexAt(EvenHex(510), 3), RomError);
    EXPECT_THROW((void)rom.ReadHexAt(EvenHex(600), 1), RomError);
    // With true as the last argument a read stops at the end of the file: 50 bytes asked for at
    // 508 give 4, and a start exactly at 512 gives none.
    EXPECT_EQ(rom.ReadBytes(508, 50, true), original.substr(508));
    EXPECT_EQ(rom.ReadBytes(512, 5, true), "");
}

TEST_F(RomBytes, WritesThatWouldGrowTheFileAreRefused)
{
    EXPECT_NO_THROW(rom.WriteHexAt(EvenHex(510), "0102"));
    // The reference takes over the write that succeeded, so the final check shows that the refused
    // ones changed nothing.
    original[510] = 1;
    original[511] = 2;
    // The first byte would still fit at 511 but the second would not; neither may be written.
    EXPECT_THROW(rom.WriteHexAt(EvenHex(511), "0102"), RomError);
    EXPECT_THROW(rom.WriteHexAt(EvenHex(512), "01"), RomError);
    EXPECT_THROW(rom.WriteHexAt(EvenHex(4096), "01"), RomError);
    ExpectUnchanged();
    EXPECT_EQ(std::filesystem::file_size(path), 512u);
}

TEST_F(RomBytes, BadHexWritesNothing)
{
    // The first four digits are valid, so writing pair by pair while parsing would leave 01 02 in
    // the file. The whole text has to be checked first.
    EXPECT_THROW(rom.WriteHexAt("10", "01020G"), RomError);
    EXPECT_THROW(rom.WriteHexAt("1G", "01"), RomError);
    EXPECT_THROW(rom.WriteHexAt("123456789", "01"), RomError);
    ExpectUnchanged();
}

TEST_F(RomBytes, MissingEmptyOrFolderPathsAreErrors)
{
    for (const std::string& p : {std::string(), dir.file("gone.gba"), dir.path().string()}) {
        // Construction stands outside the expectations, so it has to accept a bad path; the error
        // is due at the first read or write.
        SaveLoadModul other(p);
        EXPECT_THROW((void)other.ReadHexAt("00", 1), RomError) << p;
        EXPECT_THROW(other.WriteHexAt("00", "01"), RomError) << p;
    }
    EXPECT_FALSE(FileExists(dir.file("gone.gba"))) << "a write must never create a file";
}

TEST_F(RomBytes, WriteProtectedFileIsRefusedEvenForRoot)
{
    // Root can normally open a file for writing whatever its mode, so under root a failed open
    // cannot be what causes the refusal.
    ASSERT_EQ(::chmod(path.c_str(), 0444), 0);
    try {
        rom.WriteHexAt("10", "FFFF");
        FAIL() << "the write went through";
    } catch (const RomError& e) {
        EXPECT_NE(std::string(e.what()).find(path), std::string::npos) << e.what();
    }
    ::chmod(path.c_str(), 0644);
    ExpectUnchanged();
    EXPECT_EQ(rom.ReadHexAt("10", 1), CharToHex(static_cast<unsigned char>(original[0x10])));
}

TEST_F(RomBytes, ErrorsNameTheSystemsReason)
{
    SaveLoadModul gone(dir.file("gone.gba"));
    try {
        (void)gone.ReadHexAt("00", 1);
        FAIL();
    } catch (const RomError& e) {
        // This is the system's text for ENOENT, so the error has to carry the reason and not just
        // say that the read failed.
        EXPECT_NE(std::string(e.what()).find("No such file or directory"), std::string::npos) << e.what();
    }
}

TEST_F(RomBytes, EveryCallSeesWhatAnotherProgramWroteBetweenCalls)
{
    EXPECT_EQ(rom.ReadHexAt("00", 1), CharToHex(static_cast<unsigned char>(original[0])));
    std::string changed = original;
    changed[0] = '\x42';
    WriteFile(path, changed);
    // The same object has already read this byte, so a copy of the file kept between calls would
    // return the old value here.
    EXPECT_EQ(rom.ReadHexAt("00", 1), "42");
}

// Reading terminated game text from real ROM files in a temporary folder.
#include "latin1.h"
#include "saveloadmodul.h"
#include "tempdir.h"
#include "textmodule.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <stdexcept>
#include <string>

using namespace orvandel;
using testsupport::ReadFile;
using testsupport::TempDir;
using testsupport::WriteFile;
using texttest::Bytes;

namespace {

// Runs ReadTextBytes against a 512-byte image that SetUp writes into a new folder for each test,
// and compares many of the answers with slices of image_, the copy kept in memory. Expected values
// rest on 0xFF standing at 0x02 and 0xB1 alone, so a change to the image affects the offsets and
// counts in the tests. Unreadable ROMs and malformed offsets must give RomError, whereas a bad
// terminator counts as misuse by the caller.
constexpr std::size_t kRomSize = 0x200;
constexpr std::size_t kNameAt = 0xAC;

// A small image: a short text at 0, "POUND" at 0xAC, a 0x0A byte at 0x120 and no other 0xFF.
class ReadTextBytesTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        image_ = testsupport::PatternBytes(kRomSize, 11);
        // The filler loses its 0xFF and 0x0A bytes before the texts go in; done afterwards, this
        // would overwrite their terminators.
        for (char& c : image_)
            if (c == '\xFF' || c == '\x0A') c = '\x42';
        image_.replace(0, 3, Bytes({0xBB, 0xBC, 0xFF}));
        image_.replace(kNameAt, 6, Bytes({0xCA, 0xC9, 0xCF, 0xC8, 0xBE, 0xFF}));
        image_[0x120] = '\x0A';
        path_ = dir_.file("rom.gba");
        WriteFile(path_, image_);
        rom_.setRomPath(path_);
    }

    // Declared first and so destroyed last: the folder goes only after rom_ has been destroyed.
    TempDir dir_;
    std::string path_;
    std::string image_;
    SaveLoadModul rom_;
};

// The iterator's own descriptor is counted as well, but equally in each call, so differences
// between two calls stay meaningful.
std::size_t OpenDescriptors()
{
    std::size_t n = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator("/proc/self/fd"))
        ++n;
    return n;
}

} // namespace

TEST_F(ReadTextBytesTest, StopsAtTheTerminatorOrAfterMaxCount)
{
    const std::string pound = Bytes({0xCA, 0xC9, 0xCF, 0xC8, 0xBE});
    struct Case {
        const char* offset;
        std::int16_t maxCount;
        const char* terminator;
        std::string expected;
    };
    // The name fills 0xAC to 0xB0 and its terminator is at 0xB1, so a count of 5 ends just before
    // the terminator and 6 just takes it in; both give the same text.
    const Case cases[] = {
        {"AC", 50, "FF", pound},
        {"0000AC", 50, "FF", pound},
        {"ac", 50, "FF", pound},
        {"AC", 5, "FF", pound},
        {"AC", 6, "FF", pound},
        {"AC", 3, "FF", pound.substr(0, 3)},
        {"AC", 1, "FF", pound.substr(0, 1)},
        {"B1", 50, "FF", ""}, // the terminator comes first
        {"AC", 0, "FF", ""},
        {"AC", -1, "FF", ""},
        {"AC", 50, "C8", pound.substr(0, 3)},
        {"AC", 50, "CA", ""},
        {"", 50, "FF", Bytes({0xBB, 0xBC})},
        {"00", 50, "FF", Bytes({0xBB, 0xBC})},
        {"011E", 50, "A", image_.substr(0x11E, 2)}, // a one-digit terminator names a byte below 0x10
    };
    for (const auto& c : cases)
        EXPECT_EQ(ReadTextBytes(rom_, c.offset, c.maxCount, c.terminator), c.expected)
            << "offset " << c.offset << " count " << c.maxCount << " terminator " << c.terminator;
}

TEST_F(ReadTextBytesTest, WithoutTerminatorReadsMaxCountBytesIntoWhatFollows)
{
    EXPECT_EQ(ReadTextBytes(rom_, "B2", 50, "FF"), image_.substr(0xB2, 50));
    // The count exceeds the file, but the name's terminator at 0xB1 ends the text after 0xB1 -
    // 0x03 = 174 bytes.
    EXPECT_EQ(ReadTextBytes(rom_, "03", 32767, "FF"), image_.substr(0x03, kNameAt + 5 - 0x03));
}

TEST_F(ReadTextBytesTest, EndOfFileEndsTheText)
{
    // Ten bytes remain from 0x1F6, so a request for 50 returns those ten; starting at or beyond
    // the end gives an empty text, not an error.
    const std::string last = EvenHex(static_cast<std::uint32_t>(kRomSize - 10));
    EXPECT_EQ(ReadTextBytes(rom_, last, 50, "FF"), image_.substr(kRomSize - 10));
    EXPECT_EQ(ReadTextBytes(rom_, EvenHex(kRomSize), 50, "FF"), "");
    EXPECT_EQ(ReadTextBytes(rom_, EvenHex(kRomSize + 100), 50, "FF"), "");
    EXPECT_EQ(ReadFile(path_), image_);
}

TEST_F(ReadTextBytesTest, ReadsTheNameThatDecodes)
{
    EXPECT_EQ(DecodeText(ReadTextBytes(rom_, EvenHex(kNameAt), 50, "FF"), 0), "POUND");
}

TEST_F(ReadTextBytesTest, ARomThatCannotBeReadIsAnError)
{
    SaveLoadModul missing(dir_.file("no-such.gba"));
    EXPECT_THROW((void)ReadTextBytes(missing, "AC", 50, "FF"), RomError);
    // The check above already fails if nothing is thrown; this one looks only at the message,
    // which must name the file.
    try {
        (void)ReadTextBytes(missing, "AC", 50, "FF");
    } catch (const RomError& e) {
        EXPECT_NE(std::string(e.what()).find("no-such.gba"), std::string::npos) << e.what();
    }
    EXPECT_THROW((void)ReadTextBytes(SaveLoadModul(), "AC", 50, "FF"), RomError);
    // A folder does exist at this path, so testing for existence alone would not catch it.
    EXPECT_THROW((void)ReadTextBytes(SaveLoadModul(dir_.path().string()), "AC", 50, "FF"), RomError);
    EXPECT_THROW((void)ReadTextBytes(rom_, "XYZ", 50, "FF"), RomError);
}

TEST_F(ReadTextBytesTest, ATerminatorThatNoByteCanMatchIsRefused)
{
    // A terminator is upper-case hex without a leading zero: "A" is accepted for 0x0A elsewhere,
    // while "0A" is refused.
    for (const char* bad : {"", "ff", "0FF", "0A", "G", "FFF", "100", " F", "F "}) {
        // A programming error: it stops a debug build and throws in a release build.
        EXPECT_DEBUG_DEATH(
            {
                try {
                    (void)ReadTextBytes(rom_, "AC", 50, bad);
                    ADD_FAILURE() << "accepted terminator '" << bad << "'";
                } catch (const std::invalid_argument&) {
                }
            },
            "terminatorHex");
    }
    EXPECT_EQ(ReadFile(path_), image_);
}

TEST_F(ReadTextBytesTest, LeavesNoFileOpen)
{
    const std::size_t before = OpenDescriptors();
    for (int i = 0; i < 20; ++i)
        (void)ReadTextBytes(rom_, "AC", 50, "FF");
    // The failing path is measured too, since an early exit by exception could also leave a
    // descriptor open.
    SaveLoadModul missing(dir_.file("no-such.gba"));
    EXPECT_THROW((void)ReadTextBytes(missing, "AC", 50, "FF"), RomError);
    EXPECT_EQ(OpenDescriptors(), before);
}

// The open ROM's write path when the file was written in place since it was opened (same inode,
// size and game code): the tables in use are checked again on the written descriptor, and a
// write lands only while they are still the game's.
#include "romfixture.h"
#include "romsession.h"

#include <chrono>
#include <filesystem>
#include <functional>
#include <gtest/gtest.h>
#include <thread>

using namespace orvandel;
using testsupport::MakeRom;
using testsupport::ProgramFolder;
using testsupport::ReadFile;
using testsupport::RomLayout;
using testsupport::WriteFile;

namespace {

// Every question answered Yes; nothing to tell.
class YesToAll : public LoadQuestions {
public:
    bool Ask(const LoadQuestion&) override { return true; }
    void Notice(const std::string&) override {}
};

constexpr std::int64_t kSize = 0x10000;

// The fixture game, its tables where the game's code points (moved there by a hack when asked,
// the old copies kept) or nowhere at all.
RomLayout Game(std::int32_t movedName = -1, std::int32_t movedData = -1, bool pointers = true)
{
    RomLayout l;
    l.size = kSize;
    l.gameRecords = true;
    l.movedNameOffset = movedName;
    l.movedDataOffset = movedData;
    l.pointerWords = pointers;
    return l;
}

std::string Wiped(std::string image, std::int64_t at, std::size_t count)
{
    image.replace(static_cast<std::size_t>(at), count, count, '\0');
    return image;
}

struct InPlace {
    const char* name;
    RomLayout opened; // what the file held when it was opened
    TablesChoice::Mode mode = TablesChoice::Mode::Profile;
    bool given = false;                                     // the opened tables given by hand
    std::function<std::string(const std::string&)> written; // what another program wrote over it
    bool refused = false;
};

void PrintTo(const InPlace& c, std::ostream* os)
{
    *os << c.name;
}

class WrittenInPlace : public testing::TestWithParam<InPlace> {
protected:
    ProgramFolder folder;
};

TEST_P(WrittenInPlace, TheWriteLandsOnlyInTheGamesTables)
{
    const InPlace& c = GetParam();
    const RomLayout base = Game();
    folder.WriteProfile(base.gameCode, testsupport::ProfileText(base));
    const std::string image = MakeRom(c.opened);
    const std::string rom = folder.WriteRom("game.gba", image);
    // Long enough after the file was made that the times seen at the open are the file's settled ones.
    std::this_thread::sleep_for(std::chrono::milliseconds(80));

    TablesChoice choice;
    choice.mode = c.mode;
    if (c.given) {
        choice.mode = TablesChoice::Mode::Given;
        choice.given.nameOffset = base.nameOffset;
        choice.given.dataOffset = base.dataOffset;
    }
    YesToAll yes;
    const std::unique_ptr<RomSession> session = RomSession::Open(rom, {folder.path() + "/ini"}, choice, yes);
    const Record before = session->ReadRecord(5);
    Record after = before;
    SetFieldValue(after, Field::Power, 201);
    const std::int64_t at = session->dataOffsets()[5];

    const std::string now = c.written(image);
    WriteFile(rom, now); // truncated and written: the same file
    ASSERT_EQ(now.size(), image.size());

    const ChangePlan plans[] = {{"set", {session->RecordChange(5, before.raw, after.raw, false)}, false},
                                {"import", {session->RecordChange(5, before.raw, after.raw, false)}, true}};
    for (const ChangePlan& plan : plans) {
        SCOPED_TRACE(plan.journalled ? "journalled" : "checked");
        WriteFile(rom, now);
        if (c.refused) {
            EXPECT_THROW((void)session->Write(plan), RomReplacedError);
            EXPECT_TRUE(ReadFile(rom) == now) << "nothing written";
        } else {
            EXPECT_NO_THROW((void)session->Write(plan));
            std::string expected = now;
            expected[static_cast<std::size_t>(at + 1)] = static_cast<char>(201);
            EXPECT_TRUE(ReadFile(rom) == expected) << "only the power byte of the record in use";
        }
        EXPECT_FALSE(std::filesystem::exists(JournalPath(rom)));
    }
}

const RomLayout kTrusted = Game();
const RomLayout kMoved = Game(0x5000, 0x6400);
const RomLayout kMovedAgain = Game(0x9000, 0xB000);
const RomLayout kPointless = Game(-1, -1, false);

INSTANTIATE_TEST_SUITE_P(
    Cases, WrittenInPlace,
    testing::Values(
        // The profile's tables, trusted when opened.
        InPlace{"SameBytesAgain", kTrusted, TablesChoice::Mode::Profile, false,
                [](const std::string& image) { return image; }, false},
        InPlace{"AHackWithTheTablesMovedOldCopiesKept", kTrusted, TablesChoice::Mode::Profile, false,
                [](const std::string&) { return MakeRom(kMoved); }, true},
        InPlace{"TheNamesWiped", kTrusted, TablesChoice::Mode::Profile, false,
                [](const std::string& image) { return Wiped(image, kTrusted.nameOffset, 354 * 13); }, true},
        // Offsets given by hand, trusted when opened, held to the same rule.
        InPlace{"GivenThenAHack", kTrusted, TablesChoice::Mode::Profile, true,
                [](const std::string&) { return MakeRom(kMoved); }, true},
        // The tables the locator found: the same pair, or refused.
        InPlace{"FoundThenSameBytesAgain", kMoved, TablesChoice::Mode::Auto, false,
                [](const std::string& image) { return image; }, false},
        InPlace{"FoundThenMovedAgain", kMoved, TablesChoice::Mode::Auto, false,
                [](const std::string&) { return MakeRom(kMovedAgain); }, true},
        // Opened although nothing pointed at them: fine while that is still so, refused once the
        // game's code points at tables elsewhere.
        InPlace{"OpenedAnywayThenSameBytesAgain", kPointless, TablesChoice::Mode::Profile, false,
                [](const std::string& image) { return image; }, false},
        InPlace{"OpenedAnywayThenAHack", kPointless, TablesChoice::Mode::Profile, false,
                [](const std::string&) { return MakeRom(kMoved); }, true},
        // The game's code made to point at them meanwhile: they are the game's now.
        InPlace{"OpenedAnywayThenPointedAt", kPointless, TablesChoice::Mode::Profile, false,
                [](const std::string&) { return MakeRom(kTrusted); }, false}),
    [](const testing::TestParamInfo<InPlace>& info) { return std::string(info.param.name); });

// The times of the file seen when it was opened, untouched since: the write goes through, and so
// does the next after our own.
TEST(WrittenInPlace, OurOwnWritesNeedNoOneElsesLeave)
{
    ProgramFolder folder;
    const RomLayout layout = Game();
    folder.WriteProfile(layout.gameCode, testsupport::ProfileText(layout));
    const std::string image = MakeRom(layout);
    const std::string rom = folder.WriteRom("game.gba", image);
    std::this_thread::sleep_for(std::chrono::milliseconds(80));
    YesToAll yes;
    const std::unique_ptr<RomSession> session = RomSession::Open(rom, {folder.path() + "/ini"}, {}, yes);
    std::string expected = image;
    for (const int power : {7, 8}) {
        const Record before = session->ReadRecord(5);
        Record after = before;
        SetFieldValue(after, Field::Power, power);
        const WriteOutcome out =
            session->Write({"set", {session->RecordChange(5, before.raw, after.raw, false)}, false});
        ASSERT_EQ(out.runs.size(), 1u);
        expected[static_cast<std::size_t>(session->dataOffsets()[5] + 1)] = static_cast<char>(power);
        EXPECT_TRUE(ReadFile(rom) == expected);
    }
}

} // namespace

// Faults the window cannot make on its own, forced on the ROM layer, the editor rules and the
// profile class in a child process: a full disk (a file size limit below or inside the bytes to
// write), a profile folder that cannot be written, and special files where a file should be.
// Whatever fails, the error is reported and every file is as it was.
#include "attackrecord.h"
#include "childprocess.h"
#include "cli.h"
#include "cinifile.h"
#include "foldersnapshot.h"
#include "rename.h"
#include "romfixture.h"
#include "saveloadmodul.h"
#include "settingslist.h"

#include <gtest/gtest.h>
#include <sstream>
#include <sys/stat.h>

namespace {

using orvandel::cInifile;
using orvandel::EvenHex;
using orvandel::SaveLoadModul;
using reliability::ChildOutcome;
using reliability::RunInChild;
using reliability::SnapshotDiff;
using reliability::TakeSnapshot;
using testsupport::ReadFile;
using testsupport::WriteFile;
namespace fs = std::filesystem;

std::string Describe(const ChildOutcome& o)
{
    static const char* const kEnds[] = {"returned", "threw", "could not set up", "was killed", "ended oddly"};
    return std::string("the child ") + kEnds[static_cast<int>(o.end)] +
           (o.end == ChildOutcome::End::Signalled ? " by signal " + std::to_string(o.signal) : "") + ": " +
           o.text;
}

// ---- A full disk under a save or a rename -------------------------------------------------------

enum class Write { Save, Rename };

struct FullDisk {
    const char* name;
    Write write;
    std::int64_t limitFromRun; // where the size limit lies, counted from the run's first byte
    const char* reason;        // what the message must say besides the file's name
};

void PrintTo(const FullDisk& c, std::ostream* os)
{
    *os << c.name;
}

// Bytes 0..6 of a record as a save builds them from the window's fields.
std::string SaveRecord()
{
    const auto chooser = [](std::vector<std::string> entries, int index) {
        orvandel::ChooserState state;
        state.text = entries[static_cast<std::size_t>(index)];
        state.entries = std::move(entries);
        state.currentIndex = index;
        return state;
    };
    orvandel::SaveFields fields;
    fields.effect = chooser({"E0", "E1", "E2", "E3"}, 3);
    fields.power = "81";
    fields.type = chooser({"Normal", "Fighting", "Flying", "Poison"}, 3);
    fields.accuracy = "21";
    fields.pp = "3";
    fields.hidden = 0x1E;
    fields.target = chooser({"T0", "T1", "T2", "T3"}, 3);
    return orvandel::BuildSaveRecord(fields);
}

class FullDiskUnder : public testing::TestWithParam<FullDisk> {};

TEST_P(FullDiskUnder, TheWriteFailsWithTheReasonAndTheFileIsUntouched)
{
    const FullDisk c = GetParam();
    testsupport::TempDir dir;
    testsupport::RomLayout romLayout;
    const std::string image = testsupport::MakeRom(romLayout);
    const std::string path = dir.file("game.gba");
    WriteFile(path, image);
    const std::int64_t run =
        c.write == Write::Save ? testsupport::RecordAt(romLayout, 3) : testsupport::NameEntryAt(romLayout, 4);

    const ChildOutcome outcome = RunInChild([&] {
        const SaveLoadModul rom(path);
        // The bytes are built as the window builds them, before the fault is in place.
        const std::string data = c.write == Write::Save ? SaveRecord() : orvandel::BuildNameRun("Tackle", 6);
        reliability::LimitFileSize(static_cast<rlim_t>(run + c.limitFromRun));
        rom.WriteHexAt(EvenHex(static_cast<std::uint32_t>(run)), data);
        return std::string("written");
    });

    ASSERT_EQ(outcome.end, ChildOutcome::End::Threw) << Describe(outcome);
    EXPECT_NE(outcome.text.find(c.reason), std::string::npos) << outcome.text;
    EXPECT_NE(outcome.text.find(path), std::string::npos) << outcome.text;
    const std::string now = ReadFile(path);
    ASSERT_EQ(now.size(), image.size());
    for (std::size_t k = 0; k < image.size(); ++k)
        ASSERT_EQ(now[k], image[k]) << "byte " << k << " changed; the run starts at " << run;
}

std::string FullDiskName(const testing::TestParamInfo<FullDisk>& info)
{
    return info.param.name;
}

INSTANTIATE_TEST_SUITE_P(
    LimitNotInsideTheRun, FullDiskUnder,
    testing::Values(FullDisk{"SaveLimitFarBelow", Write::Save, -0x1000, "File too large"},
                    FullDisk{"SaveLimitJustBelow", Write::Save, -1, "File too large"},
                    FullDisk{"SaveLimitAtTheRun", Write::Save, 0, "File too large"},
                    FullDisk{"RenameLimitJustBelow", Write::Rename, -1, "File too large"},
                    FullDisk{"RenameLimitAtTheRun", Write::Rename, 0, "File too large"}),
    FullDiskName);

// A limit inside the run would let the first bytes through and refuse the rest; the whole run
// must be refused with nothing written.
INSTANTIATE_TEST_SUITE_P(LimitInsideTheRun, FullDiskUnder,
                         testing::Values(FullDisk{"SaveLimitInside", Write::Save, 3, "ROM file"},
                                         FullDisk{"RenameLimitInside", Write::Rename, 5, "ROM file"}),
                         FullDiskName);

// ---- Profile writes that cannot be done ----------------------------------------------------------

const char kProfileText[] =
    "; Emerald\r\n[Nameoffset]\r\noffset=&H31977C\r\n[Dataoffset]\r\noffset=&H31C898\r\n";

enum class Who { Us, Unprivileged, SizeLimited };

struct ProfileFault {
    const char* name;
    // Makes the fault below root and returns the profile path a cInifile is pointed at.
    std::string (*arrange)(const fs::path& root);
    Who who;
    bool fileExists; // deletions of what is not there succeed without writing; only then are they tried
};

fs::path WithProfile(const fs::path& root)
{
    fs::create_directory(root / "ini");
    WriteFile((root / "ini" / "BPEE.ini").string(), kProfileText);
    return root / "ini" / "BPEE.ini";
}

const ProfileFault kProfileFaults[] = {
    {"FolderMissing", [](const fs::path& root) { return (root / "ini" / "BPEE.ini").string(); }, Who::Us,
     false},
    {"FileInPlaceOfTheFolder",
     [](const fs::path& root) {
         WriteFile((root / "ini").string(), "not a folder");
         return (root / "ini" / "BPEE.ini").string();
     },
     Who::Us, false},
    {"ProfileWithoutWriteBits",
     [](const fs::path& root) {
         const fs::path p = WithProfile(root);
         ::chmod(p.c_str(), 0444);
         return p.string();
     },
     Who::Us, true},
    {"ProfileIsAFolder",
     [](const fs::path& root) {
         fs::create_directories(root / "ini" / "BPEE.ini");
         return (root / "ini" / "BPEE.ini").string();
     },
     Who::Us, true},
    {"FolderWithoutWritePermission",
     [](const fs::path& root) {
         const fs::path p = WithProfile(root);
         ::chmod(p.c_str(), 0666);
         ::chmod((root / "ini").c_str(), 0555);
         ::chmod(root.c_str(), 0755); // the unprivileged user must reach the folder
         return p.string();
     },
     Who::Unprivileged, true},
    {"NewFolderWithoutWritePermission",
     [](const fs::path& root) {
         fs::create_directory(root / "ini");
         ::chmod((root / "ini").c_str(), 0555);
         ::chmod(root.c_str(), 0755);
         return (root / "ini" / "BPEE.ini").string();
     },
     Who::Unprivileged, false},
    {"DiskFull", [](const fs::path& root) { return WithProfile(root).string(); }, Who::SizeLimited, true},
};

enum class ProfileWrite { SetValue, DeleteKey, DeleteSection, SetINISection };

struct ProfileCase {
    const ProfileFault* fault;
    ProfileWrite write;
};

void PrintTo(const ProfileCase& c, std::ostream* os)
{
    *os << c.fault->name;
}

std::vector<ProfileCase> ProfileCases()
{
    std::vector<ProfileCase> cases;
    for (const ProfileFault& f : kProfileFaults)
        for (const ProfileWrite w : {ProfileWrite::SetValue, ProfileWrite::DeleteKey,
                                     ProfileWrite::DeleteSection, ProfileWrite::SetINISection})
            if (w == ProfileWrite::SetValue || f.fileExists) cases.push_back({&f, w});
    return cases;
}

std::string ProfileCaseName(const testing::TestParamInfo<ProfileCase>& info)
{
    static const char* const kWrites[] = {"SetValue", "DeleteKey", "DeleteSection", "SetINISection"};
    return std::string(info.param.fault->name) + "_" + kWrites[static_cast<int>(info.param.write)];
}

class UnwritableProfile : public testing::TestWithParam<ProfileCase> {};

TEST_P(UnwritableProfile, WriteReportsFailureAndLeavesEverythingAsItWas)
{
    const ProfileCase c = GetParam();
    testsupport::TempDir good; // a profile that can be written, outside the folder under test
    testsupport::TempDir dir;
    const std::string path = c.fault->arrange(dir.path());
    const auto before = TakeSnapshot(dir.path());

    const ChildOutcome outcome = RunInChild([&] {
        cInifile ini;
        // A successful write first, so that the failure has to set the code back to 0.
        ini.setPath(good.file("good.ini"));
        ini.setSection("Nameoffset");
        ini.setKey("offset");
        ini.setValue("1");
        const std::string first = std::to_string(ini.LastReturnCode());
        if (c.fault->who == Who::Unprivileged) reliability::DropPrivileges();
        if (c.fault->who == Who::SizeLimited) reliability::LimitFileSize(16);
        ini.setPath(path);
        switch (c.write) {
        case ProfileWrite::SetValue:
            ini.setValue("&H31977D");
            break;
        case ProfileWrite::DeleteKey:
            ini.DeleteKey();
            break;
        case ProfileWrite::DeleteSection:
            ini.DeleteSection();
            break;
        case ProfileWrite::SetINISection:
            ini.setINISection("anything");
            break;
        }
        return first + " " + std::to_string(ini.LastReturnCode()) + (ini.Success() ? " success" : " failure");
    });

    if (outcome.end == ChildOutcome::End::SetupFailed) GTEST_SKIP() << outcome.text;
    ASSERT_EQ(outcome.end, ChildOutcome::End::Returned) << Describe(outcome);
    EXPECT_EQ(outcome.text, "1 0 failure");
    const auto after = TakeSnapshot(dir.path());
    EXPECT_TRUE(before == after) << "the failed write changed the folder (a temporary file left?):\n"
                                 << SnapshotDiff(before, after);
}

INSTANTIATE_TEST_SUITE_P(Faults, UnwritableProfile, testing::ValuesIn(ProfileCases()), ProfileCaseName);

// ---- A named pipe where a file should be ------------------------------------------------------------

// A pipe without a writer blocks whoever opens it for reading. The child gives up after a few
// seconds, so a call that never returns shows as a failure here instead of a hung test run.
ChildOutcome WithPipeAt(const std::string& path, const std::function<std::string()>& call)
{
    if (::mkfifo(path.c_str(), 0644) != 0) throw std::runtime_error("mkfifo failed");
    return RunInChild([&] {
        ::alarm(5);
        return call();
    });
}

// A named pipe chosen as the ROM must be refused, not opened and waited on for a writer.
TEST(SpecialFiles, APipeChosenAsTheRomIsRefused)
{
    testsupport::TempDir dir;
    const std::string path = dir.file("game.gba");
    const ChildOutcome outcome =
        WithPipeAt(path, [&] { return std::to_string(SaveLoadModul(path).FileSize()); });
    ASSERT_EQ(outcome.end, ChildOutcome::End::Threw) << Describe(outcome);
    EXPECT_NE(outcome.text.find("is not a ROM file"), std::string::npos) << outcome.text;
}

// A named pipe in place of a game profile reads as a missing profile.
TEST(SpecialFiles, APipeInPlaceOfAProfileReadsAsMissing)
{
    testsupport::TempDir dir;
    const std::string path = dir.file("BPEE.ini");
    const ChildOutcome outcome = WithPipeAt(path, [&] {
        cInifile ini;
        ini.setPath(path);
        ini.setSection("Nameoffset");
        ini.setKey("offset");
        return "value '" + ini.Value() + "'";
    });
    ASSERT_EQ(outcome.end, ChildOutcome::End::Returned) << Describe(outcome);
    EXPECT_EQ(outcome.text, "value ''");
}

// A named pipe in place of a settings list is reported, not waited on.
TEST(SpecialFiles, APipeInPlaceOfASettingsListIsReported)
{
    testsupport::TempDir dir;
    const std::string path = dir.file("Effects.dat");
    const ChildOutcome outcome =
        WithPipeAt(path, [&] { return std::to_string(orvandel::ReadSettingsList(path).size()) + " lines"; });
    ASSERT_EQ(outcome.end, ChildOutcome::End::Threw) << Describe(outcome);
    EXPECT_NE(outcome.text.find("Effects.dat"), std::string::npos) << outcome.text;
}


// ---- The tool's export onto a full disk ----------------------------------------------------------

// The table does not fit: the file there before stays as it was, with its permissions, and no
// temporary file is left beside it.
TEST(FullDiskUnderExport, TheOldFileStaysAndNothingIsLeftBehind)
{
    testsupport::ProgramFolder folder;
    testsupport::RomLayout romLayout;
    folder.WriteProfile(romLayout.gameCode, testsupport::ProfileText(romLayout));
    const std::string rom = folder.WriteRom("game.gba", testsupport::MakeRom(romLayout));
    const fs::path out = fs::path(folder.path()) / "out";
    fs::create_directory(out);
    const std::string table = (out / "table.json").string();
    WriteFile(table, "the export of last week");
    ASSERT_EQ(::chmod(table.c_str(), 0600), 0);
    const auto before = TakeSnapshot(folder.path());

    const ChildOutcome outcome = RunInChild([&] {
        reliability::LimitFileSize(4096);
        std::istringstream in;
        std::ostringstream stdoutText;
        std::ostringstream err;
        const int status = orvandel::cli::RunCli({"export", rom, "-o", table}, in, stdoutText, err, folder.path());
        return std::to_string(status) + " " + err.str();
    });

    ASSERT_EQ(outcome.end, ChildOutcome::End::Returned) << Describe(outcome);
    EXPECT_EQ(outcome.text, "1 orvandel-cli: the file '" + table +
                                "' could not be written: File too large (this process may write files of at "
                                "most 4096 bytes: its file size limit, ulimit -f); it was left as it was.\n");
    EXPECT_EQ(SnapshotDiff(before, TakeSnapshot(folder.path())), "");
}

} // namespace

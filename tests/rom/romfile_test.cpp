// The checked write on real files: the identity of the file loaded, the bytes expected on disk,
// the lock between writers, and the runs of changed bytes. After every write the whole file (and
// any file swapped in for it) is compared byte for byte.
#include "saveloadmodul.h"
#include "tempdir.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

using namespace orvandel;
using testsupport::ReadFile;
using testsupport::TempDir;
using testsupport::WriteFile;

namespace {

// A 512-byte image with a header: game code at 172, revision at 0xBC.
std::string Image(const std::string& code = "BPEE", char revision = 1, unsigned seed = 3)
{
    std::string image = testsupport::PatternBytes(512, seed);
    image.replace(172, 4, code);
    image[0xBC] = revision;
    return image;
}

// A lock on the whole file held through a descriptor of its own, as another Orvandel would.
class OtherWriter {
public:
    explicit OtherWriter(const std::string& path) : fd_(::open(path.c_str(), O_RDWR | O_CLOEXEC))
    {
        struct flock lock {};
        lock.l_type = F_WRLCK;
        lock.l_whence = SEEK_SET;
        locked_ = fd_ >= 0 && ::fcntl(fd_, F_OFD_SETLK, &lock) == 0;
    }
    ~OtherWriter() { Release(); }
    OtherWriter(const OtherWriter&) = delete;
    OtherWriter& operator=(const OtherWriter&) = delete;
    [[nodiscard]] bool locked() const { return locked_; }
    void Release()
    {
        if (fd_ >= 0) ::close(fd_);
        fd_ = -1;
    }

private:
    int fd_;
    bool locked_ = false;
};

std::string With(std::string image, std::size_t at, std::string_view bytes)
{
    image.replace(at, bytes.size(), bytes);
    return image;
}

} // namespace

TEST(ChangedRuns, EachMaximalRunOfDifferingBytesIsItsOwnRun)
{
    struct Case {
        const char* name;
        std::string oldBytes, newBytes;
        std::vector<ByteRun> runs; // offsets from base 100
    };
    const Case cases[] = {
        {"equal", "abcdef", "abcdef", {}},
        {"empty", "", "", {}},
        {"one byte", "abcdef", "abXdef", {{102, "X"}}},
        {"first and last", "abcdef", "XbcdeY", {{100, "X"}, {105, "Y"}}},
        {"neighbours join", "abcdef", "aXYdef", {{101, "XY"}}},
        {"one equal byte splits", "abcdef", "XbYZef", {{100, "X"}, {102, "YZ"}}},
        {"all", "abc", "XYZ", {{100, "XYZ"}}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ChangedRuns(100, c.oldBytes, c.newBytes), c.runs) << c.name;
        // Swapped, the same runs hold the old bytes.
        std::vector<ByteRun> old = c.runs;
        for (ByteRun& r : old)
            r.bytes = c.oldBytes.substr(static_cast<std::size_t>(r.offset - 100), r.bytes.size());
        EXPECT_EQ(ChangedRuns(100, c.newBytes, c.oldBytes), old) << c.name;
    }
}

class CheckedWrite : public ::testing::Test {
protected:
    void SetUp() override
    {
        original = Image();
        path = dir.file("game.gba");
        WriteFile(path, original);
        rom.setRomPath(path);
        rom.setIdentity(rom.ReadIdentity());
    }

    TempDir dir;
    std::string path;
    std::string original;
    SaveLoadModul rom;
};

TEST_F(CheckedWrite, IdentityIsTheFileAndItsHeader)
{
    struct stat st {};
    ASSERT_EQ(::stat(path.c_str(), &st), 0);
    const RomIdentity id = rom.ReadIdentity();
    EXPECT_EQ(id.device, static_cast<std::uint64_t>(st.st_dev));
    EXPECT_EQ(id.inode, static_cast<std::uint64_t>(st.st_ino));
    EXPECT_EQ(id.size, 512);
    EXPECT_EQ(id.gameCode, "BPEE");
    EXPECT_EQ(id.revision, 1);

    // Files too short for the header have what there is of it.
    WriteFile(path, original.substr(0, 174));
    EXPECT_EQ(rom.ReadIdentity().gameCode, "BP");
    EXPECT_EQ(rom.ReadIdentity().revision, 0);
    WriteFile(path, original.substr(0, 100));
    EXPECT_EQ(rom.ReadIdentity().gameCode, "");
}

TEST_F(CheckedWrite, WritesRunsOnlyAndSyncsThemAll)
{
    rom.WriteChecked({{10, original.substr(10, 2)}, {300, original.substr(300, 1)}},
                     {{10, "\x01\x02"}, {300, "\x03"}});
    EXPECT_EQ(ReadFile(path), With(With(original, 10, "\x01\x02"), 300, "\x03"));
    // WriteBytes and WriteHexAt are checked writes too and still work.
    rom.WriteHexAt("01FE", "ABCD");
    rom.WriteBytes(0x1FD, "\x77");
    EXPECT_EQ(ReadFile(path), With(With(With(original, 10, "\x01\x02"), 300, "\x03"), 0x1FD, "\x77\xAB\xCD"));
}

// Whatever part of the identity differs, nothing is written, and the sentence is exact.
TEST_F(CheckedWrite, AFileNoLongerTheOneLoadedIsRefused)
{
    struct Change {
        const char* name;
        void (*apply)(const std::string& path, const std::string& original, const std::string& dir);
    };
    const Change changes[] = {
        {"moved over (same bytes, another file)",
         [](const std::string& p, const std::string& o, const std::string& d) {
             WriteFile(d + "/other.gba", o);
             ASSERT_EQ(::rename((d + "/other.gba").c_str(), p.c_str()), 0);
         }},
        {"another game moved over",
         [](const std::string& p, const std::string&, const std::string& d) {
             WriteFile(d + "/other.gba", Image("AXVE", 0, 9));
             ASSERT_EQ(::rename((d + "/other.gba").c_str(), p.c_str()), 0);
         }},
        {"game code changed in place", [](const std::string& p, const std::string& o,
                                          const std::string&) { WriteFile(p, With(o, 172, "BPRE")); }},
        {"revision changed in place", [](const std::string& p, const std::string& o,
                                         const std::string&) { WriteFile(p, With(o, 0xBC, "\x02")); }},
        {"grown",
         [](const std::string& p, const std::string& o, const std::string&) { WriteFile(p, o + "x"); }},
        {"cut", [](const std::string& p, const std::string& o,
                   const std::string&) { WriteFile(p, o.substr(0, 400)); }},
    };
    for (const Change& c : changes) {
        WriteFile(path, original);
        rom.setIdentity(rom.ReadIdentity());
        c.apply(path, original, dir.path().string());
        const std::string swapped = ReadFile(path);
        for (int how = 0; how < 3; ++how) {
            try {
                if (how == 0) rom.WriteChecked({}, {{20, "\xEE"}});
                if (how == 1) rom.WriteHexAt("14", "EE");
                if (how == 2) rom.WriteBytes(20, "\xEE");
                ADD_FAILURE() << c.name << ": the write went through";
            } catch (const RomReplacedError& e) {
                EXPECT_STREQ(e.what(),
                             "The ROM file was replaced or changed since it was opened (another program may "
                             "have saved over it). Load it again before saving.");
            }
            EXPECT_EQ(ReadFile(path), swapped) << c.name;
        }
    }
}

TEST_F(CheckedWrite, AFileMovedAwayIsNotWrittenEither)
{
    // The loaded file is still there under another name; neither it nor the new one is touched.
    ASSERT_EQ(::rename(path.c_str(), dir.file("moved.gba").c_str()), 0);
    const std::string other = Image("BPEE", 1, 5);
    WriteFile(path, other);
    EXPECT_THROW(rom.WriteChecked({}, {{20, "\xEE"}}), RomReplacedError);
    EXPECT_EQ(ReadFile(path), other);
    EXPECT_EQ(ReadFile(dir.file("moved.gba")), original);
}

TEST_F(CheckedWrite, WithoutAnIdentityOnlyTheFileAtThePathCounts)
{
    rom.setIdentity(std::nullopt);
    WriteFile(path, With(original, 172, "AXVE"));
    rom.WriteBytes(20, "\xEE");
    EXPECT_EQ(ReadFile(path), With(With(original, 172, "AXVE"), 20, "\xEE"));
}

TEST_F(CheckedWrite, BytesChangedOnDiskSinceTheyWereReadAreNotOverwritten)
{
    // Another program changed byte 41 after we read bytes 40..43.
    const std::string theirs = With(original, 41, "\x99");
    WriteFile(path, theirs);
    try {
        rom.WriteChecked({{40, original.substr(40, 4)}}, {{40, "\x01"}});
        FAIL() << "the write went through";
    } catch (const RomChangedError& e) {
        EXPECT_EQ(e.offset(), 41);
        EXPECT_NE(std::string(e.what()).find("0x29"), std::string::npos) << e.what();
        EXPECT_NE(std::string(e.what()).find("nothing was written"), std::string::npos) << e.what();
    }
    EXPECT_EQ(ReadFile(path), theirs);
    // Expecting only the bytes we change lets their change stand beside ours.
    rom.WriteChecked({{40, original.substr(40, 1)}}, {{40, "\x01"}});
    EXPECT_EQ(ReadFile(path), With(theirs, 40, "\x01"));
}

TEST_F(CheckedWrite, OneBadRunRefusesThemAll)
{
    EXPECT_THROW(rom.WriteChecked({}, {{10, "\x01"}, {511, "\x02\x03"}}), RomError);
    EXPECT_THROW(rom.WriteChecked({}, {{10, "\x01"}, {-1, "\x02"}}), RomError);
    EXPECT_THROW(rom.WriteChecked({{600, "x"}}, {{10, "\x01"}}), RomError);
    EXPECT_EQ(ReadFile(path), original);
}

TEST_F(CheckedWrite, AnotherWritersLockRefusesTheWriteButNoRead)
{
    OtherWriter other(path);
    ASSERT_TRUE(other.locked());
    const auto start = std::chrono::steady_clock::now();
    try {
        rom.WriteChecked({}, {{20, "\xEE"}});
        FAIL() << "the write went through";
    } catch (const RomBusyError& e) {
        EXPECT_NE(std::string(e.what()).find("Another program is writing the ROM file '" + path + "'"),
                  std::string::npos)
            << e.what();
        EXPECT_NE(std::string(e.what()).find("nothing was written"), std::string::npos) << e.what();
    }
    // It waited for the lock rather than giving up at once.
    EXPECT_GE(std::chrono::steady_clock::now() - start, kLockPatience);
    EXPECT_EQ(ReadFile(path), original);
    EXPECT_EQ(rom.ReadBytes(20, 1), original.substr(20, 1)) << "readers take no lock";
    EXPECT_NO_THROW((void)rom.ReadIdentity());
}

TEST_F(CheckedWrite, ALockReleasedInTimeLetsTheWriteThrough)
{
    auto other = std::make_unique<OtherWriter>(path);
    ASSERT_TRUE(other->locked());
    std::thread release([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        other->Release();
    });
    EXPECT_NO_THROW(rom.WriteChecked({}, {{20, "\xEE"}}));
    release.join();
    EXPECT_EQ(ReadFile(path), With(original, 20, "\xEE"));
    // Our own lock ends with the write: the next one does not wait for it.
    RomFile file = RomFile::OpenForWrite(path);
    EXPECT_NO_THROW(file.LockExclusive(std::chrono::milliseconds(0)));
}

TEST_F(CheckedWrite, TheLockKeepsOutAnotherDescriptorOfThisProcess)
{
    RomFile first = RomFile::OpenForWrite(path);
    first.LockExclusive();
    RomFile second = RomFile::OpenForWrite(path);
    EXPECT_THROW(second.LockExclusive(std::chrono::milliseconds(50)), RomBusyError);
    first.Close();
    EXPECT_NO_THROW(second.LockExclusive(std::chrono::milliseconds(0)));
}

TEST_F(CheckedWrite, TheDescriptorReadsAndWritesTheFileItOpened)
{
    RomFile file = RomFile::OpenForWrite(path);
    file.LockExclusive();
    // Swapped after the open: the descriptor still holds the file loaded, but the ROM at the
    // path is another file now.
    const std::string other = Image("AXVE", 0, 9);
    WriteFile(dir.file("other.gba"), other);
    ASSERT_EQ(::rename(dir.file("other.gba").c_str(), path.c_str()), 0);
    EXPECT_EQ(file.Identity(), *rom.identity());
    EXPECT_THROW(file.CheckIdentity(*rom.identity()), RomReplacedError);
    EXPECT_EQ(file.Read(172, 4), "BPEE");
    EXPECT_THROW((void)file.Read(510, 3), RomError);
    EXPECT_NO_THROW(file.Expect({172, "BPEE"}));
    EXPECT_THROW(file.Expect({172, "BPEX"}), RomChangedError);
    EXPECT_THROW(file.Write(511, "\x01\x02"), RomError);
    EXPECT_EQ(ReadFile(path), other);
}

// A copy read again into the memory of the last one holds exactly the file's bytes now, whatever
// that memory held before, and nothing of a read that failed.
TEST_F(CheckedWrite, AReadIntoKeptMemoryHoldsTheFileAsItIsNow)
{
    const RomFile file = RomFile::OpenForRead(path);
    const auto size = static_cast<std::int64_t>(original.size());
    std::string copy(original.size(), '\x5A');
    const char* memory = copy.data();
    file.ReadInto(0, size, copy);
    EXPECT_EQ(copy, original);
    EXPECT_EQ(copy.data(), memory); // the same memory, read over
    // Written meanwhile: the next read into it sees the change.
    std::string changed = original;
    changed[300] = '\x77';
    WriteFile(path, changed);
    file.ReadInto(0, size, copy);
    EXPECT_EQ(copy, changed);
    // Shorter and longer than what it held.
    file.ReadInto(172, 4, copy);
    EXPECT_EQ(copy, "BPEE");
    file.ReadInto(0, size, copy);
    EXPECT_EQ(copy, changed);
    // Past the end: refused, and the memory holds nothing that could pass for the file.
    EXPECT_THROW(file.ReadInto(size - 2, 3, copy), RomError);
    EXPECT_TRUE(copy.empty());
}

TEST_F(CheckedWrite, OpenForWriteKeepsTheRefusalsOfEveryWrite)
{
    ASSERT_EQ(::mkfifo(dir.file("pipe").c_str(), 0644), 0);
    WriteFile(dir.file("locked.gba"), original);
    ASSERT_EQ(::chmod(dir.file("locked.gba").c_str(), 0444), 0);
    const std::pair<std::string, const char*> cases[] = {
        {"", "No ROM file has been chosen."},
        {dir.file("gone.gba"), "could not be opened for writing: No such file or directory."},
        {dir.path().string(), ""}, // a folder: the open itself fails for writing
        {dir.file("pipe"), "is not a ROM file"},
        {dir.file("locked.gba"), "is write-protected: nothing was written."},
    };
    for (const auto& [p, text] : cases) {
        try {
            (void)RomFile::OpenForWrite(p);
            ADD_FAILURE() << p << " was opened";
        } catch (const RomError& e) {
            EXPECT_NE(std::string(e.what()).find(text), std::string::npos) << e.what();
        }
    }
    EXPECT_EQ(ReadFile(dir.file("locked.gba")), original);
    EXPECT_FALSE(FileExists(dir.file("gone.gba")));
}

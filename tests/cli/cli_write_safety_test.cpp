// set and rename against other programs: the built tool run as separate processes while the
// test holds the ROM's lock, swaps the file, changes its bytes or runs many writers at once.
// Every ROM (and every file swapped in for it) is compared whole afterwards.
#include "clifixture.h"

#include "cli.h"
#include "clierror.h"
#include "rename.h"
#include "saveloadmodul.h"
#include "textmodule.h"

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

namespace {

using clitest::CliTest;
using clitest::Result;
using testsupport::NameEntryAt;
using testsupport::Put;
using testsupport::RecordAt;

// The built tool started with args, its standard output and error going to files.
class Child {
public:
    Child(const std::vector<std::string>& args, const std::string& scratch)
        : out_(scratch + ".out"), err_(scratch + ".err")
    {
        pid_ = ::fork();
        if (pid_ == 0) {
            const int o = ::open(out_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            const int e = ::open(err_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            if (o < 0 || e < 0 || ::dup2(o, 1) < 0 || ::dup2(e, 2) < 0) ::_exit(126);
            std::vector<char*> argv;
            static std::string exe = ORVANDEL_CLI;
            argv.push_back(exe.data());
            std::vector<std::string> copy = args;
            for (std::string& a : copy)
                argv.push_back(a.data());
            argv.push_back(nullptr);
            ::execv(exe.c_str(), argv.data());
            ::_exit(127);
        }
    }
    Child(const Child&) = delete;
    Child& operator=(const Child&) = delete;
    ~Child()
    {
        if (pid_ > 0 && !waited_) (void)Wait();
    }

    [[nodiscard]] pid_t pid() const { return pid_; }

    Result Wait()
    {
        int status = status_;
        if (!waited_)
            while (::waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
            }
        waited_ = true;
        Result r;
        r.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        r.out = testsupport::ReadFile(out_);
        r.err = testsupport::ReadFile(err_);
        return r;
    }

    // Waits until the tool holds the file open for reading and writing: it has read everything
    // and is at its write, waiting for the lock. False when it ended first or took 20 s.
    bool ReachesItsWrite(const std::string& path)
    {
        const std::filesystem::path want = std::filesystem::canonical(path);
        const std::filesystem::path tool = std::filesystem::canonical(ORVANDEL_CLI);
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (std::chrono::steady_clock::now() < until) {
            std::error_code ec;
            const std::string proc = "/proc/" + std::to_string(pid_);
            // Before its exec the child still holds the test's own descriptors.
            const bool started = std::filesystem::read_symlink(proc + "/exe", ec) == tool && !ec;
            for (const auto& fd : std::filesystem::directory_iterator(proc + "/fd", ec)) {
                if (!started) break;
                std::error_code linkError;
                if (std::filesystem::read_symlink(fd.path(), linkError) != want || linkError) continue;
                std::ifstream info(proc + "/fdinfo/" + fd.path().filename().string());
                std::string line;
                while (std::getline(info, line))
                    if (line.rfind("flags:", 0) == 0 &&
                        (std::stoi(line.substr(6), nullptr, 8) & O_ACCMODE) == O_RDWR)
                        return true;
            }
            if (::waitpid(pid_, &status_, WNOHANG) == pid_) {
                waited_ = true; // it ended without reaching its write
                return false;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return false;
    }

private:
    pid_t pid_ = -1;
    bool waited_ = false;
    int status_ = 0;
    std::string out_;
    std::string err_;
};

// The ROM's lock, held as another Orvandel holds it while it writes.
class HeldLock {
public:
    explicit HeldLock(const std::string& path) : fd_(::open(path.c_str(), O_RDWR | O_CLOEXEC))
    {
        struct flock lock {};
        lock.l_type = F_WRLCK;
        lock.l_whence = SEEK_SET;
        held_ = fd_ >= 0 && ::fcntl(fd_, F_OFD_SETLK, &lock) == 0;
    }
    HeldLock(const HeldLock&) = delete;
    HeldLock& operator=(const HeldLock&) = delete;
    ~HeldLock() { Release(); }
    [[nodiscard]] bool held() const { return held_; }
    void Release()
    {
        if (fd_ >= 0) ::close(fd_);
        fd_ = -1;
    }

private:
    int fd_;
    bool held_ = false;
};

void PutInPlace(const std::string& path, std::int64_t offset, std::string_view bytes)
{
    const int fd = ::open(path.c_str(), O_WRONLY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::pwrite(fd, bytes.data(), bytes.size(), offset), static_cast<ssize_t>(bytes.size()));
    ::close(fd);
}

class WriteSafety : public CliTest {
protected:
    std::vector<std::string> Tool(std::vector<std::string> args) const
    {
        for (std::string& a : args)
            if (a == "ROM") a = rom;
        args.push_back("--profiles");
        args.push_back(folder.path());
        return args;
    }
    std::string Scratch(const std::string& name) const { return folder.file(name); }
};

struct Swap {
    const char* name;
    // Changes what the ROM path holds; returns what it must hold afterwards.
    std::string (*apply)(const std::string& rom, const std::string& image, const std::string& folder);
};

std::string MoveOver(const std::string& rom, const std::string& bytes, const std::string& folder)
{
    testsupport::WriteFile(folder + "/other.gba", bytes);
    if (::rename((folder + "/other.gba").c_str(), rom.c_str()) != 0) ADD_FAILURE() << "rename failed";
    return bytes;
}

const Swap kSwaps[] = {
    {"another game moved over it",
     [](const std::string& rom, const std::string& image, const std::string& folder) {
         std::string other = image;
         Put(other, 172, "BPRE");
         return MoveOver(rom, other, folder);
     }},
    {"a copy moved over it", [](const std::string& rom, const std::string& image,
                                const std::string& folder) { return MoveOver(rom, image, folder); }},
    {"its revision byte changed in place",
     [](const std::string& rom, const std::string& image, const std::string&) {
         std::string changed = image;
         Put(changed, 0xBC, "\x01");
         PutInPlace(rom, 0xBC, "\x01");
         return changed;
     }},
    // The same file, size and game code: only the tables in use, checked again, tell it apart.
    {"a hack with its tables moved copied over it in place, the old copies kept",
     [](const std::string& rom, const std::string&, const std::string&) {
         testsupport::RomLayout hack;
         hack.movedNameOffset = 0x5000;
         hack.movedDataOffset = 0x6400;
         const std::string bytes = testsupport::MakeRom(hack);
         testsupport::WriteFile(rom, bytes);
         return bytes;
     }},
};

const std::vector<std::string> kWrites[] = {
    {"set", "ROM", "3", "--power", "50", "--flags", "9"},
    {"rename", "ROM", "4", "Tackle"},
};

// The file swapped after the tool read it and before it wrote: it writes into neither file.
TEST_F(WriteSafety, AFileReplacedBetweenReadAndWriteIsWrittenNeitherWay)
{
    for (const Swap& swap : kSwaps)
        for (const auto& command : kWrites) {
            SCOPED_TRACE(std::string(swap.name) + ", " + command[0]);
            WriteImage(image);
            // A second name for the file loaded, so that it can still be read once moved over.
            const std::string loaded = Scratch("loaded.gba");
            std::filesystem::remove(loaded);
            ASSERT_EQ(::link(rom.c_str(), loaded.c_str()), 0);
            HeldLock lock(rom);
            ASSERT_TRUE(lock.held());
            Child tool(Tool(command), Scratch("tool"));
            ASSERT_TRUE(tool.ReachesItsWrite(rom));
            const std::string now = swap.apply(rom, image, folder.path());
            lock.Release();
            const Result r = tool.Wait();
            EXPECT_EQ(r.status, 1);
            EXPECT_EQ(r.err, std::string("orvandel-cli: ") + orvandel::kRomReplacedMessage + "\n");
            EXPECT_EQ(r.out, "");
            ExpectRomIs(now);
            // The file loaded is untouched too (changed in place, it is the ROM itself).
            if (!std::filesystem::equivalent(loaded, rom)) {
                EXPECT_EQ(testsupport::ReadFile(loaded), image);
            }
        }
}

// Another program wrote the bytes set is about to write: its value stands and set says so. It
// wrote a byte set does not change: both changes stand.
TEST_F(WriteSafety, SetNeverUndoesAChangeMadeSinceItRead)
{
    const std::int64_t record = RecordAt(romLayout, 3);
    struct Case {
        const char* name;
        int byte; // the byte the other program writes
        bool refused;
    };
    for (const Case c : {Case{"the same byte", 1, true}, Case{"a byte between", 4, false}}) {
        SCOPED_TRACE(c.name);
        WriteImage(image);
        HeldLock lock(rom);
        ASSERT_TRUE(lock.held());
        Child tool(Tool({"set", "ROM", "3", "--power", "50", "--flags", "9"}), Scratch("tool"));
        ASSERT_TRUE(tool.ReachesItsWrite(rom));
        PutInPlace(rom, record + c.byte, "\x21");
        lock.Release();
        const Result r = tool.Wait();
        std::string expected = image;
        Put(expected, record + c.byte, "\x21");
        if (c.refused) {
            EXPECT_EQ(r.status, 1) << r.err;
            EXPECT_NE(r.err.find("changed since it was read"), std::string::npos) << r.err;
            EXPECT_NE(r.err.find("nothing was written"), std::string::npos) << r.err;
            EXPECT_EQ(r.out, "");
        } else {
            EXPECT_EQ(r.status, 0) << r.err;
            Put(expected, record + 1, "\x32");
            Put(expected, record + 8, "\x09");
        }
        ExpectRomIs(expected);
    }
}

TEST_F(WriteSafety, RenameNeverOverwritesARenameMadeSinceItRead)
{
    HeldLock lock(rom);
    ASSERT_TRUE(lock.held());
    Child tool(Tool({"rename", "ROM", "4", "Tackle"}), Scratch("tool"));
    ASSERT_TRUE(tool.ReachesItsWrite(rom));
    const std::string theirs = testsupport::GameText("Pound") + "\xFF" + std::string(7, '\0');
    PutInPlace(rom, NameEntryAt(romLayout, 4), theirs);
    lock.Release();
    const Result r = tool.Wait();
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("changed since it was read"), std::string::npos) << r.err;
    std::string expected = image;
    Put(expected, NameEntryAt(romLayout, 4), theirs);
    ExpectRomIs(expected);
}

// Writers that change different bytes of one record at once: every change lands. Each writer's
// fields lie around the next one's, so that writing the span from first to last changed byte
// would put back bytes another writer had just changed.
TEST_F(WriteSafety, ConcurrentSetsOnOneRecordLoseNoChange)
{
    const std::int64_t record = RecordAt(romLayout, 7);
    struct Writer {
        std::vector<std::pair<const char*, int>> fields; // option, record byte
    };
    const Writer writers[] = {
        {{{"--effect", 0}, {"--flags", 8}}},
        {{{"--power", 1}, {"--priority", 7}}},
        {{{"--type", 2}, {"--target", 6}}},
        {{{"--accuracy", 3}, {"--chance", 5}}},
        {{{"--pp", 4}}},
    };
    std::string expected = image;
    for (int round = 1; round <= 30; ++round) {
        std::vector<std::unique_ptr<Child>> tools;
        for (std::size_t w = 0; w < std::size(writers); ++w) {
            std::vector<std::string> args = {"set", "ROM", "7"};
            for (const auto& [option, byte] : writers[w].fields) {
                // A new value every round (pp stays below 100, priority below 128).
                const int value = (round * 3 + byte) % 90;
                args.push_back(option);
                args.push_back(std::to_string(value));
                Put(expected, record + byte, std::string(1, static_cast<char>(value)));
            }
            tools.push_back(std::make_unique<Child>(Tool(args), Scratch("w" + std::to_string(w))));
        }
        for (auto& tool : tools) {
            const Result r = tool->Wait();
            ASSERT_EQ(r.status, 0) << "round " << round << ": " << r.err;
        }
        const std::string now = testsupport::ReadFile(rom);
        ASSERT_EQ(orvandel::BytesToHex(now.substr(static_cast<std::size_t>(record), 12)),
                  orvandel::BytesToHex(expected.substr(static_cast<std::size_t>(record), 12)))
            << "round " << round;
    }
    ExpectRomIs(expected);
}

TEST_F(WriteSafety, AWriterHoldingTheLockTooLongIsReportedAndNothingWritten)
{
    HeldLock lock(rom);
    ASSERT_TRUE(lock.held());
    for (const auto& command : kWrites) {
        std::vector<std::string> args = command;
        args[1] = rom;
        const Result r = Run(args);
        clitest::ExpectRefused(r, "Another program is writing the ROM file '" + rom + "'");
        EXPECT_NE(r.err.find("nothing was written"), std::string::npos) << r.err;
    }
    ExpectRomUnchanged();
    // Readers take no lock.
    EXPECT_EQ(Run({"show", rom, "3"}).status, 0);
}

// A rename writes the whole entry, so that no byte of a longer old name stays behind a short new
// one ("[PLAYER]" is two bytes for eight characters).
TEST_F(WriteSafety, RenameWritesTheWholeEntry)
{
    const std::int64_t entry = NameEntryAt(romLayout, 5);
    std::string longer = image;
    Put(longer, entry, testsupport::GameText("ABCDEFGHIJKL") + "\xFF");
    WriteImage(longer);
    const Result r = Run({"rename", rom, "5", "[PLAYER]"});
    ASSERT_EQ(r.status, 0) << r.err;
    std::string expected = longer;
    const std::string name = orvandel::HexToBytes(orvandel::EncodeText("[PLAYER]"));
    ASSERT_EQ(name.size(), 2u);
    Put(expected, entry, name + "\xFF" + std::string(10, '\0'));
    ExpectRomIs(expected);
}

// An output stream that refuses every byte, as /dev/full does.
class FullStream : public std::streambuf {
protected:
    int_type overflow(int_type) override { return traits_type::eof(); }
    std::streamsize xsputn(const char*, std::streamsize) override { return 0; }
};

Result RunWithFullOutput(const std::vector<std::string>& args, const std::string& programDir)
{
    std::istringstream in;
    FullStream full;
    std::ostream out(&full);
    std::ostringstream err;
    Result r;
    r.status = orvandel::cli::RunCli(args, in, out, err, programDir);
    r.err = err.str();
    return r;
}

TEST_F(WriteSafety, AWrittenRomWhoseReportIsLostExitsWithFour)
{
    const Result set = RunWithFullOutput({"set", rom, "3", "--power", "50"}, folder.path());
    EXPECT_EQ(set.status, orvandel::cli::kExitWrittenUnreported);
    EXPECT_EQ(set.err,
              "orvandel-cli: the ROM was written, but standard output could not be written, so the report "
              "of what changed is lost.\n");
    std::string expected = image;
    Put(expected, RecordAt(romLayout, 3) + 1, "\x32");
    ExpectRomIs(expected);

    const Result rename = RunWithFullOutput({"rename", rom, "4", "Tackle"}, folder.path());
    EXPECT_EQ(rename.status, 4);
    EXPECT_NE(rename.err.find("the ROM was written"), std::string::npos);
    Put(expected, NameEntryAt(romLayout, 4), testsupport::GameText("Tackle") + "\xFF" + std::string(6, '\0'));
    ExpectRomIs(expected);

    // Nothing written: the lost report is an ordinary failure.
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"set", rom, "3", "--power", "50"}, {"show", rom, "3"}}) {
        const Result r = RunWithFullOutput(args, folder.path());
        EXPECT_EQ(r.status, 1) << args[0];
        EXPECT_EQ(r.err, "orvandel-cli: standard output could not be written.\n") << args[0];
    }
    ExpectRomIs(expected);
}

TEST_F(WriteSafety, TheBuiltToolExitsWithFourOnAFullDisk)
{
    if (!std::filesystem::exists("/dev/full")) GTEST_SKIP() << "no /dev/full here";
    const std::string command = "'" + std::string(ORVANDEL_CLI) + "' set '" + rom +
                                "' 3 --power 50 --profiles '" + folder.path() + "' > /dev/full 2>/dev/null";
    const int status = std::system(command.c_str());
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 4);
    std::string expected = image;
    Put(expected, RecordAt(romLayout, 3) + 1, "\x32");
    ExpectRomIs(expected);
}

} // namespace

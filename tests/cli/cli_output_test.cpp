// export -o onto what a path can name: a regular file (replaced whole, its permissions and owner
// kept), a device or named pipe (written into, never replaced), a link (its file written), and a
// name of the longest legal length. Also the tool's bounds and messages: standard input of
// decode and encode, failures that are not the program's own, control characters in messages.
#include "clifixture.h"

#include "cli.h"
#include "clierror.h"
#include "saveloadmodul.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <filesystem>
#include <future>
#include <set>
#include <sstream>
#include <thread>

namespace {

using clitest::CliTest;
using clitest::Result;
namespace fs = std::filesystem;

class ExportOutput : public CliTest {
protected:
    std::string Table() const
    {
        const Result r = Run({"export", rom});
        EXPECT_EQ(r.status, 0) << r.err;
        return r.out;
    }
    Result ExportTo(const std::string& path) const { return Run({"export", rom, "-o", path}); }
    // The names in a folder, so that a stray temporary file shows.
    static std::set<std::string> Names(const fs::path& dir)
    {
        std::set<std::string> names;
        for (const auto& e : fs::directory_iterator(dir))
            names.insert(e.path().filename().string());
        return names;
    }
};

TEST_F(ExportOutput, ARegularFileIsReplacedWholeKeepingItsPermissions)
{
    const fs::path dir = folder.file("out");
    fs::create_directory(dir);
    const std::string file = (dir / "table.json").string();
    testsupport::WriteFile(file, "an old and longer text than nothing");
    ASSERT_EQ(::chmod(file.c_str(), 0600), 0);
    const bool root = ::geteuid() == 0;
    if (root) {
        ASSERT_EQ(::chown(file.c_str(), 65534, 65534), 0);
    }
    struct stat before {};
    ASSERT_EQ(::stat(file.c_str(), &before), 0);

    const Result r = ExportTo(file);
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(testsupport::ReadFile(file), Table());
    struct stat after {};
    ASSERT_EQ(::stat(file.c_str(), &after), 0);
    EXPECT_NE(after.st_ino, before.st_ino) << "replaced, not rewritten in place";
    EXPECT_EQ(after.st_mode & 07777, 0600u);
    if (root) {
        EXPECT_EQ(after.st_uid, 65534u);
        EXPECT_EQ(after.st_gid, 65534u);
    }
    EXPECT_EQ(Names(dir), std::set<std::string>{"table.json"});
    ExpectRomUnchanged();
}

TEST_F(ExportOutput, ANewFileGetsTheUsualPermissions)
{
    const mode_t mask = ::umask(022);
    const std::string file = folder.file("new.csv");
    const Result r = Run({"export", rom, "--format", "csv", "-o", file});
    ::umask(mask);
    ASSERT_EQ(r.status, 0) << r.err;
    struct stat st {};
    ASSERT_EQ(::stat(file.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0644u);
}

// The longest file name a folder takes still works: the temporary name is short, not the name
// with something added.
TEST_F(ExportOutput, AFileNameOf255BytesWorks)
{
    const fs::path dir = folder.file("long");
    fs::create_directory(dir);
    const std::string name = std::string(250, 'n') + ".json";
    ASSERT_EQ(name.size(), 255u);
    const Result r = ExportTo((dir / name).string());
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(testsupport::ReadFile((dir / name).string()), Table());
    EXPECT_EQ(Names(dir), std::set<std::string>{name});
}

// A link is followed as the shell's redirection follows it: the file it points to gets the table,
// and the link stays a link. Relative links count from the link's own folder, and a link to a
// file not there yet creates it.
TEST_F(ExportOutput, ALinkWritesTheFileItPointsTo)
{
    const fs::path a = folder.file("a");
    const fs::path b = folder.file("b");
    fs::create_directory(a);
    fs::create_directory(b);
    const std::string target = (b / "table.json").string();
    testsupport::WriteFile(target, "old");
    ASSERT_EQ(::chmod(target.c_str(), 0640), 0);
    fs::create_symlink("../b/table.json", a / "link.json");
    fs::create_symlink(a / "link.json", a / "link-to-link.json");
    fs::create_symlink("later.json", b / "dangling.json");

    for (const char* link : {"link.json", "link-to-link.json"}) {
        testsupport::WriteFile(target, "old");
        const Result r = ExportTo((a / link).string());
        ASSERT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(testsupport::ReadFile(target), Table()) << link;
        EXPECT_TRUE(fs::is_symlink(a / link)) << link;
        EXPECT_EQ(fs::status(target).permissions() & fs::perms::mask, fs::perms(0640)) << link;
    }
    EXPECT_EQ(fs::read_symlink(a / "link.json"), "../b/table.json");

    const Result r = ExportTo((b / "dangling.json").string());
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(fs::is_symlink(b / "dangling.json"));
    EXPECT_EQ(testsupport::ReadFile((b / "later.json").string()), Table());
    EXPECT_EQ(Names(a), (std::set<std::string>{"link.json", "link-to-link.json"}));
    EXPECT_EQ(Names(b), (std::set<std::string>{"table.json", "dangling.json", "later.json"}));
}

TEST_F(ExportOutput, ANamedPipeIsWrittenIntoAndStaysAPipe)
{
    const std::string pipe = folder.file("pipe");
    ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
    // The reader opens the pipe as a user's `cat pipe` would, and reads to the end.
    auto read = std::async(std::launch::async, [&pipe] { return testsupport::ReadFile(pipe); });
    const Result r = ExportTo(pipe);
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(read.get(), Table());
    EXPECT_TRUE(fs::is_fifo(pipe));
}

// A device is written into. The system's /dev/null is used only when a mistake could not replace
// it; as root the test makes its own null device.
TEST_F(ExportOutput, ADeviceIsWrittenIntoAndNeverReplaced)
{
    std::string device = "/dev/null";
    if (::geteuid() == 0) {
        device = folder.file("null");
        if (::mknod(device.c_str(), S_IFCHR | 0666, makedev(1, 3)) != 0)
            GTEST_SKIP() << "cannot make a device here";
    }
    struct stat before {};
    ASSERT_EQ(::stat(device.c_str(), &before), 0);
    const Result r = ExportTo(device);
    ASSERT_EQ(r.status, 0) << r.err;
    struct stat after {};
    ASSERT_EQ(::stat(device.c_str(), &after), 0);
    EXPECT_TRUE(S_ISCHR(after.st_mode));
    EXPECT_EQ(after.st_ino, before.st_ino);
    EXPECT_EQ(after.st_rdev, before.st_rdev);
    if (::geteuid() == 0) {
        EXPECT_EQ(Names(folder.path()),
                  (std::set<std::string>{"Effects.dat", "Targets.dat", "game.gba", "ini", "null"}));
    }
}

TEST_F(ExportOutput, WhatCannotBeWrittenIsRefusedAndLeftAsItWas)
{
    const fs::path dir = folder.file("sub");
    fs::create_directory(dir);
    clitest::ExpectRefused(ExportTo(dir.string()), "is a folder");
    clitest::ExpectRefused(ExportTo(folder.file("missing/table.json")), "No such file or directory");
    fs::create_symlink("loop-b", folder.file("loop-a"));
    fs::create_symlink("loop-a", folder.file("loop-b"));
    clitest::ExpectRefused(ExportTo(folder.file("loop-a")), "symbolic links");
    // A link to the ROM is the ROM.
    fs::create_symlink(rom, folder.file("rom-link"));
    clitest::ExpectRefused(ExportTo(folder.file("rom-link")), "is the ROM itself");
    ExpectRomUnchanged();
    EXPECT_TRUE(fs::is_empty(dir));
}

// Standard input that never ends: the tool stops reading soon after 16 MiB.
class EndlessInput : public std::streambuf {
public:
    std::size_t handedOut = 0;

protected:
    int_type underflow() override
    {
        static char zeros[4096] = {};
        for (char& c : zeros)
            c = '0';
        setg(zeros, zeros, zeros + sizeof zeros);
        handedOut += sizeof zeros;
        return traits_type::to_int_type('0');
    }
};

TEST(CodecInput, StandardInputBeyond16MiBIsRefusedWithoutReadingItAll)
{
    for (const char* command : {"decode", "encode"}) {
        EndlessInput endless;
        std::istream in(&endless);
        std::ostringstream out;
        std::ostringstream err;
        const int status = orvandel::cli::RunCli({command}, in, out, err, ".");
        EXPECT_EQ(status, 1) << command;
        EXPECT_EQ(out.str(), "") << command;
        EXPECT_EQ(err.str(), "orvandel-cli: standard input is larger than 16 MiB; give a batch in smaller "
                             "pieces. Nothing was printed.\n")
            << command;
        EXPECT_LE(endless.handedOut, (std::size_t{16} << 20) + (std::size_t{1} << 20)) << command;
    }
}

TEST(FailureMessages, OnlyTheProgramsOwnTextsReachTheUser)
{
    const auto of = [](auto failure, bool written = false) {
        return orvandel::cli::FailureMessage(std::make_exception_ptr(failure), written);
    };
    EXPECT_EQ(of(orvandel::cli::CliError("there is no attack 400.")), "there is no attack 400.");
    EXPECT_EQ(of(orvandel::RomError("The ROM file 'x' could not be closed: Input/output error.")),
              "The ROM file 'x' could not be closed: Input/output error.");
    EXPECT_EQ(of(orvandel::RomReplacedError()), orvandel::kRomReplacedMessage);
    EXPECT_EQ(of(std::bad_alloc()),
              "there was not enough memory to finish the command; nothing was written.");
    EXPECT_EQ(of(std::bad_alloc(), true),
              "there was not enough memory to finish the command; the ROM had been written before this.");
    for (const std::exception_ptr& raw :
         {std::make_exception_ptr(
              std::out_of_range("basic_string::substr: __pos (which is 9) > this->size()")),
          std::make_exception_ptr(std::length_error("vector::_M_realloc_insert")),
          std::make_exception_ptr(std::runtime_error("stoi")),
          std::make_exception_ptr(fs::filesystem_error("filesystem error", std::error_code()))}) {
        EXPECT_EQ(orvandel::cli::FailureMessage(raw, false),
                  "the command stopped on an internal error; nothing was written.");
    }
    EXPECT_EQ(orvandel::cli::FailureMessage(std::make_exception_ptr(42), false),
              "the command stopped on an internal error; nothing was written.");
}

TEST(FailureMessages, ControlCharactersAreShownEscaped)
{
    const std::pair<std::string, std::string> cases[] = {
        {"plain text", "plain text"},
        {"two\r\nlines", "two lines"}, // the library's own line breaks
        {"a\nb", "a\\nb"},
        {"a\rb", "a\\rb"},
        {"tab\there", "tab\\there"},
        {"\x1B[31mred", "\\x1B[31mred"},
        {std::string("nul\0byte", 8), "nul\\x00byte"},
        {"del\x7F", "del\\x7F"},
        {"caf\xC3\xA9 \xE2\x98\x85", "caf\xC3\xA9 \xE2\x98\x85"},
    };
    for (const auto& [text, shown] : cases)
        EXPECT_EQ(orvandel::cli::OneLine(text), shown) << text;
}

// What the journals of a ROM put back is a line for each; a warning or failure after them is a
// line of its own; a NUL inside the later message is shown, never taken for a break.
TEST(FailureMessages, EachMessageBeforeAFailureIsALineOfItsOwn)
{
    const std::string recovered = orvandel::cli::MessagesOfLines("first journal put back\nsecond \x1B one");
    const std::string joined =
        orvandel::cli::JoinMessages(recovered, std::string("then this failed\0 here\n", 23));
    std::ostringstream err;
    orvandel::cli::PrintMessages(err, joined);
    EXPECT_EQ(err.str(), "orvandel-cli: first journal put back\n"
                         "orvandel-cli: second \\x1B one\n"
                         "orvandel-cli: then this failed\\x00 here\\n\n");
    std::ostringstream one;
    orvandel::cli::PrintMessages(one, orvandel::cli::MessagesOfLines("only one"));
    EXPECT_EQ(one.str(), "orvandel-cli: only one\n");
}

TEST_F(CliTest, AFileNameWithControlCharactersIsShownEscaped)
{
    const Result r = Run({"info", "/nonexistent/a\nb\x1B[2J.gba"});
    clitest::ExpectRefused(r, "/nonexistent/a\\nb\\x1B[2J.gba");
    EXPECT_EQ(r.err.find('\x1B'), std::string::npos);
}

TEST_F(CliTest, AnEmptyProfilesFolderIsWrongUsage)
{
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"info", rom, "--profiles", ""},
          {"set", rom, "3", "--power", "1", "--profiles="},
          {"export", rom, "--profiles", "", "-o", folder.file("t.json")}}) {
        const Result r = Run(args);
        EXPECT_EQ(r.status, orvandel::cli::kExitUsage) << args[0];
        EXPECT_NE(r.err.find("--profiles needs a folder name"), std::string::npos) << r.err;
        EXPECT_EQ(r.out, "");
    }
    ExpectRomUnchanged();
    EXPECT_FALSE(fs::exists(folder.file("t.json")));
}

} // namespace

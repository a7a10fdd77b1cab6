// The built tool at the edges of its output and its memory: a reader that went away before the
// report came (SIGPIPE), a file size limit under an export (SIGXFSZ), and an address-space limit
// under the largest batch the codec reads. Neither signal may end the tool: the write fails, the
// tool says why on standard error and ends with its own status, the ROM holds the whole change,
// and a file it could not replace is as it was, with nothing left beside.
#include "foldersnapshot.h"
#include "romfixture.h"

#include <gtest/gtest.h>

#include <csignal>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

using testsupport::Put;
using testsupport::ReadFile;
using testsupport::RecordAt;

struct Ran {
    int status = -1; // the exit status, or -1 when a signal ended it
    int signal = 0;
    std::string err;
};

// The built tool with args. Its standard output is a pipe nobody reads any more (closedOutput) or
// the file output, its standard input the file input; its file size limit is fileLimit, its
// address space addressLimit (ulimit -v). SIGPIPE and SIGXFSZ are at their default (ending the
// process), as a shell leaves them, so only the tool itself can keep them from ending it.
Ran RunBuilt(std::vector<std::string> args, bool closedOutput, rlim_t fileLimit = RLIM_INFINITY,
             rlim_t addressLimit = RLIM_INFINITY, const std::string& input = "/dev/null",
             const std::string& output = "/dev/null")
{
    int err[2], out[2];
    if (::pipe(err) != 0 || ::pipe(out) != 0) throw std::runtime_error("pipe failed");
    const pid_t pid = ::fork();
    if (pid < 0) throw std::runtime_error("fork failed");
    if (pid == 0) {
        std::signal(SIGPIPE, SIG_DFL);
        std::signal(SIGXFSZ, SIG_DFL);
        const int null = ::open(output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        const int from = ::open(input.c_str(), O_RDONLY);
        ::close(out[0]); // the reader is gone before the tool writes anything
        if (::dup2(closedOutput ? out[1] : null, 1) < 0 || ::dup2(err[1], 2) < 0 || ::dup2(from, 0) < 0)
            ::_exit(126);
        const rlimit limit{fileLimit, fileLimit};
        if (::setrlimit(RLIMIT_FSIZE, &limit) != 0) ::_exit(125);
        const rlimit space{addressLimit, addressLimit};
        if (::setrlimit(RLIMIT_AS, &space) != 0) ::_exit(125);
        std::string exe = ORVANDEL_CLI;
        std::vector<char*> argv{exe.data()};
        for (std::string& a : args)
            argv.push_back(a.data());
        argv.push_back(nullptr);
        ::execv(exe.c_str(), argv.data());
        ::_exit(127);
    }
    ::close(err[1]);
    ::close(out[0]);
    ::close(out[1]);
    Ran ran;
    char buffer[4096];
    for (ssize_t n; (n = ::read(err[0], buffer, sizeof buffer)) != 0;) {
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) break;
        ran.err.append(buffer, static_cast<std::size_t>(n));
    }
    ::close(err[0]);
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    if (WIFEXITED(status)) ran.status = WEXITSTATUS(status);
    if (WIFSIGNALED(status)) ran.signal = WTERMSIG(status);
    return ran;
}

class ToolLimits : public ::testing::Test {
protected:
    ToolLimits()
    {
        folder.WriteProfile(layout.gameCode, testsupport::ProfileText(layout));
        image = testsupport::MakeRom(layout);
        rom = folder.WriteRom("game.gba", image);
    }
    testsupport::RomLayout layout;
    testsupport::ProgramFolder folder;
    std::string image, rom;
};

// `orvandel-cli set … | head -c0`: the ROM is written whole, and the lost report is exit 4 with
// the reason on standard error; a command that wrote nothing fails as for any closed output.
TEST_F(ToolLimits, AReaderThatWentAwayEndsTheToolWithItsOwnStatus)
{
    struct Case {
        std::vector<std::string> args;
        int status;
        const char* err;
        bool writes;
    };
    const Case cases[] = {
        {{"set", rom, "3", "--power", "50", "--pp", "9"},
         4,
         "orvandel-cli: the ROM was written, but standard output could not be written, so the report of what "
         "changed is lost.\n",
         true},
        {{"show", rom, "3"}, 1, "orvandel-cli: standard output could not be written.\n", false},
        {{"list", rom}, 1, "orvandel-cli: standard output could not be written.\n", false},
    };
    std::string written = image;
    Put(written, RecordAt(layout, 3) + 1, "\x32");
    Put(written, RecordAt(layout, 3) + 4, "\x09");
    for (const Case& c : cases) {
        testsupport::WriteFile(rom, image);
        std::vector<std::string> args = c.args;
        args.insert(args.end(), {"--profiles", folder.path()});
        const Ran ran = RunBuilt(args, true);
        EXPECT_EQ(ran.signal, 0) << c.args[0] << " ended by a signal";
        EXPECT_EQ(ran.status, c.status) << c.args[0];
        EXPECT_EQ(ran.err, c.err) << c.args[0];
        EXPECT_EQ(ReadFile(rom), c.writes ? written : image) << c.args[0];
    }
}

// `ulimit -f 4` and `export -o`: the export is refused naming the limit, the old file stays as it
// was (bytes and permissions) and no temporary file is left beside it; the ROM is untouched.
TEST_F(ToolLimits, AFileSizeLimitRefusesTheExportAndLeavesTheOldFile)
{
    const std::string out = folder.path() + "/table.json";
    testsupport::WriteFile(out, "the export of last week");
    ASSERT_EQ(::chmod(out.c_str(), 0640), 0);
    const auto before = reliability::TakeSnapshot(folder.path());
    const Ran ran = RunBuilt({"export", rom, "-o", out, "--profiles", folder.path()}, false, 4096);
    EXPECT_EQ(ran.signal, 0) << "ended by a signal";
    EXPECT_EQ(ran.status, 1);
    EXPECT_EQ(ran.err, "orvandel-cli: the file '" + out +
                           "' could not be written: File too large (this process may write files of at most "
                           "4096 bytes: its file size limit, ulimit -f); it was left as it was.\n");
    EXPECT_EQ(reliability::SnapshotDiff(before, reliability::TakeSnapshot(folder.path())), "");
}

// `ulimit -v 262144` and a batch for the codec of nearly 16 MiB, the most it reads, of nothing but
// line feeds: each is a line of its own, converted and printed in turn. Once a list of every
// line was made first, hundreds of MiB for this batch, and the tool ran out of memory.
TEST_F(ToolLimits, TheCodecsLargestBatchOfEmptyLinesFitsInASmallAddressSpace)
{
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "AddressSanitizer reserves terabytes of address space for its shadow";
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
    GTEST_SKIP() << "AddressSanitizer reserves terabytes of address space for its shadow";
#endif
#endif
    const std::string batch = folder.path() + "/lines.txt";
    testsupport::WriteFile(batch, std::string((std::size_t{16} << 20) - 1, '\n'));
    const std::string printed = folder.path() + "/printed.txt";
    for (const char* command : {"decode", "encode"}) {
        const Ran ran = RunBuilt({command}, false, RLIM_INFINITY, rlim_t{256} << 20, batch, printed);
        EXPECT_EQ(ran.signal, 0) << command << " ended by a signal";
        EXPECT_EQ(ran.status, 0) << command;
        EXPECT_EQ(ran.err, "") << command;
        // An empty line is the empty text either way: one empty line out for each line in.
        EXPECT_TRUE(ReadFile(printed) == ReadFile(batch)) << command;
    }
}

} // namespace

// Imports and readers at once, in separate processes on one ROM: the imports take turns under the
// ROM's lock, so none loses another's change, and a reader that sees the journal of an import
// still running waits for it instead of taking it for an interrupted one and undoing it.
#include "clifixture.h"
#include "romfixture.h"
#include "romjournal.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

using clitest::Result;
using clitest::RunTool;
using testsupport::ReadFile;
using testsupport::RecordAt;

// Starts body in a child process; its exit status is 0 when body returned "" and 1 otherwise,
// with what it returned written to the pipe.
struct Child {
    pid_t pid = -1;
    int pipe = -1;
};

Child Start(const std::function<std::string()>& body)
{
    int fds[2];
    if (::pipe(fds) != 0) throw std::runtime_error("pipe failed");
    const pid_t pid = ::fork();
    if (pid < 0) throw std::runtime_error("fork failed");
    if (pid == 0) {
        ::close(fds[0]);
        std::string text;
        try {
            text = body();
        } catch (const std::exception& e) {
            text = e.what();
        }
        for (std::size_t done = 0; done < text.size();) {
            const ssize_t n = ::write(fds[1], text.data() + done, text.size() - done);
            if (n <= 0) break;
            done += static_cast<std::size_t>(n);
        }
        ::_exit(text.empty() ? 0 : 1);
    }
    ::close(fds[1]);
    return {pid, fds[0]};
}

// What the child said, "" when it did all it should; "killed" when it did not end by itself.
std::string Finish(const Child& child)
{
    std::string text;
    char buffer[4096];
    for (ssize_t n; (n = ::read(child.pipe, buffer, sizeof buffer)) != 0;) {
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) break;
        text.append(buffer, static_cast<std::size_t>(n));
    }
    ::close(child.pipe);
    int status = 0;
    while (::waitpid(child.pid, &status, 0) < 0 && errno == EINTR) {
    }
    if (!WIFEXITED(status)) return "killed " + text;
    return text;
}

TEST(JournalConcurrency, ImportsTakeTurnsAndReadersNeverUndoALiveOne)
{
    testsupport::RomLayout layout;
    testsupport::ProgramFolder folder;
    folder.WriteProfile(layout.gameCode, testsupport::ProfileText(layout));
    std::string expected = testsupport::MakeRom(layout);
    const std::string rom = folder.WriteRom("game.gba", expected);

    // Each writer owns ten attacks of its own and imports changing tables for them; the last one
    // it imports must be in the ROM at the end, whatever the others did meanwhile.
    constexpr int kWriters = 4;
    constexpr int kRounds = 25;
    const auto tableOf = [](int writer, int round) {
        std::string json = "{\"attacks\": [";
        for (int k = 0; k < 10; ++k) {
            const int attack = 1 + writer * 10 + k;
            json += std::string(k ? ", " : "") + "{\"index\": " + std::to_string(attack) +
                    ", \"power\": " + std::to_string((round * 7 + k) % 256) +
                    ", \"pp\": " + std::to_string((round + k) % 41) + "}";
        }
        return json + "]}";
    };
    std::vector<Child> children;
    for (int w = 0; w < kWriters; ++w) {
        const std::string table = folder.file("table" + std::to_string(w) + ".json");
        children.push_back(Start([&, w, table] {
            for (int round = 0; round < kRounds; ++round) {
                testsupport::WriteFile(table, tableOf(w, round));
                const Result r = RunTool({"import", rom, table}, folder.path());
                if (r.status != 0 || !r.err.empty()) return "writer " + std::to_string(w) + ": " + r.err;
            }
            return std::string();
        }));
    }
    for (int reader = 0; reader < 2; ++reader)
        children.push_back(Start([&] {
            for (int round = 0; round < 60; ++round) {
                const Result r = RunTool({"list", rom}, folder.path());
                // A reader may find the journal of a running import; it must then wait and find
                // it gone, never put old bytes back.
                if (r.status != 0 || !r.err.empty()) return "reader: " + r.err;
            }
            return std::string();
        }));
    for (const Child& child : children)
        EXPECT_EQ(Finish(child), "");

    for (int w = 0; w < kWriters; ++w)
        for (int k = 0; k < 10; ++k) {
            const int attack = 1 + w * 10 + k;
            const auto at = static_cast<std::size_t>(RecordAt(layout, attack));
            expected[at + 1] = static_cast<char>(((kRounds - 1) * 7 + k) % 256);
            expected[at + 4] = static_cast<char>((kRounds - 1 + k) % 41);
        }
    EXPECT_EQ(ReadFile(rom), expected);
    struct stat st {};
    EXPECT_NE(::lstat(orvandel::JournalPath(rom).c_str(), &st), 0);
}

} // namespace

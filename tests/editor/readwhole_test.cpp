// Reading an open file to its end within a bound, and the two ways a moment is written.
#include "readwhole.h"
#include "scopedenv.h"
#include "tempdir.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

using namespace orvandel;
using testsupport::ScopedEnv;
using testsupport::TempDir;
using testsupport::WriteFile;

namespace {

WholeRead ReadFile(const std::string& path, std::size_t limit)
{
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    EXPECT_GE(fd, 0) << path;
    WholeRead read = ReadToEnd(fd, limit);
    ::close(fd);
    return read;
}

} // namespace

TEST(ReadToEnd, TheLimitIsTheMostThatIsStillRead)
{
    TempDir dir;
    // Larger than one read, so that the bound is met across reads and not only within one.
    const std::size_t limit = 200000;
    struct Case {
        std::size_t size;
        bool tooLarge;
    };
    for (const Case c : {Case{0, false}, Case{limit - 1, false}, Case{limit, false}, Case{limit + 1, true}}) {
        SCOPED_TRACE(c.size);
        std::string bytes(c.size, '\0');
        for (std::size_t i = 0; i < bytes.size(); ++i)
            bytes[i] = static_cast<char>(i * 7 + i / 256);
        WriteFile(dir.file("f"), bytes);
        const WholeRead read = ReadFile(dir.file("f"), limit);
        EXPECT_EQ(read.error, 0);
        EXPECT_EQ(read.tooLarge, c.tooLarge);
        if (!c.tooLarge) {
            EXPECT_EQ(read.bytes, bytes);
        }
    }
}

TEST(ReadToEnd, AFileWithoutEndIsLeftAfterTheLimitAndAFailedReadSaysWhy)
{
    // /dev/zero never ends: the read stops just past the bound instead of filling the memory.
    const WholeRead endless = ReadFile("/dev/zero", std::size_t{1} << 20);
    EXPECT_TRUE(endless.tooLarge);
    EXPECT_EQ(endless.error, 0);
    EXPECT_GT(endless.bytes.size(), std::size_t{1} << 20);
    EXPECT_LE(endless.bytes.size(), (std::size_t{1} << 20) + 65536);

    // A directory opens but cannot be read.
    TempDir dir;
    const WholeRead folder = ReadFile(dir.path().string(), 100);
    EXPECT_EQ(folder.error, EISDIR);
    EXPECT_TRUE(folder.bytes.empty());
}

TEST(TimeText, UtcForTheHistoryAndLocalTimeForPeople)
{
    // 2001-09-09 01:46:40 UTC; in a zone five and a half hours east it is 07:16:40 there.
    const std::time_t when = 1000000000;
    EXPECT_EQ(IsoTimeText(when), "2001-09-09T01:46:40Z");
    {
        const ScopedEnv zone("TZ", "IST-5:30");
        ::tzset();
        EXPECT_EQ(LocalTimeText(when), "2001-09-09 07:16:40");
        EXPECT_EQ(IsoTimeText(when), "2001-09-09T01:46:40Z");
    }
    ::tzset();
}

// The user's state folder: which environment decides it, and how it is made.
#include "romfile.h"
#include "statefolder.h"
#include "tempdir.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

namespace {

using orvandel::UserStateFolder;

TEST(StateFolder, FollowsTheXdgRules)
{
    struct Case {
        const char* xdg;
        const char* home;
        const char* expected;
    };
    // An unset and an empty first variable both fall back to the home folder. When home is
    // relative or unset too, the result is empty.
    const Case cases[] = {
        {"/x/state", "/home/u", "/x/state/orvandel"},
        {nullptr, "/home/u", "/home/u/.local/state/orvandel"},
        {"", "/home/u", "/home/u/.local/state/orvandel"},
        {"relative/state", "/home/u", "/home/u/.local/state/orvandel"}, // ignored, as the rules say
        {nullptr, "relative", ""},
        {nullptr, nullptr, ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(UserStateFolder(c.xdg, c.home), c.expected) << (c.xdg ? c.xdg : "(unset)");
}

TEST(StateFolder, KeysTellFilesApart)
{
    // Both numbers appear as lower-case hex with no prefix, joined by a dash.
    EXPECT_EQ(orvandel::IdentityKey(0x803, 0x1a2b), "803-1a2b");
    EXPECT_NE(orvandel::IdentityKey(1, 23), orvandel::IdentityKey(12, 3));
}

TEST(StateFolder, IsMadeWithItsParentsPrivately)
{
    testsupport::TempDir dir;
    // Neither a nor a/b exists yet, so one call has to create all three levels.
    const std::string folder = dir.file("a/b/orvandel");
    orvandel::MakeStateFolder(folder);
    struct stat st {};
    ASSERT_EQ(::stat(folder.c_str(), &st), 0);
    EXPECT_TRUE(S_ISDIR(st.st_mode));
    // The mask drops the file type bits; 0700 leaves access to the owner alone.
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    orvandel::MakeStateFolder(folder); // already there: fine

    testsupport::WriteFile(dir.file("plain"), "x");
    EXPECT_THROW(orvandel::MakeStateFolder(dir.file("plain")), orvandel::RomError);
    // An empty name is what UserStateFolder returns when it finds no usable folder, so it must end
    // in an error here.
    EXPECT_THROW(orvandel::MakeStateFolder(""), orvandel::RomError);
}

} // namespace

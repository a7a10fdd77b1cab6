// The window and an import interrupted through another name of its ROM (a hard link in another
// folder): loading the ROM through its own name puts the old bytes back and says so, and a
// window that had the ROM open since before refuses to save on top of the pending journal.
#include "interruptedimport.h"
#include "romjournal.h"
#include "scopedenv.h"
#include "windowharness.h"

#include <sys/stat.h>

namespace {

using reliability::Describe;
using Icon = Dialogs::Icon;

constexpr const char* kTable = R"({"attacks": [
    {"index": 1, "name": "Zap", "power": 200},
    {"index": 40, "effect": 5, "flags": 3},
    {"index": 354, "power": 0, "name": "Last"}
]})";

class WindowJournal : public ::testing::Test {
protected:
    WindowJournal() : stateHome("XDG_STATE_HOME", state.path())
    {
        before = testsupport::MakeRom(h.romLayout);
        h.WriteGame(before);
        table = h.folder.WriteRom("table.json", kTable);
        const std::string elsewhere = h.folder.path() + "/elsewhere";
        ::mkdir(elsewhere.c_str(), 0755);
        other = elsewhere + "/other.gba";
        EXPECT_EQ(::link(h.romPath.c_str(), other.c_str()), 0);
    }
    std::int64_t KillImportThroughTheOtherName()
    {
        return reliability::KillImportHalfWay(h.folder.path(), other, table, h.romPath, before);
    }
    [[nodiscard]] bool JournalLeft() const
    {
        struct stat st {};
        return ::lstat(orvandel::JournalPath(other).c_str(), &st) == 0;
    }
    [[nodiscard]] bool SaysItPutBackTheBytes() const
    {
        for (const auto& m : h.dialogs.messages)
            if (m.icon == Icon::Information &&
                m.text.contains(QString::fromStdString("were put back from its journal '" +
                                                       orvandel::JournalPath(other) + "'")))
                return true;
        return false;
    }

    testsupport::TempDir state;
    testsupport::ScopedEnv stateHome;
    reliability::WindowHarness h;
    std::string before, table, other;
};

TEST_F(WindowJournal, LoadingThroughTheOwnNamePutsBackAnImportLeftThroughAnother)
{
    ASSERT_GE(KillImportThroughTheOtherName(), 0);
    ASSERT_TRUE(JournalLeft());
    ASSERT_FALSE(h.Rom() == before);
    ASSERT_TRUE(h.Start());
    h.Load();
    EXPECT_TRUE(SaysItPutBackTheBytes()) << Describe(h.dialogs.messages);
    EXPECT_TRUE(h.Rom() == before) << "the ROM is not as it was before the import";
    EXPECT_FALSE(JournalLeft());
    EXPECT_TRUE(h.EditControlsEnabled(true));
}

TEST_F(WindowJournal, AWindowOpenSinceBeforeSavesNothingOnTopOfThePendingJournal)
{
    ASSERT_TRUE(h.Start());
    h.Load();
    h.ClickRow(3);
    reliability::WindowHarness::Type(h.form->txtPower, "77");
    ASSERT_GE(KillImportThroughTheOtherName(), 0);
    const std::string partly = h.Rom();
    h.dialogs.Clear();
    h.Save();
    ASSERT_EQ(h.dialogs.messages.size(), 1u) << Describe(h.dialogs.messages);
    EXPECT_EQ(h.dialogs.messages[0].icon, Icon::Error);
    EXPECT_TRUE(h.dialogs.messages[0].text.contains(
        QString::fromStdString("its journal '" + orvandel::JournalPath(other) +
                               "' still holds the old bytes it is to put back: nothing was written")))
        << Describe(h.dialogs.messages);
    EXPECT_TRUE(h.Rom() == partly) << "written on top of the pending journal";
    EXPECT_TRUE(JournalLeft());

    // Loading again puts the import's old bytes back, as the message said.
    h.dialogs.Clear();
    h.Load();
    EXPECT_TRUE(SaysItPutBackTheBytes()) << Describe(h.dialogs.messages);
    EXPECT_TRUE(h.Rom() == before);
    EXPECT_FALSE(JournalLeft());
}

} // namespace

// The ROM file broken behind the window's back, between loading it and saving a record, renaming
// an attack, selecting one or loading it again, and while its names are being read: every time
// the user is told why with an error box, never sees a success message, and what is at the ROM's
// path afterwards is exactly what the fault left there. Once the file is back the same action
// succeeds, so a failure leaves no stale state behind.
#include "windowharness.h"

#include <QApplication>
#include <sys/stat.h>

namespace {

using reliability::Describe;
using reliability::ScriptedDialogs;
using reliability::SnapshotDiff;
using reliability::TakeSnapshot;
using testsupport::NameEntryAt;
using testsupport::Put;
using testsupport::RecordAt;
using testsupport::WriteFile;
namespace fs = std::filesystem;

enum class Action { Save, Rename, Select, Reload };

struct Fault {
    const char* name;
    // Breaks the ROM at path; run is the offset of the bytes the action is about to touch.
    void (*inject)(const std::string& path, const std::string& image, std::int64_t run);
    const char* reason;     // what the message of a failed save or rename must say
    const char* readReason; // the same for a failed selection; none when reading still works
    const char* loadReason; // the same for a failed load
};

void ReplaceWith(const std::string& path, std::string_view bytes)
{
    // A new file renamed over the old one, as an external tool saving a copy would do.
    WriteFile(path + ".new", bytes);
    fs::rename(path + ".new", path);
}

const Fault kFaults[] = {
    {"ReadOnly", [](const std::string& p, const std::string&, std::int64_t) { ::chmod(p.c_str(), 0444); },
     "is write-protected: nothing was written.", nullptr, nullptr},
    {"Deleted", [](const std::string& p, const std::string&, std::int64_t) { fs::remove(p); },
     "No such file or directory", "No such file or directory", "No such file or directory"},
    {"TruncatedBeforeTheRun",
     [](const std::string& p, const std::string&, std::int64_t run) {
         fs::resize_file(p, static_cast<std::uintmax_t>(run));
     },
     "past the end of the ROM file", "past the end of the ROM file", "attack data table"},
    {"TruncatedInsideTheRun",
     [](const std::string& p, const std::string&, std::int64_t run) {
         fs::resize_file(p, static_cast<std::uintmax_t>(run + 3));
     },
     "past the end of the ROM file", "past the end of the ROM file", "attack data table"},
    {"ReplacedByAShorterFile",
     [](const std::string& p, const std::string& image, std::int64_t run) {
         ReplaceWith(p, image.substr(0, static_cast<std::size_t>(run + 5)));
     },
     "past the end of the ROM file", "past the end of the ROM file", "attack data table"},
    {"ReplacedByAnEmptyFile",
     [](const std::string& p, const std::string&, std::int64_t) { ReplaceWith(p, ""); },
     "past the end of the ROM file", "past the end of the ROM file",
     "too short to be a GameBoy Advance ROM (0 bytes)"},
    {"FolderInItsPlace",
     [](const std::string& p, const std::string&, std::int64_t) {
         fs::remove(p);
         fs::create_directory(p);
     },
     "could not be opened for writing: Is a directory.", "is not a ROM file (it is a folder or a device).",
     "is not a ROM file (it is a folder, a pipe or a device)."},
    {"DanglingLinkInItsPlace",
     [](const std::string& p, const std::string&, std::int64_t) {
         fs::remove(p);
         fs::create_symlink("moved-away.gba", p);
     },
     "No such file or directory", "No such file or directory", "No such file or directory"},
};

struct Case {
    const Fault* fault;
    Action action;
};

void PrintTo(const Case& c, std::ostream* os)
{
    *os << c.fault->name;
}

std::vector<Case> AllCases()
{
    std::vector<Case> cases;
    for (const Fault& f : kFaults)
        for (const Action a : {Action::Save, Action::Rename, Action::Select, Action::Reload})
            if ((a != Action::Select || f.readReason) && (a != Action::Reload || f.loadReason))
                cases.push_back({&f, a});
    return cases;
}

std::string CaseName(const testing::TestParamInfo<Case>& info)
{
    static const char* const kActions[] = {"Save", "Rename", "Select", "Reload"};
    return std::string(info.param.fault->name) + "Then" + kActions[static_cast<int>(info.param.action)];
}

class RomBrokenAfterLoad : public testing::TestWithParam<Case>, protected reliability::WindowHarness {
protected:
    std::string image;

    void SetUp() override
    {
        image = testsupport::MakeRom(romLayout);
        WriteGame(image);
        ASSERT_TRUE(Start());
        Load();
        ASSERT_TRUE(form->romOpen());
        ASSERT_TRUE(dialogs.messages.empty()) << Describe(dialogs.messages);
    }

    void Restore()
    {
        fs::remove_all(romPath);
        WriteFile(romPath, image);
        ::chmod(romPath.c_str(), 0644);
    }
};

TEST_P(RomBrokenAfterLoad, TellsWhyWritesNothingAndRecovers)
{
    const Case c = GetParam();
    std::int64_t run = 0;
    switch (c.action) {
    case Action::Save:
        ClickRow(3);
        Type(form->txtPower, "81");
        run = RecordAt(romLayout, 3);
        break;
    case Action::Rename:
        ClickRow(4); // selected before the fault, so the double-click reads nothing
        run = NameEntryAt(romLayout, 4);
        break;
    case Action::Select:
    case Action::Reload:
        ClickRow(3);
        run = RecordAt(romLayout, 9);
        break;
    }
    ASSERT_TRUE(dialogs.messages.empty()) << Describe(dialogs.messages);

    c.fault->inject(romPath, image, run);
    const auto before = TakeSnapshot(folder.path());
    switch (c.action) {
    case Action::Save:
        Save();
        break;
    case Action::Rename:
        Rename(4, "Tackle");
        break;
    case Action::Select:
        ClickRow(9);
        break;
    case Action::Reload:
        Load();
        break;
    }

    ASSERT_EQ(dialogs.messages.size(), 1u) << Describe(dialogs.messages);
    const ScriptedDialogs::Message& m = dialogs.messages[0];
    const char* reason = c.action == Action::Select   ? c.fault->readReason
                         : c.action == Action::Reload ? c.fault->loadReason
                                                      : c.fault->reason;
    EXPECT_TRUE(m.text.contains(QString::fromLatin1(reason))) << m.text.toStdString();
    // Long after the file was chosen, the message says which file it means.
    if (c.action != Action::Reload) {
        EXPECT_TRUE(m.text.contains(QString::fromStdString(romPath))) << "the message names the file";
    }
    EXPECT_EQ(m.icon, ScriptedDialogs::Icon::Error);
    EXPECT_EQ(m.title, "Orvandel");
    const auto after = TakeSnapshot(folder.path());
    EXPECT_TRUE(before == after) << "the failed action changed the folder:\n" << SnapshotDiff(before, after);

    // The window still describes the attack whose fields it shows.
    switch (c.action) {
    case Action::Save:
        EXPECT_EQ(form->List1->currentRow(), 3);
        EXPECT_EQ(form->txtPower->text(), "81") << "the user's edit is kept for another try";
        break;
    case Action::Rename:
        EXPECT_EQ(form->List1->currentRow(), 4);
        EXPECT_EQ(form->List1->item(4)->text(), "Move 4");
        break;
    case Action::Select:
        EXPECT_EQ(form->List1->currentRow(), 3);
        EXPECT_EQ(form->txtPower->text(), "3");
        break;
    case Action::Reload:
        // Nothing is left to write to: the old tables do not describe what is there now.
        EXPECT_FALSE(form->romOpen());
        EXPECT_TRUE(EditControlsEnabled(false));
        EXPECT_EQ(form->List1->count(), 0);
        break;
    }

    // With the file back, the same action succeeds and writes exactly its run.
    Restore();
    dialogs.Clear();
    std::string expected = image;
    switch (c.action) {
    case Action::Save:
        Save();
        EXPECT_EQ(reliability::Describe(dialogs.messages), "  [Orvandel, icon 0] Saved!\n");
        Put(expected, RecordAt(romLayout, 3) + 1, "\x51");
        break;
    case Action::Rename:
        Rename(4, "Tackle");
        EXPECT_EQ(reliability::Describe(dialogs.messages), "  [Orvandel, icon 1] Name was saved.\n");
        Put(expected, NameEntryAt(romLayout, 4), std::string("\xCE\xD5\xD7\xDF\xE0\xD9\xFF\0\0\0\0\0\0", 13));
        break;
    case Action::Select:
        ClickRow(9);
        EXPECT_EQ(form->txtPower->text(), "9");
        Type(form->txtPower, "90");
        Save(); // the fields now belong to attack 9, and so does the save
        EXPECT_EQ(reliability::Describe(dialogs.messages), "  [Orvandel, icon 0] Saved!\n");
        Put(expected, RecordAt(romLayout, 9) + 1, "\x5A");
        break;
    case Action::Reload:
        Load();
        EXPECT_TRUE(dialogs.messages.empty()) << Describe(dialogs.messages);
        EXPECT_TRUE(form->romOpen());
        EXPECT_EQ(form->List1->count(), 355);
        EXPECT_EQ(form->List1->currentRow(), 0);
        break;
    }
    EXPECT_EQ(testsupport::ReadFile(romPath), expected);
}

INSTANTIATE_TEST_SUITE_P(Faults, RomBrokenAfterLoad, testing::ValuesIn(AllCases()), CaseName);

// The one moment a load hands control out before the names are read is the question about names
// that do not look right; the file is broken right then, and the user says Yes.
struct DuringLoad {
    const char* name;
    void (*inject)(const std::string& path);
    const char* reason;
};

void PrintTo(const DuringLoad& c, std::ostream* os)
{
    *os << c.name;
}

class RomBrokenWhileLoading : public testing::TestWithParam<DuringLoad>,
                              protected reliability::WindowHarness {};

TEST_P(RomBrokenWhileLoading, TheLoadFailsWithTheReasonAndLeavesNothingOpen)
{
    std::string image = testsupport::MakeRom(romLayout);
    for (int i = 1; i <= 20; ++i)
        Put(image, NameEntryAt(romLayout, i) + 12, "\x42");
    WriteGame(image);
    ASSERT_TRUE(Start());
    std::optional<reliability::Snapshot> before;
    dialogs.onQuestion = [&] {
        GetParam().inject(romPath);
        before = TakeSnapshot(folder.path());
    };
    dialogs.yesNo.push_back(true);
    Load();

    ASSERT_EQ(dialogs.questions.size(), 1u);
    ASSERT_EQ(dialogs.messages.size(), 1u) << Describe(dialogs.messages);
    EXPECT_TRUE(dialogs.messages[0].text.contains(QString::fromLatin1(GetParam().reason)))
        << dialogs.messages[0].text.toStdString();
    EXPECT_EQ(dialogs.messages[0].icon, ScriptedDialogs::Icon::Error);
    EXPECT_FALSE(form->romOpen());
    EXPECT_TRUE(EditControlsEnabled(false));
    EXPECT_EQ(form->List1->count(), 0);
    for (QWidget* w : QApplication::topLevelWidgets())
        EXPECT_TRUE(w == form.get() || !w->isVisible()) << "left open: " << w->objectName().toStdString();
    const auto after = TakeSnapshot(folder.path());
    ASSERT_TRUE(before.has_value());
    EXPECT_TRUE(*before == after) << SnapshotDiff(*before, after);
}

INSTANTIATE_TEST_SUITE_P(
    Faults, RomBrokenWhileLoading,
    testing::Values(
        DuringLoad{"Deleted", [](const std::string& p) { fs::remove(p); }, "No such file or directory"},
        DuringLoad{"CutInsideTheNameTable", [](const std::string& p) { fs::resize_file(p, 0x1000 + 100); },
                   "past the end"},
        DuringLoad{"FolderInItsPlace",
                   [](const std::string& p) {
                       fs::remove(p);
                       fs::create_directory(p);
                   },
                   "is not a ROM file"}),
    [](const testing::TestParamInfo<DuringLoad>& info) { return std::string(info.param.name); });

} // namespace

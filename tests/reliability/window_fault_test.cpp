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
    // The file loaded is still at the path (only its mode or length changed), so putting its
    // bytes back makes it the file loaded again; otherwise another file stands there now.
    bool keepsTheFile = false;
};

const char kReplaced[] = "The ROM file was replaced or changed since it was opened (another program may have "
                         "saved over it). Load it again before saving.";

void ReplaceWith(const std::string& path, std::string_view bytes)
{
    // A new file renamed over the old one, as an external tool saving a copy would do.
    WriteFile(path + ".new", bytes);
    fs::rename(path + ".new", path);
}

// Another game's ROM of the same size, with its name and data tables where this one has them.
std::string OtherGame()
{
    testsupport::RomLayout other;
    other.seed = 23;
    other.gameCode = "AXVE";
    return testsupport::MakeRom(other);
}

const Fault kFaults[] = {
    {"ReadOnly", [](const std::string& p, const std::string&, std::int64_t) { ::chmod(p.c_str(), 0444); },
     "is write-protected: nothing was written.", nullptr, nullptr, true},
    {"Deleted", [](const std::string& p, const std::string&, std::int64_t) { fs::remove(p); },
     "No such file or directory", "No such file or directory", "No such file or directory"},
    // A file of another length is not the file loaded, even where it is the same file cut short.
    {"TruncatedBeforeTheRun",
     [](const std::string& p, const std::string&, std::int64_t run) {
         fs::resize_file(p, static_cast<std::uintmax_t>(run));
     },
     kReplaced, "past the end of the ROM file", "attack data table", true},
    {"TruncatedInsideTheRun",
     [](const std::string& p, const std::string&, std::int64_t run) {
         fs::resize_file(p, static_cast<std::uintmax_t>(run + 3));
     },
     kReplaced, "past the end of the ROM file", "attack data table", true},
    {"ReplacedByAShorterFile",
     [](const std::string& p, const std::string& image, std::int64_t run) {
         ReplaceWith(p, image.substr(0, static_cast<std::size_t>(run + 5)));
     },
     kReplaced, "past the end of the ROM file", "attack data table"},
    {"ReplacedByAnEmptyFile",
     [](const std::string& p, const std::string&, std::int64_t) { ReplaceWith(p, ""); }, kReplaced,
     "past the end of the ROM file", "too short to be a GameBoy Advance ROM (0 bytes)"},
    // Saved over by another program: a file of the same size with tables at the same offsets,
    // which an unchecked write would damage at the old game's offsets.
    {"ReplacedByAnotherGame",
     [](const std::string& p, const std::string&, std::int64_t) { ReplaceWith(p, OtherGame()); }, kReplaced,
     nullptr, nullptr},
    // Even the very same bytes: another file is not the one loaded.
    {"ReplacedByACopyOfItself",
     [](const std::string& p, const std::string& image, std::int64_t) { ReplaceWith(p, image); }, kReplaced,
     nullptr, nullptr},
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

    // Puts the ROM's bytes back: into the file loaded where it is still there, else as a new file.
    void Restore(bool intoTheFileLoaded)
    {
        if (!intoTheFileLoaded) fs::remove_all(romPath);
        ::chmod(romPath.c_str(), 0644);
        WriteFile(romPath, image);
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
    // Long after the file was chosen, the message says which file it means; the one sentence
    // for a replaced file stands alone.
    if (reason == kReplaced) {
        EXPECT_EQ(m.text, kReplaced);
    } else if (c.action != Action::Reload) {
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

    // With the bytes back in the file loaded, the same action succeeds and writes exactly its
    // run. Put into a new file they are not the file loaded (unless the file system happens to
    // give it the old one's inode again), so the ROM is loaded again first.
    Restore(c.fault->keepsTheFile);
    dialogs.Clear();
    if (!c.fault->keepsTheFile && c.action != Action::Reload) {
        Load();
        ASSERT_TRUE(form->romOpen());
        ClickRow(3);
        if (c.action == Action::Save) Type(form->txtPower, "81");
        ASSERT_TRUE(dialogs.messages.empty()) << Describe(dialogs.messages);
    }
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
        // Cut in place: the same file, changed since it was checked, is opened no further.
        DuringLoad{"CutInsideTheNameTable", [](const std::string& p) { fs::resize_file(p, 0x1000 + 100); },
                   "replaced or changed since it was opened"},
        DuringLoad{"FolderInItsPlace",
                   [](const std::string& p) {
                       fs::remove(p);
                       fs::create_directory(p);
                   },
                   "is not a ROM file"}),
    [](const testing::TestParamInfo<DuringLoad>& info) { return std::string(info.param.name); });

} // namespace

// The main window before any ROM: start-up with its settings lists and profile folder, and the
// layout of both windows.
#include "formfixture.h"
#include "frmloading.h"
#include "openfiledialog.h"

#include <QApplication>
#include <QGroupBox>
#include <QLabel>
#include <QSignalSpy>
#include <filesystem>

using testsupport::WriteFile;
namespace fs = std::filesystem;

namespace {

// Both messages are compared whole, the \r\n included, so a change of wording in the window has to
// be made here too, and in form1_userlists_test.cpp, which spells out the Effects.dat text itself.
const QString kEffectsMissing = "Settings file 'Effects.dat' not found.\r\nPlease re-download.";
const QString kTargetsMissing = "Settings file 'Targets.dat' not found.\r\nPlease re-download.";

// Reads the entries by index, so blank ones and their positions are kept; what stands in the edit
// field of the box plays no part.
QStringList Items(const QComboBox* box)
{
    QStringList items;
    for (int i = 0; i < box->count(); ++i)
        items << box->itemText(i);
    return items;
}

} // namespace

using StartUp = FormTest;

TEST_F(StartUp, CreatesTheProfileFolderAndFillsTheChoosers)
{
    // fs::remove takes a folder only while it is empty and throws on a full one, so this has to
    // come before any profile is written.
    fs::remove(fs::path(folder.path()) / "ini");
    ASSERT_TRUE(Start());
    EXPECT_TRUE(fs::is_directory(fs::path(folder.path()) / "ini"));
    EXPECT_TRUE(dialogs.messages.empty());
    EXPECT_TRUE(dialogs.endedWith.empty());
    EXPECT_EQ(form->cmbEffect->count(), testsupport::kFixtureEffects);
    EXPECT_EQ(form->cmbEffect->itemText(19), "Effect 19");
    EXPECT_EQ(Items(form->cmbTarget).size(), testsupport::kFixtureTargets);
    EXPECT_EQ(form->cmbTarget->itemText(0), "Target 0");
    // A QComboBox makes its first entry current when it is filled, so an empty text here shows
    // that start-up leaves no effect chosen.
    EXPECT_EQ(form->cmbEffect->currentText(), "");
}

TEST_F(StartUp, LeavesAnExistingProfileFolderAlone)
{
    // The text is no real profile, and start-up still succeeds with it: only the bytes matter
    // here, which must come through unchanged.
    folder.WriteProfile("BPEE", "keep");
    ASSERT_TRUE(Start());
    EXPECT_EQ(testsupport::ReadFile(folder.profile("BPEE")), "keep");
}

TEST_F(StartUp, MissingSettingsListsAreReportedInOrderAndEndTheProgram)
{
    struct Case {
        bool removeEffects, removeTargets;
        std::vector<QString> messages;
    };
    // With both files gone the user sees both messages, Effects first, rather than only the first
    // one found.
    const Case cases[] = {
        {true, false, {kEffectsMissing}},
        {false, true, {kTargetsMissing}},
        {true, true, {kEffectsMissing, kTargetsMissing}},
    };
    // Each case gets its own folder, script and window, so messages and exit codes cannot add up
    // across cases. The script is declared before the window and so outlives it.
    for (const Case& c : cases) {
        testsupport::ProgramFolder dir;
        if (c.removeEffects) fs::remove(dir.file("Effects.dat"));
        if (c.removeTargets) fs::remove(dir.file("Targets.dat"));
        ScriptedDialogs script;
        Form1 window(QString::fromStdString(dir.path()), script);
        EXPECT_FALSE(window.Form_Load());
        EXPECT_EQ(script.texts(), c.messages);
        for (const auto& m : script.messages) {
            EXPECT_EQ(m.icon, Dialogs::Icon::Error);
            EXPECT_EQ(m.title, "Orvandel");
        }
        // One exit with code 1 even where two messages were shown.
        EXPECT_EQ(script.endedWith, std::vector<int>{1});
        EXPECT_FALSE(window.isVisible());
        // In the first case Targets.dat is there and its chooser still stays empty, so both files
        // are checked for before either is read.
        EXPECT_EQ(window.cmbEffect->count(), 0); // neither list is read
        EXPECT_EQ(window.cmbTarget->count(), 0);
    }
}

TEST_F(StartUp, ReadsEveryLineOfTheListsAsAnEntry)
{
    // CR LF, a lone CR and a lone LF each end a line, and an end at the very end of the file adds
    // no entry. A blank line in between stays, since an entry's position is the value it stands
    // for: "A", "", "B" puts B at 2, and dropping the blank would move it to 1. Bytes above 0x7F
    // are single characters, not UTF-8: 0xE9 is é and 0xB7 is the middle dot. An empty file gives
    // an empty chooser and no message.
    const std::pair<std::string, QStringList> cases[] = {
        {"", {}},
        {"A\r\n\r\nB\r\n", {"A", "", "B"}},
        {"A\r\nB", {"A", "B"}},
        {"A\rB\nC", {"A", "B", "C"}},
        {"Pok\xE9 Ball \xB7\r\n", {QString::fromUtf8("Poké Ball ·")}},
    };
    for (const auto& [bytes, entries] : cases) {
        testsupport::ProgramFolder dir;
        WriteFile(dir.file("Effects.dat"), bytes);
        WriteFile(dir.file("Targets.dat"), bytes);
        ScriptedDialogs script;
        Form1 window(QString::fromStdString(dir.path()), script);
        ASSERT_TRUE(window.Form_Load());
        EXPECT_EQ(Items(window.cmbEffect), entries) << bytes;
        EXPECT_EQ(Items(window.cmbTarget), entries) << bytes;
        EXPECT_TRUE(script.messages.empty());
    }
}

TEST_F(StartUp, UnreadableListOrProfileFolderEndsWithAClearMessage)
{
    fs::remove(folder.file("Targets.dat"));
    // A folder of that name passes for an existing file and fails only when read, which leads to
    // the other message. The file has to be removed first, as create_directory does not replace
    // it.
    fs::create_directory(folder.file("Targets.dat"));
    EXPECT_FALSE(Start());
    ASSERT_EQ(dialogs.messages.size(), 1u);
    EXPECT_TRUE(dialogs.messages[0].text.contains("Targets.dat' could not be read: Is a directory"))
        << dialogs.messages[0].text.toStdString();
    EXPECT_EQ(dialogs.messages[0].icon, Dialogs::Icon::Error);
    EXPECT_EQ(dialogs.endedWith, std::vector<int>{1});

    // A program folder that cannot hold a profile folder: the only message is about that.
    WriteFile(folder.file("plain"), "");
    ScriptedDialogs script;
    Form1 window(QString::fromStdString(folder.file("plain")), script);
    EXPECT_FALSE(window.Form_Load());
    // Both lists are missing under this path as well, so a single message shows that the profile
    // folder is dealt with before them.
    ASSERT_EQ(script.messages.size(), 1u);
    EXPECT_TRUE(script.messages[0].text.startsWith("The profile folder"))
        << script.messages[0].text.toStdString();
    EXPECT_EQ(script.endedWith, std::vector<int>{1});
}

using Layout = FormTest;

TEST_F(Layout, MainWindowIsFixedTitledAndHasNoMinimizeOrMaximize)
{
    ASSERT_TRUE(Start());
    EXPECT_EQ(form->objectName(), "Form1");
    EXPECT_EQ(form->windowTitle(), "Orvandel");
    EXPECT_EQ(form->size(), QSize(225, 462));
    // Equal minimum and maximum sizes are what keep the user from resizing the window; the size
    // alone would not show that.
    EXPECT_EQ(form->minimumSize(), QSize(225, 462));
    EXPECT_EQ(form->maximumSize(), QSize(225, 462));
    EXPECT_FALSE(form->windowFlags() & Qt::WindowMinimizeButtonHint);
    EXPECT_FALSE(form->windowFlags() & Qt::WindowMaximizeButtonHint);
    EXPECT_TRUE(form->windowFlags() & Qt::WindowCloseButtonHint);
}

TEST_F(Layout, EveryControlAtItsPlaceWithItsTextAndState)
{
    ASSERT_TRUE(Start());
    struct Control {
        const char* name;
        const char* parent;
        QRect geometry;
        const char* text;
        bool enabled;
    };
    // Geometry is relative to the parent: List1 at (8, 16) in Frame1 at (8, 40) lies at (16, 56)
    // in the window. The frames are enabled while their controls are not, so each control is
    // disabled by itself and not through its frame.
    const Control controls[] = {
        {"Command2", "Form1", {8, 8, 209, 25}, "&Load ROM", true},
        {"Frame1", "Form1", {8, 40, 209, 241}, "Attack", true},
        {"List1", "Frame1", {8, 16, 193, 212}, "", false},
        {"Frame2", "Form1", {8, 288, 49, 41}, "Power", true},
        {"txtPower", "Frame2", {8, 16, 33, 19}, "", false},
        {"Frame3", "Form1", {64, 288, 97, 41}, "Type", true},
        {"cmbType", "Frame3", {8, 16, 81, 21}, "", false},
        {"Frame5", "Form1", {168, 288, 49, 41}, "PP", true},
        {"txtPP", "Frame5", {8, 16, 33, 19}, "", false},
        {"Frame4", "Form1", {8, 336, 49, 41}, "Acc.", true},
        {"txtAcc", "Frame4", {8, 16, 33, 19}, "", false},
        {"Frame6", "Form1", {64, 336, 153, 41}, "Effect", true},
        {"cmbEffect", "Frame6", {8, 16, 137, 21}, "", false},
        {"Frame7", "Form1", {8, 384, 209, 41}, "Target", true},
        {"cmbTarget", "Frame7", {8, 16, 193, 21}, "", false},
        {"Command1", "Form1", {8, 432, 209, 25}, "&Save", false},
    };
    for (const Control& c : controls) {
        // The lookup goes by object name at any depth, so the names set on the widgets matter
        // here, not the members of the form.
        const auto* w = form->findChild<QWidget*>(c.name);
        ASSERT_NE(w, nullptr) << c.name;
        EXPECT_EQ(w->parentWidget()->objectName(), c.parent) << c.name;
        EXPECT_EQ(w->geometry(), c.geometry) << c.name;
        EXPECT_EQ(w->isEnabled(), c.enabled) << c.name;
        // Stays empty for a widget of no kind listed below, which is what the table expects of
        // List1.
        QString text;
        if (const auto* b = qobject_cast<const QPushButton*>(w))
            text = b->text();
        else if (const auto* g = qobject_cast<const QGroupBox*>(w))
            text = g->title();
        else if (const auto* e = qobject_cast<const QLineEdit*>(w))
            text = e->text();
        else if (const auto* box = qobject_cast<const QComboBox*>(w))
            text = box->currentText();
        EXPECT_EQ(text, c.text) << c.name;
    }
    EXPECT_EQ(form->List1->count(), 0);
    // A row's number is the number of its attack record, so sorting the list would make a click
    // edit another attack.
    EXPECT_FALSE(form->List1->isSortingEnabled());
    EXPECT_EQ(form->focusWidget(), form->Command2);
    for (QComboBox* box : {form->cmbType, form->cmbEffect, form->cmbTarget}) {
        // Editable with NoInsert: the user may type freely, but typed text never becomes an entry,
        // so the positions keep their meaning.
        EXPECT_TRUE(box->isEditable()) << box->objectName().toStdString();
        EXPECT_EQ(box->insertPolicy(), QComboBox::NoInsert);
    }
    // 32767 is QLineEdit's own default limit; a shorter one, set to fit a number, would cut input
    // off unseen and fails here.
    for (QLineEdit* field : {form->txtPower, form->txtAcc, form->txtPP})
        EXPECT_GE(field->maxLength(), 32767) << field->objectName().toStdString();
}

TEST_F(Layout, TypeChooserHoldsTheEighteenTypesInValueOrder)
{
    ASSERT_TRUE(Start());
    // The position is the type's value, so "Unknown" must keep place 9: without it Fire would move
    // from 10 to 9, and each type after it down by one.
    const QStringList types{"Normal", "Fighting", "Flying",  "Poison",  "Ground", "Rock",
                            "Bug",    "Ghost",    "Steel",   "Unknown", "Fire",   "Water",
                            "Grass",  "Electric", "Psychic", "Ice",     "Dragon", "Dark"};
    EXPECT_EQ(Items(form->cmbType), types);
    EXPECT_EQ(form->cmbType->itemText(9), "Unknown");
}

TEST_F(Layout, TabOrderEndsWithSaveThenTarget)
{
    ASSERT_TRUE(Start());
    const QStringList expected{"Command2", "List1",     "txtPower", "cmbType",  "txtPP",
                               "txtAcc",   "cmbEffect", "Command1", "cmbTarget"};
    QStringList chain;
    QWidget* w = form->Command2;
    // The focus chain is a ring that also holds frames and inner widgets, so one round is walked
    // from Command2 and only the expected names are kept. Disabled controls are in it too, so no
    // ROM is needed.
    do {
        if (expected.contains(w->objectName()) && !chain.contains(w->objectName())) chain << w->objectName();
        w = w->nextInFocusChain();
    } while (w != form->Command2);
    EXPECT_EQ(chain, expected);
}

TEST_F(Layout, TabFromEffectGoesToSaveAndThenToTarget)
{
    WriteGame();
    ASSERT_TRUE(Start());
    form->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(form.get()));
    Load();
    // Disabled controls are passed over by Tab, so the ROM has to be open before the keys below
    // can reach them.
    ASSERT_TRUE(form->romOpen());
    ASSERT_TRUE(QTest::qWaitForWindowActive(form.get())); // back from the loading window
    // The focus may be on the control or on a widget inside it, such as the line edit of an
    // editable chooser; either counts.
    const auto focusedIn = [](QWidget* control) {
        QWidget* f = QApplication::focusWidget();
        return f == control || control->isAncestorOf(f);
    };
    form->txtAcc->setFocus();
    // Keys go to whichever widget has the focus at that moment, so it is looked up anew for each
    // Tab. The last one wraps round from the target chooser to the load button.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    EXPECT_TRUE(focusedIn(form->cmbEffect));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    EXPECT_TRUE(focusedIn(form->Command1));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    EXPECT_TRUE(focusedIn(form->cmbTarget));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    EXPECT_TRUE(focusedIn(form->Command2));
}

TEST_F(Layout, OpenFileDialogTitleAndFilters)
{
    ASSERT_TRUE(Start());
    auto* dialog = form->findChild<OpenFileDialog*>("CommonDialog1");
    ASSERT_NE(dialog, nullptr);
    // The click runs the load at once, so the answer, here a cancel, must be queued before it.
    dialogs.fileAnswers.push_back(std::nullopt);
    QTest::mouseClick(form->Command2, Qt::LeftButton);
    ASSERT_EQ(dialogs.fileRequests.size(), 1u);
    EXPECT_EQ(dialogs.fileRequests[0].title, QString::fromUtf8("Open a Pokémon ROM..."));
    // Lists compare in order, so the patterns must start with *.agb although the label names *.gba
    // first.
    const QList<FileFilter> filters{{"GameBoy Advance ROMs (*.gba;*.agb;*.bin)", {"*.agb", "*.gba", "*.bin"}},
                                    {"All files (*.*)", {"*"}}};
    EXPECT_EQ(dialogs.fileRequests[0].filters, filters);
    EXPECT_EQ(dialogs.fileRequests[0].fileName, "");
    // Cancelled at the first use: no message, nothing enabled, the name still empty.
    EXPECT_TRUE(dialogs.messages.empty());
    EXPECT_TRUE(EditControlsEnabled(false));
    EXPECT_EQ(dialog->FileName, "");
}

TEST_F(Layout, AccessKeysPressTheButtons)
{
    WriteGame();
    ASSERT_TRUE(Start());
    form->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(form.get()));
    dialogs.fileAnswers.push_back(QString::fromStdString(romPath));
    // An access key clicks its button as a mouse would, shown pressed for a moment first.
    QSignalSpy loadClicked(form->Command2, &QPushButton::clicked);
    // The key goes to the window and not to the button, so the shortcut itself has to find the
    // button.
    QTest::keyClick(form->windowHandle(), Qt::Key_L, Qt::AltModifier);
    EXPECT_TRUE(form->Command2->isDown());
    // The click comes only after the short pressed state, so the event loop has to run before the
    // load can be checked. The spy is set up before the key so that the signal cannot be missed.
    ASSERT_TRUE(loadClicked.wait());
    ASSERT_EQ(dialogs.fileRequests.size(), 1u);
    ASSERT_TRUE(form->romOpen());
    QSignalSpy saveClicked(form->Command1, &QPushButton::clicked);
    QTest::keyClick(form->windowHandle(), Qt::Key_S, Qt::AltModifier);
    ASSERT_TRUE(saveClicked.wait());
    // The save's message is the only one, so the load before it reported nothing.
    EXPECT_EQ(dialogs.texts(), std::vector<QString>{"Saved!"});
}

TEST_F(Layout, LoadingWindow)
{
    frmLoading loading;
    EXPECT_EQ(loading.windowTitle(), "Loading...");
    EXPECT_EQ(loading.size(), QSize(121, 65));
    EXPECT_EQ(loading.minimumSize(), loading.maximumSize());
    EXPECT_FALSE(loading.windowFlags() & Qt::WindowMinimizeButtonHint);
    EXPECT_FALSE(loading.windowFlags() & Qt::WindowMaximizeButtonHint);
    // QFont gives back the family asked for, not the one the system puts in its place, so this
    // holds without Tahoma installed.
    EXPECT_EQ(loading.font().family(), "Tahoma");
    // The size is a fraction, which pointSize() would round, hence pointSizeF().
    EXPECT_DOUBLE_EQ(loading.font().pointSizeF(), 8.25);
    const auto* label = loading.findChild<QLabel*>("Label1");
    ASSERT_NE(label, nullptr);
    EXPECT_EQ(label->text(), "Loading...");
    EXPECT_EQ(label->geometry(), QRect(24, 24, 73, 17));
    EXPECT_FALSE(loading.isModal());
}

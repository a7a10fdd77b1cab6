// The real Qt dialogs behind the dialogs interface, answered by a timer from inside their own
// event loop, and one whole session of the main window through them.
#include "attackdetailsdialog.h"
#include "formfixture.h"
#include "openfiledialog.h"
#include "qtdialogs.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QFileSystemModel>
#include <QInputDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTimer>
#include <functional>

namespace {

// Calls answer with the first modal dialog of type T that shows up; the timer polls from the
// event loop that the dialog's exec() runs, so no answer depends on how long anything takes.
template <typename T> void WhenShown(std::function<void(T*)> answer)
{
    // The timer has no parent, so it owns its own end: the handler below deletes it once the
    // dialog has been found.
    auto* timer = new QTimer;
    // Timer and answer are captured by value because this function has returned long before the
    // first tick. What an answer itself captures by reference stays alive, since the test is still
    // blocked in the call that shows the dialog.
    QObject::connect(timer, &QTimer::timeout, [timer, answer] {
        // The cast gives null both when no modal dialog is up and when the active one is of
        // another type, so the poll simply goes on. That lets an answer for a message box be armed
        // while an input dialog is still open.
        auto* dialog = qobject_cast<T*>(QApplication::activeModalWidget());
        if (!dialog || !dialog->isVisible()) return;
        // The timer stops before the answer runs, because an answer that processes events would
        // let it tick again and answer twice. Deletion is deferred since the timer is still
        // emitting this signal, and the handler with its copy of the answer lives in that
        // connection.
        timer->stop();
        timer->deleteLater();
        answer(dialog);
    });
    // Nothing ticks until an event loop runs. WhenShown therefore has to be called before the call
    // that opens the dialog, as that call does not return until the dialog is closed.
    timer->start(5);
}

} // namespace

// Runs one box for each icon and reads it back from inside. The title travels with the icon in the
// table, so each round checks its own pair.
TEST(QtDialogsTest, MessageBoxesShowTextTitleAndIcon)
{
    const std::tuple<Dialogs::Icon, QMessageBox::Icon, QString> cases[] = {
        {Dialogs::Icon::Error, QMessageBox::Critical, "Offset error"},
        {Dialogs::Icon::Information, QMessageBox::Information, "Orvandel"},
        {Dialogs::Icon::None, QMessageBox::NoIcon, "Orvandel"},
    };
    for (const auto& [icon, qtIcon, title] : cases) {
        QtDialogs dialogs;
        // Expectations inside the answer count for nothing if the answer never runs. This flag
        // turns a box that was never shown into a failure.
        bool seen = false;
        // The init captures copy the two values out of the structured binding, whose names a C++17
        // lambda cannot capture directly. The rest is taken by reference, which holds because
        // MsgBox returns before this round of the loop ends.
        WhenShown<QMessageBox>([&, qtIcon = qtIcon, title = title](QMessageBox* box) {
            seen = true;
            EXPECT_EQ(box->text(), "Settings file 'Effects.dat' not found.\nPlease re-download.");
            EXPECT_EQ(box->windowTitle(), title);
            EXPECT_EQ(box->icon(), qtIcon);
            EXPECT_EQ(box->standardButtons(), QMessageBox::Ok);
            box->button(QMessageBox::Ok)->click();
        });
        // The text goes in with CR LF and is expected in the box with a bare LF, so MsgBox has to
        // convert the line break on the way.
        dialogs.MsgBox(nullptr, "Settings file 'Effects.dat' not found.\r\nPlease re-download.", icon, title);
        EXPECT_TRUE(seen);
    }
}

// Return presses whichever button is the default, so the first question proves the default by its
// result as well as by the button's identity. The second question clicks Yes, to show that false
// is not simply the answer to everything.
TEST(QtDialogsTest, QuestionDefaultsToNo)
{
    QtDialogs dialogs;
    WhenShown<QMessageBox>([](QMessageBox* box) {
        EXPECT_EQ(box->standardButtons(), QMessageBox::Yes | QMessageBox::No);
        EXPECT_EQ(box->defaultButton(), box->button(QMessageBox::No));
        EXPECT_EQ(box->icon(), QMessageBox::Warning);
        EXPECT_EQ(box->windowTitle(), "Orvandel");
        // The key goes to the box itself and not to a button, so it is the box that picks the
        // default one.
        QTest::keyClick(box, Qt::Key_Return);
    });
    EXPECT_FALSE(dialogs.AskYesNo(nullptr, "Open it anyway?", "Orvandel"));
    WhenShown<QMessageBox>([](QMessageBox* box) { box->button(QMessageBox::Yes)->click(); });
    EXPECT_TRUE(dialogs.AskYesNo(nullptr, "Open it anyway?", "Orvandel"));
}

// The mirror of the test above, with the optional last argument given. Return now yields true, and
// a click on No still yields false, so the argument moves the default without changing what the
// buttons mean.
TEST(QtDialogsTest, AQuestionCanDefaultToYes)
{
    QtDialogs dialogs;
    WhenShown<QMessageBox>([](QMessageBox* box) {
        EXPECT_EQ(box->standardButtons(), QMessageBox::Yes | QMessageBox::No);
        EXPECT_EQ(box->defaultButton(), box->button(QMessageBox::Yes));
        QTest::keyClick(box, Qt::Key_Return);
    });
    EXPECT_TRUE(dialogs.AskYesNo(nullptr, "Open the ROM with them?", "Orvandel", Dialogs::Answer::Yes));
    WhenShown<QMessageBox>([](QMessageBox* box) { box->button(QMessageBox::No)->click(); });
    EXPECT_FALSE(dialogs.AskYesNo(nullptr, "Open the ROM with them?", "Orvandel", Dialogs::Answer::Yes));
}

// Covers both ways out of the input dialog. The prompt's CR LF arrives as LF, as in the message
// box, and the last argument is the text the field starts with.
TEST(QtDialogsTest, InputBoxGivesTheTypedTextOrEmptyOnCancel)
{
    QtDialogs dialogs;
    WhenShown<QInputDialog>([](QInputDialog* input) {
        EXPECT_EQ(input->labelText(), "Enter a new attack name\nIt can only be 11 characters long.");
        EXPECT_EQ(input->windowTitle(), "New attack name");
        EXPECT_EQ(input->textValue(), "Move 5");
        input->setTextValue("Tackle");
        input->accept();
    });
    EXPECT_EQ(dialogs.InputBox(nullptr, "Enter a new attack name\r\nIt can only be 11 characters long.",
                               "New attack name", "Move 5"),
              "Tackle");
    // Cancelling gives an empty string and not the preset "Move 5", so a caller can't tell a
    // cancelled dialog from an emptied field.
    WhenShown<QInputDialog>([](QInputDialog* input) { input->reject(); });
    EXPECT_EQ(dialogs.InputBox(nullptr, "p", "t", "Move 5"), "");
}

// Looks inside the open dialog to tell two things apart that Qt normally ties together: the text
// shown for a filter and the patterns it applies. Then it follows one chosen file out to the
// returned path.
TEST(QtDialogsTest, OpenFileDialogShowsOurFilterTextsAndListsTheirPatterns)
{
    testsupport::TempDir dir;
    for (const char* name : {"a.gba", "b.agb", "c.bin", "d.txt"})
        testsupport::WriteFile(dir.file(name), "x");
    // The patterns are listed in another order than in the text, .agb before .gba. The model's
    // list below can therefore match only if it was taken from the patterns and not read out of
    // the text in brackets.
    const QList<FileFilter> filters{{"GameBoy Advance ROMs (*.gba;*.agb;*.bin)", {"*.agb", "*.gba", "*.bin"}},
                                    {"All files (*.*)", {"*"}}};
    QtDialogs dialogs;
    WhenShown<QFileDialog>([&](QFileDialog* dialog) {
        EXPECT_EQ(dialog->windowTitle(), QString::fromUtf8("Open a Pokémon ROM..."));
        EXPECT_EQ(dialog->fileMode(), QFileDialog::ExistingFile);
        // The combo box and the file system model are parts of Qt's own file dialog, found by
        // object name and by type. A dialog drawn by the desktop would have neither.
        auto* types = dialog->findChild<QComboBox*>("fileTypeCombo");
        ASSERT_NE(types, nullptr);
        ASSERT_EQ(types->count(), 2);
        EXPECT_EQ(types->itemText(0), "GameBoy Advance ROMs (*.gba;*.agb;*.bin)");
        EXPECT_EQ(types->itemText(1), "All files (*.*)");
        EXPECT_EQ(types->currentIndex(), 0);
        auto* model = dialog->findChild<QFileSystemModel*>();
        ASSERT_NE(model, nullptr);
        EXPECT_EQ(model->nameFilters(), (QStringList{"*.agb", "*.gba", "*.bin"}));
        // The filter is picked by the string the dialog itself holds, which need not equal the
        // text in the combo box. After the switch the model has to list by "*".
        dialog->selectNameFilter(dialog->nameFilters().at(1));
        EXPECT_EQ(model->nameFilters(), QStringList{"*"});
        dialog->selectFile(QString::fromStdString(dir.file("b.agb")));
        // The method is protected in QFileDialog but public in QDialog, hence the cast. The call
        // is virtual, so QFileDialog's own handling of the selected file still runs.
        static_cast<QDialog*>(dialog)->accept(); // QFileDialog hides it, the user presses Open
    });
    // The call starts out on a.gba while the answer selects b.agb, so the path that comes back
    // must be the user's choice and not the suggestion.
    const auto chosen = dialogs.GetOpenFileName(nullptr, QString::fromUtf8("Open a Pokémon ROM..."), filters,
                                                QString::fromStdString(dir.file("a.gba")), {});
    ASSERT_TRUE(chosen.has_value());
    EXPECT_EQ(chosen->toStdString(), dir.file("b.agb"));

    // With no file name yet it opens in the folder it is given.
    const QString folder = QString::fromStdString(dir.path().string());
    // The dialog is cancelled and returns nothing, so the folder it opened in has to be noted
    // while it is still up.
    QString shownFolder;
    WhenShown<QFileDialog>([&](QFileDialog* dialog) {
        shownFolder = dialog->directory().absolutePath();
        dialog->reject();
    });
    // An empty file name together with a folder is the case under test. Cancelling gives an empty
    // optional.
    EXPECT_FALSE(dialogs.GetOpenFileName(nullptr, "t", filters, {}, folder).has_value());
    EXPECT_EQ(shownFolder, folder);
}

// No main loop runs here, so EndProgram can only record that the program is to end and with which
// status. Whoever would start the loop can ask ended() and exitStatus() first.
TEST(QtDialogsTest, EndProgramBeforeTheMainLoopIsLeftToMain)
{
    QtDialogs dialogs;
    EXPECT_FALSE(dialogs.ended());
    dialogs.EndProgram(3);
    EXPECT_TRUE(dialogs.ended());
    EXPECT_EQ(dialogs.exitStatus(), 3);
    // Later dialogs still wait for their answer.
    bool seen = false;
    // A dialog runs an event loop of its own. If the recorded end kept that loop from running, the
    // box would return unanswered and the flag would stay false.
    WhenShown<QMessageBox>([&seen](QMessageBox* box) {
        seen = true;
        box->button(QMessageBox::Ok)->click();
    });
    dialogs.MsgBox(nullptr, "still here", Dialogs::Icon::None, "Orvandel");
    EXPECT_TRUE(seen);
}

TEST(QtDialogsTest, EndProgramEndsTheRunningMainLoopWithItsStatus)
{
    QtDialogs dialogs;
    // The zero timer fires only once exec() is processing events, so EndProgram(4) is called with
    // the loop running. Called directly, it would be the case of the test above.
    QTimer::singleShot(0, [&dialogs] { dialogs.EndProgram(4); });
    EXPECT_EQ(QApplication::exec(), 4);
}

// Open, save and rename with the real dialogs answering.
TEST(QtDialogsTest, AWholeSessionThroughTheRealDialogs)
{
    testsupport::ProgramFolder folder;
    testsupport::RomLayout romLayout;
    // The image stays in memory as the expected content of the file. Each write the program should
    // make is repeated on it by hand, and then the two are compared whole.
    std::string image = testsupport::MakeRom(romLayout);
    folder.WriteProfile("BPEE", testsupport::ProfileText(romLayout));
    const std::string rom = folder.WriteRom("game.gba", image);
    QtDialogs dialogs;
    Form1 form(QString::fromStdString(folder.path()), dialogs);
    ASSERT_TRUE(form.Form_Load());
    form.show();

    // Armed before the click, because the click does not return until the file dialog has been
    // answered.
    WhenShown<QFileDialog>([&rom](QFileDialog* dialog) {
        dialog->selectFile(QString::fromStdString(rom));
        static_cast<QDialog*>(dialog)->accept(); // QFileDialog hides it, the user presses Open
    });
    QTest::mouseClick(form.Command2, Qt::LeftButton);
    ASSERT_EQ(form.CommonDialog1->FileName.toStdString(), rom);
    // One row per attack, numbered 0 to 354, so the row number is the attack number.
    ASSERT_EQ(form.List1->count(), 355);

    form.List1->setCurrentRow(1);
    // The answer for the message box is armed inside the answer for the input dialog. While the
    // input dialog is active the inner poll finds the wrong type and waits; it matches once the
    // box that follows the accepted name is up.
    WhenShown<QInputDialog>([](QInputDialog* input) {
        input->setTextValue("POUND");
        WhenShown<QMessageBox>([](QMessageBox* box) {
            EXPECT_EQ(box->text(), "Name was saved.");
            EXPECT_EQ(box->icon(), QMessageBox::Information);
            box->button(QMessageBox::Ok)->click();
        });
        input->accept();
    });
    form.List1_DblClick();
    // The five letters are followed by the end mark FF and seven zero bytes, 5 + 1 + 7 = 13, the
    // whole name entry. The length is passed explicitly, as a string built from the literal alone
    // would stop at the first zero byte.
    testsupport::Put(image, testsupport::NameEntryAt(romLayout, 1),
                     std::string("\xCA\xC9\xCF\xC8\xBE\xFF\0\0\0\0\0\0\0", 13));
    // Comparing the whole file also shows that nothing outside this name entry was touched.
    EXPECT_EQ(testsupport::ReadFile(rom), image);
    EXPECT_EQ(form.List1->item(1)->text(), "POUND");
    EXPECT_FALSE(dialogs.ended());
}

// The details dialog as the user sees it: the whole record in its controls, the bytes read-only
// and selectable, a change typed into one field and Save, then Escape.
TEST(QtDialogsTest, TheDetailsDialogShowsTheRecordAndHandsBackOnlyWhatWasTyped)
{
    AttackDetails details;
    details.title = QString::fromUtf8("Attack 5 — Pound");
    // effect 1, power 80, type 0, accuracy 100, PP 120 (above the window's 99), chance 200,
    // target 9 (beyond the list), priority -100, flags 0xC1.
    details.record =
        orvandel::ParseFullRecord(std::string("\x01\x50\x00\x64\x78\xC8\x09\x9C\xC1\x7B\xDE\x27", 12));
    details.effects = {"Hit", "Sleep"};
    for (const char* name : orvandel::kTypeNames)
        details.types << QString::fromLatin1(name);
    details.targets = {"Foe", "Self"};
    QtDialogs dialogs;
    bool seen = false;
    WhenShown<QDialog>([&](QDialog* dialog) {
        seen = true;
        EXPECT_EQ(dialog->windowTitle(), QString::fromUtf8("Attack 5 — Pound"));
        EXPECT_TRUE(dialog->isModal());
        EXPECT_EQ(dialog->findChild<QComboBox*>("cmbEffect")->currentText(), "Sleep");
        EXPECT_EQ(dialog->findChild<QComboBox*>("cmbTarget")->currentText().toStdString(),
                  orvandel::UnlistedChoiceText(9));
        // A spin box clamps a value above its maximum. PP has to show 120 as stored, or opening
        // and saving the record would quietly change it.
        EXPECT_EQ(dialog->findChild<QSpinBox*>("spnPP")->value(), 120);
        EXPECT_EQ(dialog->findChild<QSpinBox*>("spnChance")->value(), 200);
        // The priority byte is signed: 9C is 156, and 156 - 256 = -100. The range is widened
        // downwards for it, while the upper end stays at 7.
        EXPECT_EQ(dialog->findChild<QSpinBox*>("spnPriority")->value(), -100);
        EXPECT_EQ(dialog->findChild<QSpinBox*>("spnPriority")->maximum(), 7);
        // The flags C1 are 1100 0001 in binary, so bits 0, 6 and 7 are set. Bit 7 is shown ticked
        // but cannot be changed.
        EXPECT_TRUE(dialog->findChild<QCheckBox*>("chkFlag0")->isChecked());
        EXPECT_EQ(dialog->findChild<QCheckBox*>("chkFlag0")->text(), "Makes contact");
        EXPECT_EQ(dialog->findChild<QCheckBox*>("chkFlag5")->text(), "Triggers King's Rock");
        EXPECT_FALSE(dialog->findChild<QCheckBox*>("chkFlag7")->isEnabled());
        EXPECT_TRUE(dialog->findChild<QCheckBox*>("chkFlag7")->isChecked());
        auto* bytes = dialog->findChild<QLineEdit*>("txtBytes");
        EXPECT_EQ(bytes->text(), "01 50 00 64 78 C8 09 9C C1 7B DE 27");
        EXPECT_TRUE(bytes->isReadOnly());
        // The last three of the twelve bytes belong to no field above and get a line of their own.
        EXPECT_EQ(dialog->findChild<QLineEdit*>("txtPadding")->text(), "7B DE 27");
        auto* power = dialog->findChild<QSpinBox*>("spnPower");
        power->setFocus();
        // Selecting the old 80 makes the typed digits replace it; without this they would be added
        // to the number already there.
        power->selectAll();
        QTest::keyClicks(power, "90");
        auto* box = dialog->findChild<QDialogButtonBox*>();
        box->button(QDialogButtonBox::Save)->click();
    });
    const auto edit = dialogs.EditAttack(nullptr, details);
    ASSERT_TRUE(seen);
    ASSERT_TRUE(edit.has_value());
    // Only the typed field may carry a value. The others stay empty although several lie outside
    // the usual ranges, which shows that widening a control or showing an unlisted choice does not
    // count as a change.
    for (std::size_t f = 0; f < edit->values.size(); ++f)
        EXPECT_EQ(edit->values[f].has_value(), f == static_cast<std::size_t>(orvandel::Field::Power)) << f;
    EXPECT_EQ(edit->values[static_cast<std::size_t>(orvandel::Field::Power)], 90);

    // Escape returns no edit at all. That differs from Save without changes, which returns an edit
    // whose values are all empty, as the next test shows.
    WhenShown<QDialog>([](QDialog* dialog) { QTest::keyClick(dialog, Qt::Key_Escape); });
    EXPECT_FALSE(dialogs.EditAttack(nullptr, details).has_value());
}

// The description in the real dialog: the guidance beside it follows the typing, warns without
// refusing, and the typed text is handed back; a dialog without a table says why.
TEST(QtDialogsTest, TheDetailsDialogsDescriptionIsGuidedAsItIsTyped)
{
    AttackDetails details = SmallDetails();
    details.description = "Two\nlines";
    // The limits are 2 lines and 29 characters, followed by the games they come from. For "Two"
    // and "lines" the count is 2 lines with the longest at 5 characters.
    details.guidance = {2, 29, "Ruby, Sapphire and Emerald"};
    QtDialogs dialogs;
    WhenShown<QDialog>([&](QDialog* dialog) {
        auto* text = dialog->findChild<QPlainTextEdit*>("txtDescription");
        auto* guidance = dialog->findChild<QLabel*>("lblGuidance");
        ASSERT_NE(text, nullptr);
        ASSERT_NE(guidance, nullptr);
        EXPECT_EQ(text->toPlainText(), "Two\nlines");
        EXPECT_EQ(guidance->text(), "2 of 2 lines; the longest has 5 of 29 characters.");
        // Typing goes in at the cursor, so it is moved behind the last line first. Otherwise the
        // new line would end up in front of the text.
        text->moveCursor(QTextCursor::End);
        QTest::keyClick(text, Qt::Key_Return);
        QTest::keyClicks(text, "and a third");
        // "and a third" has 11 characters and becomes both the third and the longest line. The
        // text is compared by its start because the warning follows after the line break.
        EXPECT_TRUE(guidance->text().startsWith("3 of 2 lines; the longest has 11 of 29 characters.\n"))
            << guidance->text().toStdString();
        EXPECT_TRUE(guidance->text().contains("3 lines")) << guidance->text().toStdString();
        dialog->findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Save)->click();
    });
    const auto edit = dialogs.EditAttack(nullptr, details);
    ASSERT_TRUE(edit.has_value());
    // The text comes back with the bare LF breaks of the editor, not yet in the CR LF form.
    EXPECT_EQ(edit->description, std::optional<std::string>("Two\nlines\nand a third"));
    // A changed description leaves the fields alone: none of them was typed into, so none has a
    // value.
    for (const auto& value : edit->values)
        EXPECT_FALSE(value.has_value());

    // Without a description the dialog has no editor at all and shows the reason in a label. Save
    // still works and hands back an edit with no description in it.
    details.description.reset();
    details.noDescription = "The description is unknown (no description table found: none).";
    WhenShown<QDialog>([](QDialog* dialog) {
        EXPECT_EQ(dialog->findChild<QPlainTextEdit*>("txtDescription"), nullptr);
        EXPECT_EQ(dialog->findChild<QLabel*>("lblNoDescription")->text(),
                  "The description is unknown (no description table found: none).");
        dialog->findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Save)->click();
    });
    const auto without = dialogs.EditAttack(nullptr, details);
    ASSERT_TRUE(without.has_value());
    EXPECT_FALSE(without->description.has_value());
}

// From the window's Ctrl+D to the ROM through the real details dialog and the real "Saved!" box:
// a priority typed and a flag ticked on the widgets are the only bytes written; Escape then
// writes nothing.
TEST(QtDialogsTest, TheDetailsDialogFromTheWindowWritesWhatWasChangedOnItsWidgets)
{
    testsupport::ProgramFolder folder;
    testsupport::RomLayout romLayout;
    std::string image = testsupport::MakeRom(romLayout);
    folder.WriteProfile("BPEE", testsupport::ProfileText(romLayout));
    const std::string rom = folder.WriteRom("game.gba", image);
    QtDialogs dialogs;
    Form1 form(QString::fromStdString(folder.path()), dialogs);
    ASSERT_TRUE(form.Form_Load());
    form.show();
    form.activateWindow();
    // The shortcut is sent as a key press to the window, and Qt matches shortcuts against the
    // active window. The test therefore waits for the activation before it goes on.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&form));
    form.LoadRomFile(QString::fromStdString(rom));
    ASSERT_TRUE(form.romOpen());
    ASSERT_TRUE(QTest::qWaitForWindowActive(&form));
    form.List1->setCurrentRow(20);

    bool seen = false;
    // The exact dialog type is asked for because QMessageBox is a QDialog too, and a poll for
    // QDialog could answer the "Saved!" box by mistake.
    WhenShown<AttackDetailsDialog>([&](AttackDetailsDialog* dialog) {
        seen = true;
        EXPECT_EQ(dialog->windowTitle(), QString::fromUtf8("Attack 20 — Move 20"));
        auto* priority = dialog->findChild<QSpinBox*>("spnPriority");
        priority->setFocus();
        priority->selectAll();
        QTest::keyClicks(priority, "-5");
        auto* snatch = dialog->findChild<QCheckBox*>("chkFlag3");
        EXPECT_EQ(snatch->text(), "Taken by Snatch");
        QTest::mouseClick(snatch, Qt::LeftButton);
        // Armed before the click on Save, as the box may already be up before that click returns.
        WhenShown<QMessageBox>([](QMessageBox* box) {
            EXPECT_EQ(box->text(), "Saved!");
            EXPECT_EQ(box->icon(), QMessageBox::NoIcon);
            box->button(QMessageBox::Ok)->click();
        });
        QTest::mouseClick(dialog->findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Save),
                          Qt::LeftButton);
    });
    // The key press returns only after the details dialog and the box have both been answered, so
    // the flag and the file can be checked straight away.
    QTest::keyClick(form.windowHandle(), Qt::Key_D, Qt::ControlModifier);
    ASSERT_TRUE(seen);
    const std::int64_t at = testsupport::RecordAt(romLayout, 20);
    // Byte 7 of the record is the priority, where -5 is stored as FB. Byte 8 holds the flags, and
    // the exclusive or with 08 turns bit 3 over just as the click does, whatever it was before.
    image[static_cast<std::size_t>(at + 7)] = static_cast<char>(-5);
    image[static_cast<std::size_t>(at + 8)] =
        static_cast<char>(image[static_cast<std::size_t>(at + 8)] ^ 0x08);
    EXPECT_EQ(testsupport::ReadFile(rom), image);

    // The offscreen platform leaves the activation with the closed box, where a desktop hands it
    // back to the window.
    form.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&form));
    // Cleared again, or the first dialog's true would hide a second one that never opened.
    seen = false;
    WhenShown<AttackDetailsDialog>([&](AttackDetailsDialog* dialog) {
        seen = true;
        // The reopened dialog shows the saved priority. A flag is then clicked so that there is a
        // pending change for Escape to throw away, and the file must still equal the earlier
        // image.
        EXPECT_EQ(dialog->findChild<QSpinBox*>("spnPriority")->value(), -5);
        QTest::mouseClick(dialog->findChild<QCheckBox*>("chkFlag0"), Qt::LeftButton);
        QTest::keyClick(dialog, Qt::Key_Escape);
    });
    QTest::keyClick(form.windowHandle(), Qt::Key_D, Qt::ControlModifier);
    ASSERT_TRUE(seen);
    EXPECT_EQ(testsupport::ReadFile(rom), image);
    EXPECT_FALSE(dialogs.ended());
}

// The details dialog on the real window: the whole record as the file holds it now, a save of
// only what was changed through the window's checked write, Cancel writing nothing, and every
// byte of 355 odd records kept through the real dialog's widgets.
#include "formfixture.h"

#include "attackdetailsdialog.h"
#include "attackrecord.h"

#include <QAbstractButton>
#include <QAction>
#include <QCheckBox>
#include <QClipboard>
#include <QGroupBox>
#include <QGuiApplication>
#include <QLabel>
#include <QMenu>
#include <QSpinBox>
#include <algorithm>
#include <map>

using orvandel::DetailsEdit;
using orvandel::Field;
using testsupport::MakeRom;
using testsupport::Put;
using testsupport::RecordAt;

namespace {

DetailsEdit Edit(std::initializer_list<std::pair<Field, int>> values)
{
    DetailsEdit edit;
    for (const auto& [field, value] : values)
        edit.values[static_cast<std::size_t>(field)] = value;
    return edit;
}

// The whole file against what it should hold, told by the first offset that differs.
void ExpectSameBytes(const std::string& file, const std::string& expected)
{
    ASSERT_EQ(file.size(), expected.size());
    const auto diff = std::mismatch(file.begin(), file.end(), expected.begin());
    if (diff.first == file.end()) return;
    const auto at = static_cast<std::size_t>(diff.first - file.begin());
    ADD_FAILURE() << "the file differs first at offset 0x" << std::hex << at << ": "
                  << testing::PrintToString(file.substr(at, 24)) << " where "
                  << testing::PrintToString(expected.substr(at, 24)) << " should be";
}

} // namespace

class Details : public FormTest {
protected:
    std::string image;

    void SetUp() override
    {
        image = MakeRom(romLayout);
        WriteGame(image);
        ASSERT_TRUE(Start());
        Load();
        ASSERT_TRUE(form->romOpen());
    }
    std::string RecordOnDisk(int attack) const { return Rom().substr(RecordAt(romLayout, attack), 12); }
};

TEST_F(Details, ShowsTheRecordOnDiskAndSavesOnlyWhatWasChanged)
{
    ClickRow(5);
    // Another program changed byte 9 since the record was shown: the dialog shows the file.
    Put(image, RecordAt(romLayout, 5) + 9, "\x42");
    testsupport::WriteFile(romPath, image);
    Type(form->txtAcc, "7"); // an edit in the window's fields does not reach the dialog
    dialogs.detailsAnswers.push_back(
        Edit({{Field::Power, 200}, {Field::Priority, -3}, {Field::Flags, 0x05}}));
    form->ShowDetails();
    ASSERT_EQ(dialogs.shownDetails.size(), 1u);
    const AttackDetails& shown = dialogs.shownDetails[0];
    EXPECT_EQ(shown.title, QString::fromUtf8("Attack 5 — Move 5"));
    EXPECT_EQ(shown.record.raw, image.substr(RecordAt(romLayout, 5), 12));
    EXPECT_EQ(shown.effects.size(), testsupport::kFixtureEffects);
    EXPECT_EQ(shown.types.size(), 18);
    EXPECT_EQ(shown.types[17], "Dark");
    EXPECT_EQ(shown.targets.size(), testsupport::kFixtureTargets);

    EXPECT_EQ(dialogs.texts(), std::vector<QString>{"Saved!"});
    std::string record = image.substr(RecordAt(romLayout, 5), 12);
    record[1] = static_cast<char>(200);
    record[7] = static_cast<char>(-3);
    // The six named bits as asked, the two others as they were.
    record[8] = static_cast<char>((static_cast<unsigned char>(record[8]) & 0xC0) | 0x05);
    Put(image, RecordAt(romLayout, 5), record);
    EXPECT_EQ(Rom(), image);
    // The window's fields show what was written.
    EXPECT_EQ(form->txtPower->text(), "200");
    EXPECT_EQ(form->txtAcc->text(), QString::number(static_cast<unsigned char>(record[3])));
}

TEST_F(Details, TheTitleNamesTheAttackAsTheFileNamesItNow)
{
    ClickRow(5);
    // Another program renamed attack 5 since the load: the list still shows the old name.
    Put(image, testsupport::NameEntryAt(romLayout, 5),
        image.substr(testsupport::NameEntryAt(romLayout, 7), 13));
    testsupport::WriteFile(romPath, image);
    dialogs.detailsAnswers.push_back(std::nullopt);
    form->ShowDetails();
    ASSERT_EQ(dialogs.shownDetails.size(), 1u);
    EXPECT_EQ(dialogs.shownDetails[0].title, QString::fromUtf8("Attack 5 — Move 7"));
    EXPECT_EQ(Rom(), image);
}

TEST_F(Details, ASaveIsOneEntryOfTheHistoryThatCtrlZTakesBackAndCtrlYPutsBack)
{
    form->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(form.get()));
    ClickRow(12);
    const std::string before = image;
    dialogs.detailsAnswers.push_back(Edit({{Field::Chance, 30}, {Field::Priority, 1}, {Field::Flags, 0x3F}}));
    form->ShowDetails();
    ASSERT_EQ(dialogs.texts(), std::vector<QString>{"Saved!"});
    std::string record = image.substr(RecordAt(romLayout, 12), 12);
    record[5] = 30;
    record[7] = 1;
    record[8] = static_cast<char>((static_cast<unsigned char>(record[8]) & 0xC0) | 0x3F);
    Put(image, RecordAt(romLayout, 12), record);
    ExpectSameBytes(Rom(), image);
    const std::string saved = image;

    // Elsewhere in the list, the undo takes back the details' save whole and shows its attack;
    // the menu says what it would take back.
    ClickRow(2);
    const std::string old = before.substr(RecordAt(romLayout, 12), 12);
    const auto byte = [](const std::string& r, int i) { return static_cast<unsigned char>(r[i]); };
    const std::string arrow = " \xE2\x86\x92 ";
    form->attackMenu()->popup(QPoint(0, 0));
    EXPECT_EQ(form->undoAction()->text().toStdString(),
              "&Undo details 12 Move 12: chance " + std::to_string(byte(old, 5)) + arrow + "30, priority " +
                  std::to_string(static_cast<signed char>(old[7])) + arrow + "1, flags " +
                  std::to_string(byte(old, 8)) + arrow + std::to_string(byte(record, 8)));
    form->attackMenu()->close();
    form->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(form.get()));
    QTest::keyClick(form->windowHandle(), Qt::Key_Z, Qt::ControlModifier);
    ExpectSameBytes(Rom(), before);
    EXPECT_EQ(form->List1->currentRow(), 12);
    QTest::keyClick(form->windowHandle(), Qt::Key_Y, Qt::ControlModifier);
    ExpectSameBytes(Rom(), saved);
    EXPECT_EQ(dialogs.texts(), std::vector<QString>{"Saved!"});
}

TEST_F(Details, CancelEscapeOrNoChangeWriteNothingAndSayNothing)
{
    ClickRow(9);
    dialogs.detailsAnswers.push_back(std::nullopt);              // Cancel or Escape
    dialogs.detailsAnswers.push_back(DetailsEdit{});             // Save with nothing touched
    dialogs.detailsAnswers.push_back(Edit({{Field::Power, 9}})); // the value it has
    for (int i = 0; i < 3; ++i)
        form->ShowDetails();
    EXPECT_EQ(dialogs.shownDetails.size(), 3u);
    EXPECT_TRUE(dialogs.messages.empty());
    EXPECT_EQ(Rom(), image);
}

TEST_F(Details, EnterCtrlDAndTheMenuOpenIt)
{
    form->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(form.get()));
    ClickRow(4);
    form->List1->setFocus();
    for (int i = 0; i < 3; ++i)
        dialogs.detailsAnswers.push_back(std::nullopt);
    QTest::keyClick(form->windowHandle(), Qt::Key_Return);
    QTest::keyClick(form->windowHandle(), Qt::Key_D, Qt::ControlModifier);
    for (QAction* a : form->attackMenu()->actions())
        if (a->text() == QString::fromUtf8("&Details…")) a->trigger();
    ASSERT_EQ(dialogs.shownDetails.size(), 3u);
    for (const AttackDetails& d : dialogs.shownDetails)
        EXPECT_EQ(d.title, QString::fromUtf8("Attack 4 — Move 4"));
    EXPECT_EQ(Rom(), image);
}

TEST_F(Details, ARecordChangedWhileTheDialogIsOpenIsNotOverwritten)
{
    ClickRow(6);
    std::string other = image;
    Put(other, RecordAt(romLayout, 6) + 2, "\x0E");
    dialogs.onDetails = [&] { testsupport::WriteFile(romPath, other); };
    dialogs.detailsAnswers.push_back(Edit({{Field::Power, 1}}));
    form->ShowDetails();
    ASSERT_EQ(dialogs.messages.size(), 1u);
    EXPECT_EQ(dialogs.messages[0].text.toStdString(), orvandel::RecordChangedMessage(6));
    EXPECT_EQ(dialogs.messages[0].icon, Dialogs::Icon::Error);
    EXPECT_EQ(Rom(), other);
}

TEST_F(Details, AValueOutsideTheOfferedRangeIsRefusedWithNothingWritten)
{
    ClickRow(2);
    // PP 2 as stored: the dialog offers 0..99.
    dialogs.detailsAnswers.push_back(Edit({{Field::Power, 5}, {Field::PP, 100}}));
    form->ShowDetails();
    ASSERT_EQ(dialogs.messages.size(), 1u);
    EXPECT_EQ(dialogs.messages[0].text, "The pp must be from 0 to 99, not 100. Nothing was saved.");
    EXPECT_EQ(Rom(), image);
}

// The real dialog's widgets, without its modal loop: each record shown, the user's changes (if
// any) made on the widgets, and what the dialog hands back.
class WidgetDialogs : public ScriptedDialogs {
public:
    std::function<void(AttackDetailsDialog&)> touch;
    std::optional<DetailsEdit> EditAttack(QWidget*, const AttackDetails& details) override
    {
        shownDetails.push_back(details);
        AttackDetailsDialog dialog(details);
        if (touch) touch(dialog);
        return dialog.edit();
    }
};

// A stored value outside what the dialog offers is shown on its spin box, and a step off it lands
// inside the offered range, not on the values between.
TEST(DetailsDialog, ASpinBoxMovedOffAnOddStoredValueComesToRestInsideTheOfferedRange)
{
    // PP 120, chance 200, priority -100.
    const AttackDetails details =
        SmallDetails(std::string("\x00\x00\x00\x00\x78\xC8\x00\x9C\x00\x00\x00\x00", 12));
    AttackDetailsDialog dialog(details);
    auto* pp = dialog.findChild<QSpinBox*>("spnPP");
    auto* chance = dialog.findChild<QSpinBox*>("spnChance");
    auto* priority = dialog.findChild<QSpinBox*>("spnPriority");
    EXPECT_EQ(pp->value(), 120);
    EXPECT_EQ(chance->value(), 200);
    EXPECT_EQ(priority->value(), -100);
    QTest::keyClick(pp, Qt::Key_Down);
    EXPECT_EQ(pp->value(), 99);
    QTest::keyClick(pp, Qt::Key_Up);
    EXPECT_EQ(pp->value(), 99);
    QTest::keyClick(chance, Qt::Key_Down);
    EXPECT_EQ(chance->value(), 100);
    QTest::keyClick(priority, Qt::Key_Up);
    EXPECT_EQ(priority->value(), -8);
    // Typed, a value between comes to rest at the end once the typing is done, and the stored
    // one can be typed back.
    pp->selectAll();
    QTest::keyClicks(pp, "110");
    QTest::keyClick(pp, Qt::Key_Return);
    EXPECT_EQ(pp->value(), 99);
    priority->selectAll();
    QTest::keyClicks(priority, "-100");
    QTest::keyClick(priority, Qt::Key_Return);
    EXPECT_EQ(priority->value(), -100);
    const DetailsEdit edit = dialog.edit();
    EXPECT_EQ(edit.values[static_cast<std::size_t>(Field::PP)], 99);
    EXPECT_EQ(edit.values[static_cast<std::size_t>(Field::Chance)], 100);
    EXPECT_FALSE(edit.values[static_cast<std::size_t>(Field::Priority)].has_value());
    EXPECT_EQ(orvandel::ApplyDetailsEdit(details.record, edit),
              std::string("\x00\x00\x00\x00\x63\x64\x00\x9C\x00\x00\x00\x00", 12));
}

// Each access key of the dialog reaches one control: no two labels, boxes or buttons share one.
TEST(DetailsDialog, EveryAccessKeyIsItsOwn)
{
    AttackDetails details = SmallDetails();
    details.description = "Text";
    AttackDetailsDialog dialog(details);
    std::map<QChar, QString> keys;
    const auto take = [&keys](const QString& text) {
        const qsizetype at = text.indexOf(u'&');
        if (at < 0 || at + 1 >= text.size()) return;
        const QChar key = text[at + 1].toLower();
        const auto [it, added] = keys.emplace(key, text);
        EXPECT_TRUE(added) << text.toStdString() << " and " << it->second.toStdString() << " share Alt+"
                           << QString(key).toStdString();
    };
    for (const QLabel* label : dialog.findChildren<QLabel*>())
        if (label->buddy()) take(label->text());
    for (const QAbstractButton* button : dialog.findChildren<QAbstractButton*>())
        take(button->text());
    for (const QGroupBox* box : dialog.findChildren<QGroupBox*>())
        take(box->title());
    EXPECT_GE(keys.size(), 10u); // the eight fields, the description and Save
}

// Every record of odd values: effect, type and target beyond their lists, PP above 99, chance
// 0..255, priority -128..127, every pattern of flag bits, and padding.
TEST(DetailsRoundTrip, All355OddRecordsKeepEveryByteThroughTheRealDialog)
{
    testsupport::FormDriver d;
    WidgetDialogs widgets;
    d.WriteGame();
    std::string image = testsupport::ReadFile(d.romPath);
    for (int i = 0; i < orvandel::kAttackEntries; ++i) {
        const auto b = [&](int k) { return static_cast<char>((i * k + k) % 256); };
        const std::string record = {b(1),
                                    b(3),
                                    b(5),
                                    b(7),
                                    b(11),
                                    static_cast<char>(i % 256),
                                    b(13),
                                    static_cast<char>((i + 128) % 256),
                                    static_cast<char>(i % 256),
                                    b(17),
                                    b(19),
                                    b(23)};
        Put(image, RecordAt(d.romLayout, i), record);
    }
    testsupport::WriteFile(d.romPath, image);
    d.form = std::make_unique<Form1>(QString::fromStdString(d.folder.path()), widgets);
    ASSERT_TRUE(d.form->Form_Load());
    d.form->show();
    widgets.fileAnswers.push_back(QString::fromStdString(d.romPath));
    QTest::mouseClick(d.form->Command2, Qt::LeftButton);
    ASSERT_TRUE(d.form->romOpen());

    for (int i = 0; i < orvandel::kAttackEntries; ++i) {
        d.form->List1->setCurrentRow(i);
        d.form->ShowDetails();
    }
    EXPECT_EQ(widgets.shownDetails.size(), 355u);
    EXPECT_TRUE(widgets.messages.empty());
    EXPECT_EQ(testsupport::ReadFile(d.romPath), image);

    // Power moved on its spin box, and one named flag ticked: those bytes and no others.
    widgets.touch = [](AttackDetailsDialog& dialog) {
        auto* power = dialog.findChild<QSpinBox*>("spnPower");
        power->setValue(power->value() == 0 ? 1 : power->value() - 1);
        auto* contact = dialog.findChild<QCheckBox*>("chkFlag0");
        contact->setChecked(!contact->isChecked());
    };
    for (int i = 0; i < orvandel::kAttackEntries; ++i) {
        d.form->List1->setCurrentRow(i);
        d.form->ShowDetails();
        const auto at = static_cast<std::size_t>(RecordAt(d.romLayout, i));
        const auto power = static_cast<unsigned char>(image[at + 1]);
        image[at + 1] = static_cast<char>(power == 0 ? 1 : power - 1);
        image[at + 8] = static_cast<char>(image[at + 8] ^ 0x01);
    }
    EXPECT_EQ(widgets.texts(), std::vector<QString>(355, "Saved!"));
    EXPECT_EQ(testsupport::ReadFile(d.romPath), image);
}

// A game with a description table: 354 texts back to back, one word of the game pointing at
// the table, and free space (FF) at the end of the file.
class DetailsWithDescriptions : public FormTest {
protected:
    static constexpr std::int64_t kTable = 0x6000;
    static constexpr std::int64_t kTexts = 0x7000;
    static constexpr std::int64_t kFree = 0xC000;
    std::string image;
    std::vector<std::int64_t> textAt;

    void SetUp() override
    {
        romLayout.size = 0x10000;
        image = MakeRom(romLayout);
        textAt = testsupport::PutDescriptions(image, kTable, kTexts, 0x5800);
        Put(image, kFree, std::string(static_cast<std::size_t>(romLayout.size - kFree), '\xFF'));
        folder.WriteProfile(romLayout.gameCode,
                            testsupport::ProfileText(romLayout) + "[Descriptionoffset]\r\noffset=&H6000\r\n");
        romPath = folder.WriteRom("game.gba", image);
        ASSERT_TRUE(Start());
        Load();
        ASSERT_TRUE(form->romOpen());
    }
};

TEST_F(DetailsWithDescriptions, ShowsTheDescriptionAndSavesAnEditedOneWithTheRecord)
{
    ClickRow(5);
    DetailsEdit edit = Edit({{Field::Power, 77}});
    edit.description = "A longer one\nof two lines";
    dialogs.detailsAnswers.push_back(edit);
    form->ShowDetails();
    ASSERT_EQ(dialogs.shownDetails.size(), 1u);
    ASSERT_TRUE(dialogs.shownDetails[0].description.has_value());
    EXPECT_EQ(*dialogs.shownDetails[0].description, "Text 5\nLine two");
    EXPECT_EQ(dialogs.shownDetails[0].guidance.lines, 2); // Emerald's two lines
    EXPECT_EQ(dialogs.shownDetails[0].guidance.lineLength, 29);
    EXPECT_EQ(dialogs.texts(), std::vector<QString>{"Saved!"});

    // Two lines of 12 do not fit in the old text's 16 bytes: they go to the
    // free space, four-aligned 16 bytes after the last byte that is not FF, and only the
    // table's entry is pointed there; the old text stays.
    const std::string text =
        testsupport::GameText("A longer one") + '\xFE' + testsupport::GameText("of two lines") + '\xFF';
    ASSERT_GT(text.size(), testsupport::FixtureDescriptionBytes(5).size());
    const std::int64_t newAt = kFree + 16;
    Put(image, newAt, text);
    Put(image, kTable + 4 * 4, testsupport::PointerWord(newAt));
    Put(image, RecordAt(romLayout, 5) + 1, "\x4D");
    ExpectSameBytes(Rom(), image);
    EXPECT_EQ(form->txtPower->text(), "77");

    // Shown again, the new text; a shorter one now goes in place of it.
    dialogs.Clear();
    edit = DetailsEdit{};
    edit.description = "Tiny";
    dialogs.detailsAnswers.push_back(edit);
    form->ShowDetails();
    EXPECT_EQ(*dialogs.shownDetails[0].description, "A longer one\nof two lines");
    // In place: the new text, its end mark, and the rest of the old text's bytes FF.
    std::string tiny = testsupport::GameText("Tiny");
    tiny.resize(text.size(), '\xFF');
    Put(image, newAt, tiny);
    ExpectSameBytes(Rom(), image);
}

TEST_F(DetailsWithDescriptions, ADescriptionAnotherProgramWroteIsShownAndNotTypedOver)
{
    ClickRow(5);
    dialogs.detailsAnswers.push_back(std::nullopt);
    form->ShowDetails();
    ASSERT_EQ(*dialogs.shownDetails.back().description, "Text 5\nLine two");

    // Another program changes the text in place: the dialog and a copy show the file's.
    Put(image, textAt[4], testsupport::GameText("Toxt 5"));
    testsupport::WriteFile(romPath, image);
    dialogs.detailsAnswers.push_back(std::nullopt);
    form->ShowDetails();
    EXPECT_EQ(*dialogs.shownDetails.back().description, "Toxt 5\nLine two");
    form->CopyAttack();
    EXPECT_TRUE(QGuiApplication::clipboard()->text().endsWith(",\"Toxt 5\r\nLine two\"\n"))
        << QGuiApplication::clipboard()->text().toStdString();

    // And once more while the dialog is open: the text typed over the one shown is not saved.
    std::string other = image;
    Put(other, textAt[4], testsupport::GameText("Tuxt 5"));
    dialogs.onDetails = [&] { testsupport::WriteFile(romPath, other); };
    DetailsEdit edit = Edit({{Field::Power, 1}});
    edit.description = "Mine";
    dialogs.detailsAnswers.push_back(edit);
    form->ShowDetails();
    ASSERT_EQ(dialogs.messages.size(), 1u);
    EXPECT_EQ(dialogs.messages[0].text.toStdString(), orvandel::RecordChangedMessage(5));
    EXPECT_EQ(dialogs.messages[0].icon, Dialogs::Icon::Error);
    ExpectSameBytes(Rom(), other);
}

TEST_F(DetailsWithDescriptions, ADescriptionTheGameCannotHoldIsRefusedWithNothingWritten)
{
    ClickRow(3);
    DetailsEdit edit = Edit({{Field::Power, 1}});
    edit.description = "Ends here[&HFF]";
    dialogs.detailsAnswers.push_back(edit);
    form->ShowDetails();
    ASSERT_EQ(dialogs.messages.size(), 1u);
    EXPECT_EQ(dialogs.messages[0].text,
              "A description cannot hold [&HFF]: the game takes that byte as the end of the text.");
    EXPECT_EQ(dialogs.messages[0].icon, Dialogs::Icon::Error);
    ExpectSameBytes(Rom(), image);
}

TEST_F(DetailsWithDescriptions, ADescriptionWithNoRoomAnywhereIsRefusedInOneMessage)
{
    // The free space at the end filled, and the ROM opened again: a text longer than the old
    // one has nowhere to go.
    Put(image, kFree, std::string(static_cast<std::size_t>(romLayout.size - kFree), '\x01'));
    testsupport::WriteFile(romPath, image);
    Load();
    ASSERT_TRUE(form->romOpen());
    dialogs.messages.clear();
    ClickRow(3);
    DetailsEdit edit = Edit({{Field::Power, 1}});
    edit.description = std::string(200, 'a');
    dialogs.detailsAnswers.push_back(edit);
    form->ShowDetails();
    ASSERT_EQ(dialogs.messages.size(), 1u);
    const std::string text = dialogs.messages[0].text.toStdString();
    EXPECT_TRUE(text.starts_with("The new description needs 201 bytes with its end mark")) << text;
    EXPECT_TRUE(text.ends_with(". Nothing was written.")) << text;
    EXPECT_EQ(text.find("Nothing was saved"), std::string::npos) << text;
    ExpectSameBytes(Rom(), image);
}

TEST_F(Details, WithoutADescriptionTableTheDialogSaysWhyAndStillSaves)
{
    ClickRow(8);
    dialogs.detailsAnswers.push_back(Edit({{Field::Accuracy, 3}}));
    form->ShowDetails();
    ASSERT_EQ(dialogs.shownDetails.size(), 1u);
    EXPECT_FALSE(dialogs.shownDetails[0].description.has_value());
    EXPECT_TRUE(dialogs.shownDetails[0].noDescription.startsWith(
        "The description is unknown (no description table found: "))
        << dialogs.shownDetails[0].noDescription.toStdString();
    Put(image, RecordAt(romLayout, 8) + 3, "\x03");
    ExpectSameBytes(Rom(), image);

    // Attack 0 has none to show at all.
    ClickRow(0);
    dialogs.detailsAnswers.push_back(std::nullopt);
    form->ShowDetails();
    EXPECT_EQ(dialogs.shownDetails.back().noDescription, "Attack 0 has no description.");
}

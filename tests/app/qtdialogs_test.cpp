// The real Qt dialogs behind the dialogs interface, answered by a timer from inside their own
// event loop, and one whole session of the main window through them.
#include "formfixture.h"
#include "openfiledialog.h"
#include "qtdialogs.h"

#include <QApplication>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QFileSystemModel>
#include <QInputDialog>
#include <QLabel>
#include <QMessageBox>
#include <QTimer>
#include <functional>

namespace {

// Calls answer with the first modal dialog of type T that shows up; the timer polls from the
// event loop that the dialog's exec() runs, so no answer depends on how long anything takes.
template <typename T> void WhenShown(std::function<void(T*)> answer)
{
    auto* timer = new QTimer;
    QObject::connect(timer, &QTimer::timeout, [timer, answer] {
        auto* dialog = qobject_cast<T*>(QApplication::activeModalWidget());
        if (!dialog || !dialog->isVisible()) return;
        timer->stop();
        timer->deleteLater();
        answer(dialog);
    });
    timer->start(5);
}

} // namespace

TEST(QtDialogsTest, MessageBoxesShowTextTitleAndIcon)
{
    const std::tuple<Dialogs::Icon, QMessageBox::Icon, QString> cases[] = {
        {Dialogs::Icon::Error, QMessageBox::Critical, "Offset error"},
        {Dialogs::Icon::Information, QMessageBox::Information, "Orvandel"},
        {Dialogs::Icon::None, QMessageBox::NoIcon, "Orvandel"},
    };
    for (const auto& [icon, qtIcon, title] : cases) {
        QtDialogs dialogs;
        bool seen = false;
        WhenShown<QMessageBox>([&, qtIcon = qtIcon, title = title](QMessageBox* box) {
            seen = true;
            EXPECT_EQ(box->text(), "Settings file 'Effects.dat' not found.\nPlease re-download.");
            EXPECT_EQ(box->windowTitle(), title);
            EXPECT_EQ(box->icon(), qtIcon);
            EXPECT_EQ(box->standardButtons(), QMessageBox::Ok);
            box->button(QMessageBox::Ok)->click();
        });
        dialogs.MsgBox(nullptr, "Settings file 'Effects.dat' not found.\r\nPlease re-download.", icon, title);
        EXPECT_TRUE(seen);
    }
}

TEST(QtDialogsTest, QuestionDefaultsToNo)
{
    QtDialogs dialogs;
    WhenShown<QMessageBox>([](QMessageBox* box) {
        EXPECT_EQ(box->standardButtons(), QMessageBox::Yes | QMessageBox::No);
        EXPECT_EQ(box->defaultButton(), box->button(QMessageBox::No));
        EXPECT_EQ(box->icon(), QMessageBox::Warning);
        EXPECT_EQ(box->windowTitle(), "Orvandel");
        QTest::keyClick(box, Qt::Key_Return);
    });
    EXPECT_FALSE(dialogs.AskYesNo(nullptr, "Open it anyway?", "Orvandel"));
    WhenShown<QMessageBox>([](QMessageBox* box) { box->button(QMessageBox::Yes)->click(); });
    EXPECT_TRUE(dialogs.AskYesNo(nullptr, "Open it anyway?", "Orvandel"));
}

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
    WhenShown<QInputDialog>([](QInputDialog* input) { input->reject(); });
    EXPECT_EQ(dialogs.InputBox(nullptr, "p", "t", "Move 5"), "");
}

TEST(QtDialogsTest, OpenFileDialogShowsOurFilterTextsAndListsTheirPatterns)
{
    testsupport::TempDir dir;
    for (const char* name : {"a.gba", "b.agb", "c.bin", "d.txt"})
        testsupport::WriteFile(dir.file(name), "x");
    const QList<FileFilter> filters{{"GameBoy Advance ROMs (*.gba;*.agb;*.bin)", {"*.agb", "*.gba", "*.bin"}},
                                    {"All files (*.*)", {"*"}}};
    QtDialogs dialogs;
    WhenShown<QFileDialog>([&](QFileDialog* dialog) {
        EXPECT_EQ(dialog->windowTitle(), QString::fromUtf8("Open a Pokémon ROM..."));
        EXPECT_EQ(dialog->fileMode(), QFileDialog::ExistingFile);
        auto* types = dialog->findChild<QComboBox*>("fileTypeCombo");
        ASSERT_NE(types, nullptr);
        ASSERT_EQ(types->count(), 2);
        EXPECT_EQ(types->itemText(0), "GameBoy Advance ROMs (*.gba;*.agb;*.bin)");
        EXPECT_EQ(types->itemText(1), "All files (*.*)");
        EXPECT_EQ(types->currentIndex(), 0);
        auto* model = dialog->findChild<QFileSystemModel*>();
        ASSERT_NE(model, nullptr);
        EXPECT_EQ(model->nameFilters(), (QStringList{"*.agb", "*.gba", "*.bin"}));
        dialog->selectNameFilter(dialog->nameFilters().at(1));
        EXPECT_EQ(model->nameFilters(), QStringList{"*"});
        dialog->selectFile(QString::fromStdString(dir.file("b.agb")));
        static_cast<QDialog*>(dialog)->accept(); // QFileDialog hides it, the user presses Open
    });
    const auto chosen = dialogs.GetOpenFileName(nullptr, QString::fromUtf8("Open a Pokémon ROM..."), filters,
                                                QString::fromStdString(dir.file("a.gba")), {});
    ASSERT_TRUE(chosen.has_value());
    EXPECT_EQ(chosen->toStdString(), dir.file("b.agb"));

    // With no file name yet it opens in the folder it is given.
    const QString folder = QString::fromStdString(dir.path().string());
    QString shownFolder;
    WhenShown<QFileDialog>([&](QFileDialog* dialog) {
        shownFolder = dialog->directory().absolutePath();
        dialog->reject();
    });
    EXPECT_FALSE(dialogs.GetOpenFileName(nullptr, "t", filters, {}, folder).has_value());
    EXPECT_EQ(shownFolder, folder);
}

TEST(QtDialogsTest, EndProgramBeforeTheMainLoopIsLeftToMain)
{
    QtDialogs dialogs;
    EXPECT_FALSE(dialogs.ended());
    dialogs.EndProgram(3);
    EXPECT_TRUE(dialogs.ended());
    EXPECT_EQ(dialogs.exitStatus(), 3);
    // Later dialogs still wait for their answer.
    bool seen = false;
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
    QTimer::singleShot(0, [&dialogs] { dialogs.EndProgram(4); });
    EXPECT_EQ(QApplication::exec(), 4);
}

// Open, save and rename with the real dialogs answering.
TEST(QtDialogsTest, AWholeSessionThroughTheRealDialogs)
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

    WhenShown<QFileDialog>([&rom](QFileDialog* dialog) {
        dialog->selectFile(QString::fromStdString(rom));
        static_cast<QDialog*>(dialog)->accept(); // QFileDialog hides it, the user presses Open
    });
    QTest::mouseClick(form.Command2, Qt::LeftButton);
    ASSERT_EQ(form.CommonDialog1->FileName.toStdString(), rom);
    ASSERT_EQ(form.List1->count(), 355);

    form.List1->setCurrentRow(1);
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
    testsupport::Put(image, testsupport::NameEntryAt(romLayout, 1),
                     std::string("\xCA\xC9\xCF\xC8\xBE\xFF\0\0\0\0\0\0\0", 13));
    EXPECT_EQ(testsupport::ReadFile(rom), image);
    EXPECT_EQ(form.List1->item(1)->text(), "POUND");
    EXPECT_FALSE(dialogs.ended());
}

// Opening ROMs the way the desktop does: a file dropped on the window, the recent ROMs on
// "&Load ROM"'s context menu, and the open dialog starting where the last ROM was.
#include "formfixture.h"
#include "localpath.h"
#include "openfiledialog.h"

#include <QContextMenuEvent>
#include <QDropEvent>
#include <QMenu>
#include <QMimeData>
#include <QSettings>
#include <QUrl>
#include <filesystem>

using testsupport::MakeRom;
using testsupport::TempDir;
using testsupport::WriteFile;
namespace fs = std::filesystem;

namespace {

QString Q(const std::string& s)
{
    return QString::fromStdString(s);
}

} // namespace

class Desktop : public FormTest {
protected:
    TempDir config;
    // As in the user's config folder: its orvandel/ folder is made with the first write.
    QString settingsPath = Q(config.file("orvandel/orvandel.conf"));

    bool StartWithSettings()
    {
        form = std::make_unique<Form1>(Q(folder.path()), dialogs);
        form->SetSettingsFile(settingsPath);
        if (!form->Form_Load()) return false;
        form->show();
        return true;
    }

    // Drops urls on the window as a file manager does: the drag enters, then the drop; what the
    // drop opens runs once the event loop has the drop behind it.
    bool Drop(const QList<QUrl>& urls)
    {
        QMimeData data;
        data.setUrls(urls);
        const QPoint at = form->rect().center();
        QDragEnterEvent enter(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(form.get(), &enter);
        if (!enter.isAccepted()) return false;
        QDropEvent drop(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(form.get(), &drop);
        QCoreApplication::processEvents();
        return drop.isAccepted();
    }

    // Opens "&Load ROM"'s context menu as a right-click does; the menu shown.
    QMenu* RecentMenu()
    {
        QContextMenuEvent click(QContextMenuEvent::Mouse, QPoint(10, 10),
                                form->Command2->mapToGlobal(QPoint(10, 10)));
        QApplication::sendEvent(form->Command2, &click);
        auto* menu = form->findChild<QMenu*>("RecentRomsMenu");
        return menu && menu->isVisible() ? menu : nullptr;
    }

    // A copy of the fixture game under another name (and folder).
    std::string CopyOfGame(const std::string& relative)
    {
        const fs::path path = fs::path(folder.path()) / relative;
        fs::create_directories(path.parent_path());
        WriteFile(path.string(), MakeRom(romLayout));
        return path.string();
    }
};

TEST_F(Desktop, ADroppedRomOpensAsIfChosenInTheDialog)
{
    WriteGame();
    ASSERT_TRUE(Start());
    ASSERT_TRUE(Drop({QUrl::fromLocalFile(Q(romPath))}));
    EXPECT_TRUE(dialogs.fileRequests.empty());
    EXPECT_TRUE(dialogs.messages.empty());
    ASSERT_TRUE(form->romOpen());
    ASSERT_EQ(form->List1->count(), 355);
    EXPECT_EQ(form->List1->item(7)->text().toStdString(), testsupport::FixtureName(7));
    EXPECT_EQ(form->List1->currentRow(), 0);
    EXPECT_EQ(form->CommonDialog1->FileName.toStdString(), romPath);
    EXPECT_TRUE(EditControlsEnabled(true));
    EXPECT_EQ(Rom(), MakeRom(romLayout));

    // A game without a profile gets the dialog's message, and the program ends as after it.
    romLayout.gameCode = "AXVE";
    const std::string other = CopyOfGame("other.gba");
    ASSERT_TRUE(Drop({QUrl::fromLocalFile(Q(other))}));
    EXPECT_EQ(dialogs.texts(), std::vector<QString>{"No offsets for this game found."});
    EXPECT_EQ(dialogs.messages[0].title, "Offset error");
    EXPECT_EQ(dialogs.endedWith, std::vector<int>{1});
    EXPECT_EQ(testsupport::ReadFile(other), MakeRom(romLayout));
}

// A file manager drops a file whose name is not UTF-8 as a URL with the name's bytes escaped
// (file:///...%FF...): the window opens and saves that very file, nothing under another name.
TEST_F(Desktop, ADroppedRomWhoseNameIsNotUtf8OpensAndSavesThatVeryFile)
{
    WriteGame();
    const std::string image = MakeRom(romLayout);
    fs::remove(romPath);
    romPath = folder.WriteRom("\xFF-hack caf\xE9.gba", image);
    ASSERT_TRUE(Start());
    const QUrl url = QUrl::fromEncoded("file://" + QByteArray::fromStdString(romPath).toPercentEncoding("/"));
    ASSERT_TRUE(url.isValid()) << url.errorString().toStdString();
    EXPECT_EQ(orvandel::LocalFileOfUrl(url), romPath);
    ASSERT_TRUE(Drop({url}));
    EXPECT_TRUE(dialogs.messages.empty()) << dialogs.texts().front().toStdString();
    ASSERT_TRUE(form->romOpen());
    EXPECT_EQ(form->rom().romPath(), romPath);
    ClickRow(3);
    Type(form->txtPower, "90");
    Save();
    std::string expected = image;
    testsupport::Put(expected, testsupport::RecordAt(romLayout, 3) + 1, "\x5A");
    EXPECT_EQ(Rom(), expected);
    std::size_t roms = 0;
    for (const auto& entry : fs::directory_iterator(folder.path()))
        roms += entry.path().extension() == ".gba";
    EXPECT_EQ(roms, 1u);

    // What names no local file gives no bytes; a file on another host is named as Qt names it.
    EXPECT_EQ(orvandel::LocalFileOfUrl(QUrl("https://example.org/%FF.gba")), "");
    EXPECT_EQ(orvandel::LocalFileOfUrl(QUrl("file://server/share/a.gba")), "//server/share/a.gba");
    EXPECT_EQ(orvandel::LocalFileOfUrl(QUrl::fromLocalFile(QString::fromUtf8("/tmp/caf\xC3\xA9 1.gba"))),
              "/tmp/caf\xC3\xA9 1.gba");
}

// A file manager's drag carries the path as text too: a field that took drops would take the path
// into itself. None does, so a ROM dropped anywhere on the window reaches the window.
TEST_F(Desktop, NoFieldOfTheWindowTakesADropForItself)
{
    WriteGame();
    ASSERT_TRUE(Start());
    Load();
    ASSERT_TRUE(form->romOpen());
    EXPECT_TRUE(form->acceptDrops());
    for (const QWidget* w : form->findChildren<QWidget*>())
        EXPECT_FALSE(w->acceptDrops()) << w->metaObject()->className() << " " << w->objectName().toStdString()
                                       << " in " << w->parentWidget()->objectName().toStdString();
}

TEST_F(Desktop, AFolderSeveralFilesOrARemoteFileAreRefusedAndTheOpenRomStays)
{
    WriteGame();
    ASSERT_TRUE(Start());
    Load();
    ASSERT_TRUE(form->romOpen());
    ClickRow(5);
    const std::string second = CopyOfGame("second.gba");
    struct Case {
        QList<QUrl> dropped;
        QString message;
    };
    const Case cases[] = {
        {{QUrl::fromLocalFile(Q(folder.path()))},
         "'" + Q(folder.path()) + "' is a folder. Drop one ROM file from it, and it is opened."},
        {{QUrl::fromLocalFile(Q(romPath)), QUrl::fromLocalFile(Q(second))},
         "2 files were dropped. Drop one ROM file at a time, and it is opened."},
        {{QUrl("https://example.org/game.gba")},
         "What was dropped is no file on this computer. Drop a ROM file from a folder."},
    };
    for (const Case& c : cases) {
        dialogs.Clear();
        ASSERT_TRUE(Drop(c.dropped));
        ASSERT_EQ(dialogs.messages.size(), 1u);
        EXPECT_EQ(dialogs.messages[0].text, c.message);
        EXPECT_EQ(dialogs.messages[0].icon, Dialogs::Icon::Error);
        EXPECT_EQ(dialogs.messages[0].title, "Orvandel");
        EXPECT_TRUE(form->romOpen());
        EXPECT_EQ(form->List1->currentRow(), 5);
        EXPECT_EQ(form->CommonDialog1->FileName.toStdString(), romPath);
    }
    EXPECT_TRUE(dialogs.endedWith.empty());
    EXPECT_EQ(Rom(), MakeRom(romLayout));

    // Text that is no file is not taken at all.
    QMimeData text;
    text.setText(QStringLiteral("game.gba"));
    QDragEnterEvent enter(form->rect().center(), Qt::CopyAction, &text, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(form.get(), &enter);
    EXPECT_FALSE(enter.isAccepted());
}

TEST_F(Desktop, RecentRomsAndTheDialogsFolderOutliveTheWindow)
{
    WriteGame();
    const std::string a = CopyOfGame("one/a.gba");
    const std::string b = CopyOfGame("two/b.gba");
    ASSERT_TRUE(StartWithSettings());
    Load(a);
    Load(b);
    form->LoadRomFile(Q(a)); // again: first once more, not twice
    ASSERT_TRUE(form->romOpen());
    EXPECT_EQ(form->recentRoms(), QStringList({Q(a), Q(b)}));
    {
        QSettings stored(settingsPath, QSettings::IniFormat);
        EXPECT_EQ(stored.value("RecentRoms").toStringList(), QStringList({Q(a), Q(b)}));
        EXPECT_EQ(stored.value("LastRomFolder").toString(), Q(fs::path(a).parent_path().string()));
    }

    // The next run: its first open dialog starts in the last ROM's folder, and a cancel there
    // still opens nothing, as at any first use.
    dialogs.Clear();
    form = std::make_unique<Form1>(Q(folder.path()), dialogs);
    form->SetSettingsFile(settingsPath);
    ASSERT_TRUE(form->Form_Load());
    form->show();
    EXPECT_EQ(form->recentRoms(), QStringList({Q(a), Q(b)}));
    Load(std::nullopt);
    ASSERT_EQ(dialogs.fileRequests.size(), 1u);
    EXPECT_EQ(dialogs.fileRequests[0].fileName, "");
    EXPECT_EQ(dialogs.fileRequests[0].startFolder.toStdString(), fs::path(a).parent_path().string());
    EXPECT_FALSE(form->romOpen());
    EXPECT_TRUE(dialogs.messages.empty());
    EXPECT_EQ(testsupport::ReadFile(a), MakeRom(romLayout));
    EXPECT_EQ(testsupport::ReadFile(b), MakeRom(romLayout));
}

// A ROM whose name is not UTF-8 is remembered by its bytes: the next run lists it and opens it.
TEST_F(Desktop, ARecentRomWhoseNameIsNotUtf8IsThatVeryFileInTheNextRun)
{
    WriteGame();
    const std::string odd = CopyOfGame("\xFF-hack caf\xE9.gba");
    const std::string plain = CopyOfGame("plain.gba");
    ASSERT_TRUE(StartWithSettings());
    form->LoadRomFile(orvandel::DecodeLocalPath(odd));
    Load(plain);
    form->LoadRomFile(orvandel::DecodeLocalPath(odd));
    ASSERT_TRUE(form->romOpen());
    ASSERT_EQ(form->recentRoms().size(), 2);

    dialogs.Clear();
    form = std::make_unique<Form1>(Q(folder.path()), dialogs);
    form->SetSettingsFile(settingsPath);
    ASSERT_TRUE(form->Form_Load());
    form->show();
    ASSERT_EQ(form->recentRoms().size(), 2);
    EXPECT_EQ(orvandel::EncodeLocalPath(form->recentRoms().at(0)), odd);
    EXPECT_EQ(orvandel::EncodeLocalPath(form->recentRoms().at(1)), plain);
}

TEST_F(Desktop, TheContextMenuListsTheEightNewestGreysMissingOnesAndOpensTheChosenOne)
{
    WriteGame();
    std::vector<std::string> roms;
    for (int i = 1; i <= 9; ++i)
        roms.push_back(CopyOfGame("roms/game" + std::to_string(i) + "&.gba"));
    ASSERT_TRUE(StartWithSettings());
    {
        QMenu* menu = RecentMenu();
        ASSERT_NE(menu, nullptr);
        ASSERT_EQ(menu->actions().size(), 1);
        EXPECT_EQ(menu->actions()[0]->text(), "No recent ROMs");
        EXPECT_FALSE(menu->actions()[0]->isEnabled());
        menu->close();
    }
    for (const std::string& rom : roms)
        form->LoadRomFile(Q(rom));
    fs::remove(roms[6]); // the third newest
    QMenu* menu = RecentMenu();
    ASSERT_NE(menu, nullptr);
    const QList<QAction*> items = menu->actions();
    ASSERT_EQ(items.size(), 8);
    for (int i = 0; i < 8; ++i) {
        const std::string& rom = roms[static_cast<std::size_t>(8 - i)];
        SCOPED_TRACE(rom);
        // The path's own "&" stays a character; the number is the access key.
        EXPECT_EQ(items[i]->text(), QStringLiteral("&%1 ").arg(i + 1) + Q(rom).replace("&", "&&"));
        EXPECT_EQ(items[i]->isEnabled(), i != 2);
    }

    // A click on the fifth opens game5, as the dialog would have.
    dialogs.Clear();
    QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(items[4]).center());
    QCoreApplication::processEvents();
    EXPECT_FALSE(menu->isVisible());
    EXPECT_TRUE(form->romOpen());
    EXPECT_EQ(form->CommonDialog1->FileName.toStdString(), roms[4]);
    EXPECT_EQ(form->recentRoms().first().toStdString(), roms[4]);
    EXPECT_TRUE(dialogs.messages.empty());
    EXPECT_TRUE(dialogs.fileRequests.empty());
}

TEST_F(Desktop, ASettingsFileThatCannotBeWrittenIsSaidOnceAndTheRomStaysOpen)
{
    WriteGame();
    WriteFile(config.file("plain"), "");
    settingsPath = Q(config.file("plain/orvandel.conf")); // a folder that is a file
    ASSERT_TRUE(StartWithSettings());
    Load();
    ASSERT_TRUE(form->romOpen());
    ASSERT_EQ(dialogs.messages.size(), 1u);
    EXPECT_EQ(dialogs.messages[0].text, "The list of recent ROMs could not be kept in '" + settingsPath +
                                            "'. The ROM is open; the list lasts until the program ends.");
    EXPECT_EQ(dialogs.messages[0].icon, Dialogs::Icon::Error);
    Load();
    EXPECT_EQ(dialogs.messages.size(), 1u);
    EXPECT_EQ(form->recentRoms(), QStringList{Q(romPath)});
    EXPECT_EQ(Rom(), MakeRom(romLayout));
}

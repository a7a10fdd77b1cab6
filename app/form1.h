// The main window: the attack list, the fields of the selected attack and the two buttons. It
// owns the editor state; the rules it follows live in the editor library.
#pragma once

#include "romopen.h"
#include "romsession.h"
#include "saveloadmodul.h"

#include <QStringList>
#include <QWidget>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>

class Dialogs;
class QAction;
class OpenFileDialog;
class QComboBox;
class QGroupBox;
class QDragEnterEvent;
class QDragMoveEvent;
class QDropEvent;
class QLineEdit;
class QListWidget;
class QMenu;
class QPushButton;
class QSettings;

namespace orvandel {
struct ChooserState;
} // namespace orvandel

// The window answers the load's questions with its message boxes.
class Form1 : public QWidget, private orvandel::LoadQuestions {
    Q_OBJECT
public:
    // programDir is the folder that holds the settings lists and the profile folder.
    Form1(const QString& programDir, Dialogs& dialogs, QWidget* parent = nullptr);
    ~Form1() override;

    // Start-up before the window is shown: profile folder, settings lists. False when the
    // program is to end (the dialogs have been told).
    bool Form_Load();

    void Command2_Click();
    // Opens path as if it had been chosen in the open dialog: the same checks, questions and
    // messages, and the dialog then starts in its folder with its name. An empty path does nothing.
    void LoadRomFile(const QString& path);
    void List1_Click();
    void List1_DblClick();
    void Command1_Click();
    void txtPower_Change();
    void txtAcc_Change();
    void txtPP_Change();
    // Ctrl+Z and the list's "Undo <what>": takes back the newest write of this ROM in its history,
    // whichever program made it; Ctrl+Shift+Z, Ctrl+Y and "Redo <what>" put back the newest undone.
    void Undo_Click();
    void Redo_Click();
    // The undo and the redo action, first in the attack list's context menu.
    [[nodiscard]] QAction* undoAction() const noexcept { return undoAction_; }
    [[nodiscard]] QAction* redoAction() const noexcept { return redoAction_; }

    // Keeps the recent ROMs and the open dialog's folder in this settings file (read now, written
    // after every ROM opened). Without one they last only as long as the window. Its
    // "[History] Enabled=false" keeps the window's writes out of the ROMs' histories.
    void SetSettingsFile(const QString& path);
    // The attack list's context menu and its shortcuts: rename, details, find, copy.
    void RenameSelected();
    void ShowDetails();
    void Find();
    void FindNext();
    void CopyAttack();
    [[nodiscard]] QMenu* attackMenu() const noexcept { return attackMenu_; }

    // The ROMs "&Load ROM"'s context menu offers, the newest first.
    [[nodiscard]] const QStringList& recentRoms() const noexcept { return recentRoms_; }

    // The editor state, for those who need to look at it; empty while no ROM is open.
    [[nodiscard]] const orvandel::RomSession* session() const noexcept { return session_.get(); }
    [[nodiscard]] const orvandel::SaveLoadModul& rom() const noexcept;
    [[nodiscard]] const std::string& gameCode() const noexcept;
    [[nodiscard]] const orvandel::OffsetTable& nameOffsets() const noexcept;
    [[nodiscard]] const orvandel::OffsetTable& dataOffsets() const noexcept;
    [[nodiscard]] bool romOpen() const noexcept { return romOpen_; }

    QPushButton* Command2;
    QGroupBox* Frame1;
    QListWidget* List1;
    QGroupBox* Frame2;
    QLineEdit* txtPower;
    QGroupBox* Frame3;
    QComboBox* cmbType;
    QGroupBox* Frame5;
    QLineEdit* txtPP;
    QGroupBox* Frame4;
    QLineEdit* txtAcc;
    QGroupBox* Frame6;
    QComboBox* cmbEffect;
    QGroupBox* Frame7;
    QComboBox* cmbTarget;
    QPushButton* Command1;
    OpenFileDialog* CommonDialog1;

protected:
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    void BuildControls();
    void BuildAttackMenu();
    void ShowAttackMenu(const QPoint& at, bool atPointer);
    void UpdateAttackActions();
    void SelectRow(int row);
    void ShowRecentMenu(const QPoint& at);
    void RememberRom(const QString& path);
    void LoadChosenRom(); // everything "&Load ROM" does once the dialog has closed
    void SetEditControlsEnabled(bool enabled);
    void EnterNoRomState();
    bool ShowRecord(int index);
    bool RereadName(int index);
    void Clamp(QLineEdit* field, int upper);
    void SetChooser(QComboBox* box, std::uint8_t value, std::optional<std::uint8_t>& unlisted);
    [[nodiscard]] static orvandel::ChooserState ChooserOf(const QComboBox* box,
                                                          std::optional<std::uint8_t> unlisted);
    void ShowError(const std::exception& error);
    // One save of the selected attack's record: the plan built and written as one checked write,
    // then "Saved!"; written runs once the write stood, before anything is said. A plan with no
    // changes writes and says nothing; a record another program changed is refused as such.
    // True when it was written.
    bool SaveRecord(int row, const std::function<orvandel::ChangePlan()>& plan,
                    const std::function<void()>& written = {});
    void BuildHistoryActions();
    // The menu's two items named after what they would do, greyed when there is nothing.
    void UpdateHistoryActions();
    void UndoOrRedo(bool redo);
    // Every list name whose entry on disk is not the one this window last read or wrote.
    void RereadChangedNames();
    // A write that stood but says something more (its history could not be added to).
    void ShowWriteWarning(const std::string& warning);
    bool Ask(const orvandel::LoadQuestion& question) override;
    void Notice(const std::string& text) override;

    QString programDir_;
    Dialogs& dialogs_;
    std::unique_ptr<orvandel::RomSession> session_;
    bool historyEnabled_ = true; // "[History] Enabled=false" in the settings file turns it off
    QAction* undoAction_ = nullptr;
    QAction* redoAction_ = nullptr;
    std::uint8_t hiddenByte_ = 0;
    std::optional<std::uint8_t> unlistedEffect_;
    std::optional<std::uint8_t> unlistedType_;
    std::optional<std::uint8_t> unlistedTarget_;
    std::unique_ptr<QSettings> settings_;
    bool settingsFailureShown_ = false;
    QStringList recentRoms_;
    QMenu* recentMenu_ = nullptr;
    QMenu* attackMenu_ = nullptr;
    QAction* renameAction_ = nullptr;
    QAction* detailsAction_ = nullptr;
    QAction* findAction_ = nullptr;
    QAction* findNextAction_ = nullptr;
    QAction* copyAction_ = nullptr;
    QString lastFind_;
    orvandel::SettingsLists lists_; // as read at start, for what a copy names
    bool romOpen_ = false;
    int shownRow_ = -1; // the list row whose record the fields show
    // What a save expects on disk: the 12 bytes the fields were filled from.
    std::string shownRecord_;
    // The row whose save or rename was refused because another program changed it: selecting it
    // again, even where it is selected already, reads it afresh.
    int staleRow_ = -1;
};

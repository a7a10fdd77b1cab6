// The main window: the attack list, the fields of the selected attack and the two buttons. It
// owns the editor state; the rules it follows live in the editor library.
#pragma once

#include "romopen.h"
#include "saveloadmodul.h"

#include <QStringList>
#include <QWidget>
#include <memory>
#include <optional>
#include <stdexcept>

class Dialogs;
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
class cInifile;
struct ChooserState;
} // namespace orvandel

class Form1 : public QWidget {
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

    // Keeps the recent ROMs and the open dialog's folder in this settings file (read now, written
    // after every ROM opened). Without one they last only as long as the window.
    void SetSettingsFile(const QString& path);
    // The ROMs "&Load ROM"'s context menu offers, the newest first.
    [[nodiscard]] const QStringList& recentRoms() const noexcept { return recentRoms_; }

    // The editor state, for those who need to look at it.
    [[nodiscard]] const orvandel::SaveLoadModul& rom() const noexcept { return rom_; }
    [[nodiscard]] const std::string& gameCode() const noexcept { return gameCode_; }
    [[nodiscard]] const orvandel::OffsetTable& nameOffsets() const noexcept { return nameOffsets_; }
    [[nodiscard]] const orvandel::OffsetTable& dataOffsets() const noexcept { return dataOffsets_; }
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

    QString programDir_;
    Dialogs& dialogs_;
    orvandel::SaveLoadModul rom_;
    std::string gameCode_;
    orvandel::OffsetTable nameOffsets_{};
    orvandel::OffsetTable dataOffsets_{};
    std::uint8_t hiddenByte_ = 0;
    std::optional<std::uint8_t> unlistedEffect_;
    std::optional<std::uint8_t> unlistedType_;
    std::optional<std::uint8_t> unlistedTarget_;
    std::unique_ptr<orvandel::cInifile> profileReader_;
    std::unique_ptr<QSettings> settings_;
    bool settingsFailureShown_ = false;
    QStringList recentRoms_;
    QMenu* recentMenu_ = nullptr;
    bool romOpen_ = false;
    int shownRow_ = -1; // the list row whose record the fields show
    // What a write expects on disk: the 12 bytes the fields were filled from, and the name
    // entries of attacks 1..354 as read at load (each kept up to date by our own writes).
    std::string shownRecord_;
    std::string nameTable_;
    // The row whose save or rename was refused because another program changed it: selecting it
    // again, even where it is selected already, reads it afresh.
    int staleRow_ = -1;
};

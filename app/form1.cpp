// The main window: layout, start-up, and the handlers that read the controls, ask the editor
// library and show what it says.
#include "form1.h"

#include "attackrecord.h"
#include "dialogs.h"
#include "editorerror.h"
#include "frmloading.h"
#include "groupboxstyle.h"
#include "localpath.h"
#include "openfiledialog.h"
#include "recentroms.h"
#include "rename.h"
#include "settingslist.h"
#include "statefolder.h"
#include "windowplacement.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QCompleter>
#include <QCoreApplication>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFile>
#include <QFileInfo>
#include <QGroupBox>
#include <QIcon>
#include <QImageReader>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMimeData>
#include <QPushButton>
#include <QSettings>
#include <QSignalBlocker>

#include <QUrl>
#include <filesystem>

using namespace orvandel;

namespace {

// The file's own bytes, also for a name that is not UTF-8 (given on the command line).
std::string Local(const QString& path)
{
    return EncodeLocalPath(path);
}

// Holds a widget's painting for as long as it lives.
class UpdatesHeld {
public:
    explicit UpdatesHeld(QWidget* widget) : widget_(widget) { widget_->setUpdatesEnabled(false); }
    ~UpdatesHeld() { widget_->setUpdatesEnabled(true); }
    UpdatesHeld(const UpdatesHeld&) = delete;
    UpdatesHeld& operator=(const UpdatesHeld&) = delete;

private:
    QWidget* widget_;
};

QString Title()
{
    return QString::fromLatin1(kProgramTitle);
}

template <typename T> T* Make(QWidget* parent, const char* name, const QRect& geometry)
{
    auto* w = new T(parent);
    w->setObjectName(QString::fromLatin1(name));
    w->setGeometry(geometry);
    return w;
}

QGroupBox* MakeFrame(QWidget* parent, const char* name, const char* title, const QRect& geometry,
                     QStyle* style)
{
    auto* frame = Make<QGroupBox>(parent, name, geometry);
    frame->setTitle(QString::fromLatin1(title));
    frame->setStyle(style);
    return frame;
}

QComboBox* MakeChooser(QWidget* parent, const char* name, const QRect& geometry)
{
    auto* box = Make<QComboBox>(parent, name, geometry);
    box->setEditable(true);
    // Positions are values: typed text must never become a new entry.
    box->setInsertPolicy(QComboBox::NoInsert);
    // Typed text counts only when it is an entry exactly, so complete it exactly too.
    if (box->completer()) box->completer()->setCaseSensitivity(Qt::CaseSensitive);
    return box;
}

} // namespace

Form1::Form1(const QString& programDir, Dialogs& dialogs, QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                          Qt::WindowCloseButtonHint),
      programDir_(programDir), dialogs_(dialogs)
{
    setObjectName(QStringLiteral("Form1"));
    setWindowTitle(Title());
    setFixedSize(225, 462);
    const QString icon = programDir_ + QStringLiteral("/orvandel.svg");
    if (QImageReader::supportedImageFormats().contains("svg") && QFile::exists(icon))
        setWindowIcon(QIcon(icon));
    BuildControls();
    CentreOnScreen(this);
}

Form1::~Form1() = default;

void Form1::BuildControls()
{
    // Owned by the window, but handed over only once the frames exist: children go in the order
    // they came, so the frames are gone before their style is.
    auto* frameStyle = new GroupBoxStyle(QApplication::style()->name());
    Command2 = Make<QPushButton>(this, "Command2", {8, 8, 209, 25});
    Command2->setText(QStringLiteral("&Load ROM"));
    Frame1 = MakeFrame(this, "Frame1", "Attack", {8, 40, 209, 241}, frameStyle);
    List1 = Make<QListWidget>(Frame1, "List1", {8, 16, 193, 212});
    List1->setSelectionMode(QAbstractItemView::SingleSelection);
    Frame2 = MakeFrame(this, "Frame2", "Power", {8, 288, 49, 41}, frameStyle);
    txtPower = Make<QLineEdit>(Frame2, "txtPower", {8, 16, 33, 19});
    Frame3 = MakeFrame(this, "Frame3", "Type", {64, 288, 97, 41}, frameStyle);
    cmbType = MakeChooser(Frame3, "cmbType", {8, 16, 81, 21});
    for (const char* name : kTypeNames)
        cmbType->addItem(QString::fromLatin1(name));
    cmbType->setCurrentIndex(-1);
    Frame5 = MakeFrame(this, "Frame5", "PP", {168, 288, 49, 41}, frameStyle);
    txtPP = Make<QLineEdit>(Frame5, "txtPP", {8, 16, 33, 19});
    Frame4 = MakeFrame(this, "Frame4", "Acc.", {8, 336, 49, 41}, frameStyle);
    txtAcc = Make<QLineEdit>(Frame4, "txtAcc", {8, 16, 33, 19});
    Frame6 = MakeFrame(this, "Frame6", "Effect", {64, 336, 153, 41}, frameStyle);
    cmbEffect = MakeChooser(Frame6, "cmbEffect", {8, 16, 137, 21});
    Frame7 = MakeFrame(this, "Frame7", "Target", {8, 384, 209, 41}, frameStyle);
    cmbTarget = MakeChooser(Frame7, "cmbTarget", {8, 16, 193, 21});
    Command1 = Make<QPushButton>(this, "Command1", {8, 432, 209, 25});
    Command1->setText(QStringLiteral("&Save"));
    frameStyle->setParent(this);

    CommonDialog1 = new OpenFileDialog(this);
    CommonDialog1->setObjectName(QStringLiteral("CommonDialog1"));
    CommonDialog1->DialogTitle = QStringLiteral("Open a Pokémon ROM...");
    CommonDialog1->Filter =
        QStringLiteral("GameBoy Advance ROMs (*.gba;*.agb;*.bin)|*.agb;*.gba;*.bin|All files (*.*)|*.*");

    // The target chooser comes last, after Save.
    QWidget* order[] = {Command2, List1, txtPower, cmbType, txtPP, txtAcc, cmbEffect, Command1, cmbTarget};
    for (std::size_t i = 0; i + 1 < std::size(order); ++i)
        setTabOrder(order[i], order[i + 1]);

    // The recent ROMs, on "&Load ROM" itself: the window's layout has no room for a menu bar.
    recentMenu_ = new QMenu(this);
    recentMenu_->setObjectName(QStringLiteral("RecentRomsMenu"));
    Command2->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(Command2, &QWidget::customContextMenuRequested, this, &Form1::ShowRecentMenu);
    setAcceptDrops(true);
    // A file manager's drag carries the path as text as well: a field would take it in as typing.
    // Without drops of their own, a ROM dropped on a field reaches the window.
    for (QLineEdit* field : findChildren<QLineEdit*>())
        field->setAcceptDrops(false);

    connect(Command2, &QPushButton::clicked, this, &Form1::Command2_Click);
    connect(Command1, &QPushButton::clicked, this, &Form1::Command1_Click);
    connect(List1, &QListWidget::currentRowChanged, this, &Form1::List1_Click);
    connect(List1, &QListWidget::itemClicked, this, &Form1::List1_Click);
    connect(List1, &QListWidget::itemDoubleClicked, this, &Form1::List1_DblClick);
    connect(txtPower, &QLineEdit::textChanged, this, &Form1::txtPower_Change);
    connect(txtAcc, &QLineEdit::textChanged, this, &Form1::txtAcc_Change);
    connect(txtPP, &QLineEdit::textChanged, this, &Form1::txtPP_Change);

    BuildAttackMenu();
    BuildHistoryActions();
    SetEditControlsEnabled(false);
    Command2->setFocus();
}

void Form1::SetEditControlsEnabled(bool enabled)
{
    // Undo and redo go with the ROM: usable while one is open.
    for (QAction* action : {undoAction_, redoAction_})
        if (action != nullptr) action->setEnabled(enabled);
    for (QWidget* w : std::initializer_list<QWidget*>{List1, txtPower, cmbType, txtPP, txtAcc, cmbEffect,
                                                      cmbTarget, Command1})
        w->setEnabled(enabled);
    UpdateAttackActions();
}

bool Form1::Form_Load()
{
    const std::string dir = Local(programDir_);
    try {
        EnsureProfileFolder(dir);
    } catch (const EditorError& e) {
        ShowError(e);
        dialogs_.EndProgram(1);
        return false;
    }
    // The user's own lists, where there are any, take the place of the program's.
    const std::vector<std::string> listFolders = SettingsListFolders(dir);
    const std::vector<std::string> missing = MissingSettingsMessages(listFolders);
    for (const std::string& message : missing)
        dialogs_.MsgBox(this, QString::fromStdString(message), Dialogs::Icon::Error, Title());
    if (!missing.empty()) {
        dialogs_.EndProgram(1);
        return false;
    }
    try {
        const SettingsListFiles lists = ReadSettingsLists(listFolders);
        lists_ = {lists.effects, lists.targets};
        // The lists are 8-bit text; Latin-1 gives every byte a character.
        for (const std::string& line : lists.effects)
            cmbEffect->addItem(QString::fromLatin1(line));
        for (const std::string& line : lists.targets)
            cmbTarget->addItem(QString::fromLatin1(line));
    } catch (const std::exception& e) {
        ShowError(e);
        dialogs_.EndProgram(1);
        return false;
    }
    cmbEffect->setCurrentIndex(-1);
    cmbTarget->setCurrentIndex(-1);
    return true;
}

void Form1::EnterNoRomState()
{
    romOpen_ = false;
    shownRow_ = -1;
    SetEditControlsEnabled(false);
    {
        const QSignalBlocker blockList(List1);
        List1->clear();
    }
    txtPower->clear();
    txtAcc->clear();
    txtPP->clear();
    for (QComboBox* box : {cmbType, cmbEffect, cmbTarget})
        box->setCurrentIndex(-1);
    unlistedEffect_.reset();
    unlistedType_.reset();
    unlistedTarget_.reset();
    session_.reset();
    shownRecord_.clear();
    staleRow_ = -1;
    UpdateAttackActions();
}

const SaveLoadModul& Form1::rom() const noexcept
{
    static const SaveLoadModul none;
    return session_ ? session_->rom() : none;
}

const std::string& Form1::gameCode() const noexcept
{
    static const std::string none;
    return session_ ? session_->header().gameCode : none;
}

const OffsetTable& Form1::nameOffsets() const noexcept
{
    static const OffsetTable none{};
    return session_ ? session_->nameOffsets() : none;
}

const OffsetTable& Form1::dataOffsets() const noexcept
{
    static const OffsetTable none{};
    return session_ ? session_->dataOffsets() : none;
}

bool Form1::Ask(const LoadQuestion& question)
{
    // A question without words of the window's own was already put in other words: not taking
    // the tables found was the answer to keeping the profile's.
    if (question.text.empty()) return true;
    return dialogs_.AskYesNo(this, QString::fromLatin1(question.text), Title(),
                             question.yesByDefault ? Dialogs::Answer::Yes : Dialogs::Answer::No);
}

void Form1::Notice(const std::string& text)
{
    dialogs_.MsgBox(this, QString::fromLocal8Bit(text), Dialogs::Icon::Information, Title());
}

void Form1::Command2_Click()
{
    CommonDialog1->ShowOpen(dialogs_, this);
    LoadChosenRom();
}

void Form1::LoadRomFile(const QString& path)
{
    if (path.isEmpty()) return;
    // The dialog gives absolute paths, and keeps the name for its next showing. Made absolute on
    // the name's bytes: QFileInfo would decode a name that is not UTF-8 its own way and lose it.
    std::error_code error;
    const std::filesystem::path given(Local(path));
    const std::filesystem::path absolute = std::filesystem::absolute(given, error);
    CommonDialog1->FileName = error ? path : DecodeLocalPath(absolute.lexically_normal().string());
    LoadChosenRom();
}

void Form1::LoadChosenRom()
{
    SetEditControlsEnabled(false);
    if (CommonDialog1->FileName.isEmpty()) return;
    // From here on the old tables no longer describe the file the path names.
    romOpen_ = false;
    session_.reset();
    staleRow_ = -1;

    std::unique_ptr<frmLoading> loading;
    try {
        std::unique_ptr<RomSession> session =
            RomSession::Open(Local(CommonDialog1->FileName), ProfileFolders(Local(programDir_)), {}, *this);

        // The main window is not repainted while the names are read (nothing on it is final
        // yet); only the loading window is, explicitly, since the event loop is not reached.
        std::optional<UpdatesHeld> held(std::in_place, this);
        loading = std::make_unique<frmLoading>();
        loading->show();
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
        loading->repaint();

        SetEditControlsEnabled(true);
        const std::vector<std::string>& names = session->Names();
        {
            const QSignalBlocker blockList(List1);
            List1->clear();
            List1->addItem(QString::fromLatin1(kNoAttack));
            for (const std::string& name : names)
                List1->addItem(QString::fromLatin1(name));
            List1->setCurrentRow(0);
        }
        held.reset();
        session_ = std::move(session);
        session_->setHistory({historyEnabled_, UserStateFolder(), "window"});
        romOpen_ = true;
        shownRow_ = -1;
        if (!ShowRecord(0)) {
            loading.reset();
            EnterNoRomState();
            return;
        }
        List1->setFocus();
        loading.reset();
        UpdateAttackActions();
        RememberRom(CommonDialog1->FileName);
        // Some window systems hand the activation to the loading window and not back.
        if (isVisible()) activateWindow();
    } catch (const NoOffsetsError& e) {
        // No tables for this game: the program ends, after saying so unless the user has just
        // declined the ones found (the question said there are no offsets).
        if (!e.foundDeclined())
            dialogs_.MsgBox(this, QString::fromLatin1(kNoOffsetsMessage), Dialogs::Icon::Error,
                            QString::fromLatin1(kOffsetErrorTitle));
        EnterNoRomState();
        close();
        dialogs_.EndProgram(1);
    } catch (const LoadDeclined&) {
        EnterNoRomState();
    } catch (const std::exception& e) {
        loading.reset();
        EnterNoRomState();
        ShowError(e);
    }
}

void Form1::List1_Click()
{
    const int row = List1->currentRow();
    if (!romOpen_ || row < 0 || (row == shownRow_ && row != staleRow_)) return;
    if (row == staleRow_ && !RereadName(row)) return;
    ShowRecord(row);
}

bool Form1::RereadName(int index)
{
    if (index < 1) return true;
    try {
        List1->item(index)->setText(QString::fromLatin1(session_->RereadName(index)));
    } catch (const std::exception& e) {
        ShowError(e);
        return false;
    }
    return true;
}

bool Form1::ShowRecord(int index)
{
    Record read;
    try {
        read = session_->ReadRecord(index);
    } catch (const std::exception& e) {
        // Keep the list on the attack whose record the fields still show.
        const QSignalBlocker blockList(List1);
        List1->setCurrentRow(shownRow_);
        ShowError(e);
        return false;
    }
    const AttackRecord& record = read.fields;
    shownRow_ = index;
    shownRecord_ = read.raw;
    if (index == staleRow_) staleRow_ = -1;
    SetChooser(cmbEffect, record.effect, unlistedEffect_);
    SetChooser(cmbType, record.type, unlistedType_);
    {
        // Shown as stored, beyond the ranges too: only what the user types is clamped.
        const QSignalBlocker blockPower(txtPower), blockAcc(txtAcc), blockPP(txtPP);
        txtPower->setText(QString::fromStdString(NumberFieldText(record.power)));
        txtAcc->setText(QString::fromStdString(NumberFieldText(record.accuracy)));
        txtPP->setText(QString::fromStdString(NumberFieldText(record.pp)));
    }
    hiddenByte_ = record.hidden;
    SetChooser(cmbTarget, record.target, unlistedTarget_);
    return true;
}

void Form1::SetChooser(QComboBox* box, std::uint8_t value, std::optional<std::uint8_t>& unlisted)
{
    if (value < box->count()) {
        unlisted.reset();
        box->setCurrentIndex(value);
    } else {
        // A value the list has no entry for: show its number and keep it unless the user picks one.
        unlisted = value;
        box->setCurrentIndex(-1);
        box->setEditText(QString::fromStdString(UnlistedChoiceText(value)));
    }
}

ChooserState Form1::ChooserOf(const QComboBox* box, std::optional<std::uint8_t> unlisted)
{
    ChooserState state;
    for (int i = 0; i < box->count(); ++i)
        state.entries.push_back(box->itemText(i).toStdString());
    state.currentIndex = box->currentIndex();
    state.text = box->currentText().toStdString();
    state.unlistedValue = unlisted;
    return state;
}

void Form1::Command1_Click()
{
    const int row = List1->currentRow();
    if (!romOpen_ || row < 0 || row != shownRow_) return;
    SaveFields fields;
    fields.effect = ChooserOf(cmbEffect, unlistedEffect_);
    fields.power = txtPower->text().toStdString();
    fields.type = ChooserOf(cmbType, unlistedType_);
    fields.accuracy = txtAcc->text().toStdString();
    fields.pp = txtPP->text().toStdString();
    fields.hidden = hiddenByte_;
    fields.target = ChooserOf(cmbTarget, unlistedTarget_);
    std::string record;
    SaveRecord(
        row,
        [&] {
            const std::string saved = HexToBytes(BuildSaveRecord(fields, shownRecord_));
            record = shownRecord_;
            record.replace(0, saved.size(), saved);
            // Only the bytes that change are written, and only while the record still holds
            // what the fields were filled from.
            return ChangePlan{"save", {session_->RecordChange(row, shownRecord_, record, true)}, false};
        },
        [&] { shownRecord_ = record; });
}

bool Form1::SaveRecord(int row, const std::function<ChangePlan()>& plan, const std::function<void()>& written)
{
    std::string warning;
    try {
        const ChangePlan built = plan();
        if (built.changes.empty()) return false; // nothing changed, so nothing is written or said
        warning = session_->Write(built).warning;
        if (written) written();
    } catch (const RomChangedError&) {
        staleRow_ = row;
        ShowError(EditorError(RecordChangedMessage(row)));
        return false;
    } catch (const std::exception& e) {
        ShowError(e);
        return false;
    }
    dialogs_.MsgBox(this, QString::fromLatin1(kSavedMessage), Dialogs::Icon::None, Title());
    ShowWriteWarning(warning);
    return true;
}

void Form1::List1_DblClick()
{
    const int row = List1->currentRow();
    if (!romOpen_ || row < 0) return;
    try {
        CheckRenamable(row);
    } catch (const EditorError& e) {
        ShowError(e);
        return;
    }
    const QString name = dialogs_.InputBox(this, QString::fromLatin1(kRenamePrompt),
                                           QString::fromLatin1(kRenameTitle), List1->item(row)->text());
    std::string entry;
    std::string warning;
    try {
        const QByteArray utf8 = name.toUtf8();
        entry = HexToBytes(
            BuildNameRun(std::string_view(utf8.constData(), static_cast<std::size_t>(utf8.size()))));
        // The whole entry, and only while it still holds the name read at load.
        warning = session_->Write({"rename", {session_->NameChange(row, entry, true)}, false}).warning;
    } catch (const RomChangedError&) {
        staleRow_ = row;
        ShowError(EditorError(NameChangedMessage(row)));
        return;
    } catch (const std::exception& e) {
        ShowError(e);
        return;
    }
    // What the game, and the next load, will show: the bytes written, decoded.
    List1->item(row)->setText(QString::fromLatin1(NameOfEntry(entry)));
    dialogs_.MsgBox(this, QString::fromLatin1(kNameSavedMessage), Dialogs::Icon::Information, Title());
    ShowWriteWarning(warning);
}

void Form1::Clamp(QLineEdit* field, int upper)
{
    const std::string text = field->text().toStdString();
    const std::string clamped = ClampFieldText(text, upper);
    // Setting the clamped text raises this handler once more, which then finds it in range.
    if (clamped != text) field->setText(QString::fromStdString(clamped));
}

void Form1::txtPower_Change()
{
    Clamp(txtPower, kByteMax);
}

void Form1::txtAcc_Change()
{
    Clamp(txtAcc, kByteMax);
}

void Form1::txtPP_Change()
{
    Clamp(txtPP, kPPMax);
}

void Form1::ShowError(const std::exception& error)
{
    const auto* editorError = dynamic_cast<const EditorError*>(&error);
    const QString title = editorError ? QString::fromStdString(editorError->title()) : Title();
    dialogs_.MsgBox(this, QString::fromLocal8Bit(UserMessage(error)), Dialogs::Icon::Error, title);
}

namespace {

QStringList ToQt(const std::vector<std::string>& paths)
{
    QStringList list;
    for (const std::string& p : paths)
        list << DecodeLocalPath(p);
    return list;
}

std::vector<std::string> FromQt(const QStringList& paths)
{
    std::vector<std::string> list;
    for (const QString& p : paths)
        list.push_back(Local(p));
    return list;
}

const QString kRecentRomsKey = QStringLiteral("RecentRoms");
const QString kLastFolderKey = QStringLiteral("LastRomFolder");

} // namespace

void Form1::SetSettingsFile(const QString& path)
{
    settings_ = std::make_unique<QSettings>(path, QSettings::IniFormat);
    historyEnabled_ = settings_->value(QStringLiteral("History/Enabled"), true).toBool();
    recentRoms_ = ToQt(CleanRecentRoms(FromQt(settings_->value(kRecentRomsKey).toStringList())));
    CommonDialog1->InitDir = settings_->value(kLastFolderKey).toString();
}

void Form1::RememberRom(const QString& path)
{
    recentRoms_ = ToQt(WithRecentRom(FromQt(recentRoms_), Local(path)));
    CommonDialog1->InitDir = QFileInfo(path).absolutePath();
    if (!settings_) return;
    settings_->setValue(kRecentRomsKey, recentRoms_);
    settings_->setValue(kLastFolderKey, CommonDialog1->InitDir);
    settings_->sync();
    // Said once: the ROM itself is open and fine, only the list of it could not be kept.
    if (settings_->status() != QSettings::NoError && !settingsFailureShown_) {
        settingsFailureShown_ = true;
        dialogs_.MsgBox(this,
                        QStringLiteral("The list of recent ROMs could not be kept in '%1'. The ROM is open; "
                                       "the list lasts until the program ends.")
                            .arg(settings_->fileName()),
                        Dialogs::Icon::Error, Title());
    }
}

void Form1::ShowRecentMenu(const QPoint& at)
{
    recentMenu_->clear();
    if (recentRoms_.isEmpty()) recentMenu_->addAction(QStringLiteral("No recent ROMs"))->setEnabled(false);
    for (qsizetype i = 0; i < recentRoms_.size(); ++i) {
        const QString path = recentRoms_[i];
        // "&1".."&8" as access keys; a single "&" in a path must not become one.
        QString shown = path;
        shown.replace(u'&', QStringLiteral("&&"));
        QAction* action = recentMenu_->addAction(QStringLiteral("&%1 %2").arg(i + 1).arg(shown));
        action->setData(path);
        // A ROM moved or deleted since stays listed, greyed, so the list does not jump about.
        action->setEnabled(QFileInfo(path).isFile());
        connect(action, &QAction::triggered, this, [this, path] { LoadRomFile(path); });
    }
    recentMenu_->popup(Command2->mapToGlobal(at));
}

void Form1::dragEnterEvent(QDragEnterEvent* event)
{
    if (event->mimeData()->hasUrls()) event->acceptProposedAction();
}

void Form1::dragMoveEvent(QDragMoveEvent* event)
{
    if (event->mimeData()->hasUrls()) event->acceptProposedAction();
}

void Form1::dropEvent(QDropEvent* event)
{
    if (!event->mimeData()->hasUrls()) return;
    event->acceptProposedAction();
    std::vector<std::string> paths;
    for (const QUrl& url : event->mimeData()->urls())
        paths.push_back(LocalFileOfUrl(url));
    // Answered once the drop is over, so that the program the files came from is not held while
    // the load asks its questions.
    QMetaObject::invokeMethod(
        this,
        [this, choice = ChooseDroppedRom(paths)] {
            if (choice.rom)
                LoadRomFile(DecodeLocalPath(*choice.rom));
            else
                dialogs_.MsgBox(this, QFile::decodeName(QByteArray::fromStdString(choice.message)),
                                Dialogs::Icon::Error, Title());
        },
        Qt::QueuedConnection);
}

// The main window's undo and redo: the shortcuts, the attack list's context menu, and showing
// the ROM as it is after an undo. What may be undone, and how, is the editor core's.
#include "form1.h"

#include "dialogs.h"
#include "editorerror.h"
#include "history.h"
#include "rename.h"
#include "undo.h"

#include <QAction>
#include <QListWidget>
#include <QMenu>

#include <optional>

using namespace orvandel;

namespace {

QString Utf8(const std::string& text)
{
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

} // namespace

void Form1::BuildHistoryActions()
{
    undoAction_ = new QAction(QStringLiteral("&Undo"), this);
    undoAction_->setObjectName(QStringLiteral("undoAction"));
    undoAction_->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Z));
    redoAction_ = new QAction(QStringLiteral("R&edo"), this);
    redoAction_->setObjectName(QStringLiteral("redoAction"));
    redoAction_->setShortcuts(
        {QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Z), QKeySequence(Qt::CTRL | Qt::Key_Y)});
    for (QAction* action : {undoAction_, redoAction_}) {
        // Usable from anywhere in the window, as the menu's items are from the list.
        action->setShortcutContext(Qt::WindowShortcut);
        action->setEnabled(false);
        addAction(action);
    }
    connect(undoAction_, &QAction::triggered, this, &Form1::Undo_Click);
    connect(redoAction_, &QAction::triggered, this, &Form1::Redo_Click);

    // First in the attack list's context menu, apart from what acts on the selected attack.
    QAction* first = attackMenu_->actions().value(0);
    attackMenu_->insertActions(first, {undoAction_, redoAction_});
    attackMenu_->insertSeparator(first);
    // Another program may have written since: the items are named from the history as it is now.
    connect(attackMenu_, &QMenu::aboutToShow, this, &Form1::UpdateHistoryActions);
    // The shortcuts stay usable while a ROM is open; a refusal then says why.
    connect(attackMenu_, &QMenu::aboutToHide, this, [this] {
        undoAction_->setEnabled(romOpen_);
        redoAction_->setEnabled(romOpen_);
    });
}

void Form1::UpdateHistoryActions()
{
    for (QAction* action : {undoAction_, redoAction_}) {
        action->setText(QString::fromLatin1(action == undoAction_ ? "&Undo" : "R&edo"));
        action->setEnabled(false);
    }
    if (!romOpen_ || !session_) return;
    // The history as it is now, read once for both items.
    std::optional<HistoryLog> log;
    std::optional<HistoryState> state;
    try {
        log = ReadHistory(HistoryPath(session_->history().stateFolder, session_->identity()));
        state = Replay(*log);
    } catch (const std::exception&) {
        // A history that cannot be read: both items stay greyed, and choosing one from the
        // keyboard says why.
        return;
    }
    const auto name = [&](QAction* action, const char* verb, bool redo) {
        try {
            const HistoryEntry& next = redo ? NextRedo(*log, *state) : NextUndo(*log, *state);
            // A name may hold '&' (the game has one): doubled, it is shown and not taken for an
            // access key.
            QString what = Utf8(next.what);
            what.replace(QLatin1Char('&'), QStringLiteral("&&"));
            action->setText(QString::fromLatin1(verb) + QLatin1Char(' ') + what);
            action->setEnabled(true);
        } catch (const std::exception&) {
            // Nothing to take back or put back: the item stays greyed.
        }
    };
    name(undoAction_, "&Undo", false);
    name(redoAction_, "R&edo", true);
}

void Form1::Undo_Click()
{
    UndoOrRedo(false);
}

void Form1::Redo_Click()
{
    UndoOrRedo(true);
}

void Form1::UndoOrRedo(bool redo)
{
    if (!romOpen_ || !session_) return;
    UndoOutcome outcome;
    try {
        outcome = UndoNewest(*session_, redo);
    } catch (const std::exception& e) {
        ShowError(e);
        return;
    }
    // The list and the fields show the ROM as it is now: the names the undo wrote, and those
    // another program wrote since this window last read them (the write undone may well have
    // been the other program's), are read afresh; the attack it changed is selected and read
    // again (edits not saved go, as they do on any new selection).
    RereadChangedNames();
    const int row = outcome.attack.value_or(List1->currentRow());
    shownRow_ = -1;
    if (List1->currentRow() == row)
        List1_Click();
    else
        List1->setCurrentRow(row);
    ShowWriteWarning(outcome.warning);
}

void Form1::RereadChangedNames()
{
    // One read of the whole table; only the entries that differ from the list or from what the
    // session holds are read again one by one.
    std::string table;
    try {
        table = session_->rom().ReadBytes(session_->offsets().nameOffset,
                                          std::int64_t{kAttackCount} * kNameEntrySize);
    } catch (const std::exception& e) {
        ShowError(e);
        return;
    }
    for (int attack = 1; attack <= kAttackCount; ++attack) {
        const std::string entry =
            table.substr(static_cast<std::size_t>(attack - 1) * kNameEntrySize, kNameEntrySize);
        const bool shown = List1->item(attack)->text() == QString::fromLatin1(NameOfEntry(entry));
        if ((!shown || entry != session_->NameEntry(attack)) && !RereadName(attack)) return;
    }
}

void Form1::ShowWriteWarning(const std::string& warning)
{
    if (!warning.empty())
        dialogs_.MsgBox(this, QString::fromLocal8Bit(warning), Dialogs::Icon::Information, windowTitle());
}

// The main window's attack list beyond its clicks: the context menu and the shortcuts that
// rename, show the whole attack, find one by name and copy one as a table line.
#include "form1.h"

#include "attackdetails.h"
#include "dialogs.h"
#include "editorerror.h"
#include "tableline.h"
#include "textmodule.h"

#include <QAction>
#include <QClipboard>
#include <QComboBox>
#include <QGuiApplication>
#include <QListWidget>
#include <QMenu>
#include <QShortcut>

using namespace orvandel;

namespace {

QString Title()
{
    return QString::fromLatin1(kProgramTitle);
}

QStringList Items(const QComboBox* box)
{
    QStringList items;
    for (int i = 0; i < box->count(); ++i)
        items << box->itemText(i);
    return items;
}

// The shortcut works wherever the focus is in the window, and only while its action can act.
QAction* Item(QWidget* window, QMenu* menu, const char* text, const QKeySequence& key)
{
    auto* action = new QAction(QString::fromUtf8(text), window);
    action->setShortcut(key);
    action->setShortcutContext(Qt::WindowShortcut);
    window->addAction(action);
    if (menu) menu->addAction(action);
    return action;
}

} // namespace

void Form1::BuildAttackMenu()
{
    attackMenu_ = new QMenu(this);
    attackMenu_->setObjectName(QStringLiteral("AttackMenu"));
    renameAction_ = Item(this, attackMenu_, "&Rename\xE2\x80\xA6", Qt::Key_F2);
    detailsAction_ = Item(this, attackMenu_, "&Details\xE2\x80\xA6", Qt::CTRL | Qt::Key_D);
    attackMenu_->addSeparator();
    findAction_ = Item(this, attackMenu_, "&Find\xE2\x80\xA6", QKeySequence::Find);
    copyAction_ = Item(this, attackMenu_, "&Copy", QKeySequence::Copy);
    findNextAction_ = Item(this, nullptr, "Find &Next", QKeySequence::FindNext);
    connect(renameAction_, &QAction::triggered, this, &Form1::RenameSelected);
    connect(detailsAction_, &QAction::triggered, this, &Form1::ShowDetails);
    connect(findAction_, &QAction::triggered, this, &Form1::Find);
    connect(findNextAction_, &QAction::triggered, this, &Form1::FindNext);
    connect(copyAction_, &QAction::triggered, this, &Form1::CopyAttack);

    List1->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(List1, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& at) { ShowAttackMenu(at, true); });
    // The keyboard's ways to the menu, and Enter for the details, while the list has the focus.
    for (const QKeySequence& key : {QKeySequence(Qt::Key_Menu), QKeySequence(Qt::SHIFT | Qt::Key_F10)})
        connect(new QShortcut(key, List1, nullptr, nullptr, Qt::WidgetShortcut), &QShortcut::activated, this,
                [this] { ShowAttackMenu({}, false); });
    for (const QKeySequence& key : {QKeySequence(Qt::Key_Return), QKeySequence(Qt::Key_Enter)})
        connect(new QShortcut(key, List1, nullptr, nullptr, Qt::WidgetShortcut), &QShortcut::activated, this,
                &Form1::ShowDetails);
}

void Form1::UpdateAttackActions()
{
    const bool selected = romOpen_ && List1->currentRow() >= 0;
    renameAction_->setEnabled(selected);
    detailsAction_->setEnabled(selected);
    copyAction_->setEnabled(selected);
    findAction_->setEnabled(romOpen_);
    findNextAction_->setEnabled(romOpen_);
}

void Form1::ShowAttackMenu(const QPoint& at, bool atPointer)
{
    if (!romOpen_) return;
    QPoint where = at;
    if (atPointer) {
        // The attack under the pointer is selected first, as a click selects it.
        if (QListWidgetItem* item = List1->itemAt(at)) SelectRow(List1->row(item));
    } else if (QListWidgetItem* item = List1->currentItem()) {
        // At the selected attack, brought into view if the list was scrolled away from it.
        List1->scrollToItem(item);
        where = List1->visualItemRect(item).center();
    }
    UpdateAttackActions();
    attackMenu_->popup(List1->viewport()->mapToGlobal(where));
}

void Form1::SelectRow(int row)
{
    List1->setCurrentRow(row);
    List1->scrollToItem(List1->item(row));
}

void Form1::RenameSelected()
{
    List1_DblClick();
}

void Form1::ShowDetails()
{
    const int row = List1->currentRow();
    if (!romOpen_ || row < 0) return;
    Record read;
    AttackDetails details;
    std::string shownDescription; // display text, as the file held it when the dialog opened
    try {
        // The record as the file holds it now, whatever the fields show, under the name it has now.
        read = session_->ReadRecord(row);
        details.title = QString::fromStdString(DetailsTitle(row, DisplayToUtf8(NameOnDisk(*session_, row))));
        const DescriptionTable& table = session_->Descriptions();
        if (row == 0)
            details.noDescription = QStringLiteral("Attack 0 has no description.");
        else if (!table.found())
            details.noDescription = QStringLiteral("The description is ") +
                                    QString::fromUtf8(UnknownDescriptionText(table)) + u'.';
        else {
            shownDescription = DescriptionOnDisk(*session_, row);
            details.description =
                QString::fromUtf8(DisplayToUtf8(shownDescription)).replace(QStringLiteral("\r\n"), "\n");
        }
    } catch (const std::exception& e) {
        ShowError(e);
        return;
    }
    details.guidance = LineGuidanceFor(session_->header().gameCode);
    details.record = read;
    details.effects = Items(cmbEffect);
    details.types = Items(cmbType);
    details.targets = Items(cmbTarget);
    const std::optional<DetailsEdit> edit = dialogs_.EditAttack(this, details);
    if (!edit) return;
    const bool saved = SaveRecord(row, [&] {
        ChangePlan plan{"details", {}, false};
        const std::string after = ApplyDetailsEdit(read, *edit);
        // The whole record must still be what the dialog showed; only its changed bytes are written.
        if (after != read.raw) plan.changes.push_back(session_->RecordChange(row, read.raw, after, true));
        if (edit->description) {
            // Typed over the text the dialog showed: one another program wrote since is not lost.
            if (DescriptionOnDisk(*session_, row) != shownDescription)
                throw EditorError(RecordChangedMessage(row));
            // In place where it fits and nothing else shows the old text, else into free space.
            const std::vector<DescriptionPlan> plans =
                session_->PlanDescriptions({{row, EncodeDescription(*edit->description)}}, false);
            if (plans.front().placement == DescriptionPlacement::NoRoom)
                throw EditorError(plans.front().refusal); // it says that nothing was written
            for (EntryChange& c : session_->DescriptionChanges(plans.front()))
                plan.changes.push_back(std::move(c));
        }
        return plan;
    });
    if (!saved) return;
    // The window's fields show what was written.
    shownRow_ = -1;
    ShowRecord(row);
}

void Form1::Find()
{
    if (!romOpen_) return;
    const QString part = dialogs_.InputBox(this, QStringLiteral("Find the next attack whose name contains:"),
                                           QStringLiteral("Find an attack"), lastFind_);
    if (part.isEmpty()) return;
    lastFind_ = part;
    FindNext();
}

void Form1::FindNext()
{
    if (!romOpen_) return;
    if (lastFind_.isEmpty()) {
        Find();
        return;
    }
    std::vector<std::string> names;
    for (int i = 0; i < List1->count(); ++i)
        names.push_back(List1->item(i)->text().toLatin1().toStdString());
    // A character beyond Latin-1 is in no name the list shows.
    const bool latin1 =
        std::all_of(lastFind_.begin(), lastFind_.end(), [](QChar c) { return c.unicode() <= 0xFF; });
    const std::optional<int> found =
        latin1 ? FindAttack(names, List1->currentRow(), lastFind_.toLatin1().toStdString()) : std::nullopt;
    if (!found) {
        dialogs_.MsgBox(this, QString::fromStdString(NotFoundMessage(lastFind_.toUtf8().toStdString())),
                        Dialogs::Icon::Information, Title());
        return;
    }
    SelectRow(*found);
}

void Form1::CopyAttack()
{
    const int row = List1->currentRow();
    if (!romOpen_ || row < 0) return;
    try {
        // The name and the record as they are on disk (another program may have written them),
        // named as the tool's export names them, with its description column when the ROM has a
        // description table.
        TableRow line{row, DisplayToUtf8(NameOnDisk(*session_, row)), session_->ReadRecord(row)};
        if (session_->Descriptions().found())
            line.description = DisplayToUtf8(DescriptionOnDisk(*session_, row));
        QGuiApplication::clipboard()->setText(QString::fromStdString(
            CsvHeaderLine(line.description.has_value()) + "\n" + CsvLine(line, lists_) + "\n"));
    } catch (const std::exception& e) {
        ShowError(e);
    }
}

// The details dialog. Each control starts at the value read; only what the user moves away from
// that value is handed back, so a value the dialog cannot show as such is kept as it was.
#include "attackdetailsdialog.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>
#include <algorithm>

using namespace orvandel;

namespace {

// Each byte becomes two upper-case digits, joined by single spaces: the bytes 10 and 255 give "0A
// FF", and no bytes give an empty text.
QString Hex(const std::string& bytes)
{
    QStringList parts;
    // Plain char may be signed; without the cast a byte from 80 hex up could be formatted as a
    // negative number.
    for (const char c : bytes)
        parts << QStringLiteral("%1").arg(static_cast<unsigned char>(c), 2, 16, QLatin1Char('0')).toUpper();
    return parts.join(u' ');
}

// Every entry carries its value as item data, which is what ValueOf() reads back. With 18 entries
// and a stored 200, one more item is added at position 18 with 200 as its data, so the stored
// value can be shown and stays selectable.
QComboBox* Chooser(const QString& name, const QStringList& entries, int value)
{
    auto* box = new QComboBox;
    box->setObjectName(name);
    for (int i = 0; i < entries.size(); ++i)
        box->addItem(entries[i], i);
    if (value >= entries.size())
        box->addItem(QString::fromStdString(UnlistedChoiceText(static_cast<std::uint8_t>(value))), value);
    // Looked up by data, since an unlisted value does not sit at the position of its own number.
    box->setCurrentIndex(box->findData(value));
    return box;
}

// A number field whose range takes in the stored value, so that it can be shown, while a step
// or a finished edit off it comes to rest inside the field's own range, as the window clamps what
// is typed. Typing is left alone until it is finished: "-100" passes through "-10" on its way.
class OfferedSpinBox final : public QSpinBox {
public:
    OfferedSpinBox(Field field, int stored) : field_(field), stored_(stored)
    {
        // The range goes in before the value: a spin box starts at 0 to 99, and setValue() would
        // cut a stored 120 down to 99.
        const OfferedRange range = OfferedRangeOf(field, stored);
        setRange(range.min, range.max);
        setValue(stored);
        connect(this, &QSpinBox::editingFinished, this, [this] { setValue(Rest(value())); });
    }
    // Arrow keys, the wheel and Page Up (10 steps) all arrive here. The sum is held inside the
    // widget's range first, then moved to a value the field offers.
    void stepBy(int steps) override { setValue(Rest(std::clamp(value() + steps, minimum(), maximum()))); }

private:
    [[nodiscard]] int Rest(int wanted) const { return NearestOffered(field_, stored_, wanted); }

    Field field_;
    // Stays at the value the control was made with and does not follow value().
    int stored_;
};

QSpinBox* Number(const QString& name, Field field, int value, const QString& suffix = {})
{
    auto* spin = new OfferedSpinBox(field, value);
    spin->setObjectName(name);
    spin->setSuffix(suffix);
    return spin;
}

// The cast is unchecked: a control that is not a combo box must be a spin box. A new kind of
// control in controls_ needs its own branch here.
int ValueOf(const QWidget* control)
{
    if (const auto* box = qobject_cast<const QComboBox*>(control)) return box->currentData().toInt();
    return static_cast<const QSpinBox*>(control)->value();
}

} // namespace

// The record, description and guidance are kept as members because edit() and ShowGuidance() need
// them after construction, when the caller's details may be gone.
AttackDetailsDialog::AttackDetailsDialog(const AttackDetails& details, QWidget* parent)
    : QDialog(parent), record_(details.record), description_(details.description), guidance_(details.guidance)
{
    setObjectName(QStringLiteral("AttackDetails"));
    setWindowTitle(details.title);
    setModal(true);
    const auto value = [this](Field f) { return FieldValue(record_, f); };
    // Slots are indexed by Field. The one for Flags is never filled and stays null, which edit()
    // relies on.
    const auto put = [this](Field f, QWidget* w) { controls_[static_cast<std::size_t>(f)] = w; };

    auto* form = new QFormLayout;
    put(Field::Effect, Chooser(QStringLiteral("cmbEffect"), details.effects, value(Field::Effect)));
    put(Field::Power, Number(QStringLiteral("spnPower"), Field::Power, value(Field::Power)));
    put(Field::Type, Chooser(QStringLiteral("cmbType"), details.types, value(Field::Type)));
    put(Field::Accuracy, Number(QStringLiteral("spnAccuracy"), Field::Accuracy, value(Field::Accuracy)));
    put(Field::PP, Number(QStringLiteral("spnPP"), Field::PP, value(Field::PP)));
    put(Field::Chance,
        Number(QStringLiteral("spnChance"), Field::Chance, value(Field::Chance), QStringLiteral(" %")));
    put(Field::Target, Chooser(QStringLiteral("cmbTarget"), details.targets, value(Field::Target)));
    put(Field::Priority, Number(QStringLiteral("spnPriority"), Field::Priority, value(Field::Priority)));
    // Each row's label passes its access key on to the control beside it, so the letters must
    // differ from one another and from those of the description box and Save.
    form->addRow(QStringLiteral("&Effect:"), controls_[static_cast<std::size_t>(Field::Effect)]);
    form->addRow(QStringLiteral("Po&wer:"), controls_[static_cast<std::size_t>(Field::Power)]);
    form->addRow(QStringLiteral("&Type:"), controls_[static_cast<std::size_t>(Field::Type)]);
    form->addRow(QStringLiteral("&Accuracy:"), controls_[static_cast<std::size_t>(Field::Accuracy)]);
    form->addRow(QStringLiteral("&PP:"), controls_[static_cast<std::size_t>(Field::PP)]);
    form->addRow(QStringLiteral("Effect &chance:"), controls_[static_cast<std::size_t>(Field::Chance)]);
    form->addRow(QStringLiteral("Tar&get:"), controls_[static_cast<std::size_t>(Field::Target)]);
    form->addRow(QStringLiteral("P&riority:"), controls_[static_cast<std::size_t>(Field::Priority)]);
    // Worked out once from the stored value, so the note stays when the user lowers the number.
    // Exactly 100 gives no note.
    if (value(Field::Chance) > 100)
        form->addRow(
            QString(),
            new QLabel(QStringLiteral("The game stores %1, above 100 %.").arg(value(Field::Chance))));

    auto* flagBox = new QGroupBox(QStringLiteral("Flags"));
    auto* flagGrid = new QGridLayout(flagBox);
    const int flags = value(Field::Flags);
    for (int bit = 0; bit < 8; ++bit) {
        const std::uint8_t mask = static_cast<std::uint8_t>(1u << bit);
        // The fallback text, replaced below when a named flag has this bit.
        QString text = QStringLiteral("Bit %1 (no use in the games)").arg(bit);
        for (const FlagInfo& info : kNamedFlags)
            if (info.bit == mask) text = QString::fromLatin1(info.name);
        auto* check = new QCheckBox(text);
        check->setObjectName(QStringLiteral("chkFlag%1").arg(bit));
        check->setChecked((flags & mask) != 0);
        // The two bits the games do not use are shown, and kept as they are.
        check->setEnabled((mask & kNamedFlagBits) != 0);
        flags_[static_cast<std::size_t>(bit)] = check;
        // Four rows, filled column by column: bit 5 goes to row 1, column 1.
        flagGrid->addWidget(check, bit % 4, bit / 4);
    }

    auto* padding = new QLineEdit(Hex(record_.padding()));
    padding->setObjectName(QStringLiteral("txtPadding"));
    padding->setReadOnly(true);
    form->addRow(QStringLiteral("Last three bytes:"), padding);
    // Shows the record as it was read; edits made in the dialog do not change these bytes.
    auto* bytes = new QLineEdit(Hex(record_.raw));
    bytes->setObjectName(QStringLiteral("txtBytes"));
    // Read-only, and selectable for copying.
    bytes->setReadOnly(true);

    // The description, editable, with the game's line guidance beside it as it is typed.
    auto* descriptionBox = new QGroupBox(QStringLiteral("Descr&iption"));
    auto* descriptionLayout = new QHBoxLayout(descriptionBox);
    // Without a description both descriptionEdit_ and guidanceLabel_ stay null, and edit() tests
    // for that.
    if (description_) {
        descriptionEdit_ = new QPlainTextEdit(*description_);
        descriptionEdit_->setObjectName(QStringLiteral("txtDescription"));
        // Tab moves on to the next control instead of entering a tab character into the
        // description.
        descriptionEdit_->setTabChangesFocus(true);
        guidanceLabel_ = new QLabel;
        guidanceLabel_->setObjectName(QStringLiteral("lblGuidance"));
        guidanceLabel_->setWordWrap(true);
        descriptionLayout->addWidget(descriptionEdit_, 3);
        descriptionLayout->addWidget(guidanceLabel_, 2);
        connect(descriptionEdit_, &QPlainTextEdit::textChanged, this, &AttackDetailsDialog::ShowGuidance);
        // The text was set before the signal was connected, so the first guidance has to be asked
        // for here. The label must exist by now.
        ShowGuidance();
    } else {
        auto* none = new QLabel(details.noDescription);
        none->setObjectName(QStringLiteral("lblNoDescription"));
        none->setWordWrap(true);
        descriptionLayout->addWidget(none);
    }

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Save | QDialogButtonBox::Cancel);
    buttons->button(QDialogButtonBox::Save)->setText(QStringLiteral("&Save"));
    buttons->button(QDialogButtonBox::Cancel)->setText(QStringLiteral("Cancel"));
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

    // The controls were made without a parent; adding their layouts and boxes to this one makes
    // them children of the dialog, which then deletes them.
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addWidget(flagBox);
    layout->addWidget(descriptionBox);
    auto* bytesForm = new QFormLayout;
    bytesForm->addRow(QStringLiteral("The 12 bytes:"), bytes);
    layout->addLayout(bytesForm);
    layout->addWidget(buttons);
}

// Compares the controls with record_ at the time of the call, so a value moved away and back again
// is not reported: a stored 80 changed to 90 is, but not once it is 80 again.
DetailsEdit AttackDetailsDialog::edit() const
{
    DetailsEdit edit;
    for (const FieldInfo& info : Fields()) {
        const QWidget* control = controls_[static_cast<std::size_t>(info.field)];
        if (!control) continue;
        const int now = ValueOf(control);
        if (now != FieldValue(record_, info.field)) edit.values[static_cast<std::size_t>(info.field)] = now;
    }
    // All eight boxes are read, and the disabled ones give back their stored bits. A stored 19
    // (bits 0, 1 and 4) with bit 4 unticked becomes 19 & ~16 = 3.
    int flags = FieldValue(record_, Field::Flags);
    for (int bit = 0; bit < 8; ++bit) {
        const int mask = 1 << bit;
        flags = flags_[static_cast<std::size_t>(bit)]->isChecked() ? (flags | mask) : (flags & ~mask);
    }
    if (flags != FieldValue(record_, Field::Flags))
        edit.values[static_cast<std::size_t>(Field::Flags)] = flags;
    // The null test must come first: description_ holds a value only when the edit field was made.
    // A description emptied by the user counts as a change.
    if (descriptionEdit_ && descriptionEdit_->toPlainText() != *description_)
        edit.description = descriptionEdit_->toPlainText().toUtf8().toStdString();
    return edit;
}

// Runs on every change of the text and replaces the whole label, so no lines of guidance leave it
// empty. Only valid when the description field exists.
void AttackDetailsDialog::ShowGuidance()
{
    const std::vector<std::string> lines =
        DescriptionGuidance(descriptionEdit_->toPlainText().toUtf8().toStdString(), guidance_);
    QStringList shown;
    for (const std::string& line : lines)
        shown << QString::fromUtf8(line);
    guidanceLabel_->setText(shown.join(u'\n'));
}

// The production dialogs. Texts arrive with CR LF line ends; Qt's labels want a plain LF.
#include "qtdialogs.h"

#include "attackdetailsdialog.h"

#include <QCoreApplication>
#include <QFileDialog>
#include <QFileInfo>
#include <QInputDialog>
#include <QMessageBox>
#include <QThread>

namespace {

// Each request builds its dialog on the stack, runs it until the user answers and returns the
// outcome as a plain value. Message and prompt texts pass through the line-end conversion here,
// while titles and default texts go in unchanged. Ending the program is kept as state instead: the
// flag and exit status stay in the object for main() to read once control returns to it.
QString ForLabel(QString text)
{
    return text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
}

} // namespace

void QtDialogs::MsgBox(QWidget* parent, const QString& text, Icon icon, const QString& title)
{
    QMessageBox box(parent);
    box.setWindowTitle(title);
    box.setText(ForLabel(text));
    box.setIcon(icon == Icon::Error         ? QMessageBox::Critical
                : icon == Icon::Information ? QMessageBox::Information
                                            : QMessageBox::NoIcon);
    box.setStandardButtons(QMessageBox::Ok);
    box.exec();
}

bool QtDialogs::AskYesNo(QWidget* parent, const QString& text, const QString& title, Answer byDefault)
{
    QMessageBox box(parent);
    box.setWindowTitle(title);
    box.setText(ForLabel(text));
    box.setIcon(QMessageBox::Warning);
    box.setStandardButtons(QMessageBox::Yes | QMessageBox::No);
    box.setDefaultButton(byDefault == Answer::Yes ? QMessageBox::Yes : QMessageBox::No);
    // Escape or closing the box counts as No even when Yes is the default button, so true needs an
    // explicit Yes.
    box.setEscapeButton(QMessageBox::No);
    return box.exec() == QMessageBox::Yes;
}

QString QtDialogs::InputBox(QWidget* parent, const QString& prompt, const QString& title,
                            const QString& defaultText)
{
    QInputDialog dialog(parent);
    dialog.setInputMode(QInputDialog::TextInput);
    dialog.setWindowTitle(title);
    dialog.setLabelText(ForLabel(prompt));
    dialog.setTextValue(defaultText);
    // Cancelling returns the same empty string as accepting an empty field, so the caller cannot
    // tell the two apart.
    if (dialog.exec() != QDialog::Accepted) return {};
    return dialog.textValue();
}

QStringList QtDialogs::QtNameFilters(const QList<FileFilter>& filters)
{
    QStringList result;
    // The name "ROM (*.gba;*.bin)" with its two patterns becomes "ROM (*.gba;*.bin) (*.gba
    // *.bin)"; only the last brackets are hidden.
    for (const FileFilter& f : filters)
        result << f.name + QStringLiteral(" (") + f.patterns.join(u' ') + u')';
    return result;
}

std::optional<QString> QtDialogs::GetOpenFileName(QWidget* parent, const QString& title,
                                                  const QList<FileFilter>& filters, const QString& fileName,
                                                  const QString& startFolder)
{
    QFileDialog dialog(parent, title);
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setFileMode(QFileDialog::ExistingFile);
    // Qt's own dialog, so that the shown filter texts stay exactly ours on every desktop.
    dialog.setOptions(QFileDialog::DontUseNativeDialog | QFileDialog::HideNameFilterDetails);
    const QStringList nameFilters = QtNameFilters(filters);
    dialog.setNameFilters(nameFilters);
    // The list may be empty, and first() must not be called on an empty list.
    if (!nameFilters.isEmpty()) dialog.selectNameFilter(nameFilters.first());
    // A name already held wins over startFolder: the dialog opens in that file's folder with the
    // file preselected. A relative name is resolved against the working directory.
    if (!fileName.isEmpty()) {
        const QFileInfo info(fileName);
        dialog.setDirectory(info.absolutePath());
        dialog.selectFile(info.fileName());
    } else if (!startFolder.isEmpty()) {
        dialog.setDirectory(startFolder);
    }
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return std::nullopt;
    return dialog.selectedFiles().first();
}

std::optional<orvandel::DetailsEdit> QtDialogs::EditAttack(QWidget* parent, const AttackDetails& details)
{
    AttackDetailsDialog dialog(details, parent);
    // The edit is read only after acceptance; nullopt tells the caller that the user cancelled.
    if (dialog.exec() != QDialog::Accepted) return std::nullopt;
    return dialog.edit();
}

void QtDialogs::EndProgram(int exitStatus)
{
    // Recorded before the loop is told to exit, so that main() finds the status whether or not a
    // loop was running.
    ended_ = true;
    exitStatus_ = exitStatus;
    // Before the main loop runs, main() looks at ended(); an exit() then would only make every
    // later dialog return at once.
    if (QThread::currentThread()->loopLevel() > 0) QCoreApplication::exit(exitStatus);
}

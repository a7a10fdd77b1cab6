// The modal dialogs the windows use, behind one interface: the program shows the real Qt
// dialogs, the tests answer them from a script. Ending the program goes through here too.
#pragma once

#include "attackdetails.h"

#include <QString>
#include <QStringList>
#include <optional>

class QWidget;

// One entry of an open-file dialog's type list: the text the user sees and the name patterns
// that entry lists.
struct FileFilter {
    QString name;
    QStringList patterns;
    bool operator==(const FileFilter&) const = default;
};

// What the details dialog shows: its title, the record as the file holds it now, and the names
// of the effect, type and target values (8-bit list text as Qt text), in value order.
struct AttackDetails {
    QString title;
    orvandel::Record record;
    QStringList effects, types, targets;
    // The description as the file holds it (line breaks as LF), or nothing, with why not.
    std::optional<QString> description;
    QString noDescription;
    orvandel::LineGuidance guidance;
};

class Dialogs {
public:
    enum class Icon { None, Information, Error };
    enum class Answer { No, Yes };

    virtual ~Dialogs() = default;

    // A modal box with an OK button.
    virtual void MsgBox(QWidget* parent, const QString& text, Icon icon, const QString& title) = 0;
    // A modal Yes/No question with a warning icon, byDefault the answer that Enter gives. True for Yes.
    virtual bool AskYesNo(QWidget* parent, const QString& text, const QString& title,
                          Answer byDefault = Answer::No) = 0;
    // A modal text input with OK and Cancel; Cancel gives the empty text.
    virtual QString InputBox(QWidget* parent, const QString& prompt, const QString& title,
                             const QString& defaultText) = 0;
    // An open-file dialog for an existing file, the first filter selected; nothing on Cancel. It
    // opens at fileName, or in startFolder when fileName is empty.
    virtual std::optional<QString> GetOpenFileName(QWidget* parent, const QString& title,
                                                   const QList<FileFilter>& filters, const QString& fileName,
                                                   const QString& startFolder) = 0;
    // The modal details dialog of one attack: what the user changed when "&Save" was pressed,
    // nothing for Cancel or Escape.
    virtual std::optional<orvandel::DetailsEdit> EditAttack(QWidget* parent,
                                                            const AttackDetails& details) = 0;
    // The program ends with this exit status once control returns to its main loop (or at once,
    // at start-up, before the main window is shown).
    virtual void EndProgram(int exitStatus) = 0;
};

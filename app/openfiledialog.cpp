// The open-file dialog component.
#include "openfiledialog.h"

// Runs the open dialog through the given Dialogs, with the filter string parsed first, and
// replaces FileName only when a file was chosen.
void OpenFileDialog::ShowOpen(Dialogs& dialogs, QWidget* parent)
{
    if (const auto chosen =
            dialogs.GetOpenFileName(parent, DialogTitle, ParseFilter(Filter), FileName, InitDir))
        FileName = *chosen;
}

QList<FileFilter> OpenFileDialog::ParseFilter(const QString& filter)
{
    QList<FileFilter> result;
    const QStringList parts = filter.split(u'|');
    // A last text without patterns is dropped: "ROM|*.gba|All" gives one entry.
    for (qsizetype i = 0; i + 1 < parts.size(); i += 2) {
        FileFilter f;
        f.name = parts[i];
        for (const QString& p : parts[i + 1].split(u';', Qt::SkipEmptyParts))
            f.patterns << (p == QStringLiteral("*.*") ? QStringLiteral("*") : p);
        result << f;
    }
    return result;
}

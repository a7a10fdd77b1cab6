// The main window's open-file dialog as a component: its title, its type filter and the file
// name it keeps, which is the ROM path. Cancelling keeps the name it held.
#pragma once

#include "dialogs.h"

#include <QObject>

class OpenFileDialog : public QObject {
    Q_OBJECT
public:
    explicit OpenFileDialog(QObject* parent = nullptr) : QObject(parent) {}

    QString DialogTitle;
    // Pairs of shown text and patterns, all separated by "|"; patterns separated by ";".
    QString Filter;
    QString FileName;
    // The folder the dialog opens in while FileName is empty.
    QString InitDir;

    // Shows the dialog; a chosen file becomes FileName.
    void ShowOpen(Dialogs& dialogs, QWidget* parent);

    // The type list of a filter string. "*.*" lists every file, as it does on the systems the
    // string form comes from.
    [[nodiscard]] static QList<FileFilter> ParseFilter(const QString& filter);
};

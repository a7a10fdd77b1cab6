// Orvandel: starts the attack editor with the folder of its executable as the program folder.
#include "form1.h"
#include "qtdialogs.h"

#include <QApplication>

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Orvandel"));
    QtDialogs dialogs;
    // applicationDirPath follows /proc/self/exe, so a symlink to the program finds its real folder.
    Form1 form(QCoreApplication::applicationDirPath(), dialogs);
    if (!form.Form_Load()) return dialogs.exitStatus();
    form.show();
    const int status = QApplication::exec();
    return dialogs.ended() ? dialogs.exitStatus() : status;
}

// The loading window: a fixed, centred window with one label.
#include "frmloading.h"

#include "windowplacement.h"

#include <QLabel>

frmLoading::frmLoading(QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint)
{
    setObjectName(QStringLiteral("frmLoading"));
    // A passive window: the main window keeps the keyboard while the names are read.
    setAttribute(Qt::WA_ShowWithoutActivating);
    setWindowTitle(QStringLiteral("Loading..."));
    QFont font(QStringLiteral("Tahoma"));
    font.setPointSizeF(8.25);
    setFont(font);
    setFixedSize(121, 65);
    Label1 = new QLabel(QStringLiteral("Loading..."), this);
    Label1->setObjectName(QStringLiteral("Label1"));
    Label1->setGeometry(24, 24, 73, 17);
    Label1->setAlignment(Qt::AlignCenter);
    CentreOnScreen(this);
}

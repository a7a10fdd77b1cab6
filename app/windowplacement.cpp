// Placing the program's fixed-size windows.
#include "windowplacement.h"

#include <QGuiApplication>
#include <QScreen>
#include <QWidget>

// Centres by the size without title bar and borders, so size the window first; with no screen it
// stays put.
void CentreOnScreen(QWidget* window)
{
    const QScreen* screen = window->screen() ? window->screen() : QGuiApplication::primaryScreen();
    if (!screen) return;
    QRect frame(QPoint(), window->size());
    frame.moveCenter(screen->availableGeometry().center());
    window->move(frame.topLeft());
}

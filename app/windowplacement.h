// Placing the program's fixed-size windows.
#pragma once

class QWidget;

// Moves a top-level window so that it sits in the middle of its screen's available area.
void CentreOnScreen(QWidget* window);

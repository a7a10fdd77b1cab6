// The face of XPButton: geometry on resize, the window shape, the caption and picture layout,
// the access key, and RedrawFace, which paints the whole face into s.Surface.
#pragma once

#include "xpbuttonstate.h"

#include <QChar>
#include <optional>

namespace xp {

// Steps 2 and 3 of the resize sequence: FaceWidth/FaceHeight from the client size, FocusRect
// inset by 3 (ButtonType 7 or more) or 4, and s.Surface made the client size.
void ApplyClientSize(XPButtonState& s, int width, int height);

// The window shape for the current ButtonType and FaceWidth x FaceHeight.
[[nodiscard]] QRegion BuildShape(const XPButtonState& s);

// TextRect, PressedTextRect, PictureLeft and PictureTop from the caption, font, picture size and
// position.
void LayoutContent(XPButtonState& s);

// PictureWidth/PictureHeight of PictureNormal at the given screen resolution (dots per inch).
void MeasurePicture(XPButtonState& s, double dpiX, double dpiY);

// The access key of the caption, in lower case, or none.
[[nodiscard]] std::optional<QChar> DeriveAccessKey(const QString& caption);

// Paints the face for state 0 (up) or 2 (down) unless the skip rule holds. Returns true when it
// drew. The caller presents s.Surface.
bool RedrawFace(XPButtonState& s, int state, bool force);

} // namespace xp

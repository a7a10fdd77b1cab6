// The state of one XPButton that its drawing, colour, layout and input code share: the public
// properties as stored, the private fields, and a snapshot of what the container and the
// platform supply. The widget owns one; the pure drawing functions work on it.
#pragma once

#include <QFont>
#include <QImage>
#include <QRegion>
#include <QString>

#include <array>
#include <cstdint>
#include <optional>

namespace xp {

// OLE colour: 0x00BBGGRR (red in the lowest byte), or with the high bit set a reference to the
// system colour whose index is in the low bits.
using OleColor = std::uint32_t;
// A plain 0x00BBGGRR value, never a reference.
using Rgb = std::uint32_t;

constexpr OleColor kSystemColorFlag = 0x80000000u;

// A picture property: its kind, its pixels, and its size in hundredths of a millimetre.
struct Picture {
    enum class Kind { None, Bitmap, Icon, Other };
    Kind kind = Kind::None;
    QImage image;
    int widthHimetric = 0;
    int heightHimetric = 0;

    [[nodiscard]] bool isSet() const noexcept { return kind != Kind::None; }
};

// The system colours by Win32 index (0..30); an index without a value cannot be translated.
struct SystemColors {
    std::array<std::optional<Rgb>, 31> byIndex{};
};

// Left, top, right, bottom, as the layout rules use them (right and bottom exclusive).
struct Rect {
    int left = 0;
    int top = 0;
    int right = 0;
    int bottom = 0;
    friend bool operator==(const Rect&, const Rect&) = default;
};

struct Tones {
    Rgb BackTone = 0;
    Rgb LightTone = 0;
    Rgb HighlightTone = 0;
    Rgb ShadowTone = 0;
    Rgb DarkTone = 0;
    Rgb TextTone = 0;
    Rgb TextOverTone = 0;
    Rgb MaskTone = 0;
    Rgb FaceTone = 0;
    Rgb SelectTone = 0;
    Rgb SelectLightTone = 0;
    friend bool operator==(const Tones&, const Tones&) = default;
};

struct XPButtonState {
    // Public properties, as stored.
    OleColor BackColor = 0;
    OleColor BackOver = 0;
    OleColor ForeColor = 0;
    OleColor ForeOver = 0;
    OleColor MaskColor = 0;
    std::int32_t ButtonType = 0;
    QString Caption;
    bool Enabled = false;
    QFont Font;
    std::int32_t ColorScheme = 0;
    bool ShowFocusRect = false;
    bool SoftBevel = false;
    Picture PictureNormal;
    Picture PictureOver;
    std::int32_t PicturePosition = 0;
    bool UseMaskColor = false;
    bool UseGreyscale = false;
    std::int32_t SpecialEffect = 0;
    bool CheckBoxBehaviour = false;
    bool Value = false;
    std::int16_t ImageIndex = 0;

    // Private state shared by drawing, layout and input.
    int FaceWidth = 0;
    int FaceHeight = 0;
    Rect FocusRect;
    QRegion ShapeRegion;
    Rect TextRect;
    Rect PressedTextRect;
    int PictureLeft = 0;
    int PictureTop = 0;
    int PictureWidth = 0;
    int PictureHeight = 0;
    Tones tones;
    std::uint8_t LastState = 0;
    QString LastCaption;
    std::int32_t LastTextStyle = 0;
    std::uint8_t LastButton = 0;
    std::uint8_t LastKey = 0;
    bool HasFocus = false;
    bool PointerOver = false;
    bool DrawingActive = false;
    bool Capturing = false;
    bool HandFlag = false;
    QImage BackgroundBuffer;

    // What the container and the platform supply, refreshed by the widget before it derives
    // colours or draws.
    bool AmbientDefault = false;     // the container shows the control as its default button
    SystemColors system;             // the system colours, from the widget's palette
    Rgb ContainerBack = 0;           // scheme 4: the container's background colour
    Rgb ContainerText = 0;           // scheme 4: the container's text colour

    // The persistent drawing surface, FaceWidth x FaceHeight, QImage::Format_RGB32.
    QImage Surface;
};

} // namespace xp

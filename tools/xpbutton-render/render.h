// One XPButton face rendered offscreen on the real widget: the options, and the image with the
// window shape as its alpha channel.
#pragma once

#include <QImage>
#include <QString>

#include <cstdint>
#include <optional>

namespace xprender {

enum class FaceState { Up, Hover, Focus, Default, Down, Disabled };

struct Options {
    int type = 3;
    int scheme = 1;
    int width = 75;
    int height = 23;
    FaceState state = FaceState::Up;
    QString caption;
    QString fontFamily;
    int fontPoints = 0;
    bool softBevel = false;
    std::optional<std::uint32_t> backColor, backOver, foreColor, foreOver, maskColor;
    QString picture, pictureOver;
    std::optional<int> picturePosition, specialEffect;
    bool noMaskColor = false;
    bool greyscale = false;
};

[[nodiscard]] std::optional<FaceState> ParseState(const QString& name);

// The surface's RGB for every pixel; alpha 255 inside the window shape, 0 outside. Throws
// std::runtime_error when a picture file cannot be read.
[[nodiscard]] QImage RenderFace(const Options& o);

} // namespace xprender

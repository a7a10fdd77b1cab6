// Shared helpers of the face-drawing tests: a button state in the fixed grey scheme, pixel grids
// written as letters, and the bounding box of the pixels of one colour.
#pragma once

#include "xpbuttonstate.h"
#include "xpcolors.h"
#include "xpdraw.h"
#include "xpprimitives.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <map>
#include <ostream>
#include <string>
#include <vector>

namespace xptest {

// The grey scheme needs no system colour, so every expected colour is a fixed value.
constexpr xp::Rgb kBack = 0xC0C0C0;
constexpr xp::Rgb kShadow = 0x808080;
constexpr xp::Rgb kLight = 0xDFDFDF;
constexpr xp::Rgb kHighlight = 0xFFFFFF;
constexpr xp::Rgb kDark = 0x000000;
constexpr xp::Rgb kSelect = 0x800000;
constexpr xp::Rgb kSelectLight = 0xD1ADAD;
constexpr xp::Rgb kFace = 0xF0F0F0;

inline xp::XPButtonState MakeState(int type, int w, int h)
{
    xp::XPButtonState s;
    s.ButtonType = type;
    s.ColorScheme = 3;
    s.Enabled = true;
    s.ShowFocusRect = true;
    s.UseMaskColor = true;
    s.MaskColor = 0xC0C0C0;
    s.DrawingActive = true;
    s.Font = QFont(QStringLiteral("DejaVu Sans"), 9);
    xp::ApplyClientSize(s, w, h);
    xp::DeriveColors(s);
    xp::LayoutContent(s);
    return s;
}

// Compares an image with rows of letters; '?' matches anything. Reports every wrong pixel.
inline ::testing::AssertionResult GridIs(const QImage& img, const std::vector<std::string>& rows,
                                         const std::map<char, xp::Rgb>& colours)
{
    if (img.height() != static_cast<int>(rows.size()))
        return ::testing::AssertionFailure() << "height " << img.height() << " != " << rows.size();
    std::string errors;
    for (int y = 0; y < img.height(); ++y) {
        if (img.width() != static_cast<int>(rows[y].size()))
            return ::testing::AssertionFailure() << "width of row " << y;
        for (int x = 0; x < img.width(); ++x) {
            const char c = rows[y][x];
            if (c == '?') continue;
            const xp::Rgb want = colours.at(c);
            const xp::Rgb got = xp::GetPixel(img, x, y);
            if (got != want) {
                char buf[96];
                std::snprintf(buf, sizeof buf, "(%d,%d) '%c': got %06X want %06X\n", x, y, c, got, want);
                errors += buf;
            }
        }
    }
    if (errors.empty()) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << errors;
}

// The smallest rectangle holding every pixel of the colour; empty when there is none.
inline xp::Rect BoxOf(const QImage& img, xp::Rgb colour)
{
    xp::Rect r{img.width(), img.height(), 0, 0};
    bool any = false;
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x)
            if (xp::GetPixel(img, x, y) == colour) {
                any = true;
                r.left = std::min(r.left, x);
                r.top = std::min(r.top, y);
                r.right = std::max(r.right, x + 1);
                r.bottom = std::max(r.bottom, y + 1);
            }
    return any ? r : xp::Rect{};
}

inline int CountOf(const QImage& img, xp::Rgb colour)
{
    int n = 0;
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x)
            if (xp::GetPixel(img, x, y) == colour) ++n;
    return n;
}

inline QImage Filled(int w, int h, xp::Rgb colour)
{
    QImage img(w, h, QImage::Format_RGB32);
    img.fill(xp::ToPixel(colour));
    return img;
}

} // namespace xptest

namespace xp {
inline std::ostream& operator<<(std::ostream& os, const Rect& r)
{
    return os << "(" << r.left << "," << r.top << "," << r.right << "," << r.bottom << ")";
}
} // namespace xp

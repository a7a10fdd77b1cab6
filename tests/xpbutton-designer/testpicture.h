// The picture the Designer tests put on a button.
#pragma once

#include <QImage>

// 8 x 8, the left half red and the right half blue, opaque: a turned or cut picture shows.
inline QImage TestPicture()
{
    QImage image(8, 8, QImage::Format_RGB32);
    image.fill(qRgb(0, 0, 255));
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 4; ++x)
            image.setPixel(x, y, qRgb(255, 0, 0));
    return image;
}

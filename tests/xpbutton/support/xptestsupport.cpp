// Helpers shared by the XPButton tests.
#include "xptestsupport.h"

#include <QPainter>

namespace xptest {

xp::Picture FramedPicture(int w, int h, QRgb fill, QRgb frame)
{
    QImage image(w, h, QImage::Format_RGB32);
    image.fill(fill);
    QPainter p(&image);
    p.setPen(QColor(frame));
    p.drawRect(0, 0, w - 1, h - 1);
    p.end();
    return XPButton::PictureFromImage(image);
}

Host::Host(QSize size, bool show) : window(std::make_unique<QWidget>())
{
    window->resize(200, 100);
    button = new XPButton(window.get(), &container, &pointer);
    button->setObjectName(QStringLiteral("button"));
    button->InitProperties();
    button->setGeometry(QRect(QPoint(10, 10), size));
    if (show) window->show();
}

ChangeLog::ChangeLog(XPButton& button)
{
    QObject::connect(&button, &XPButton::PropertyChanged, [this](const QString& key) { keys << key; });
}

} // namespace xptest

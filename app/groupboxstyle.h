// The group boxes of the fixed layout: the caption on the frame's top line and the fields wholly
// inside the frame, drawn with the platform's own frame and text.
#pragma once

#include <QProxyStyle>

class GroupBoxStyle final : public QProxyStyle {
    Q_OBJECT
public:
    // baseKey names the style everything else is drawn with (the application's).
    explicit GroupBoxStyle(const QString& baseKey);

    // What the frame leaves around its inner rectangle on every side: room for a sunken or
    // rounded frame line of two pixels, as the platform styles draw them.
    static constexpr int kFrameMargin = 2;

    [[nodiscard]] QRect subControlRect(ComplexControl control, const QStyleOptionComplex* option,
                                       SubControl part, const QWidget* widget = nullptr) const override;
    void drawComplexControl(ComplexControl control, const QStyleOptionComplex* option, QPainter* painter,
                            const QWidget* widget = nullptr) const override;
};

// The group boxes of the fixed layout: the caption on the frame's top line and the fields wholly
// inside the frame. The frame line and the text are the platform style's own; only where they go
// is ours, because the layout places every field 16 pixels below its box's top.
#include "groupboxstyle.h"

#include <QImage>
#include <QPainter>
#include <QStyleOptionGroupBox>

namespace {

constexpr int kCaptionIndent = 6;  // from the frame's left edge to the caption's gap
constexpr int kCaptionPadding = 2; // the gap in the frame line on each side of the text

// Check boxes in the caption keep the base style's geometry: the window has none.
const QStyleOptionGroupBox* PlainGroupBox(const QStyleOptionComplex* option)
{
    const auto* box = qstyleoption_cast<const QStyleOptionGroupBox*>(option);
    return box && !(box->subControls & QStyle::SC_GroupBoxCheckBox) ? box : nullptr;
}

// How far below the top of its rectangle a style draws a group box frame's top line. Most draw
// it at the top; some keep a caption row of their own above it (Fusion does), which would put
// the line under our caption. Drawing the frame once where no one sees it tells.
int FrameLineOffset(const QStyle* style, QStyleOptionFrame frame, const QWidget* widget)
{
    QImage probe(QSize(qMax(frame.rect.width(), 1), qMax(frame.rect.height(), 1)),
                 QImage::Format_ARGB32_Premultiplied);
    probe.fill(Qt::transparent);
    frame.rect = probe.rect();
    {
        QPainter painter(&probe);
        style->drawPrimitive(QStyle::PE_FrameGroupBox, &frame, &painter, widget);
    }
    for (int y = 0; y < probe.height(); ++y) {
        const auto* row = reinterpret_cast<const QRgb*>(probe.constScanLine(y));
        for (int x = 0; x < probe.width(); ++x)
            if (qAlpha(row[x]) != 0) return y;
    }
    return 0;
}

} // namespace

GroupBoxStyle::GroupBoxStyle(const QString& baseKey) : QProxyStyle(baseKey) {}

QRect GroupBoxStyle::subControlRect(ComplexControl control, const QStyleOptionComplex* option,
                                    SubControl part, const QWidget* widget) const
{
    const QStyleOptionGroupBox* box = control == CC_GroupBox ? PlainGroupBox(option) : nullptr;
    if (!box) return QProxyStyle::subControlRect(control, option, part, widget);
    const QRect all = box->rect;
    const int textHeight = box->text.isEmpty() ? 0 : box->fontMetrics.height();
    QRect label;
    if (textHeight > 0) {
        const int width =
            qMin(box->fontMetrics.horizontalAdvance(box->text) + 2 * kCaptionPadding, all.width());
        // A narrow box moves its caption nearer the corner rather than cut it.
        const int indent = qBound(0, (all.width() - width) / 2, kCaptionIndent);
        label = QRect(all.left() + indent, all.top(), width, textHeight);
    }
    // The frame's top line runs through the middle of the caption.
    const QRect frame = all.adjusted(0, textHeight / 2, 0, 0);
    switch (part) {
    case SC_GroupBoxLabel:
        return label;
    case SC_GroupBoxFrame:
        return frame;
    case SC_GroupBoxContents: {
        QRect inner = frame.adjusted(kFrameMargin, kFrameMargin, -kFrameMargin, -kFrameMargin);
        if (textHeight > 0) inner.setTop(qMax(inner.top(), label.bottom() + 1));
        return inner;
    }
    default:
        return QProxyStyle::subControlRect(control, option, part, widget);
    }
}

void GroupBoxStyle::drawComplexControl(ComplexControl control, const QStyleOptionComplex* option,
                                       QPainter* painter, const QWidget* widget) const
{
    const QStyleOptionGroupBox* box = control == CC_GroupBox ? PlainGroupBox(option) : nullptr;
    if (!box) {
        QProxyStyle::drawComplexControl(control, option, painter, widget);
        return;
    }
    const QRect label = subControlRect(control, option, SC_GroupBoxLabel, widget);
    const bool hasCaption = (box->subControls & SC_GroupBoxLabel) && !box->text.isEmpty();
    if (box->subControls & SC_GroupBoxFrame) {
        QStyleOptionFrame frame;
        frame.QStyleOption::operator=(*box);
        frame.features = box->features;
        frame.lineWidth = box->lineWidth;
        frame.midLineWidth = box->midLineWidth;
        frame.rect = subControlRect(control, option, SC_GroupBoxFrame, widget);
        frame.rect.setTop(frame.rect.top() - FrameLineOffset(proxy(), frame, widget));
        painter->save();
        // The line stops on both sides of the caption.
        QRegion region(box->rect);
        if (hasCaption) region -= label;
        painter->setClipRegion(region, Qt::IntersectClip);
        proxy()->drawPrimitive(PE_FrameGroupBox, &frame, painter, widget);
        painter->restore();
    }
    if (hasCaption) {
        QPalette palette = box->palette;
        if (box->textColor.isValid()) palette.setColor(QPalette::WindowText, box->textColor);
        proxy()->drawItemText(painter, label, Qt::AlignCenter | Qt::TextShowMnemonic, palette,
                              box->state & State_Enabled, box->text, QPalette::WindowText);
    }
}

// The group boxes as drawn: each caption on its frame's top line and each field wholly inside its
// frame, checked on the rendered window. CTest runs this at 100 % and again at 200 % scale.
#include "formfixture.h"

#include <QGroupBox>
#include <QImage>
#include <QStyle>
#include <QStyleOptionGroupBox>
#include <algorithm>
#include <cstdlib>
#include <vector>

namespace {

struct FramedField {
    const char* frame;
    const char* field;
};

const FramedField kFramedFields[] = {
    {"Frame1", "List1"},  {"Frame2", "txtPower"},  {"Frame3", "cmbType"},   {"Frame5", "txtPP"},
    {"Frame4", "txtAcc"}, {"Frame6", "cmbEffect"}, {"Frame7", "cmbTarget"},
};

// What QGroupBox hands its style when it paints: a plain, titled, unchecked box.
QStyleOptionGroupBox OptionOf(const QGroupBox* box)
{
    QStyleOptionGroupBox option;
    option.initFrom(box);
    option.text = box->title();
    option.textAlignment = box->alignment();
    option.lineWidth = 1;
    option.midLineWidth = 0;
    option.subControls = QStyle::SC_GroupBoxFrame | QStyle::SC_GroupBoxLabel;
    return option;
}

struct FrameRects {
    QRect frame, label, contents; // in the box's own coordinates
};

FrameRects RectsOf(const QGroupBox* box)
{
    const QStyleOptionGroupBox option = OptionOf(box);
    const QStyle* style = box->style();
    return {style->subControlRect(QStyle::CC_GroupBox, &option, QStyle::SC_GroupBoxFrame, box),
            style->subControlRect(QStyle::CC_GroupBox, &option, QStyle::SC_GroupBoxLabel, box),
            style->subControlRect(QStyle::CC_GroupBox, &option, QStyle::SC_GroupBoxContents, box)};
}

// The device pixels of one window pixel, as rendered.
struct Pixel {
    std::vector<QRgb> colours;
    Pixel(const QImage& window, QPoint at)
    {
        const int scale = qRound(window.devicePixelRatio());
        for (int y = 0; y < scale; ++y)
            for (int x = 0; x < scale; ++x)
                colours.push_back(window.pixel(at.x() * scale + x, at.y() * scale + y));
    }
};

void PrintTo(const Pixel& p, std::ostream* os)
{
    for (QRgb c : p.colours)
        *os << QColor(c).name().toStdString() << ' ';
}

// The largest difference of one colour channel between the two: styles blend their frame lines
// into the background a little differently at each scale.
int Difference(const Pixel& a, const Pixel& b)
{
    int most = 0;
    for (std::size_t i = 0; i < a.colours.size() && i < b.colours.size(); ++i)
        for (int shift : {0, 8, 16})
            most = std::max(
                most, std::abs(int((a.colours[i] >> shift) & 0xFF) - int((b.colours[i] >> shift) & 0xFF)));
    return most;
}

constexpr int kSameColour = 8;   // at most this far apart: the same line
constexpr int kOtherColour = 16; // at least this far apart: a line on the background

std::string Str(const QRect& r)
{
    return QStringLiteral("(%1,%2 %3x%4)").arg(r.x()).arg(r.y()).arg(r.width()).arg(r.height()).toStdString();
}

qreal ScaleAsked()
{
    bool ok = false;
    const qreal scale = qEnvironmentVariable("QT_SCALE_FACTOR").toDouble(&ok);
    return ok ? scale : 1.0;
}

} // namespace

using Frames = FormTest;

TEST_F(Frames, CaptionsSitOnTheTopLineAndFieldsLieInsideTheirFrames)
{
    WriteGame();
    ASSERT_TRUE(Start());
    Load();
    ASSERT_TRUE(form->romOpen());
    // The scale this run was started for is the one the window is drawn at.
    ASSERT_DOUBLE_EQ(form->devicePixelRatioF(), ScaleAsked());

    QImage shot(form->size() * form->devicePixelRatioF(), QImage::Format_RGB32);
    shot.setDevicePixelRatio(form->devicePixelRatioF());
    form->render(&shot);
    const Pixel background = Pixel(shot, {0, 0}); // the window's own colour, left of Frame1

    for (const FramedField& f : kFramedFields) {
        SCOPED_TRACE(f.frame);
        const auto* box = form->findChild<QGroupBox*>(f.frame);
        const auto* field = form->findChild<QWidget*>(f.field);
        ASSERT_NE(box, nullptr);
        ASSERT_NE(field, nullptr);
        ASSERT_EQ(field->parentWidget(), box);
        const FrameRects r = RectsOf(box);

        // The frame's inner rectangle holds the field, and nothing of it reaches the frame line.
        EXPECT_TRUE(r.contents.contains(field->geometry())) << Str(r.contents) << Str(field->geometry());
        EXPECT_TRUE(r.frame.adjusted(1, 1, -1, -1).contains(r.contents)) << Str(r.frame) << Str(r.contents);
        EXPECT_TRUE(box->rect().contains(r.frame));

        // The caption is cut into the top line: the line runs through its middle, and it stays
        // within the box and clear of the field.
        EXPECT_GE(r.label.top(), 0);
        EXPECT_LT(r.label.top(), r.frame.top());
        EXPECT_GT(r.label.bottom(), r.frame.top());
        EXPECT_FALSE(r.label.intersects(field->geometry())) << Str(r.label) << Str(field->geometry());
        EXPECT_GE(r.label.width(), box->fontMetrics().horizontalAdvance(box->title()));

        // As drawn: the bottom line shows under the field's middle just as it does near the
        // frame's left end, and it is a line, not the window's colour.
        const QPoint origin = box->mapTo(form.get(), QPoint(0, 0));
        const int bottom = r.frame.bottom();
        const Pixel nearLeft(shot, origin + QPoint(r.frame.left() + 4, bottom));
        const Pixel underField(shot, origin + QPoint(field->geometry().center().x(), bottom));
        EXPECT_GE(Difference(nearLeft, background), kOtherColour) << testing::PrintToString(nearLeft);
        EXPECT_LE(Difference(underField, nearLeft), kSameColour)
            << testing::PrintToString(underField) << "/ " << testing::PrintToString(nearLeft);
        // The top line is drawn right of the caption and broken where the caption is.
        const Pixel topLine(shot, origin + QPoint(r.frame.right() - 4, r.frame.top()));
        const Pixel inCaptionGap(shot, origin + QPoint(r.label.left() + 1, r.frame.top()));
        EXPECT_GE(Difference(topLine, background), kOtherColour) << testing::PrintToString(topLine);
        EXPECT_LE(Difference(inCaptionGap, background), kSameColour) << testing::PrintToString(inCaptionGap);
    }
}

// XPButton under the mouse: presses by button, clicks, double clicks, held drags out and back
// in, check-box toggling, and handlers that change the event arguments.
#include "xptestsupport.h"

#include <QTest>
#include <gtest/gtest.h>

namespace {

using xptest::EventLog;
using xptest::Host;

class MouseInput : public ::testing::Test {
protected:
    void SetUp() override
    {
        host.window->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(host.window.get()));
        // Focus first, so that a click changes nothing but the press state of the face.
        b.setFocus();
        ASSERT_TRUE(b.hasFocus());
        rest = b.State().Surface.copy();
    }

    // The pointer comes in without a button: the hovered face.
    void enter()
    {
        host.pointer.under = &b;
        xptest::MoveMouse(&b, QPoint(20, 10));
    }

    Host host;
    XPButton& b = *host.button;
    QImage rest;
};

struct ButtonCase {
    Qt::MouseButton button;
    int code;
    bool pressesFace;
    bool clicks;
};

class PressByButton : public MouseInput, public ::testing::WithParamInterface<ButtonCase> {};

TEST_P(PressByButton, PressesAndClicksAsTheButtonAllows)
{
    const ButtonCase& c = GetParam();
    EventLog log(b);
    QTest::mousePress(&b, c.button, Qt::ShiftModifier, QPoint(12, 7));
    EXPECT_EQ(b.State().LastState, c.pressesFace ? 2 : 0);
    EXPECT_EQ(b.State().LastButton, c.code);
    if (!c.pressesFace) {
        EXPECT_EQ(b.State().Surface, rest);
    }
    QTest::mouseRelease(&b, c.button, Qt::ShiftModifier, QPoint(12, 7));
    EXPECT_EQ(b.State().LastState, 0);
    EXPECT_EQ(b.State().Surface, rest);

    QStringList expected{QStringLiteral("MouseDown %1 1 12 7").arg(c.code),
                         QStringLiteral("MouseUp %1 1 12 7").arg(c.code)};
    if (c.clicks) expected << "Click";
    EXPECT_EQ(log.lines, expected);
}

INSTANTIATE_TEST_SUITE_P(Buttons, PressByButton,
                         ::testing::Values(ButtonCase{Qt::LeftButton, 1, true, true},
                                           ButtonCase{Qt::RightButton, 2, false, false},
                                           ButtonCase{Qt::MiddleButton, 4, true, false}));

TEST_F(MouseInput, EnteringRaisesMouseOverOnceAndDrawsTheHoverFace)
{
    EventLog log(b);
    enter();
    EXPECT_TRUE(b.State().PointerOver);
    EXPECT_TRUE(b.OverTimer().isActive());
    EXPECT_NE(b.State().Surface, rest);
    xptest::MoveMouse(&b, QPoint(21, 11));
    EXPECT_EQ(log.lines, (QStringList{"MouseMove 0 0 20 10", "MouseOver", "MouseMove 0 0 21 11"}));
}

TEST_F(MouseInput, AClickWithoutMovementKeepsTheHoverFace)
{
    enter();
    const QImage hover = b.State().Surface.copy();
    EventLog log(b);
    QTest::mousePress(&b, Qt::LeftButton, {}, QPoint(20, 10));
    const QImage down = b.State().Surface.copy();
    EXPECT_NE(down, hover);
    QTest::mouseRelease(&b, Qt::LeftButton, {}, QPoint(20, 10));
    EXPECT_TRUE(b.State().PointerOver);
    EXPECT_EQ(b.State().Surface, hover);
    EXPECT_EQ(log.count("Click"), 1);
}

TEST_F(MouseInput, AHeldDragOutAndBackInEndsUpWithoutHover)
{
    enter();
    const QImage hover = b.State().Surface.copy();
    QTest::mousePress(&b, Qt::LeftButton, {}, QPoint(20, 10));
    const QImage down = b.State().Surface.copy();

    // Out with the button held: the face comes up (still counted as hovered until the timer).
    host.pointer.under = host.window.get();
    xptest::MoveMouse(&b, QPoint(120, 10), Qt::LeftButton);
    EXPECT_EQ(b.State().LastState, 0);
    EXPECT_EQ(b.State().Surface, hover);

    // Back in, still held: pressed again, but no longer hovered.
    host.pointer.under = &b;
    EventLog log(b);
    xptest::MoveMouse(&b, QPoint(20, 10), Qt::LeftButton);
    EXPECT_EQ(b.State().LastState, 2);
    EXPECT_FALSE(b.State().PointerOver);
    EXPECT_EQ(b.State().Surface, down);

    QTest::mouseRelease(&b, Qt::LeftButton, {}, QPoint(20, 10));
    EXPECT_EQ(b.State().Surface, rest);
    EXPECT_EQ(log.count("Click"), 1);

    // The next plain move counts as entering again, with the timer still running from before.
    ASSERT_TRUE(b.OverTimer().isActive());
    xptest::MoveMouse(&b, QPoint(22, 10));
    EXPECT_EQ(log.count("MouseOver"), 1);
    EXPECT_EQ(b.State().Surface, hover);
}

TEST_F(MouseInput, AReleaseOutsideTheControlDoesNotClick)
{
    EventLog log(b);
    QTest::mousePress(&b, Qt::LeftButton, {}, QPoint(20, 10));
    host.pointer.under = host.window.get();
    xptest::MoveMouse(&b, QPoint(120, 10), Qt::LeftButton);
    QTest::mouseRelease(&b, Qt::LeftButton, {}, QPoint(120, 10));
    EXPECT_EQ(log.count("MouseUp"), 1);
    EXPECT_EQ(log.count("Click"), 0);
}

// The platform reports the second press of a double click as a double click, with or without
// a plain press before it; either way one press is one MouseDown and only the first click counts.
struct DoubleClickCase {
    const char* name;
    bool pressBeforeDoubleClick;
    QString secondDown;
};

class DoubleClick : public MouseInput, public ::testing::WithParamInterface<DoubleClickCase> {};

TEST_P(DoubleClick, PressesAgainButClicksOnlyOnce)
{
    using xptest::SendMouse;
    EventLog log(b);
    SendMouse(&b, QEvent::MouseButtonPress, Qt::LeftButton, Qt::LeftButton, QPoint(12, 7));
    SendMouse(&b, QEvent::MouseButtonRelease, Qt::LeftButton, Qt::NoButton, QPoint(12, 7));
    if (GetParam().pressBeforeDoubleClick)
        SendMouse(&b, QEvent::MouseButtonPress, Qt::LeftButton, Qt::LeftButton, QPoint(12, 7));
    SendMouse(&b, QEvent::MouseButtonDblClick, Qt::LeftButton, Qt::LeftButton, QPoint(12, 7));
    EXPECT_EQ(b.State().LastState, 2);
    SendMouse(&b, QEvent::MouseButtonRelease, Qt::LeftButton, Qt::NoButton, QPoint(12, 7));
    EXPECT_EQ(log.lines, (QStringList{"MouseDown 1 0 12 7", "MouseUp 1 0 12 7", "Click",
                                      GetParam().secondDown, "MouseUp 1 0 12 7"}));
    EXPECT_EQ(b.State().LastState, 0);
}

INSTANTIATE_TEST_SUITE_P(Sequences, DoubleClick,
                         ::testing::Values(DoubleClickCase{"InPlaceOfAPress", false, "MouseDown 1 0 0 0"},
                                           DoubleClickCase{"AfterAPress", true, "MouseDown 1 0 12 7"}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(MouseInput, ADoubleClickAfterARightClickDoesNothing)
{
    using xptest::SendMouse;
    EventLog log(b);
    QTest::mouseClick(&b, Qt::RightButton, {}, QPoint(12, 7));
    SendMouse(&b, QEvent::MouseButtonDblClick, Qt::LeftButton, Qt::LeftButton, QPoint(12, 7));
    SendMouse(&b, QEvent::MouseButtonRelease, Qt::LeftButton, Qt::NoButton, QPoint(12, 7));
    EXPECT_EQ(log.count("MouseDown"), 1);
    EXPECT_EQ(log.count("Click"), 0);
}

TEST_F(MouseInput, ClicksToggleValueInCheckBoxModeWithoutMarkingIt)
{
    b.setCheckBoxBehaviour(true);
    xptest::ChangeLog changes(b);
    EventLog log(b);
    QTest::mouseClick(&b, Qt::LeftButton, {}, QPoint(12, 7));
    EXPECT_TRUE(b.Value());
    EXPECT_EQ(b.State().LastState, 2); // a checked box stays down
    QTest::mouseClick(&b, Qt::LeftButton, {}, QPoint(12, 7));
    EXPECT_FALSE(b.Value());
    EXPECT_EQ(b.State().LastState, 0);
    EXPECT_EQ(log.count("Click"), 2);
    EXPECT_TRUE(changes.keys.isEmpty());
    // The right button toggles nothing.
    QTest::mouseClick(&b, Qt::RightButton, {}, QPoint(12, 7));
    EXPECT_FALSE(b.Value());
}

TEST_F(MouseInput, TheControlActsOnArgumentsAsHandlersLeaveThem)
{
    // A press turned into a right-button press neither presses the face nor clicks.
    QObject::connect(
        &b, &XPButton::MouseDown, &b, [](qint16& button, qint16&, float&, float&) { button = 2; },
        Qt::DirectConnection);
    EventLog log(b);
    QTest::mouseClick(&b, Qt::LeftButton, {}, QPoint(12, 7));
    EXPECT_EQ(b.State().LastButton, 2);
    EXPECT_EQ(b.State().Surface, rest);
    EXPECT_EQ(log.count("Click"), 0);

    // A plain move turned into a middle-button drag is not an entry.
    QObject::connect(
        &b, &XPButton::MouseMove, &b, [](qint16& button, qint16&, float&, float&) { button = 4; },
        Qt::DirectConnection);
    host.pointer.under = &b;
    xptest::MoveMouse(&b, QPoint(20, 10));
    EXPECT_FALSE(b.State().PointerOver);
    EXPECT_EQ(log.count("MouseOver"), 0);
}

} // namespace

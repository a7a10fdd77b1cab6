// XPButton's hover tracking by OverTimer, and its lifecycle: show, hide, Refresh, and the
// background capture of button type 11.
#include "xptestsupport.h"

#include <QLabel>
#include <QPainter>
#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>

namespace {

using xptest::EventLog;
using xptest::Host;

TEST(Hover, TheTimerRunsOnlyWhileThePointerIsOver)
{
    Host host;
    XPButton& b = *host.button;
    const QImage rest = b.State().Surface.copy();
    EXPECT_FALSE(b.OverTimer().isActive());
    EXPECT_EQ(b.OverTimer().interval(), 3);
    EXPECT_EQ(b.OverTimer().timerType(), Qt::PreciseTimer);

    // The timer's tick goes by the widget this fake names, so it has to name the button before the
    // move starts the hover.
    host.pointer.under = &b;
    xptest::MoveMouse(&b, QPoint(5, 5));
    ASSERT_TRUE(b.OverTimer().isActive());
    const QImage hover = b.State().Surface.copy();
    EXPECT_NE(hover, rest);

    // A tick while the pointer stays does nothing.
    EventLog log(b);
    // The slot is called by hand, which puts the tick at a known point instead of waiting for the
    // 3 ms timer.
    b.OverTimer_Timer();
    EXPECT_TRUE(b.OverTimer().isActive());
    EXPECT_TRUE(b.State().PointerOver);
    EXPECT_TRUE(log.lines.isEmpty());

    // The next tick after the pointer left ends the hover.
    host.pointer.under = host.window.get();
    b.OverTimer_Timer();
    EXPECT_FALSE(b.OverTimer().isActive());
    EXPECT_FALSE(b.State().PointerOver);
    EXPECT_EQ(b.State().Surface, rest);
    EXPECT_EQ(log.lines, QStringList{"MOUSEOUT"});
}

TEST(Hover, AWidgetOnTopOrAChildCountsAsNotOver)
{
    Host host;
    XPButton& b = *host.button;
    auto* child = new QLabel("x", &b);
    child->show();
    host.pointer.under = &b;
    xptest::MoveMouse(&b, QPoint(5, 5));
    ASSERT_TRUE(b.State().PointerOver);
    // A label inside the button's own area still ends the hover: the widget found has to be the
    // button itself.
    host.pointer.under = child;
    EventLog log(b);
    b.OverTimer_Timer();
    EXPECT_EQ(log.lines, QStringList{"MOUSEOUT"});
}

TEST(Hover, TheRealTimerRaisesMouseOutOnceThePointerIsGone)
{
    Host host;
    XPButton& b = *host.button;
    host.pointer.under = &b;
    xptest::MoveMouse(&b, QPoint(5, 5));
    QSignalSpy out(&b, &XPButton::MOUSEOUT);
    host.pointer.under = nullptr;
    // wait() runs the event loop, so here the timer itself makes the tick; 5000 ms is an upper
    // limit, far above the 3 ms interval.
    ASSERT_TRUE(out.wait(5000));
    EXPECT_EQ(out.count(), 1);
    EXPECT_FALSE(b.OverTimer().isActive());
}

TEST(ScreenPointer, FindsTheInnermostWidgetAtAScreenPoint)
{
    Host host;
    ASSERT_TRUE(QTest::qWaitForWindowExposed(host.window.get()));
    xp::ScreenPointer pointer;
    const QPoint centre = host.button->mapToGlobal(QPoint(37, 11));
    EXPECT_EQ(pointer.WidgetAt(centre), host.button);
    EXPECT_EQ(pointer.WidgetAt(host.window->mapToGlobal(QPoint(150, 80))), host.window.get());
}

TEST(Lifecycle, HidingStopsDrawingAndShowingDrawsAfresh)
{
    Host host;
    XPButton& b = *host.button;
    EXPECT_TRUE(b.State().DrawingActive);
    b.hide();
    EXPECT_FALSE(b.State().DrawingActive);
    const QImage before = b.State().Surface.copy();
    // A property set while hidden is stored but not drawn: Surface and LastCaption stay as they
    // were until show() draws again.
    b.setCaption("Hidden");
    EXPECT_EQ(b.State().Surface, before);
    EXPECT_NE(b.State().LastCaption, "Hidden");
    b.show();
    EXPECT_TRUE(b.State().DrawingActive);
    EXPECT_EQ(b.State().LastCaption, "Hidden");
    EXPECT_NE(b.State().Surface, before);
}

TEST(Lifecycle, ShowingDerivesTheColoursALoadLeftAlone)
{
    // The window is shown further down, after the load, so the tones have to be derived on
    // showing. Scheme 3 then gives the same BackTone, 0xC0C0C0, as setColorScheme(3) does in the
    // Refresh test.
    Host host(QSize(75, 23), false);
    xp::MemoryPropertyStore store;
    store.Write("COLTYPE", std::int32_t{3});
    host.button->ReadProperties(store);
    host.window->show();
    EXPECT_EQ(host.button->State().tones.BackTone, 0xC0C0C0u);
    EXPECT_EQ(host.button->State().LastState, 0);
}

TEST(Lifecycle, RefreshRedrawsTheLastState)
{
    Host host;
    XPButton& b = *host.button;
    b.setCheckBoxBehaviour(true);
    b.setValue(true);
    const QImage checked = b.State().Surface.copy();
    // From here on property changes are stored without drawing. The value goes to false and back
    // to true, so Refresh finds the control checked and must draw state 2, now in the colours of
    // scheme 3.
    b.DisableRefresh();
    b.setValue(false);
    b.setValue(true);
    b.setColorScheme(3);
    EXPECT_EQ(b.State().Surface, checked);
    b.Refresh();
    EXPECT_EQ(b.State().LastState, 2);
    EXPECT_EQ(b.State().tones.BackTone, 0xC0C0C0u);
    EXPECT_NE(b.State().Surface, checked);
}

// A container painted in two colours, so that a capture shows what lay under the control.
class Striped : public QWidget {
protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        // The whole area goes blue first and rows 0 to 19 are then painted red over it, so the
        // colour changes at row 20.
        p.fillRect(rect(), QColor(0, 0, 255));
        p.fillRect(QRect(0, 0, width(), 20), QColor(255, 0, 0));
    }
};

TEST(BackgroundCapture, TypeElevenTakesTheContainersImageUnderIt)
{
    xptest::FakeContainer container;
    xptest::FakePointer pointer;
    Striped window;
    window.resize(200, 100);
    auto* b = new XPButton(&window, &container, &pointer);
    b->InitProperties();
    // The button covers container rows 10 to 29, so the change of colour at row 20 falls on row 10
    // of its capture.
    b->setGeometry(10, 10, 40, 20);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));

    b->setButtonType(11);
    const QImage& buffer = b->State().BackgroundBuffer;
    ASSERT_EQ(buffer.size(), QSize(40, 20));
    EXPECT_EQ(buffer.pixel(0, 0), qRgb(255, 0, 0));   // container row 10
    EXPECT_EQ(buffer.pixel(39, 9), qRgb(255, 0, 0));  // row 19
    EXPECT_EQ(buffer.pixel(0, 10), qRgb(0, 0, 255));  // row 20
    EXPECT_EQ(buffer.pixel(39, 19), qRgb(0, 0, 255)); // row 29
    // Capturing must leave no trace: the flag is off again, and position and height are as they
    // were set.
    EXPECT_FALSE(b->State().Capturing);
    EXPECT_EQ(b->geometry(), QRect(10, 10, 40, 20));
    EXPECT_EQ(b->State().FaceHeight, 20);
    // The face shows the captured background.
    EXPECT_EQ(b->State().Surface.pixel(20, 2), qRgb(255, 0, 0));
    EXPECT_EQ(b->State().Surface.pixel(20, 17), qRgb(0, 0, 255));
}

TEST(BackgroundCapture, RunsOnShowAndRefreshButNotWhileDrawingIsOff)
{
    xptest::FakeContainer container;
    xptest::FakePointer pointer;
    Striped window;
    window.resize(200, 100);
    auto* b = new XPButton(&window, &container, &pointer);
    b->InitProperties();
    b->setGeometry(10, 0, 40, 20);
    // With drawing off, choosing type 11 takes no picture; showing the window does, even though
    // Refresh has not been called.
    b->DisableRefresh();
    b->setButtonType(11);
    EXPECT_TRUE(b->State().BackgroundBuffer.isNull());

    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    ASSERT_FALSE(b->State().BackgroundBuffer.isNull());
    EXPECT_EQ(b->State().BackgroundBuffer.pixel(5, 5), qRgb(255, 0, 0));

    // Row 5 of the button is now container row 65, in the blue part, instead of row 5 in the red,
    // so Refresh has to take a new picture.
    b->move(10, 60);
    b->Refresh();
    EXPECT_EQ(b->State().BackgroundBuffer.pixel(5, 5), qRgb(0, 0, 255));
    EXPECT_EQ(b->geometry(), QRect(10, 60, 40, 20));
}

} // namespace

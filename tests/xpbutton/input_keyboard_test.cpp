// XPButton at the keyboard: the space bar click, arrows moving the focus, keys it leaves to
// the container, the access key, focus changes, and a KeyDown handler changing the key.
#include "xptestsupport.h"

#include <QKeyEvent>
#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>

namespace {

using xptest::EventLog;
using xptest::Host;

// Counts the key presses that reach the host window.
class KeyCounter : public QObject {
public:
    // The filter sits on the window, so it sees a key press once the button has ignored it and Qt
    // passes it up to the parent; keys the button accepts do not get here.
    QList<int> keys;

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::KeyPress) keys << static_cast<QKeyEvent*>(event)->key();
        // False lets the event carry on to the window, so counting a key does not swallow it.
        return false;
    }
};

class KeyboardInput : public ::testing::Test {
protected:
    void SetUp() override
    {
        before = new QPushButton("before", host.window.get());
        after = new QPushButton("after", host.window.get());
        before->move(10, 50);
        after->move(100, 50);
        before->show();
        after->show();
        // The tab order is before, button, after, and the arrow tests rely on it to know where the
        // focus goes.
        QWidget::setTabOrder(before, &b);
        QWidget::setTabOrder(&b, after);
        host.window->activateWindow();
        // A widget has the keyboard focus only in an active window, so the hasFocus check below
        // depends on this wait.
        ASSERT_TRUE(QTest::qWaitForWindowActive(host.window.get()));
        b.setFocus();
        ASSERT_TRUE(b.hasFocus());
        host.window->installEventFilter(&counter);
        // Taken after setFocus, so this is the resting face with its focus edges.
        up = b.State().Surface.copy();
    }

    Host host;
    XPButton& b = *host.button;
    QPushButton* before = nullptr;
    QPushButton* after = nullptr;
    KeyCounter counter;
    QImage up;
};

TEST_F(KeyboardInput, SpacePressesTheFaceAndItsReleaseClicks)
{
    EventLog log(b);
    QTest::keyPress(&b, Qt::Key_Space);
    EXPECT_EQ(b.State().LastState, 2);
    EXPECT_NE(b.State().Surface, up);
    QTest::keyRelease(&b, Qt::Key_Space);
    EXPECT_EQ(b.State().LastState, 0);
    EXPECT_EQ(b.State().Surface, up);
    EXPECT_EQ(log.lines, (QStringList{"KeyDown 32 0", "KeyPress 32", "KeyUp 32 0", "Click"}));
    EXPECT_TRUE(counter.keys.isEmpty());
}

TEST_F(KeyboardInput, SpaceTogglesValueInCheckBoxMode)
{
    b.setCheckBoxBehaviour(true);
    EventLog log(b);
    QTest::keyClick(&b, Qt::Key_Space);
    EXPECT_TRUE(b.Value());
    // A checked control stays in the pressed state 2 after the release.
    EXPECT_EQ(b.State().LastState, 2);
    QTest::keyClick(&b, Qt::Key_Space);
    EXPECT_FALSE(b.Value());
    EXPECT_EQ(log.count("Click"), 2);
}

TEST_F(KeyboardInput, SpaceFollowedByAnotherKeyDoesNotClick)
{
    EventLog log(b);
    QTest::keyPress(&b, Qt::Key_Space);
    QTest::keyPress(&b, Qt::Key_X);
    // The release of space clicks if space was also the last key pressed; here X has taken its
    // place, as LastKey 88 shows.
    QTest::keyRelease(&b, Qt::Key_Space);
    EXPECT_EQ(log.count("Click"), 0);
    EXPECT_EQ(b.State().LastKey, 88);

    // Pressing space and releasing another key does not click either; the face stays down.
    QTest::keyPress(&b, Qt::Key_Space);
    QTest::keyRelease(&b, Qt::Key_X);
    EXPECT_EQ(log.count("Click"), 0);
    EXPECT_EQ(b.State().LastState, 2);
}

TEST_F(KeyboardInput, AnAutoRepeatedSpaceClicksOnceOnTheFinalRelease)
{
    EventLog log(b);
    QTest::keyPress(&b, Qt::Key_Space);
    for (int i = 0; i < 3; ++i) {
        // Qt reports a held key as pairs of release and press marked as auto-repeat, so the pairs
        // are built by hand with that flag. The releases among them must neither click nor raise
        // KeyUp, while each press raises KeyDown: one real press plus three repeats make 4.
        QKeyEvent release(QEvent::KeyRelease, Qt::Key_Space, Qt::NoModifier, " ", true);
        QApplication::sendEvent(&b, &release);
        QKeyEvent press(QEvent::KeyPress, Qt::Key_Space, Qt::NoModifier, " ", true);
        QApplication::sendEvent(&b, &press);
    }
    EXPECT_EQ(log.count("Click"), 0);
    QTest::keyRelease(&b, Qt::Key_Space);
    EXPECT_EQ(log.count("Click"), 1);
    EXPECT_EQ(log.count("KeyDown"), 4);
    EXPECT_EQ(log.count("KeyUp"), 1);
}

// code is the number that the KeyDown event reports for key; forwards tells whether the focus goes
// to after or to before.
struct ArrowCase {
    Qt::Key key;
    int code;
    bool forwards;
};

class Arrows : public KeyboardInput, public ::testing::WithParamInterface<ArrowCase> {};

TEST_P(Arrows, MoveTheFocusWithoutClicking)
{
    EventLog log(b);
    QTest::keyClick(&b, GetParam().key);
    EXPECT_EQ(QApplication::focusWidget(), GetParam().forwards ? static_cast<QWidget*>(after) : before);
    EXPECT_FALSE(b.State().HasFocus);
    EXPECT_EQ(log.count("Click"), 0);
    EXPECT_EQ(log.lines.first(), QStringLiteral("KeyDown %1 0").arg(GetParam().code));
}

INSTANTIATE_TEST_SUITE_P(Keys, Arrows,
                         ::testing::Values(ArrowCase{Qt::Key_Left, 37, false},
                                           ArrowCase{Qt::Key_Up, 38, false},
                                           ArrowCase{Qt::Key_Right, 39, true},
                                           ArrowCase{Qt::Key_Down, 40, true}));

TEST_F(KeyboardInput, EnterAndOtherKeysGoOnToTheContainer)
{
    EventLog log(b);
    QTest::keyClick(&b, Qt::Key_Return);
    QTest::keyClick(&b, Qt::Key_A);
    // The button raises its own events for Return and A but leaves the presses unhandled, so the
    // window sees both.
    EXPECT_EQ(counter.keys, (QList<int>{Qt::Key_Return, Qt::Key_A}));
    EXPECT_EQ(log.count("Click"), 0);
    EXPECT_TRUE(log.lines.contains("KeyDown 13 0"));
    EXPECT_TRUE(log.lines.contains("KeyDown 65 0"));
    // 97 is the small letter a, as Shift is not held, while KeyDown reports 65 for the key itself.
    EXPECT_TRUE(log.lines.contains("KeyPress 97"));
    EXPECT_EQ(b.State().LastState, 0);
}

TEST_F(KeyboardInput, AKeyDownHandlerCanTakeTheKeyAway)
{
    // The arguments are references, so the handler can change them, and a direct connection makes
    // it run before the control goes on with the code. A code of 0 is neither space nor an arrow,
    // so the face stays up and the focus stays put.
    QObject::connect(
        &b, &XPButton::KeyDown, &b, [](qint16& code, qint16&) { code = 0; }, Qt::DirectConnection);
    EventLog log(b);
    QTest::keyPress(&b, Qt::Key_Space);
    EXPECT_EQ(b.State().LastState, 0);
    QTest::keyRelease(&b, Qt::Key_Space);
    EXPECT_EQ(log.count("Click"), 0);
    QTest::keyClick(&b, Qt::Key_Right);
    EXPECT_EQ(QApplication::focusWidget(), &b);
}

TEST_F(KeyboardInput, FocusChangesRedrawTheFace)
{
    const QImage focused = b.State().Surface.copy();
    after->setFocus();
    EXPECT_FALSE(b.State().HasFocus);
    const QImage unfocused = b.State().Surface.copy();
    EXPECT_NE(unfocused, focused); // the XP face shows its focus edges
    b.setFocus();
    EXPECT_TRUE(b.State().HasFocus);
    EXPECT_EQ(b.State().Surface, focused);
}

TEST_F(KeyboardInput, TheAccessKeyClicksAnEnabledControlOnly)
{
    b.setCaption("&Save");
    after->setFocus();
    EventLog log(b);
    // The key is sent to the other button, so the click comes from the access key and not from key
    // events of the control; hence the log holds Click alone.
    QTest::keyClick(after, Qt::Key_S, Qt::AltModifier);
    EXPECT_EQ(log.lines, QStringList{"Click"});
    EXPECT_EQ(b.State().LastButton, 1);

    b.setEnabled(false);
    QTest::keyClick(after, Qt::Key_S, Qt::AltModifier);
    EXPECT_EQ(log.count("Click"), 1);

    // A caption without an access key clears the old one.
    b.setEnabled(true);
    b.setCaption("Save");
    QTest::keyClick(after, Qt::Key_S, Qt::AltModifier);
    EXPECT_EQ(log.count("Click"), 1);
}

TEST_F(KeyboardInput, TheAccessKeyComesBackWithALoadedCaption)
{
    xp::MemoryPropertyStore store;
    // A doubled ampersand stands for a plain one and marks no key, so the access key is the C of
    // Chips. Loading has to set it just as setCaption does.
    store.Write("TX", QString("Fish && &Chips"));
    b.ReadProperties(store);
    EventLog log(b);
    QTest::keyClick(after, Qt::Key_C, Qt::AltModifier);
    EXPECT_EQ(log.count("Click"), 1);
}

} // namespace

// XPButton: drawing a face beside a Fusion push button drawing its own, and the cost of hover
// tracking by the 3 ms timer while the pointer rests on the control.
#include "benchsupport.h"

#include "xpbutton.h"
#include "xpdraw.h"
#include "xppointer.h"

#include <QApplication>
#include <QCursor>
#include <QEventLoop>
#include <QImage>
#include <QMouseEvent>
#include <QPushButton>
#include <QStyle>
#include <QStyleFactory>
#include <QTimer>

#include <benchmark/benchmark.h>

#include <ctime>
#include <memory>

namespace {

constexpr int kWidth = 75;
constexpr int kHeight = 23;
const char kCaption[] = "Button";

// A pointer that rests on one widget.
class RestingPointer : public xp::Pointer {
public:
    QPoint Position() const override { return at; }
    QWidget* WidgetAt(QPoint) const override { return under; }
    QPoint at;
    QWidget* under = nullptr;
};

// A shown window with one type 3 button of 75 x 23 and a caption, and a Fusion push button of
// the same size beside it.
struct Buttons {
    RestingPointer pointer;
    std::unique_ptr<QStyle> fusion{QStyleFactory::create(QStringLiteral("Fusion"))};
    std::unique_ptr<QWidget> host = std::make_unique<QWidget>();
    XPButton* xp = nullptr;     // hover through the resting pointer
    XPButton* screen = nullptr; // hover through the real pointer
    QPushButton* push = nullptr;

    Buttons()
    {
        host->resize(300, 100);
        xp = MakeXp(&pointer, 10);
        screen = MakeXp(nullptr, 110);
        push = new QPushButton(QString::fromLatin1(kCaption), host.get());
        push->setStyle(fusion.get());
        push->setGeometry(210, 10, kWidth, kHeight);
        bench::PaintCounter painted(host.get());
        host->show();
        painted.WaitForPaint();
        pointer.at = xp->mapToGlobal(QPoint(kWidth / 2, kHeight / 2));
        pointer.under = xp;
    }
    XPButton* MakeXp(xp::Pointer* p, int x)
    {
        auto* b = new XPButton(host.get(), nullptr, p);
        b->InitProperties();
        b->setButtonType(3);
        b->setCaption(QString::fromLatin1(kCaption));
        b->setGeometry(x, 10, kWidth, kHeight);
        return b;
    }
};

Buttons& Shared()
{
    static std::unique_ptr<Buttons> buttons;
    if (!buttons) {
        buttons = std::make_unique<Buttons>();
        bench::AtTeardown([] { buttons.reset(); });
    }
    return *buttons;
}

// The pointer comes in: a move without a button over the control, which starts OverTimer.
void Enter(XPButton* b)
{
    const QPointF local(kWidth / 2.0, kHeight / 2.0);
    QMouseEvent move(QEvent::MouseMove, local, b->mapToGlobal(local), Qt::NoButton, Qt::NoButton,
                     Qt::NoModifier);
    QCoreApplication::sendEvent(b, &move);
}

// ---- One face ----

void BM_XPButton_RedrawFace(benchmark::State& state)
{
    Buttons& b = Shared();
    xp::XPButtonState s = b.xp->State();
    if (s.ButtonType != 3 || s.FaceWidth != kWidth || s.FaceHeight != kHeight || s.Caption != kCaption) {
        state.SkipWithError("not a 75 x 23 type 3 button with a caption");
        return;
    }
    for (auto _ : state) {
        xp::RedrawFace(s, 0, true);
        benchmark::DoNotOptimize(s.Surface.constBits());
    }
}
BENCHMARK(BM_XPButton_RedrawFace)->Unit(benchmark::kMicrosecond);

void BM_PushButton_Render(benchmark::State& state)
{
    Buttons& b = Shared();
    QImage image(kWidth, kHeight, QImage::Format_RGB32);
    for (auto _ : state) {
        b.push->render(&image);
        benchmark::DoNotOptimize(image.constBits());
    }
}
BENCHMARK(BM_PushButton_Render)->Unit(benchmark::kMicrosecond);

// The widget's public way: colours and layout again, the face, and the face on the screen.
void BM_XPButton_Refresh(benchmark::State& state)
{
    Buttons& b = Shared();
    for (auto _ : state)
        b.xp->Refresh();
}
BENCHMARK(BM_XPButton_Refresh)->Unit(benchmark::kMicrosecond);

void BM_PushButton_Repaint(benchmark::State& state)
{
    Buttons& b = Shared();
    for (auto _ : state)
        b.push->repaint();
}
BENCHMARK(BM_PushButton_Repaint)->Unit(benchmark::kMicrosecond);

// ---- Hover tracking ----

void BM_XPButton_OverTimerTick_Resting(benchmark::State& state)
{
    Buttons& b = Shared();
    Enter(b.xp);
    if (!b.xp->State().PointerOver || !b.xp->OverTimer().isActive()) {
        state.SkipWithError("the pointer did not come in");
        return;
    }
    for (auto _ : state)
        b.xp->OverTimer_Timer();
    if (!b.xp->State().PointerOver) state.SkipWithError("the tick saw the pointer leave");
}
BENCHMARK(BM_XPButton_OverTimerTick_Resting)->Unit(benchmark::kNanosecond);

// The same tick through the real pointer: the cursor position and the widget under it.
void BM_XPButton_OverTimerTick_Screen(benchmark::State& state)
{
    Buttons& b = Shared();
    QCursor::setPos(b.screen->mapToGlobal(QPoint(kWidth / 2, kHeight / 2)));
    QCoreApplication::processEvents();
    Enter(b.screen);
    if (QApplication::widgetAt(QCursor::pos()) != b.screen || !b.screen->State().PointerOver) {
        state.SkipWithError("the screen pointer is not over the button");
        return;
    }
    for (auto _ : state)
        b.screen->OverTimer_Timer();
    if (!b.screen->State().PointerOver) state.SkipWithError("the tick saw the pointer leave");
}
BENCHMARK(BM_XPButton_OverTimerTick_Screen)->Unit(benchmark::kNanosecond);

double ProcessCpuSeconds()
{
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

// Runs the event loop for the given wall time; the process's CPU time meanwhile, as a share of
// one core.
double CpuShareOfLoop(int milliseconds)
{
    QEventLoop loop;
    QTimer::singleShot(milliseconds, Qt::PreciseTimer, &loop, &QEventLoop::quit);
    const double cpu0 = ProcessCpuSeconds();
    loop.exec();
    return (ProcessCpuSeconds() - cpu0) / (milliseconds / 1000.0);
}

// The whole cost of hovering: the event loop woken by OverTimer while the pointer rests on the
// control, real pointer and all.
void BM_XPButton_HoverCpuShare(benchmark::State& state)
{
    Buttons& b = Shared();
    // Only one control is hovered: the other one sees its pointer leave.
    b.pointer.under = nullptr;
    b.xp->OverTimer_Timer();
    QCursor::setPos(b.screen->mapToGlobal(QPoint(kWidth / 2, kHeight / 2)));
    QCoreApplication::processEvents();
    Enter(b.screen);
    if (!b.screen->OverTimer().isActive() || b.xp->OverTimer().isActive()) {
        state.SkipWithError("OverTimer is not running");
        return;
    }
    long ticks = 0;
    const auto counting = QObject::connect(&b.screen->OverTimer(), &QTimer::timeout, [&ticks] { ++ticks; });
    constexpr int kMs = 2000;
    double share = 0;
    for (auto _ : state)
        share = CpuShareOfLoop(kMs);
    QObject::disconnect(counting);
    if (!b.screen->State().PointerOver) state.SkipWithError("the pointer left during the run");
    const double seconds = kMs / 1000.0 * static_cast<double>(state.iterations());
    state.counters["ticks_per_s"] = static_cast<double>(ticks) / seconds;
    state.counters["cpu_share_pct"] = share * 100.0;
}
BENCHMARK(BM_XPButton_HoverCpuShare)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

// The least a 3 ms poll can cost: a bare precise timer with an empty slot, nothing hovered.
void BM_BareTimer3msCpuShare(benchmark::State& state)
{
    Buttons& b = Shared();
    // Nothing else ticks meanwhile.
    b.pointer.under = nullptr;
    QCursor::setPos(QPoint(-100, -100));
    CpuShareOfLoop(50);
    if (b.screen->OverTimer().isActive() || b.xp->OverTimer().isActive()) {
        state.SkipWithError("OverTimer still running");
        return;
    }
    QTimer timer;
    timer.setTimerType(Qt::PreciseTimer);
    timer.setInterval(3);
    long ticks = 0;
    QObject::connect(&timer, &QTimer::timeout, [&ticks] { ++ticks; });
    timer.start();
    constexpr int kMs = 2000;
    double share = 0;
    for (auto _ : state)
        share = CpuShareOfLoop(kMs);
    timer.stop();
    const double seconds = kMs / 1000.0 * static_cast<double>(state.iterations());
    state.counters["ticks_per_s"] = static_cast<double>(ticks) / seconds;
    state.counters["cpu_share_pct"] = share * 100.0;
}
BENCHMARK(BM_BareTimer3msCpuShare)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

// The same loop with nothing hovered: what an idle program costs, to set the share against.
void BM_IdleLoopCpuShare(benchmark::State& state)
{
    Buttons& b = Shared();
    // The pointer leaves, so the timers stop.
    QCursor::setPos(QPoint(-100, -100));
    b.pointer.under = nullptr;
    CpuShareOfLoop(50); // a tick or two, which see the pointer gone
    constexpr int kMs = 2000;
    double share = 0;
    for (auto _ : state)
        share = CpuShareOfLoop(kMs);
    if (b.screen->OverTimer().isActive() || b.xp->OverTimer().isActive())
        state.SkipWithError("OverTimer still running");
    state.counters["cpu_share_pct"] = share * 100.0;
}
BENCHMARK(BM_IdleLoopCpuShare)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

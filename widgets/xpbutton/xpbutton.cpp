// XPButton: construction, the snapshot of what the container and the platform supply, refresh
// control and the window's lifecycle (show, hide, resize, paint). The face itself is painted by
// RedrawFace into the state's surface; paintEvent only copies it to the screen. The properties,
// persistence and input live in xpbuttonproperties.cpp, xpbuttonpersistence.cpp and
// xpbuttoninput.cpp.
#include "xpbutton.h"

#include "xpcolors.h"
#include "xpdraw.h"

#include <QCoreApplication>
#include <QPainter>
#include <QPalette>
#include <QPixmap>
#include <QShortcut>

namespace {

xp::Rgb ToRgb(const QColor& c)
{
    return static_cast<xp::Rgb>(c.red()) | (static_cast<xp::Rgb>(c.green()) << 8) |
           (static_cast<xp::Rgb>(c.blue()) << 16);
}

// Win32 system colour indexes and the palette roles that stand for them here. Index 25 has no
// colour on Win32 either.
struct SystemRole {
    int index;
    QPalette::ColorGroup group;
    QPalette::ColorRole role;
};

constexpr SystemRole kSystemRoles[] = {
    {0, QPalette::Active, QPalette::Button},             // scroll bar
    {1, QPalette::Active, QPalette::Window},             // desktop
    {2, QPalette::Active, QPalette::Highlight},          // active caption
    {3, QPalette::Inactive, QPalette::Highlight},        // inactive caption
    {4, QPalette::Active, QPalette::Window},             // menu
    {5, QPalette::Active, QPalette::Base},               // window background
    {6, QPalette::Active, QPalette::Shadow},             // window frame
    {7, QPalette::Active, QPalette::WindowText},         // menu text
    {8, QPalette::Active, QPalette::Text},               // window text
    {9, QPalette::Active, QPalette::HighlightedText},    // caption text
    {10, QPalette::Active, QPalette::Button},            // active border
    {11, QPalette::Inactive, QPalette::Button},          // inactive border
    {12, QPalette::Active, QPalette::Dark},              // application workspace
    {13, QPalette::Active, QPalette::Highlight},         // selection highlight
    {14, QPalette::Active, QPalette::HighlightedText},   // selected text
    {15, QPalette::Active, QPalette::Button},            // button face
    {16, QPalette::Active, QPalette::Dark},              // button shadow
    {17, QPalette::Disabled, QPalette::Text},            // grey text
    {18, QPalette::Active, QPalette::ButtonText},        // button text
    {19, QPalette::Inactive, QPalette::HighlightedText}, // inactive caption text
    {20, QPalette::Active, QPalette::Light},             // button highlight
    {21, QPalette::Active, QPalette::Shadow},            // 3-D dark shadow
    {22, QPalette::Active, QPalette::Midlight},          // 3-D light
    {23, QPalette::Active, QPalette::ToolTipText},       // tooltip text
    {24, QPalette::Active, QPalette::ToolTipBase},       // tooltip background
    {26, QPalette::Active, QPalette::Link},              // hot-tracked item
    {27, QPalette::Active, QPalette::Highlight},         // active caption gradient
    {28, QPalette::Inactive, QPalette::Highlight},       // inactive caption gradient
    {29, QPalette::Active, QPalette::Highlight},         // menu highlight
    {30, QPalette::Active, QPalette::Window},            // menu bar
};

} // namespace

XPButton::XPButton(QWidget* parent, xp::Container* container, xp::Pointer* pointer)
    : QWidget(parent), container_(container), pointer_(pointer), accessKey_(new QShortcut(this))
{
    registerPixmapConversion();
    if (!container_) container_ = new xp::WidgetContainer(this);
    if (!pointer_) {
        ownPointer_ = std::make_unique<xp::ScreenPointer>();
        pointer_ = ownPointer_.get();
    }
    setFocusPolicy(Qt::StrongFocus);
    // Moves without a button held are how the control learns that the pointer came in.
    setMouseTracking(true);
    setAttribute(Qt::WA_OpaquePaintEvent);
    s_.Font = font();
    s_.DrawingActive = true;

    overTimer_.setObjectName(QStringLiteral("OverTimer"));
    overTimer_.setInterval(3);
    overTimer_.setTimerType(Qt::PreciseTimer);
    connect(&overTimer_, &QTimer::timeout, this, &XPButton::OverTimer_Timer);

    accessKey_->setContext(Qt::WindowShortcut);
    accessKey_->setAutoRepeat(false);
    accessKey_->setEnabled(false);
    connect(accessKey_, &QShortcut::activated, this, &XPButton::accessKeyHandling);
}

XPButton::~XPButton()
{
    overTimer_.stop();
    s_.DrawingActive = false;
    s_.ShapeRegion = QRegion();
    s_.BackgroundBuffer = QImage();
}

// ---- Snapshot of what the container and the platform supply ----

void XPButton::takeSnapshot()
{
    const QPalette pal = palette();
    s_.system.byIndex.fill(std::nullopt);
    for (const SystemRole& r : kSystemRoles)
        s_.system.byIndex[static_cast<std::size_t>(r.index)] = ToRgb(pal.color(r.group, r.role));
    const QWidget* host = parentWidget();
    const QPalette hostPalette = host ? host->palette() : pal;
    s_.ContainerBack = ToRgb(hostPalette.color(QPalette::Active, QPalette::Window));
    s_.ContainerText = ToRgb(hostPalette.color(QPalette::Active, QPalette::WindowText));
    s_.AmbientDefault = container_->DisplayAsDefault();
}

void XPButton::deriveColors()
{
    takeSnapshot();
    xp::DeriveColors(s_);
}

void XPButton::redraw(int state, bool force)
{
    takeSnapshot();
    if (xp::RedrawFace(s_, state, force)) present();
}

void XPButton::present()
{
    repaint();
}

void XPButton::layoutContent()
{
    s_.Font = font();
    xp::LayoutContent(s_);
}

// ---- Refresh control and lifecycle ----

void XPButton::DisableRefresh()
{
    s_.DrawingActive = false;
}

void XPButton::Refresh()
{
    if (s_.ButtonType == 11) captureBackground();
    deriveColors();
    layoutContent();
    s_.DrawingActive = true;
    redraw(s_.LastState, true);
}

void XPButton::AmbientChanged()
{
    if (s_.ColorScheme == 2) return;
    deriveColors();
    redraw(s_.LastState, true);
}

void XPButton::resizeSequence()
{
    if (s_.Capturing) return;
    xp::ApplyClientSize(s_, width(), height());
    layoutContent();
    s_.ShapeRegion = xp::BuildShape(s_);
    if (s_.ShapeRegion.isEmpty())
        clearMask();
    else
        setMask(s_.ShapeRegion);
    update();
    if (s_.FaceHeight != 0) redraw(0, true);
}

void XPButton::captureBackground()
{
    s_.Capturing = true;
    const QRect area = geometry();
    // Collapsed to no height the control hides nothing of the container while it repaints. A
    // minimum height keeps it from collapsing; that failure is ignored like any other here.
    resize(area.width(), 0);
    QCoreApplication::processEvents();
    if (QWidget* host = parentWidget(); host && area.width() > 0 && area.height() > 0) {
        const QImage image = host->grab(area).toImage();
        if (!image.isNull()) s_.BackgroundBuffer = image.convertToFormat(QImage::Format_RGB32);
    }
    resize(area.width(), area.height());
    s_.Capturing = false;
}

void XPButton::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    if (!s_.Surface.isNull()) p.drawImage(0, 0, s_.Surface);
}

void XPButton::resizeEvent(QResizeEvent*)
{
    resizeSequence();
}

void XPButton::showEvent(QShowEvent*)
{
    if (s_.ButtonType == 11) {
        if (s_.BackgroundBuffer.isNull() && width() > 0 && height() > 0) {
            s_.BackgroundBuffer = QImage(width(), height(), QImage::Format_RGB32);
            s_.BackgroundBuffer.fill(Qt::black);
        }
        captureBackground();
    }
    s_.DrawingActive = true;
    deriveColors();
    redraw(0, true);
}

void XPButton::hideEvent(QHideEvent*)
{
    s_.DrawingActive = false;
}

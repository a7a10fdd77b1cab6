// XPButton: properties, persistence, input, hover tracking and lifecycle. The face itself is
// painted by RedrawFace into the state's surface; paintEvent only copies it to the screen.
#include "xpbutton.h"

#include "xpcolors.h"
#include "xpdraw.h"

#include <QCoreApplication>
#include <QCursor>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPalette>
#include <QPixmap>
#include <QScreen>
#include <QShortcut>

#include <cmath>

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

constexpr qint16 kLeft = 1;
constexpr qint16 kRight = 2;
constexpr qint16 kMiddle = 4;

qint16 ButtonCode(Qt::MouseButtons buttons)
{
    qint16 code = 0;
    if (buttons & Qt::LeftButton) code |= kLeft;
    if (buttons & Qt::RightButton) code |= kRight;
    if (buttons & Qt::MiddleButton) code |= kMiddle;
    return code;
}

qint16 ShiftCode(Qt::KeyboardModifiers modifiers)
{
    qint16 code = 0;
    if (modifiers & Qt::ShiftModifier) code |= 1;
    if (modifiers & Qt::ControlModifier) code |= 2;
    if (modifiers & Qt::AltModifier) code |= 4;
    return code;
}

// The virtual key code a Win32 program would see for a Qt key; 0 for keys without one.
qint16 VirtualKey(int key)
{
    if (key >= Qt::Key_A && key <= Qt::Key_Z) return static_cast<qint16>(key);
    if (key >= Qt::Key_0 && key <= Qt::Key_9) return static_cast<qint16>(key);
    if (key >= Qt::Key_F1 && key <= Qt::Key_F24) return static_cast<qint16>(112 + (key - Qt::Key_F1));
    switch (key) {
    case Qt::Key_Backspace:
        return 8;
    case Qt::Key_Tab:
    case Qt::Key_Backtab:
        return 9;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        return 13;
    case Qt::Key_Shift:
        return 16;
    case Qt::Key_Control:
        return 17;
    case Qt::Key_Alt:
        return 18;
    case Qt::Key_Pause:
        return 19;
    case Qt::Key_CapsLock:
        return 20;
    case Qt::Key_Escape:
        return 27;
    case Qt::Key_Space:
        return 32;
    case Qt::Key_PageUp:
        return 33;
    case Qt::Key_PageDown:
        return 34;
    case Qt::Key_End:
        return 35;
    case Qt::Key_Home:
        return 36;
    case Qt::Key_Left:
        return 37;
    case Qt::Key_Up:
        return 38;
    case Qt::Key_Right:
        return 39;
    case Qt::Key_Down:
        return 40;
    case Qt::Key_Insert:
        return 45;
    case Qt::Key_Delete:
        return 46;
    default:
        return 0;
    }
}

// The shapes of the pointer codes 0-15 (0 is the default pointer and never reaches here).
Qt::CursorShape CursorFor(int code)
{
    switch (code) {
    case 2:
        return Qt::CrossCursor;
    case 3:
        return Qt::IBeamCursor;
    case 5:
    case 15:
        return Qt::SizeAllCursor;
    case 6:
        return Qt::SizeBDiagCursor;
    case 7:
        return Qt::SizeVerCursor;
    case 8:
        return Qt::SizeFDiagCursor;
    case 9:
        return Qt::SizeHorCursor;
    case 10:
        return Qt::UpArrowCursor;
    case 11:
        return Qt::WaitCursor;
    case 12:
        return Qt::ForbiddenCursor;
    case 13:
        return Qt::BusyCursor;
    case 14:
        return Qt::WhatsThisCursor;
    default: // 1 arrow, 4 icon, and codes without a shape of their own
        return Qt::ArrowCursor;
    }
}

double ScreenDpiX()
{
    const QScreen* screen = QGuiApplication::primaryScreen();
    return screen ? screen->logicalDotsPerInchX() : 96.0;
}

double ScreenDpiY()
{
    const QScreen* screen = QGuiApplication::primaryScreen();
    return screen ? screen->logicalDotsPerInchY() : 96.0;
}

} // namespace

XPButton::XPButton(QWidget* parent, xp::Container* container, xp::Pointer* pointer)
    : QWidget(parent), container_(container), pointer_(pointer), accessKey_(new QShortcut(this))
{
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

void XPButton::measurePicture()
{
    xp::MeasurePicture(s_, ScreenDpiX(), ScreenDpiY());
}

void XPButton::deriveAccessKey()
{
    accessKey_->setKey(QKeySequence());
    accessKey_->setEnabled(false);
    const std::optional<QChar> key = xp::DeriveAccessKey(s_.Caption);
    if (!key) return;
    const auto qtKey = static_cast<Qt::Key>(key->toUpper().unicode());
    accessKey_->setKey(QKeySequence(QKeyCombination(Qt::AltModifier, qtKey)));
    accessKey_->setEnabled(true);
}

void XPButton::applyFont(const QFont& f)
{
    QWidget::setFont(f);
    s_.Font = font();
}

void XPButton::applyPointer()
{
    if (mousePointer_ == 0) {
        unsetCursor();
    } else if (mousePointer_ == 99) {
        // A custom pointer without a usable picture falls back to the default pointer.
        if (mouseIcon_.isSet() && !mouseIcon_.image.isNull())
            setCursor(QCursor(QPixmap::fromImage(mouseIcon_.image)));
        else
            unsetCursor();
    } else {
        setCursor(CursorFor(mousePointer_));
    }
}

// ---- New instance, saving and loading ----

void XPButton::InitProperties()
{
    s_.Enabled = true;
    s_.ShowFocusRect = true;
    s_.UseMaskColor = true;
    s_.ColorScheme = 1;
    s_.Caption = container_->DisplayName();
    QFont f = font();
    f.setFamily(QStringLiteral("Verdana"));
    applyFont(f);
    s_.ButtonType = 3;
    deriveColors();
    s_.BackColor = 0xFFFFFF;
    s_.BackOver = 0xFFFFFF;
    s_.ForeColor = s_.tones.TextTone;
    s_.ForeOver = 0xFF0000;
    s_.MaskColor = 0xC0C0C0;
    layoutContent();
    s_.HandFlag = true;
    s_.ImageIndex = 0;
}

void XPButton::WriteProperties(xp::PropertyStore& store) const
{
    const auto i32 = [](quint32 v) { return static_cast<std::int32_t>(v); };
    store.Write(QStringLiteral("BTYPE"), s_.ButtonType);
    store.Write(QStringLiteral("TX"), s_.Caption);
    store.Write(QStringLiteral("ENAB"), s_.Enabled);
    store.Write(QStringLiteral("FONT"), font());
    store.Write(QStringLiteral("COLTYPE"), s_.ColorScheme);
    store.Write(QStringLiteral("FOCUSR"), s_.ShowFocusRect);
    store.Write(QStringLiteral("BCOL"), i32(s_.BackColor));
    store.Write(QStringLiteral("BCOLO"), i32(s_.BackOver));
    store.Write(QStringLiteral("FCOL"), i32(s_.ForeColor));
    store.Write(QStringLiteral("FCOLO"), i32(s_.ForeOver));
    store.Write(QStringLiteral("MCOL"), i32(s_.MaskColor));
    store.Write(QStringLiteral("MPTR"), mousePointer_);
    store.Write(QStringLiteral("MICON"), mouseIcon_);
    store.Write(QStringLiteral("PICN"), s_.PictureNormal);
    store.Write(QStringLiteral("PICH"), s_.PictureOver);
    store.Write(QStringLiteral("UMCOL"), s_.UseMaskColor);
    store.Write(QStringLiteral("SOFT"), s_.SoftBevel);
    store.Write(QStringLiteral("PICPOS"), s_.PicturePosition);
    store.Write(QStringLiteral("NGREY"), s_.UseGreyscale);
    store.Write(QStringLiteral("FX"), s_.SpecialEffect);
    store.Write(QStringLiteral("HAND"), s_.HandFlag);
    store.Write(QStringLiteral("CHECK"), s_.CheckBoxBehaviour);
    store.Write(QStringLiteral("VALUE"), s_.Value);
    store.Write(QStringLiteral("ImageIndex"), s_.ImageIndex, std::int16_t{0});
}

void XPButton::ReadProperties(xp::PropertyStore& store)
{
    const auto colour = [&store](const char* key, xp::OleColor def) {
        return static_cast<xp::OleColor>(
            store.ReadAs<std::int32_t>(QString::fromLatin1(key), static_cast<std::int32_t>(def)));
    };
    s_.ButtonType = store.ReadAs<std::int32_t>(QStringLiteral("BTYPE"), 2);
    s_.Caption = store.ReadAs<QString>(QStringLiteral("TX"), QString());
    s_.Enabled = store.ReadAs<bool>(QStringLiteral("ENAB"), true);
    applyFont(store.ReadAs<QFont>(QStringLiteral("FONT"), font()));
    s_.ColorScheme = store.ReadAs<std::int32_t>(QStringLiteral("COLTYPE"), 1);
    s_.ShowFocusRect = store.ReadAs<bool>(QStringLiteral("FOCUSR"), true);
    takeSnapshot();
    const xp::Rgb buttonFace = xp::ResolveColor(xp::kSystemColorFlag | 15u, s_.system);
    const xp::Rgb buttonText = xp::ResolveColor(xp::kSystemColorFlag | 18u, s_.system);
    s_.BackColor = colour("BCOL", buttonFace);
    s_.BackOver = colour("BCOLO", s_.BackColor);
    s_.ForeColor = colour("FCOL", buttonText);
    s_.ForeOver = colour("FCOLO", s_.ForeColor);
    s_.MaskColor = colour("MCOL", 0xC0C0C0);
    mousePointer_ = store.ReadAs<std::int16_t>(QStringLiteral("MPTR"), 0);
    applyPointer();
    mouseIcon_ = store.ReadAs<xp::Picture>(QStringLiteral("MICON"), xp::Picture());
    applyPointer();
    s_.PictureNormal = store.ReadAs<xp::Picture>(QStringLiteral("PICN"), xp::Picture());
    s_.PictureOver = store.ReadAs<xp::Picture>(QStringLiteral("PICH"), xp::Picture());
    s_.UseMaskColor = store.ReadAs<bool>(QStringLiteral("UMCOL"), true);
    s_.SoftBevel = store.ReadAs<bool>(QStringLiteral("SOFT"), false);
    s_.PicturePosition = store.ReadAs<std::int32_t>(QStringLiteral("PICPOS"), 0);
    s_.UseGreyscale = store.ReadAs<bool>(QStringLiteral("NGREY"), false);
    s_.SpecialEffect = store.ReadAs<std::int32_t>(QStringLiteral("FX"), 0);
    s_.CheckBoxBehaviour = store.ReadAs<bool>(QStringLiteral("CHECK"), false);
    s_.Value = store.ReadAs<bool>(QStringLiteral("VALUE"), false);
    QWidget::setEnabled(s_.Enabled);
    measurePicture();
    layoutContent();
    deriveAccessKey();
    // Only the number comes back; no picture is taken from an image list on loading.
    s_.ImageIndex = store.ReadAs<std::int16_t>(QStringLiteral("ImageIndex"), 0);
}

// ---- Setters ----

void XPButton::setBackColor(quint32 value)
{
    s_.BackColor = value;
    if (!container_->UserMode()) s_.BackOver = value;
    deriveColors();
    redrawLast();
    notify("BCOL");
}

void XPButton::setBackOver(quint32 value)
{
    s_.BackOver = value;
    deriveColors();
    redrawLast();
    notify("BCOLO");
}

void XPButton::setForeColor(quint32 value)
{
    s_.ForeColor = value;
    if (!container_->UserMode()) s_.ForeOver = value;
    deriveColors();
    redrawLast();
    notify("FCOL");
}

void XPButton::setForeOver(quint32 value)
{
    s_.ForeOver = value;
    deriveColors();
    redrawLast();
    notify("FCOLO");
}

void XPButton::setMaskColor(quint32 value)
{
    s_.MaskColor = value;
    deriveColors();
    redrawLast();
    notify("MCOL");
}

void XPButton::setButtonType(qint32 value)
{
    s_.ButtonType = value;
    // The colours are left alone: FaceTone keeps the previous type's shift until the next derive.
    if (value == 11 && s_.DrawingActive) captureBackground();
    resizeSequence();
    notify("BTYPE");
}

void XPButton::setCaption(const QString& value)
{
    s_.Caption = value;
    deriveAccessKey();
    layoutContent();
    redraw(0, true);
    notify("TX");
}

void XPButton::setEnabled(bool value)
{
    s_.Enabled = value;
    redraw(0, true);
    QWidget::setEnabled(value);
    notify("ENAB");
}

void XPButton::setFont(const QFont& value)
{
    applyFont(value);
    layoutContent();
    redraw(0, true);
    notify("FONT");
}

// The attribute setters change the window's font but mark nothing: the font is saved whole.
void XPButton::setFontBold(bool value)
{
    QFont f = font();
    f.setBold(value);
    applyFont(f);
    layoutContent();
    redraw(0, true);
}

void XPButton::setFontItalic(bool value)
{
    QFont f = font();
    f.setItalic(value);
    applyFont(f);
    layoutContent();
    redraw(0, true);
}

void XPButton::setFontUnderline(bool value)
{
    QFont f = font();
    f.setUnderline(value);
    applyFont(f);
    layoutContent();
    redraw(0, true);
}

qint16 XPButton::FontSize() const
{
    return static_cast<qint16>(std::lround(font().pointSizeF()));
}

void XPButton::setFontSize(qint16 value)
{
    QFont f = font();
    if (value > 0) f.setPointSize(value);
    applyFont(f);
    layoutContent();
    redraw(0, true);
}

void XPButton::setFontName(const QString& value)
{
    QFont f = font();
    f.setFamily(value);
    applyFont(f);
    layoutContent();
    redraw(0, true);
}

void XPButton::setColorScheme(qint32 value)
{
    s_.ColorScheme = value;
    deriveColors();
    redraw(0, true);
    notify("COLTYPE");
}

void XPButton::setShowFocusRect(bool value)
{
    s_.ShowFocusRect = value;
    redrawLast();
    notify("FOCUSR");
}

void XPButton::setMousePointer(qint32 value)
{
    mousePointer_ = static_cast<std::int16_t>(value);
    applyPointer();
    notify("MPTR");
}

void XPButton::setMouseIcon(const xp::Picture& value)
{
    mouseIcon_ = value;
    applyPointer();
    notify("MICON");
}

quint32 XPButton::hWnd() const
{
    return static_cast<quint32>(winId());
}

void XPButton::setSoftBevel(bool value)
{
    s_.SoftBevel = value;
    deriveColors();
    redrawLast();
    notify("SOFT");
}

void XPButton::setPictureNormal(const xp::Picture& value)
{
    s_.PictureNormal = value;
    measurePicture();
    layoutContent();
    redrawLast();
    notify("PICN");
}

void XPButton::setPictureOver(const xp::Picture& value)
{
    s_.PictureOver = value;
    if (s_.PointerOver) {
        redrawLast();
        notify("PICH");
    }
}

void XPButton::setPicturePosition(qint32 value)
{
    s_.PicturePosition = value;
    notify("PICPOS");
    layoutContent();
    redrawLast();
}

void XPButton::setUseMaskColor(bool value)
{
    s_.UseMaskColor = value;
    if (s_.PictureNormal.isSet()) {
        redrawLast();
        notify("UMCOL");
    }
}

void XPButton::setUseGreyscale(bool value)
{
    s_.UseGreyscale = value;
    if (s_.PictureNormal.isSet()) {
        redrawLast();
        notify("NGREY");
    }
}

void XPButton::setSpecialEffect(qint32 value)
{
    s_.SpecialEffect = value;
    redrawLast();
    notify("FX");
}

void XPButton::setCheckBoxBehaviour(bool value)
{
    s_.CheckBoxBehaviour = value;
    redrawLast();
    notify("CHECK");
}

void XPButton::setValue(bool value)
{
    s_.Value = value;
    if (s_.CheckBoxBehaviour) {
        redraw(0, true);
        notify("VALUE");
    }
}

void XPButton::setImageIndex(qint16 value)
{
    s_.ImageIndex = value;
    notify("ImageIndex");
    if (value <= 0) return;
    const QList<xp::Picture> images = container_->ImageList();
    // A number past the end of the list is kept as it is, without a picture.
    if (value > images.size()) return;
    s_.PictureNormal = images.at(value - 1);
    measurePicture();
    layoutContent();
    redrawLast();
    notify("PICN");
}

xp::Picture XPButton::PictureFromImage(const QImage& image, xp::Picture::Kind kind)
{
    xp::Picture p;
    if (image.isNull()) return p;
    p.kind = kind;
    p.image = image;
    p.widthHimetric = static_cast<int>(std::lround(image.width() * 2540.0 / ScreenDpiX()));
    p.heightHimetric = static_cast<int>(std::lround(image.height() * 2540.0 / ScreenDpiY()));
    return p;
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

// ---- Pointer ----

bool XPButton::isPointerOver() const
{
    return pointer_->WidgetAt(pointer_->Position()) == this;
}

void XPButton::pressHandling(qint16 button, qint16 shift, float x, float y)
{
    emit MouseDown(button, shift, x, y);
    s_.LastButton = static_cast<std::uint8_t>(button);
    if (button != kRight) redraw(2, false);
}

void XPButton::mousePressEvent(QMouseEvent* event)
{
    const QPointF at = event->position();
    pressHandling(ButtonCode(event->button()), ShiftCode(event->modifiers()), static_cast<float>(at.x()),
                  static_cast<float>(at.y()));
    clickArmed_ = event->button() == Qt::LeftButton;
    pressHeld_ = true;
}

void XPButton::mouseDoubleClickEvent(QMouseEvent* event)
{
    // The second press of a double click: pressed face, but no Click on its release. The
    // release comes here in any case, since Qt grabs the mouse for the widget under a press.
    // When Qt already delivered this press as a plain press, it was handled there.
    clickArmed_ = false;
    if (!pressHeld_ && s_.LastButton == kLeft) pressHandling(kLeft, 0, 0.0f, 0.0f);
    pressHeld_ = true;
    event->accept();
}

void XPButton::mouseMoveEvent(QMouseEvent* event)
{
    const QPointF at = event->position();
    qint16 button = ButtonCode(event->buttons());
    qint16 shift = ShiftCode(event->modifiers());
    float x = static_cast<float>(at.x());
    float y = static_cast<float>(at.y());
    emit MouseMove(button, shift, x, y);
    if (button != 0 && button != kLeft) return;
    if (!isPointerOver()) {
        redraw(0, false);
    } else if (button == 0) {
        if (s_.PointerOver) return;
        overTimer_.start();
        s_.PointerOver = true;
        redraw(0, true);
        emit MouseOver();
    } else {
        // Dragged back in with the button held: pressed face, but not counted as hovering.
        s_.PointerOver = true;
        redraw(2, false);
        s_.PointerOver = false;
    }
}

void XPButton::mouseReleaseEvent(QMouseEvent* event)
{
    const QPointF at = event->position();
    qint16 button = ButtonCode(event->button());
    qint16 shift = ShiftCode(event->modifiers());
    float x = static_cast<float>(at.x());
    float y = static_cast<float>(at.y());
    const bool completesClick = clickArmed_ && event->button() == Qt::LeftButton &&
                                rect().contains(at.toPoint()) &&
                                (s_.ShapeRegion.isEmpty() || s_.ShapeRegion.contains(at.toPoint()));
    if (event->button() == Qt::LeftButton) clickArmed_ = false;
    if (!event->buttons()) pressHeld_ = false;
    emit MouseUp(button, shift, x, y);
    if (button != kRight) redraw(0, false);
    if (completesClick) clickHandling();
}

void XPButton::clickHandling()
{
    if (s_.LastButton != kLeft || !s_.Enabled) return;
    if (s_.CheckBoxBehaviour) s_.Value = !s_.Value;
    redraw(0, true);
    present();
    emit Click();
}

void XPButton::accessKeyHandling()
{
    s_.LastButton = kLeft;
    clickHandling();
}

void XPButton::OverTimer_Timer()
{
    if (isPointerOver()) return;
    overTimer_.stop();
    s_.PointerOver = false;
    redraw(0, true);
    emit MOUSEOUT();
}

// ---- Keyboard and focus ----

void XPButton::keyPressEvent(QKeyEvent* event)
{
    qint16 keyCode = VirtualKey(event->key());
    qint16 shift = ShiftCode(event->modifiers());
    emit KeyDown(keyCode, shift);
    s_.LastKey = static_cast<std::uint8_t>(keyCode);
    bool handled = true;
    switch (keyCode) {
    case 32:
        redraw(2, false);
        break;
    case 37:
    case 38:
        focusNextPrevChild(false);
        break;
    case 39:
    case 40:
        focusNextPrevChild(true);
        break;
    default:
        handled = false;
        break;
    }
    const QString text = event->text();
    if (!text.isEmpty() && text.at(0).unicode() >= 0x20 && text.at(0).unicode() != 0x7F) {
        qint16 keyAscii = static_cast<qint16>(text.at(0).unicode());
        emit KeyPress(keyAscii);
    } else if (!text.isEmpty() && (text.at(0) == QLatin1Char('\r') || text.at(0) == QLatin1Char('\b') ||
                                   text.at(0) == QLatin1Char('\x1b'))) {
        qint16 keyAscii = static_cast<qint16>(text.at(0).unicode());
        emit KeyPress(keyAscii);
    }
    // Keys the control does not handle itself, Enter among them, go on to the container.
    event->setAccepted(handled);
}

void XPButton::keyReleaseEvent(QKeyEvent* event)
{
    // A held key repeats as further key downs only; its releases come once, at the end.
    if (event->isAutoRepeat()) return;
    qint16 keyCode = VirtualKey(event->key());
    qint16 shift = ShiftCode(event->modifiers());
    emit KeyUp(keyCode, shift);
    if (s_.LastKey == 32 && keyCode == 32) {
        if (s_.CheckBoxBehaviour) s_.Value = !s_.Value;
        redraw(0, false);
        present();
        emit Click();
    }
    event->setAccepted(keyCode == 32);
}

void XPButton::focusInEvent(QFocusEvent*)
{
    s_.HasFocus = true;
    redraw(s_.LastState, true);
}

void XPButton::focusOutEvent(QFocusEvent*)
{
    s_.HasFocus = false;
    redraw(s_.LastState, true);
}

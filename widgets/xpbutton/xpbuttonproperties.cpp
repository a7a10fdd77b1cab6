// XPButton's properties: each setter stores its value and runs the property's follow-up steps
// (derive colours, lay out, redraw, notify the container), plus the font and pointer
// pass-throughs and pictures made from images.
#include "xpbutton.h"

#include "xpdraw.h"

#include <QCursor>
#include <QGuiApplication>
#include <QMetaType>
#include <QPixmap>
#include <QScreen>
#include <QShortcut>

#include <cmath>

namespace {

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

void XPButton::setMouseIcon(const QPixmap& pixmap)
{
    setMouseIcon(pictureFromPixmap(pixmap));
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

void XPButton::setPictureNormal(const QPixmap& pixmap)
{
    setPictureNormal(pictureFromPixmap(pixmap));
}

void XPButton::setPictureOver(const xp::Picture& value)
{
    s_.PictureOver = value;
    if (s_.PointerOver) {
        redrawLast();
        notify("PICH");
    }
}

void XPButton::setPictureOver(const QPixmap& pixmap)
{
    setPictureOver(pictureFromPixmap(pixmap));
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

// A bitmap is composed as it is, alpha dropped; any other kind is first drawn onto the mask
// colour, which keeps a pixmap's transparent pixels transparent on the face.
xp::Picture XPButton::pictureFromPixmap(const QPixmap& pixmap)
{
    return PictureFromImage(pixmap.toImage(),
                            pixmap.hasAlphaChannel() ? xp::Picture::Kind::Icon : xp::Picture::Kind::Bitmap);
}

// QUiLoader sets a form's picture as a QPixmap through the meta-object, which then needs a
// conversion to the property's type. Qt's registry of conversions is process-wide and takes
// each pair once, so the first control registers it.
void XPButton::registerPixmapConversion()
{
    [[maybe_unused]] static const bool registered =
        QMetaType::hasRegisteredConverterFunction<QPixmap, xp::Picture>() ||
        QMetaType::registerConverter<QPixmap, xp::Picture>(&XPButton::pictureFromPixmap);
}

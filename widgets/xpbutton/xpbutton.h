// XPButton: an owner-drawn push button with colour schemes, fourteen face styles, pictures,
// hover tracking, check-box behaviour and properties kept in its container's property store.
#pragma once

#include "xpbuttonstate.h"
#include "xpcontainer.h"
#include "xppointer.h"
#include "xppropertystore.h"

#include <QFont>
#include <QString>
#include <QTimer>
#include <QWidget>

#include <cstdint>
#include <memory>

class QPixmap;
class QShortcut;

// The 16-bit FontSize and ImageIndex are int properties for Qt's meta-object users (Designer,
// forms, style sheets), which know no short; their getters and setters keep 16 bits.
class XPButton : public QWidget {
    Q_OBJECT
    Q_PROPERTY(quint32 BackColor READ BackColor WRITE setBackColor)
    Q_PROPERTY(quint32 BackOver READ BackOver WRITE setBackOver)
    Q_PROPERTY(quint32 ForeColor READ ForeColor WRITE setForeColor)
    Q_PROPERTY(quint32 ForeOver READ ForeOver WRITE setForeOver)
    Q_PROPERTY(quint32 MaskColor READ MaskColor WRITE setMaskColor)
    Q_PROPERTY(qint32 ButtonType READ ButtonType WRITE setButtonType)
    Q_PROPERTY(QString Caption READ Caption WRITE setCaption)
    Q_PROPERTY(bool Enabled READ Enabled WRITE setEnabled)
    Q_PROPERTY(QFont Font READ Font WRITE setFont)
    Q_PROPERTY(bool FontBold READ FontBold WRITE setFontBold)
    Q_PROPERTY(bool FontItalic READ FontItalic WRITE setFontItalic)
    Q_PROPERTY(bool FontUnderline READ FontUnderline WRITE setFontUnderline)
    Q_PROPERTY(int FontSize READ FontSize WRITE setFontSize)
    Q_PROPERTY(QString FontName READ FontName WRITE setFontName)
    Q_PROPERTY(qint32 ColorScheme READ ColorScheme WRITE setColorScheme)
    Q_PROPERTY(bool ShowFocusRect READ ShowFocusRect WRITE setShowFocusRect)
    Q_PROPERTY(qint32 MousePointer READ MousePointer WRITE setMousePointer)
    Q_PROPERTY(xp::Picture MouseIcon READ MouseIcon WRITE setMouseIcon)
    Q_PROPERTY(quint32 hWnd READ hWnd)
    Q_PROPERTY(bool SoftBevel READ SoftBevel WRITE setSoftBevel)
    Q_PROPERTY(xp::Picture PictureNormal READ PictureNormal WRITE setPictureNormal)
    Q_PROPERTY(xp::Picture PictureOver READ PictureOver WRITE setPictureOver)
    Q_PROPERTY(qint32 PicturePosition READ PicturePosition WRITE setPicturePosition)
    Q_PROPERTY(bool UseMaskColor READ UseMaskColor WRITE setUseMaskColor)
    Q_PROPERTY(bool UseGreyscale READ UseGreyscale WRITE setUseGreyscale)
    Q_PROPERTY(qint32 SpecialEffect READ SpecialEffect WRITE setSpecialEffect)
    Q_PROPERTY(bool CheckBoxBehaviour READ CheckBoxBehaviour WRITE setCheckBoxBehaviour)
    Q_PROPERTY(bool Value READ Value WRITE setValue)
    Q_PROPERTY(QString Version READ Version)
    Q_PROPERTY(int ImageIndex READ ImageIndex WRITE setImageIndex)

public:
    // Without a container the control uses xp::WidgetContainer; without a pointer, the screen's.
    // Both must outlive the control.
    explicit XPButton(QWidget* parent = nullptr, xp::Container* container = nullptr,
                      xp::Pointer* pointer = nullptr);
    ~XPButton() override;

    // The container creates a control and then either sets it up new or loads it.
    void InitProperties();
    void ReadProperties(xp::PropertyStore& store);
    void WriteProperties(xp::PropertyStore& store) const;

    quint32 BackColor() const { return s_.BackColor; }
    void setBackColor(quint32 value);
    quint32 BackOver() const { return s_.BackOver; }
    void setBackOver(quint32 value);
    quint32 ForeColor() const { return s_.ForeColor; }
    void setForeColor(quint32 value);
    quint32 ForeOver() const { return s_.ForeOver; }
    void setForeOver(quint32 value);
    quint32 MaskColor() const { return s_.MaskColor; }
    void setMaskColor(quint32 value);
    qint32 ButtonType() const { return s_.ButtonType; }
    void setButtonType(qint32 value);
    QString Caption() const { return s_.Caption; }
    void setCaption(const QString& value);
    bool Enabled() const { return s_.Enabled; }
    // Also enables or disables the window; hides QWidget::setEnabled on purpose.
    void setEnabled(bool value);
    QFont Font() const { return font(); }
    // Replaces the window's font; hides QWidget::setFont on purpose.
    void setFont(const QFont& value);
    bool FontBold() const { return font().bold(); }
    void setFontBold(bool value);
    bool FontItalic() const { return font().italic(); }
    void setFontItalic(bool value);
    bool FontUnderline() const { return font().underline(); }
    void setFontUnderline(bool value);
    qint16 FontSize() const;
    void setFontSize(qint16 value);
    QString FontName() const { return font().family(); }
    void setFontName(const QString& value);
    qint32 ColorScheme() const { return s_.ColorScheme; }
    void setColorScheme(qint32 value);
    bool ShowFocusRect() const { return s_.ShowFocusRect; }
    void setShowFocusRect(bool value);
    qint32 MousePointer() const { return mousePointer_; }
    void setMousePointer(qint32 value);
    xp::Picture MouseIcon() const { return mouseIcon_; }
    void setMouseIcon(const xp::Picture& value);
    // The picture setters also take a pixmap, as code from uic passes a form's picture (see
    // setPictureNormal(const QPixmap&)).
    void setMouseIcon(const QPixmap& pixmap);
    // The native window id, truncated to 32 bits. Reading it makes the control a native window.
    quint32 hWnd() const;
    bool SoftBevel() const { return s_.SoftBevel; }
    void setSoftBevel(bool value);
    xp::Picture PictureNormal() const { return s_.PictureNormal; }
    void setPictureNormal(const xp::Picture& value);
    // A form's picture: a pixmap without an alpha channel becomes a bitmap picture, one with an
    // alpha channel an icon picture (drawn onto the mask colour, so its transparent pixels stay
    // transparent); a null pixmap is no picture. QUiLoader, which sets a form's pixmap through
    // the meta-object, gets the same conversion.
    void setPictureNormal(const QPixmap& pixmap);
    xp::Picture PictureOver() const { return s_.PictureOver; }
    void setPictureOver(const xp::Picture& value);
    void setPictureOver(const QPixmap& pixmap);
    qint32 PicturePosition() const { return s_.PicturePosition; }
    void setPicturePosition(qint32 value);
    bool UseMaskColor() const { return s_.UseMaskColor; }
    void setUseMaskColor(bool value);
    bool UseGreyscale() const { return s_.UseGreyscale; }
    void setUseGreyscale(bool value);
    qint32 SpecialEffect() const { return s_.SpecialEffect; }
    void setSpecialEffect(qint32 value);
    bool CheckBoxBehaviour() const { return s_.CheckBoxBehaviour; }
    void setCheckBoxBehaviour(bool value);
    bool Value() const { return s_.Value; }
    void setValue(bool value);
    static QString Version() { return QStringLiteral("2.0.6"); }
    qint16 ImageIndex() const { return s_.ImageIndex; }
    void setImageIndex(qint16 value);

    // Stops all drawing until Refresh.
    void DisableRefresh();
    void Refresh();

    // A bitmap picture of an image, its size given at the screen's resolution.
    static xp::Picture PictureFromImage(const QImage& image,
                                        xp::Picture::Kind kind = xp::Picture::Kind::Bitmap);

    // The shared state, for inspection of what was drawn and derived.
    const xp::XPButtonState& State() const { return s_; }
    const QTimer& OverTimer() const { return overTimer_; }
    xp::Container& container() const { return *container_; }

signals:
    // The container uses the key only to know the control must be saved again.
    void PropertyChanged(const QString& key);

    // Arguments are references: a handler connected directly may change them, and the control
    // then acts on what the handler left.
    void Click();
    void MouseDown(qint16& Button, qint16& Shift, float& x, float& y);
    void MouseMove(qint16& Button, qint16& Shift, float& x, float& y);
    void MouseUp(qint16& Button, qint16& Shift, float& x, float& y);
    void KeyPress(qint16& KeyAscii);
    void KeyDown(qint16& KeyCode, qint16& Shift);
    void KeyUp(qint16& KeyCode, qint16& Shift);
    void MouseOver();
    void MOUSEOUT();

public slots:
    // The container's ambient properties changed.
    void AmbientChanged();
    // One tick of OverTimer.
    void OverTimer_Timer();

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

private:
    static xp::Picture pictureFromPixmap(const QPixmap& pixmap);
    static void registerPixmapConversion();
    void takeSnapshot();
    void deriveColors();
    void redraw(int state, bool force);
    void redrawLast() { redraw(s_.LastState, true); }
    void present();
    void notify(const char* key) { emit PropertyChanged(QString::fromLatin1(key)); }
    void layoutContent();
    void measurePicture();
    void deriveAccessKey();
    void applyFont(const QFont& f);
    void applyPointer();
    void resizeSequence();
    void captureBackground();
    bool isPointerOver() const;
    void pressHandling(qint16 button, qint16 shift, float x, float y);
    void clickHandling();
    void accessKeyHandling();

    xp::XPButtonState s_;
    std::unique_ptr<xp::ScreenPointer> ownPointer_;
    xp::Container* container_;
    xp::Pointer* pointer_;
    std::int16_t mousePointer_ = 0;
    xp::Picture mouseIcon_;
    QTimer overTimer_;
    QShortcut* accessKey_;
    // A left press on the control whose release may complete a click.
    bool clickArmed_ = false;
    // A press was delivered and not all buttons are released yet.
    bool pressHeld_ = false;
};

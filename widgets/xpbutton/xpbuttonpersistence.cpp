// XPButton's persistence: the defaults of a new instance, and saving to and loading from the
// container's property store.
#include "xpbutton.h"

#include "xpcolors.h"

// ---- New instance, saving and loading ----

void XPButton::InitProperties()
{
    s_.Enabled = true;
    s_.ShowFocusRect = true;
    s_.UseMaskColor = true;
    s_.ColorScheme = 1;
    // The default container in xpcontainer.cpp returns the widget's objectName() here, so a
    // control that has no name yet starts with an empty caption.
    s_.Caption = container_->DisplayName();
    QFont f = font();
    f.setFamily(QStringLiteral("Verdana"));
    // The caption is measured with s_.Font, which applyFont() fills, so this has to come before
    // layoutContent().
    applyFont(f);
    s_.ButtonType = 3;
    // Needs ColorScheme and ButtonType, both set above; the next lines in turn need the tones it
    // produces.
    deriveColors();
    s_.BackColor = 0xFFFFFF;
    s_.BackOver = 0xFFFFFF;
    // TextTone is a plain colour, not a system reference, so the stored value does not follow a
    // later change of the system colours.
    s_.ForeColor = s_.tones.TextTone;
    // Red is in the lowest byte, so this is pure blue.
    s_.ForeOver = 0xFF0000;
    s_.MaskColor = 0xC0C0C0;
    layoutContent();
    s_.HandFlag = true;
    s_.ImageIndex = 0;
}

void XPButton::WriteProperties(xp::PropertyStore& store) const
{
    // Colours are stored as signed 32-bit numbers, so a system reference turns negative:
    // 0x8000000F is written as -2147483633. ReadProperties() casts it back to the same bits.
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

// Assigns the fields directly instead of calling the setters, so loading does not send their
// change notifications. Keys must match those in WriteProperties().
void XPButton::ReadProperties(xp::PropertyStore& store)
{
    const auto colour = [&store](const char* key, xp::OleColor def) {
        return static_cast<xp::OleColor>(
            store.ReadAs<std::int32_t>(QString::fromLatin1(key), static_cast<std::int32_t>(def)));
    };
    // A store without this key gives type 2, not the 3 that InitProperties() sets for a new
    // instance.
    s_.ButtonType = store.ReadAs<std::int32_t>(QStringLiteral("BTYPE"), 2);
    s_.Caption = store.ReadAs<QString>(QStringLiteral("TX"), QString());
    s_.Enabled = store.ReadAs<bool>(QStringLiteral("ENAB"), true);
    applyFont(store.ReadAs<QFont>(QStringLiteral("FONT"), font()));
    s_.ColorScheme = store.ReadAs<std::int32_t>(QStringLiteral("COLTYPE"), 1);
    s_.ShowFocusRect = store.ReadAs<bool>(QStringLiteral("FOCUSR"), true);
    // The two lookups below read s_.system, where an index without a value resolves to black, so
    // the snapshot is taken first.
    takeSnapshot();
    const xp::Rgb buttonFace = xp::ResolveColor(xp::kSystemColorFlag | 15u, s_.system);
    const xp::Rgb buttonText = xp::ResolveColor(xp::kSystemColorFlag | 18u, s_.system);
    s_.BackColor = colour("BCOL", buttonFace);
    // The hover colours fall back on the normal ones just read, so the order matters: with BCOL
    // stored and BCOLO absent, both end up as the BCOL value.
    s_.BackOver = colour("BCOLO", s_.BackColor);
    s_.ForeColor = colour("FCOL", buttonText);
    s_.ForeOver = colour("FCOLO", s_.ForeColor);
    s_.MaskColor = colour("MCOL", 0xC0C0C0);
    mousePointer_ = store.ReadAs<std::int16_t>(QStringLiteral("MPTR"), 0);
    applyPointer();
    mouseIcon_ = store.ReadAs<xp::Picture>(QStringLiteral("MICON"), xp::Picture());
    // Pointer code 99 takes its shape from mouseIcon_, so the pointer is applied again now that
    // the icon is loaded.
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
    // Calls the base class directly, which skips the redraw and notification of
    // XPButton::setEnabled().
    QWidget::setEnabled(s_.Enabled);
    // The layout reserves room by the picture's measured size, so measuring goes first.
    measurePicture();
    layoutContent();
    deriveAccessKey();
    // Only the number comes back; no picture is taken from an image list on loading.
    s_.ImageIndex = store.ReadAs<std::int16_t>(QStringLiteral("ImageIndex"), 0);
}

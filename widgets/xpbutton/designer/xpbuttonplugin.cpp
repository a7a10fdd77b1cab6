// XPButton in Qt Designer. Designer and QUiLoader both make the control through createWidget:
// a new instance, which the form's properties then change. It runs with its default container
// in Designer too, so that a form looks in Designer as it will in the program: Designer saves
// only the properties set in its editor, and the design-mode rule that makes BackOver and
// ForeOver follow BackColor and ForeColor would show colours the saved form does not hold.
#include "xpbuttonplugin.h"

#include "xpbutton.h"
#include "xpbuttonpropertysheet.h"

#include <QtDesigner/QDesignerFormEditorInterface>
#include <QtDesigner/QExtensionManager>

XPButtonPlugin::XPButtonPlugin(QObject* parent) : QObject(parent) {}

QString XPButtonPlugin::name() const
{
    return QStringLiteral("XPButton");
}

QString XPButtonPlugin::group() const
{
    return QStringLiteral("Buttons");
}

QString XPButtonPlugin::toolTip() const
{
    return QStringLiteral("Owner-drawn push button with XP-style and classic faces");
}

QString XPButtonPlugin::whatsThis() const
{
    return QStringLiteral("XPButton: a push button that draws its whole face itself, in fourteen styles and "
                          "four colour schemes, with an optional picture, hover colours and check-box "
                          "behaviour. Its signals (Click, MouseOver, MOUSEOUT...) are those of the control.");
}

QString XPButtonPlugin::includeFile() const
{
    return QStringLiteral("xpbutton.h");
}

QIcon XPButtonPlugin::icon() const
{
    return QIcon(QStringLiteral(":/xpbutton/designer/xpbutton.png"));
}

bool XPButtonPlugin::isContainer() const
{
    return false;
}

QWidget* XPButtonPlugin::createWidget(QWidget* parent)
{
    auto* button = new XPButton(parent);
    button->InitProperties();
    return button;
}

bool XPButtonPlugin::isInitialized() const
{
    return initialized_;
}

// In Designer the button's property sheet shows its pictures as pixmaps. QUiLoader has no
// editor and passes no core.
void XPButtonPlugin::initialize(QDesignerFormEditorInterface* core)
{
    if (initialized_) return;
    if (core && core->extensionManager()) {
        QExtensionManager* manager = core->extensionManager();
        manager->registerExtensions(new XPButtonPropertySheetFactory(manager),
                                    Q_TYPEID(QDesignerPropertySheetExtension));
    }
    initialized_ = true;
}

// A new button from the widget box: a standard push button's size, and every value in which a
// new instance differs from a constructed control. Designer saves them with the form, so that a
// form compiled by uic, which only constructs the control and runs the form's setters, gets the
// same button as QUiLoader and Designer, which make a new instance. The caption is the class
// name, as the name Designer gives comes only later; the caption colour is the system button
// text, as a reference.
QString XPButtonPlugin::domXml() const
{
    return QStringLiteral(R"(<ui language="c++">
 <widget class="XPButton" name="xpButton">
  <property name="geometry">
   <rect><x>0</x><y>0</y><width>75</width><height>23</height></rect>
  </property>
  <property name="ButtonType"><number>3</number></property>
  <property name="Caption"><string>XPButton</string></property>
  <property name="Enabled"><bool>true</bool></property>
  <property name="ColorScheme"><number>1</number></property>
  <property name="ShowFocusRect"><bool>true</bool></property>
  <property name="UseMaskColor"><bool>true</bool></property>
  <property name="BackColor"><UInt>16777215</UInt></property>
  <property name="BackOver"><UInt>16777215</UInt></property>
  <property name="ForeColor"><UInt>2147483666</UInt></property>
  <property name="ForeOver"><UInt>16711680</UInt></property>
  <property name="MaskColor"><UInt>12632256</UInt></property>
  <property name="FontName"><string>Verdana</string></property>
 </widget>
</ui>
)");
}

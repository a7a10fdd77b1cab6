// XPButton in Qt Designer. Designer and QUiLoader both make the control through createWidget:
// a new instance, which the form's properties then change. It runs with its default container
// in Designer too, so that a form looks in Designer as it will in the program: Designer saves
// only the properties set in its editor, and the design-mode rule that makes BackOver and
// ForeOver follow BackColor and ForeColor would show colours the saved form does not hold.
#include "xpbuttonplugin.h"

#include "xpbutton.h"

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

void XPButtonPlugin::initialize(QDesignerFormEditorInterface*)
{
    initialized_ = true;
}

// A new button in the widget box: a standard push button's size and a caption, as a new
// instance has it named after itself.
QString XPButtonPlugin::domXml() const
{
    return QStringLiteral(R"(<ui language="c++">
 <widget class="XPButton" name="xpButton">
  <property name="geometry">
   <rect><x>0</x><y>0</y><width>75</width><height>23</height></rect>
  </property>
  <property name="Caption">
   <string>XPButton</string>
  </property>
 </widget>
</ui>
)");
}

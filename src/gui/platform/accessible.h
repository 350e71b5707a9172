// How the widget layer's controls present themselves to assistive technology (screen readers):
// the interfaces Qt cannot work out by itself, given through one accessibility factory.
#pragma once

#include <QAccessible>
#include <QRect>
#include <QString>

#include <functional>

class QAbstractButton;
class QLabel;
class QWidget;

namespace platform {

/// Installs the factory that gives speed buttons, switches, readouts and widgets with a role of
/// their own their accessible interfaces. Any number of calls install it once; call it before the
/// speed buttons are created. The marks below renew an interface that Qt made before them.
void install_accessibility();

/// widget shows itself to assistive technology in role, with its own accessible name and
/// description.
void set_accessible_role(QWidget* widget, QAccessible::Role role);

/// A widget with a role of its own that others partly cover: assistive technology is told that it
/// lies where area() says (widget coordinates), the part that shows, not the whole widget.
void set_accessible_area(QWidget* widget, std::function<QRect()> area);

/// button is a switch: assistive technology sees a check box, checked while is_on() holds, whose
/// toggle action clicks the button. Nothing of its look changes.
void expose_as_switch(QAbstractButton* button, std::function<bool()> is_on);

/// label shows a number: its accessible name is name, its accessible text the number it shows;
/// it offers no action (it is read, never set).
void expose_as_readout(QLabel* label, const QString& name);

}  // namespace platform

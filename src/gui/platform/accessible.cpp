#include "gui/platform/accessible.h"

#include "gui/platform/speed_button.h"

#include <QAbstractButton>
#include <QAccessibleWidget>
#include <QLabel>
#include <QPointer>

#include <utility>

namespace platform {

namespace {

const char kRoleProperty[] = "platform_accessible_role";
const char kReadoutProperty[] = "platform_readout";

// Held by a switch button as its child: where the switch's state comes from.
class SwitchState : public QObject {
public:
    SwitchState(QObject* button, std::function<bool()> state) : QObject(button), is_on(std::move(state)) {}
    std::function<bool()> is_on;
};

// Held by a widget as its child: the part of it that shows, in its own coordinates.
class VisibleArea : public QObject {
public:
    VisibleArea(QObject* widget, std::function<QRect()> part) : QObject(widget), area(std::move(part)) {}
    std::function<QRect()> area;
};

QString strip_ampersands(QString text)
{
    // "&&" is a literal ampersand, a single one marks the mnemonic.
    text.replace(QLatin1String("&&"), QStringLiteral("\x01"));
    text.remove(u'&');
    text.replace(QStringLiteral("\x01"), QStringLiteral("&"));
    return text;
}

// A control with an action of its own, offered ahead of the widget's usual ones while the
// control is enabled.
class OwnActionAccessible : public QAccessibleWidget {
public:
    OwnActionAccessible(QWidget* w, QAccessible::Role role, QString action)
        : QAccessibleWidget(w, role), action_(std::move(action))
    {
    }

    QStringList actionNames() const override
    {
        QStringList names;
        if (widget()->isEnabled())
            names << action_;
        return names + QAccessibleWidget::actionNames();
    }

    void doAction(const QString& name) override
    {
        if (name != action_)
            QAccessibleWidget::doAction(name);
        else if (widget()->isEnabled())
            perform();
    }

protected:
    virtual void perform() = 0;

private:
    QString action_;
};

// A speed button reacts to raw mouse presses and releases, so its press action plays one left
// click through them: one step for a step command, the click for the others.
class SpeedButtonAccessible : public OwnActionAccessible {
public:
    explicit SpeedButtonAccessible(SpeedButton* button)
        : OwnActionAccessible(button, QAccessible::Button, pressAction())
    {
    }

    QAccessible::State state() const override
    {
        QAccessible::State s = QAccessibleWidget::state();
        s.pressed = button()->isDown();
        return s;
    }

protected:
    void perform() override
    {
        // Later, from the event loop: a click may open a modal dialog, and the caller (a screen
        // reader over the accessibility bus) must get its answer first.
        QPointer<SpeedButton> b = button();
        QMetaObject::invokeMethod(
            b,
            [b] {
                if (b)
                    b->press_once();
            },
            Qt::QueuedConnection);
    }

private:
    SpeedButton* button() const { return static_cast<SpeedButton*>(widget()); }
};

class SwitchAccessible : public OwnActionAccessible {
public:
    SwitchAccessible(QAbstractButton* button, const SwitchState* source)
        : OwnActionAccessible(button, QAccessible::CheckBox, toggleAction()), source_(source)
    {
    }

    QString text(QAccessible::Text t) const override
    {
        if (t == QAccessible::Name && widget()->accessibleName().isEmpty())
            return strip_ampersands(button()->text());
        return QAccessibleWidget::text(t);
    }

    QAccessible::State state() const override
    {
        QAccessible::State s = QAccessibleWidget::state();
        s.checkable = true;
        s.checked = source_ && source_->is_on && source_->is_on();
        s.pressed = button()->isDown();
        return s;
    }

protected:
    void perform() override { button()->click(); }

private:
    QAbstractButton* button() const { return static_cast<QAbstractButton*>(widget()); }
    QPointer<const SwitchState> source_;
};

// A readout is read, never set: its number is its text (through the text interface, as a label's
// words are), not a value, for which Qt's bridge would also offer Increase and Decrease actions.
class ReadoutAccessible : public QAccessibleWidget, public QAccessibleTextInterface {
public:
    explicit ReadoutAccessible(QLabel* label) : QAccessibleWidget(label, QAccessible::StaticText) {}

    QString text(QAccessible::Text t) const override
    {
        if (t == QAccessible::Value)
            return shown();
        return QAccessibleWidget::text(t);
    }

    void* interface_cast(QAccessible::InterfaceType t) override
    {
        if (t == QAccessible::TextInterface)
            return static_cast<QAccessibleTextInterface*>(this);
        return QAccessibleWidget::interface_cast(t);
    }

    QStringList actionNames() const override { return {}; }

    // The text: the number shown, read-only, without a caret or a selection.
    QString text(int start, int end) const override { return shown().mid(start, end - start); }
    int characterCount() const override { return static_cast<int>(shown().size()); }
    void selection(int, int* start, int* end) const override { *start = *end = 0; }
    int selectionCount() const override { return 0; }
    void addSelection(int, int) override {}
    void removeSelection(int) override {}
    void setSelection(int, int, int) override {}
    int cursorPosition() const override { return 0; }
    void setCursorPosition(int) override {}
    QRect characterRect(int) const override { return {}; }
    int offsetAtPoint(const QPoint&) const override { return -1; }
    void scrollToSubstring(int, int) override {}
    QString attributes(int, int* start, int* end) const override
    {
        *start = 0;
        *end = characterCount();
        return {};
    }

private:
    QString shown() const { return static_cast<QLabel*>(widget())->text(); }
};

// A widget partly covered by others: what assistive technology is told of its place is the part
// that shows.
class AreaAccessible : public QAccessibleWidget {
public:
    AreaAccessible(QWidget* widget, QAccessible::Role role, const VisibleArea* area)
        : QAccessibleWidget(widget, role), area_(area)
    {
    }

    QRect rect() const override
    {
        if (!area_ || !area_->area || !widget()->isVisible())
            return QAccessibleWidget::rect();
        const QRect local = area_->area();
        return {widget()->mapToGlobal(local.topLeft()), local.size()};
    }

private:
    QPointer<const VisibleArea> area_;
};

// The mark of type T a widget holds as its child, if any. The marks are plain QObjects without a
// meta-object of their own, so qobject_cast cannot tell them apart.
template <typename T>
T* mark(QWidget* widget)
{
    for (QObject* child : widget->children())
        if (auto* m = dynamic_cast<T*>(child))
            return m;
    return nullptr;
}

QAccessibleInterface* factory(const QString& class_name, QObject* object)
{
    auto* widget = qobject_cast<QWidget*>(object);
    if (!widget)
        return nullptr;
    if (auto* button = qobject_cast<SpeedButton*>(widget))
        return new SpeedButtonAccessible(button);
    // The marks below are the object's own, whatever its class: look for them once, when Qt asks
    // for the most derived class, and leave the rest to Qt's own interfaces.
    if (class_name != QLatin1String(object->metaObject()->className()))
        return nullptr;
    auto* button = qobject_cast<QAbstractButton*>(widget);
    if (auto* source = mark<SwitchState>(widget); source && button)
        return new SwitchAccessible(button, source);
    if (auto* label = qobject_cast<QLabel*>(widget); label && label->property(kReadoutProperty).toBool())
        return new ReadoutAccessible(label);
    const QVariant role = widget->property(kRoleProperty);
    if (!role.isValid())
        return nullptr;
    const auto r = static_cast<QAccessible::Role>(role.toInt());
    if (auto* area = mark<VisibleArea>(widget))
        return new AreaAccessible(widget, r, area);
    return new QAccessibleWidget(widget, r);
}

// Qt makes a widget's interface at the first change the widget reports, often in its constructor
// (a caption, say); one made before the widget was marked would never learn of the mark.
void renew_interface(QWidget* widget)
{
    if (QAccessibleInterface* made = QAccessible::queryAccessibleInterface(widget))
        QAccessible::deleteAccessibleInterface(QAccessible::uniqueId(made));
}

}  // namespace

void install_accessibility()
{
    static const bool installed = [] {
        QAccessible::installFactory(factory);
        return true;
    }();
    (void)installed;
}

void set_accessible_role(QWidget* widget, QAccessible::Role role)
{
    widget->setProperty(kRoleProperty, static_cast<int>(role));
    renew_interface(widget);
}

void set_accessible_area(QWidget* widget, std::function<QRect()> area)
{
    new VisibleArea(widget, std::move(area));
    renew_interface(widget);
}

void expose_as_switch(QAbstractButton* button, std::function<bool()> is_on)
{
    new SwitchState(button, std::move(is_on));
    renew_interface(button);
    // A click is what turns the switch; once its handlers have run, the state is news.
    QObject::connect(
        button, &QAbstractButton::clicked, button,
        [button] {
            QAccessible::State changed;
            changed.checked = true;
            QAccessibleStateChangeEvent event(button, changed);
            QAccessible::updateAccessibility(&event);
        },
        Qt::QueuedConnection);
}

void expose_as_readout(QLabel* label, const QString& name)
{
    label->setProperty(kReadoutProperty, true);
    renew_interface(label);
    label->setAccessibleName(name);
}

}  // namespace platform

// What a screen reader finds in the windows: a Russian name and a fitting role for every control,
// readouts with their numbers, the animation button as a switch with its state, and press actions
// that do what a click does. Nothing of it may change what the windows look like.
#include "gui_fixture.h"

#include "gui/platform/panel.h"
#include "gui/platform/speed_button.h"
#include "gui/platform/spin_edit.h"

#include <QAccessible>
#include <QAccessibleActionInterface>
#include <QAccessibleValueInterface>
#include <QGroupBox>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>

#include <functional>
#include <set>
#include <string>
#include <vector>

using namespace gui_test;

namespace {

class Accessibility : public DemoWindowTest {};

QAccessibleInterface* iface(QObject* object)
{
    return QAccessible::queryAccessibleInterface(object);
}

std::string name_of(QObject* object)
{
    QAccessibleInterface* i = iface(object);
    return i ? str(i->text(QAccessible::Name)) : "<no interface>";
}

bool has_cyrillic(const QString& s)
{
    for (const QChar c : s)
        if (c.script() == QChar::Script_Cyrillic)
            return true;
    return false;
}

// Every interface below root, depth first.
void walk(QAccessibleInterface* root, const std::function<void(QAccessibleInterface*)>& visit)
{
    for (int i = 0; i < root->childCount(); ++i) {
        QAccessibleInterface* child = root->child(i);
        if (!child)
            continue;
        visit(child);
        walk(child, visit);
    }
}

// A control a user acts on or reads; panels and the like may stay unnamed.
bool is_control(QAccessible::Role role)
{
    switch (role) {
        case QAccessible::Button:
        case QAccessible::CheckBox:
        case QAccessible::RadioButton:
        case QAccessible::SpinBox:
        case QAccessible::Slider:
        case QAccessible::StaticText:
        case QAccessible::Canvas:
        case QAccessible::Graphic: return true;
        default: return false;
    }
}

void expect_every_control_named_in_russian(QWidget* window)
{
    int controls = 0;
    walk(iface(window), [&](QAccessibleInterface* i) {
        if (!is_control(i->role()))
            return;
        ++controls;
        const QString name = i->text(QAccessible::Name);
        QString what = i->object() ? i->object()->objectName() : QString();
        EXPECT_TRUE(has_cyrillic(name)) << str(what) << " is named \"" << str(name) << "\"";
    });
    EXPECT_GT(controls, 0);
}

}  // namespace

TEST_F(Accessibility, EveryControlOfTheMainWindowHasARussianNameAndItsRole)
{
    // A control with a caption or a label is named by it; the others (the picture buttons, the
    // readouts, the view) by a Russian name of their own that tells them apart.
    struct Row {
        QObject* object;
        QAccessible::Role role;
        QWidget* named_by = nullptr;
    };
    const Row rows[] = {
        {w().sb_left, QAccessible::Button},
        {w().sb_right, QAccessible::Button},
        {w().sb_up, QAccessible::Button},
        {w().sb_down, QAccessible::Button},
        {w().sb_to, QAccessible::Button},
        {w().sb_from, QAccessible::Button},
        {w().sb_arxp, QAccessible::Button},
        {w().sb_arxm, QAccessible::Button},
        {w().sb_aryp, QAccessible::Button},
        {w().sb_arym, QAccessible::Button},
        {w().sb_del, QAccessible::Button},
        {w().sb_add, QAccessible::Button},
        {w().Button1, QAccessible::CheckBox, w().Button1},
        {w().Button2, QAccessible::Button, w().Button2},
        {w().bb_cansel, QAccessible::Button, w().bb_cansel},
        {w().se_shag, QAccessible::SpinBox, w().Label1},
        {w().se_ugol, QAccessible::SpinBox, w().Label2},
        {w().l_z, QAccessible::StaticText},
        {w().l_x, QAccessible::StaticText},
        {w().l_y, QAccessible::StaticText},
        {w().l_x1, QAccessible::StaticText},
        {w().l_y1, QAccessible::StaticText},
        {w().l_x2, QAccessible::StaticText},
        {w().l_y2, QAccessible::StaticText},
        {w().l_x3, QAccessible::StaticText},
        {w().l_y3, QAccessible::StaticText},
        {w().DC, QAccessible::Canvas},
    };
    std::set<std::string> names;
    for (const Row& row : rows) {
        SCOPED_TRACE(str(row.object->objectName()));
        QAccessibleInterface* i = iface(row.object);
        ASSERT_NE(i, nullptr);
        EXPECT_EQ(i->role(), row.role);
        const QString name = i->text(QAccessible::Name);
        EXPECT_TRUE(has_cyrillic(name)) << "named \"" << str(name) << "\"";
        if (row.named_by) {
            EXPECT_EQ(str(name), str(caption_of(row.named_by)));
        }
        EXPECT_TRUE(names.insert(str(name)).second) << "\"" << str(name) << "\" names another control too";
    }
    // The status line is one, named by what it shows.
    EXPECT_EQ(iface(w().Panel_status)->role(), QAccessible::StatusBar);
    // The view lies where it shows, between the panels, not under them.
    const QRect view = iface(w().DC)->rect();
    EXPECT_EQ(view, QRect(w().mapToGlobal(view_rect(w()).topLeft()), view_rect(w()).size()));
    // The view says what the mouse does there.
    EXPECT_TRUE(has_cyrillic(iface(w().DC)->text(QAccessible::Description)));
    EXPECT_NE(str(iface(w().DC)->text(QAccessible::Description)).find("правой"), std::string::npos);
    // And nothing a user acts on or reads is left without a name.
    expect_every_control_named_in_russian(&w());
}

TEST_F(Accessibility, ReadoutsGiveTheirNumbersAsTextAndFieldsAsValues)
{
    quiet();
    QTest::keyClick(key_target(w()), Qt::Key_Delete);  // a zoom step fills l_z and the projected readouts
    for (QLabel* label : {w().l_z, w().l_x1, w().l_y1, w().l_x2, w().l_y2, w().l_x3, w().l_y3}) {
        SCOPED_TRACE(str(label->objectName()));
        QAccessibleInterface* i = iface(label);
        ASSERT_NE(i->textInterface(), nullptr);
        bool ok = false;
        label->text().toLongLong(&ok);
        ASSERT_TRUE(ok) << str(label->text());
        const QString text = i->textInterface()->text(0, i->textInterface()->characterCount());
        EXPECT_EQ(str(text), str(label->text()));
        EXPECT_EQ(str(i->text(QAccessible::Value)), str(label->text()));
        // The name stays what the readout shows, whatever the number.
        EXPECT_NE(str(i->text(QAccessible::Name)), str(label->text()));
        // Read, never set: no value to step (the bridge would offer Increase and Decrease for one),
        // no action.
        EXPECT_EQ(i->valueInterface(), nullptr);
        if (QAccessibleActionInterface* actions = i->actionInterface()) {
            EXPECT_TRUE(actions->actionNames().isEmpty()) << str(actions->actionNames().join(' '));
        }
    }

    // A field's value is what its text reads as, and setting it through the interface shows it.
    w().se_shag->lineEdit()->setText(QStringLiteral("-12"));
    EXPECT_EQ(iface(w().se_shag)->valueInterface()->currentValue().toInt(), -12);
    w().se_ugol->lineEdit()->setText(QString());
    EXPECT_EQ(iface(w().se_ugol)->valueInterface()->currentValue().toInt(), 1);
    iface(w().se_ugol)->valueInterface()->setCurrentValue(30);
    EXPECT_EQ(str(w().se_ugol->lineEdit()->text()), "30");
}

TEST_F(Accessibility, PressActionOfAStepButtonAppliesOneStepAsAClickDoes)
{
    quiet();
    struct Case {
        platform::SpeedButton* Tdemo_gl::*button;
        float core::Camera::*field;
        float step;  // with Шаг and Угол at 1
    };
    const Case cases[] = {
        {&Tdemo_gl::sb_left, &core::Camera::shift_x, -1}, {&Tdemo_gl::sb_right, &core::Camera::shift_x, 1},
        {&Tdemo_gl::sb_up, &core::Camera::shift_y, 1},    {&Tdemo_gl::sb_down, &core::Camera::shift_y, -1},
        {&Tdemo_gl::sb_to, &core::Camera::shift_z, 1},    {&Tdemo_gl::sb_from, &core::Camera::shift_z, -1},
        {&Tdemo_gl::sb_arxp, &core::Camera::angle_x, 1},  {&Tdemo_gl::sb_arxm, &core::Camera::angle_x, -1},
        {&Tdemo_gl::sb_aryp, &core::Camera::angle_y, 1},  {&Tdemo_gl::sb_arym, &core::Camera::angle_y, -1},
    };
    for (const Case& c : cases) {
        platform::SpeedButton* button = w().*c.button;
        SCOPED_TRACE(str(button->objectName()));
        QAccessibleActionInterface* actions = iface(button)->actionInterface();
        ASSERT_NE(actions, nullptr);
        ASSERT_TRUE(actions->actionNames().contains(QAccessibleActionInterface::pressAction()));
        const core::Camera before = w().state().camera();
        actions->doAction(QAccessibleActionInterface::pressAction());
        ASSERT_TRUE(wait_until([&] { return w().state().camera().*c.field != before.*c.field; }, 1000));
        // The press lets the button go by itself; with it the repeat timer stops, so no repeat follows.
        ASSERT_TRUE(wait_until([&] { return !button->isDown(); }, 1000));
        EXPECT_EQ(w().state().camera().*c.field, before.*c.field + c.step);
        EXPECT_FALSE(w().Timer_dop->enabled());
        EXPECT_FALSE(button->isDown());
    }

    // The delete button's press deletes the selected element, as its click does.
    click_view(front_pixel(w(), 7));
    ASSERT_EQ(active_count(w()), 1);
    iface(w().sb_del)->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    EXPECT_TRUE(wait_until([&] { return w().state().scene().size() == 12u; }, 1000));
}

TEST_F(Accessibility, AnimationButtonIsASwitchWithItsStateAndUnchangedLook)
{
    quiet();
    QAccessibleInterface* i = iface(w().Button1);
    const QImage look = w().Button1->grab().toImage();
    ASSERT_TRUE(i->state().checkable);
    EXPECT_FALSE(i->state().checked);

    // On by a click of the mouse: the state follows the animation.
    QTest::mouseClick(w().Button1, Qt::LeftButton);
    ASSERT_TRUE(w().Timer->enabled());
    EXPECT_TRUE(i->state().checked);
    w().Button1->clearFocus();
    EXPECT_EQ(w().Button1->grab().toImage(), look) << "the button looks different while the animation runs";

    // Off by the switch's own action.
    ASSERT_TRUE(i->actionInterface()->actionNames().contains(QAccessibleActionInterface::toggleAction()));
    i->actionInterface()->doAction(QAccessibleActionInterface::toggleAction());
    EXPECT_FALSE(w().Timer->enabled());
    EXPECT_FALSE(i->state().checked);
}

TEST_F(Accessibility, StatusLineReadsWhatItShows)
{
    confirm_add({core::kind_hemisphere, 0, 0, 0});
    QAccessibleInterface* i = iface(w().Panel_status);
    EXPECT_EQ(str(i->text(QAccessible::Name)), str(w().Panel_status->shown_text()));
    EXPECT_TRUE(has_cyrillic(i->text(QAccessible::Name)));
    EXPECT_EQ(str(i->text(QAccessible::Description)), "Строка состояния");
}

TEST(AccessibilityOfTheAddDialog, FieldsAndSlidersAreNamedByTheirLabelsAndSlidersGiveTheirValues)
{
    TForm_add dialog;
    // Each is named by the caption it shows or by the label in front of it.
    struct Row {
        QObject* object;
        QAccessible::Role role;
        const QWidget* named_by;
    };
    const Row rows[] = {
        {dialog.rb_sphera, QAccessible::RadioButton, dialog.rb_sphera},
        {dialog.rb_conus, QAccessible::RadioButton, dialog.rb_conus},
        {dialog.se_d1, QAccessible::SpinBox, dialog.Label1},
        {dialog.se_d2, QAccessible::SpinBox, dialog.Label2},
        {dialog.se_h, QAccessible::SpinBox, dialog.Label3},
        {dialog.RS_r, QAccessible::Slider, dialog.Label5},
        {dialog.rs_g, QAccessible::Slider, dialog.Label6},
        {dialog.rs_b, QAccessible::Slider, dialog.Label7},
        {dialog.BitBtn1, QAccessible::Button, dialog.BitBtn1},
        {dialog.BitBtn2, QAccessible::Button, dialog.BitBtn2},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(str(row.object->objectName()));
        EXPECT_EQ(iface(row.object)->role(), row.role);
        EXPECT_TRUE(has_cyrillic(caption_of(row.named_by)));
        EXPECT_EQ(name_of(row.object), str(caption_of(row.named_by)));
    }
    // The kind buttons say what they choose.
    EXPECT_EQ(str(iface(dialog.rb_conus)->text(QAccessible::Description)), "Тип элемента");
    EXPECT_EQ(name_of(dialog.Image), "Образец цвета");

    dialog.rs_g->setValue(40);
    EXPECT_EQ(iface(dialog.rs_g)->valueInterface()->currentValue().toInt(), 40);
    dialog.se_h->lineEdit()->setText(QStringLiteral("abc"));
    EXPECT_EQ(iface(dialog.se_h)->valueInterface()->currentValue().toInt(), 0);

    dialog.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
    expect_every_control_named_in_russian(&dialog);
}

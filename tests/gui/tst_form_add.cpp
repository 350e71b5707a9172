// The add dialog as the user meets it: layout and captions, modal results, the live colour preview
// and values that survive between showings.
#include "gui_fixture.h"

#include <QApplication>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QScreen>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <functional>
#include <string>

using namespace gui_test;

namespace {

// Checks the add dialog on its own, with no main window behind it. Where the way of closing
// matters, a lambda handed to run_modal acts on the open dialog, and the returned result tells
// acceptance from cancelling. Several tests run one dialog object more than once, so values left
// by one showing are the starting point of the next. channel turns a slider's percentage into 0 to
// 255 by integer division, so 51 gives 13005 / 100 = 130.
int channel(int v)
{
    return v * 255 / 100;
}

}  // namespace

// The packed value is r + g * 256 + b * 65536, each channel cut down from its percentage first: 50
// gives 12750 / 100 = 127 and 99 gives 252. QRgb has blue in the lowest byte, so the two must not
// be mixed.
TEST(PreviewColour, PacksTruncatedChannelsRedLowest)
{
    struct Case {
        const char* name;
        int r, g, b;
        int expected;
    };
    const Case cases[] = {
        {"all 0 is black", 0, 0, 0, 0},
        {"all 100 is white", 100, 100, 100, 0xFFFFFF},
        {"50 truncates to 127", 50, 50, 50, 127 + 127 * 256 + 127 * 65536},
        {"1 gives 2", 1, 0, 0, 2},
        {"99 gives 252", 0, 99, 0, 252 * 256},
        {"red alone", 100, 0, 0, 255},
        {"blue alone", 0, 0, 100, 255 << 16},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(preview_colour(c.r, c.g, c.b), c.expected);
    }
}

TEST(FormAdd, IsLaidOutAsDesigned)
{
    TForm_add dialog;
    EXPECT_EQ(str(dialog.windowTitle()), "Добавление элемента ");
    // The height is that of the two panels below, 270 + 41.
    EXPECT_EQ(dialog.size(), QSize(441, 311));
    EXPECT_EQ(dialog.font().pixelSize(), 11);

    // A row holds the object's name, its parent's name, its rectangle within that parent and its
    // text. The buttons have y 10 because Panel2 itself starts at 270. The radio buttons belong to
    // Panel1 and only lie over RadioGroup, so moving the group box would leave them behind.
    expect_layout(dialog, {
                              {"Panel1", "Form_add", {0, 0, 441, 270}, ""},
                              {"Panel2", "Form_add", {0, 270, 441, 41}, ""},
                              {"RadioGroup", "Panel1", {14, 8, 139, 81}, "Тип элемента"},
                              {"rb_sphera", "Panel1", {28, 30, 113, 17}, "Полусфера"},
                              {"rb_conus", "Panel1", {28, 58, 113, 17}, "Усеченный конус"},
                              {"Label1", "Panel1", {184, 16, 36, 13}, "Радиус"},
                              {"se_d1", "Panel1", {264, 14, 71, 22}, "0"},
                              {"Label2", "Panel1", {184, 47, 53, 13}, "2-й радиус"},
                              {"se_d2", "Panel1", {266, 46, 71, 22}, "0"},
                              {"Label3", "Panel1", {184, 78, 38, 13}, "Высота"},
                              {"se_h", "Panel1", {264, 74, 71, 22}, "0"},
                              {"Label4", "Panel1", {88, 98, 25, 13}, "Цвет"},
                              {"Label5", "Panel1", {14, 126, 45, 13}, "Красный"},
                              {"RS_r", "Panel1", {82, 114, 140, 40}, ""},
                              {"Label6", "Panel1", {14, 171, 45, 13}, "Зеленый"},
                              {"rs_g", "Panel1", {82, 162, 140, 40}, ""},
                              {"Label7", "Panel1", {14, 216, 31, 13}, "Синий"},
                              {"rs_b", "Panel1", {82, 210, 140, 40}, ""},
                              {"Image", "Panel1", {248, 130, 105, 105}, ""},
                              {"BitBtn1", "Panel2", {74, 10, 115, 25}, "Добавить"},
                              {"BitBtn2", "Panel2", {280, 10, 103, 25}, "Выйти"},
                          });

    EXPECT_TRUE(dialog.rb_sphera->isChecked());
    EXPECT_FALSE(dialog.rb_conus->isChecked());
    dialog.rb_conus->setChecked(true);
    EXPECT_FALSE(dialog.rb_sphera->isChecked());
    for (auto* s : {dialog.RS_r, dialog.rs_g, dialog.rs_b}) {
        EXPECT_EQ(s->minimum(), 0);
        EXPECT_EQ(s->maximum(), 100);
        EXPECT_EQ(s->singleStep(), 1);
        EXPECT_EQ(s->value(), 0);
    }
    // The fields have no range of their own, so a negative height can be entered; what cannot be
    // taken is turned down at the press of BitBtn1.
    for (auto* e : {dialog.se_d1, dialog.se_d2, dialog.se_h}) EXPECT_FALSE(e->bounded());

    // Tab order over the controls that take focus.
    QStringList order;
    QWidget* w = dialog.rb_sphera;
    do {
        // The focus chain is a ring through the window's widgets, labels and inner editors
        // included. Only named ones that take Tab themselves count; a widget with a focus proxy
        // passes the focus on.
        if ((w->focusPolicy() & Qt::TabFocus) && !w->focusProxy() && !w->objectName().isEmpty())
            order << w->objectName();
        w = w->nextInFocusChain();
    } while (w != dialog.rb_sphera);
    EXPECT_EQ(str(order.join(' ')), "rb_sphera rb_conus se_d1 se_d2 se_h RS_r rs_g rs_b BitBtn1 BitBtn2");
}

TEST(FormAdd, KeepsItsLayoutWhenResized)
{
    TForm_add dialog;
    dialog.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
    dialog.resize(600, 400);
    // The window system may apply the new size later, so the geometry is read only once it has
    // arrived.
    ASSERT_TRUE(QTest::qWaitFor([&] { return dialog.size() == QSize(600, 400); }));
    // Panel2 keeps its height of 41 at the bottom, and Panel1 takes the rest: 400 - 41 = 359.
    EXPECT_EQ(dialog.Panel1->geometry(), QRect(0, 0, 600, 359));
    EXPECT_EQ(dialog.Panel2->geometry(), QRect(0, 359, 600, 41));
    EXPECT_EQ(dialog.BitBtn2->geometry(), QRect(280, 10, 103, 25));
}

TEST(FormAdd, EndsWithOkOrCancel)
{
    SKIP_WITHOUT_FOCUS();
    TForm_add dialog;
    // With the zeros of a new dialog the rows that expect 1 would be refused and the dialog would
    // stay open.
    fill(dialog, {core::kind_cone, 5, 3, 10});  // a form "Добавить" takes
    struct Case {
        const char* name;
        std::function<void()> act;
        int expected;
    };
    // The focused widget is looked up when the inner lambda runs, not when the table is built, as
    // the dialog is not showing at that time.
    auto key_to_focus = [](Qt::Key key) { return [key] { QTest::keyClick(QApplication::focusWidget(), key); }; };
    const Case cases[] = {
        {"Enter in a spin edit presses the default button",
         [&] {
             dialog.se_h->setFocus();
             key_to_focus(Qt::Key_Return)();
         },
         1},
        {"Escape cancels", key_to_focus(Qt::Key_Escape), 2},
        {"Добавить", [&] { QTest::mouseClick(dialog.BitBtn1, Qt::LeftButton); }, 1},
        {"Выйти", [&] { QTest::mouseClick(dialog.BitBtn2, Qt::LeftButton); }, 2},
        {"close box cancels", [&] { dialog.close(); }, 2},
    };
    // The same dialog serves all the rows, so it must also open again after each way of closing.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(run_modal(dialog, c.act), c.expected);
        EXPECT_FALSE(dialog.isVisible());
    }
}

TEST(FormAdd, PreviewFollowsTheSlidersFromTheFirstActivation)
{
    SKIP_WITHOUT_FOCUS();
    TForm_add dialog;
    // -1 stands for no colour painted yet; it cannot be mistaken for black, which packs to 0.
    EXPECT_EQ(dialog.preview_value(), -1);
    EXPECT_TRUE(dialog.Image->pixmap().isNull());

    dialog.show();
    dialog.activateWindow();  // Xvfb has no window manager to do it
    ASSERT_TRUE(QTest::qWaitForWindowActive(&dialog));
    const QPoint off_centre = dialog.geometry().center() - dialog.screen()->geometry().center();
    EXPECT_LE(off_centre.manhattanLength(), 40);
    EXPECT_EQ(dialog.preview_size(), QSize(105, 105));
    // No slider has moved yet, so this black comes from the activation alone.
    EXPECT_EQ(dialog.preview_value(), 0);

    struct Step {
        const char* name;
        platform::Slider* slider;
        int value;
        int expected;
    };
    // The steps build on each other: each moves one slider and expects the other two channels as
    // the earlier steps left them. In the last, red falls from 255 to 2 while green stays 127 and
    // blue 255.
    const Step steps[] = {
        {"red full", dialog.RS_r, 100, 255},
        {"blue full", dialog.rs_b, 100, 255 + (255 << 16)},
        {"green half", dialog.rs_g, 50, 255 + (127 << 8) + (255 << 16)},
        {"red one", dialog.RS_r, 1, 2 + (127 << 8) + (255 << 16)},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.name);
        s.slider->setValue(s.value);
        EXPECT_EQ(dialog.preview_value(), s.expected);
        // What the image shows is that colour, corner to corner.
        const QImage shown = dialog.Image->pixmap().toImage();
        ASSERT_EQ(shown.size(), QSize(105, 105));
        // Unpacks red from the lowest byte; blue needs no mask, as nothing lies above it. The
        // third step gives 255, 127, 255.
        const QColor want(s.expected & 0xFF, (s.expected >> 8) & 0xFF, s.expected >> 16);
        EXPECT_EQ(QColor(shown.pixel(0, 0)), want);
        EXPECT_EQ(QColor(shown.pixel(104, 104)), want);
    }
    // A key on the focused slider moves it and repaints too.
    dialog.rs_g->setFocus();
    // One step to the right takes green from 50 to 51, which moves its channel from 127 to 130, so
    // a missed repaint would show.
    QTest::keyClick(dialog.rs_g, Qt::Key_Right);
    EXPECT_EQ(dialog.preview_value(), 2 + (channel(51) << 8) + (255 << 16));
}

TEST(FormAdd, KeepsItsValuesBetweenShowings)
{
    SKIP_WITHOUT_FOCUS();
    TForm_add dialog;
    // This showing ends with Escape on purpose: cancelling must not put the old values back. The
    // second radius goes in as text through the inner editor, so typed input is covered too.
    const int first = run_modal(dialog, [&] {
        dialog.rb_conus->setChecked(true);
        dialog.se_d1->set_value(12);
        dialog.se_d2->lineEdit()->setText("7");
        dialog.se_h->set_value(-40);
        dialog.RS_r->setValue(30);
        dialog.rs_g->setValue(60);
        dialog.rs_b->setValue(90);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
    });
    EXPECT_EQ(first, 2);

    // The second showing starts where the first ended, whatever its result, and repaints the preview.
    dialog.rs_b->blockSignals(true);
    // With its signals blocked the slider cannot tell the preview about the move from 90 to 100,
    // so the new colour can only come from the next showing.
    dialog.rs_b->setValue(100);
    dialog.rs_b->blockSignals(false);
    const int second = run_modal(dialog, [&] {
        EXPECT_TRUE(dialog.rb_conus->isChecked());
        EXPECT_FALSE(dialog.rb_sphera->isChecked());
        EXPECT_EQ(dialog.se_d1->read_value(), 12);
        EXPECT_EQ(dialog.se_d2->read_value(), 7);
        EXPECT_EQ(dialog.se_h->read_value(), -40);
        EXPECT_EQ(dialog.RS_r->value(), 30);
        EXPECT_EQ(dialog.rs_g->value(), 60);
        // 30, 60 and 100 become 76, 153 and 255; a preview left over from the first showing would
        // still have the blue of 90.
        EXPECT_EQ(dialog.preview_value(), preview_colour(30, 60, 100));
        QTest::mouseClick(dialog.BitBtn1, Qt::LeftButton);
    });
    EXPECT_EQ(second, 1);
    EXPECT_EQ(dialog.se_h->read_value(), -40);
}

TEST(FormAdd, HandsOverWhatItsControlsShowAsOneRequest)
{
    TForm_add dialog;
    EXPECT_EQ(dialog.request().kind, core::kind_hemisphere);  // the hemisphere is checked at the start
    dialog.rb_conus->setChecked(true);
    dialog.se_d1->set_value(12);
    dialog.se_d2->lineEdit()->setText("7");  // typed and not yet taken over: the text counts
    dialog.se_h->set_value(-40);
    dialog.RS_r->setValue(30);
    dialog.rs_g->setValue(60);
    dialog.rs_b->setValue(90);
    const core::AddRequest r = dialog.request();
    // The colour is handed over as percentages, not as 0 to 255. The outer parentheses are needed
    // because the macro would otherwise split its arguments at the commas inside the braces.
    EXPECT_EQ(r, (core::AddRequest{core::kind_cone, 12, 7, -40, 30, 60, 90}));
}

TEST(FormAdd, RefusesAtDobavitWhatTheClickWouldRefuseAndSaysWhyInTheDialog)
{
    TForm_add dialog;
    struct Case {
        const char* name;
        bool cone;
        const char *r1, *r2, *h;
        const char* said;                     // the refusal line
        // A pointer to member names the field without tying the table to one dialog; dialog.*c.fix
        // picks the real one.
        platform::SpinEdit* TForm_add::*fix;  // the field the focus goes to
    };
    // The inputs are texts because several are not an int at all: empty, "2.5", or 2147483648, one
    // past the largest. Each row has a single fault, so mending the one field is enough. The long
    // paste is quoted by its first 15 characters and an ellipsis.
    const Case cases[] = {
        {"height 0", true, "5", "3", "0", "При высоте 0 у элемента не было бы поверхности.", &TForm_add::se_h},
        {"a hemisphere of radius 0", false, "0", "3", "10", "У полусферы радиуса 0 не было бы поверхности.",
         &TForm_add::se_d1},
        {"a height that would read as 0", true, "5", "3", "2.5", "«2.5» в поле «Высота» — не целое число.",
         &TForm_add::se_h},
        {"a radius past the range", true, "2147483648", "3", "10",
         "«2147483648» в поле «Радиус» — больше 2 147 483 647.", &TForm_add::se_d1},
        {"a height below the range", true, "5", "3", "-99999999999",
         "«-99999999999» в поле «Высота» — меньше −2 147 483 648.", &TForm_add::se_h},
        {"an empty second radius", true, "5", "", "10", "Поле «2-й радиус» пусто: нужно целое число.",
         &TForm_add::se_d2},
        {"a long paste, shown by its start", true, "5", "3", "12345678901234567890",
         "«123456789012345…» в поле «Высота» — больше 2 147 483 647.", &TForm_add::se_h},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // One showing covers refusal, mending and acceptance. run_modal returns only when the
        // dialog closes, so its result belongs to the second click.
        const int result = run_modal(dialog, [&] {
            (c.cone ? dialog.rb_conus : dialog.rb_sphera)->setChecked(true);
            dialog.se_d1->lineEdit()->setText(QString::fromUtf8(c.r1));
            dialog.se_d2->lineEdit()->setText(QString::fromUtf8(c.r2));
            dialog.se_h->lineEdit()->setText(QString::fromUtf8(c.h));
            QTest::mouseClick(dialog.BitBtn1, Qt::LeftButton);
            EXPECT_TRUE(dialog.isVisible()) << "the dialog closed on a form it refuses";
            EXPECT_TRUE(dialog.refusal_line->isVisible());
            EXPECT_EQ(str(dialog.refusal_line->text()), c.said);
            // Only this check depends on focus, so the rest of the test still runs on a platform
            // that gives none.
            if (platform_gives_focus()) {
                EXPECT_TRUE((dialog.*c.fix)->hasFocus());
            }
            // Mending the form takes the line away; the mended form is taken.
            (dialog.*c.fix)->lineEdit()->setText(QStringLiteral("7"));
            // The line must go as soon as the text changes, before the button is pressed again.
            EXPECT_FALSE(dialog.refusal_line->isVisible());
            QTest::mouseClick(dialog.BitBtn1, Qt::LeftButton);
        });
        EXPECT_EQ(result, platform::modal_ok);
        EXPECT_FALSE(dialog.isVisible());
    }
    // Refused and left with Выйти, the next showing starts without the line.
    fill(dialog, {core::kind_cone, 5, 3, 0});
    EXPECT_EQ(run_modal(dialog,
                        [&] {
                            QTest::mouseClick(dialog.BitBtn1, Qt::LeftButton);
                            EXPECT_TRUE(dialog.refusal_line->isVisible());
                            QTest::mouseClick(dialog.BitBtn2, Qt::LeftButton);
                        }),
              platform::modal_cancel);
    // The height is still 0 here, so the line is gone because of the new showing and not because
    // the form was mended.
    EXPECT_EQ(run_modal(dialog,
                        [&] {
                            EXPECT_FALSE(dialog.refusal_line->isVisible());
                            QTest::mouseClick(dialog.BitBtn2, Qt::LeftButton);
                        }),
              platform::modal_cancel);
}

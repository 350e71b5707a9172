// The widget layer's promises that the windows rely on: spin edit reading, timer phase, any-button
// speed buttons, glyph sheets, panel alignment and mouse isolation, key preview.
#include "gui/platform/glyphs.h"
#include "gui/platform/key_preview.h"
#include "gui/platform/panel.h"
#include "gui/platform/speed_button.h"
#include "gui/platform/spin_edit.h"
#include "gui/platform/timer.h"
#include "gui_fixture.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QLineEdit>
#include <QSet>
#include <QSignalSpy>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <climits>
#include <memory>

using namespace platform;
using gui_test::str;

// Drives the small widget set with synthetic text, keys, mouse events and waiting, then reads back
// what a window would see: text, values, signals, geometry, pixels. Tests with tables loop over
// their rows under a trace that names the row, so one failing row does not hide the others. Where
// rows share widgets, each row first puts them into a known state. Tests that depend on focus show
// their window, and wait for it, before sending keys. Widgets are built on the stack or as
// children of a form on the stack, which deletes them at the end of the test.
TEST(SpinEdit, ReadsTheWholeNumberInItsTextElseTheMinimum)
{
    struct Case {
        const char* name;
        int minimum, maximum;
        QString text;
        int expected;
    };
    // Equal limits switch the bounds off, yet the minimum still serves as the fallback: with 5, 5
    // the text "x" reads as 5, while "-3" reads as -3.
    const Case cases[] = {
        {"positive", 0, 0, "12", 12},
        {"negative", 0, 0, "-7", -7},
        {"letters read as minimum", 0, 0, "abc", 0},
        {"empty reads as minimum", 0, 0, "", 0},
        {"lone sign reads as minimum", 0, 0, "-", 0},
        {"fraction is not whole", 0, 0, "2.5", 0},
        {"beyond int reads as minimum", 0, 0, "99999999999", 0},
        {"unbounded keeps large values", 0, 0, "2000000000", 2000000000},
        {"unbounded with minimum 5 falls back to 5", 5, 5, "x", 5},
        {"unbounded with minimum 5 takes smaller", 5, 5, "-3", -3},
        {"bounded within", 1, 90, "45", 45},
        {"bounded reads above the range as it stands", 1, 90, "120", 120},
        {"bounded reads below the range as it stands", 1, 90, "0", 0},
        {"bounded letters read as minimum", 1, 90, "abc", 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The starting value 3 is expected by no row, so a read that returned the old value
        // instead of the text would fail.
        SpinEdit edit(nullptr, c.minimum, c.maximum, 3);
        // Text typed but not yet taken over: value() still says 3.
        edit.lineEdit()->setText(c.text);
        // Reading does not clamp: "120" in 1..90 gives 120. Bringing a number into the range
        // belongs to leaving the field, tested below.
        EXPECT_EQ(edit.read_value(), c.expected);
    }
}

namespace {

// How the focus leaves a field after typing, if it does.
enum class Leave { Stays, Tab, Click, Enter };

// Words for the failure trace. The switch has no default, so a compiler that checks enum switches
// can point out a new way of leaving that lacks a name.
const char* leave_name(Leave l)
{
    switch (l) {
        case Leave::Stays: return "focus stays";
        case Leave::Tab: return "Tab";
        case Leave::Click: return "click elsewhere";
        case Leave::Enter: return "Enter";
    }
    return "";
}

}  // namespace

TEST(SpinEdit, TypedTextStaysAsTypedAndOnlyAnOutOfRangeNumberIsCorrectedOnLeaving)
{
    // The correction hangs on the field losing focus, so the rows mean nothing where a window
    // cannot get it.
    SKIP_WITHOUT_FOCUS();
    QWidget form;
    auto* layout = new QVBoxLayout(&form);
    auto* ugol = new SpinEdit(&form, 1, 90, 7);  // as "Угол"
    auto* shag = new SpinEdit(&form, 0, 0, 7);   // as "Шаг": unbounded
    // Takes the focus in the click rows; without a second focusable widget a click could not leave
    // the spin edit.
    auto* other = new QLineEdit(&form);
    // The casts give the braced list a single element type; with different pointer types the loop
    // would not compile.
    for (QWidget* w : {static_cast<QWidget*>(ugol), static_cast<QWidget*>(shag), static_cast<QWidget*>(other)})
        layout->addWidget(w);
    form.show();
    form.activateWindow();  // Xvfb has no window manager to do it
    ASSERT_TRUE(QTest::qWaitForWindowActive(&form));

    struct Case {
        SpinEdit* edit;
        const char* typed;  // keys typed into the emptied field
        Leave leave;
        const char* text;  // the text afterwards
        int value;
    };
    // Leaving corrects only a text that reads as a number outside the limits: "100" becomes "90"
    // and "0" becomes "1" on Tab. Enter keeps the focus, so "100" stands. Empty or fractional text
    // is left as typed and merely reads as the minimum, 1 for the bounded field and 0 for the
    // unbounded one.
    const Case cases[] = {
        {ugol, "45", Leave::Tab, "45", 45},
        {ugol, "100", Leave::Stays, "100", 100},
        {ugol, "100", Leave::Enter, "100", 100},
        {ugol, "100", Leave::Tab, "90", 90},
        {ugol, "100", Leave::Click, "90", 90},
        {ugol, "0", Leave::Tab, "1", 1},
        {ugol, "-5", Leave::Click, "1", 1},
        {ugol, "", Leave::Stays, "", 1},
        {ugol, "", Leave::Tab, "", 1},
        {ugol, "", Leave::Click, "", 1},
        {ugol, "", Leave::Enter, "", 1},
        {ugol, "3.5", Leave::Tab, "3.5", 1},
        {ugol, "abc", Leave::Tab, "", 1},  // letters are not taken
        {ugol, "1e3", Leave::Tab, "13", 13},
        {ugol, "99999999999", Leave::Tab, "99999999999", 1},  // no int: the minimum, within the range
        {shag, "", Leave::Tab, "", 0},
        {shag, "-7", Leave::Click, "-7", -7},
        {shag, "+4", Leave::Tab, "+4", 4},
        {shag, "3.5", Leave::Tab, "3.5", 0},
        {shag, "--2", Leave::Enter, "--2", 0},
        {shag, "100", Leave::Tab, "100", 100},  // unbounded: nothing to correct
        {shag, "2000000000", Leave::Tab, "2000000000", 2000000000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.edit == ugol ? "bounded 1..90" : "unbounded") + ", typed \"" + c.typed + "\", " +
                     leave_name(c.leave));
        // The rows reuse two fields, so this wipes what the previous row left. No row expects 7,
        // so a field that ignored the typing cannot pass.
        c.edit->set_value(7);
        c.edit->setFocus(Qt::OtherFocusReason);
        ASSERT_TRUE(c.edit->hasFocus());
        // With everything selected a single Backspace empties the field, whatever its length, and
        // the change arrives by key as a user's would.
        c.edit->lineEdit()->selectAll();
        QTest::keyClick(c.edit, Qt::Key_Backspace);
        QTest::keyClicks(c.edit, QString::fromLatin1(c.typed));
        switch (c.leave) {
            case Leave::Stays: break;
            case Leave::Tab: QTest::keyClick(c.edit, Qt::Key_Tab); break;
            case Leave::Click: QTest::mouseClick(other, Qt::LeftButton); break;
            case Leave::Enter: QTest::keyClick(c.edit, Qt::Key_Return); break;
        }
        // Enter counts with staying: the focus does not move, which is why the rows for it expect
        // no correction.
        EXPECT_EQ(c.edit->hasFocus(), c.leave == Leave::Stays || c.leave == Leave::Enter);
        EXPECT_EQ(str(c.edit->lineEdit()->text()), c.text);
        EXPECT_EQ(c.edit->read_value(), c.value);
    }
}

TEST(SpinEdit, UpAndDownStepFromTheTextPageKeysPassOn)
{
    QWidget form;
    auto* layout = new QVBoxLayout(&form);
    auto* edit = new SpinEdit(&form, 1, 90, 5);
    layout->addWidget(edit);
    form.show();
    form.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&form));
    edit->setFocus();

    struct Case {
        const char* text;
        Qt::Key key;
        const char* after;
        bool passed_on;  // the key reaches the window
    };
    // A step starts from what the text reads as, then is held within the limits: "100" down is 99,
    // cut to 90; an empty text reads as 1, so up gives 2. At a limit the text stays, but the key
    // is still used up.
    const Case cases[] = {
        {"5", Qt::Key_Up, "6", false},    {"5", Qt::Key_Down, "4", false},    {"90", Qt::Key_Up, "90", false},
        {"1", Qt::Key_Down, "1", false},  {"100", Qt::Key_Down, "90", false},  // a step lands within the range
        {"", Qt::Key_Up, "2", false},  // from the minimum an empty text reads as
        {"5", Qt::Key_PageUp, "5", true}, {"5", Qt::Key_PageDown, "5", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string("\"") + c.text + "\" key " + std::to_string(c.key));
        edit->lineEdit()->setText(QString::fromLatin1(c.text));
        // The event is built here, not sent by keyClick, because its accepted flag has to be read
        // afterwards.
        QKeyEvent press(QEvent::KeyPress, c.key, Qt::NoModifier);
        QApplication::sendEvent(edit, &press);
        EXPECT_EQ(str(edit->lineEdit()->text()), c.after);
        // An ignored key press climbs from the edit to the form, which does not take it either, so
        // it comes back unaccepted. An arrow key taken by the edit stays accepted.
        EXPECT_EQ(!press.isAccepted(), c.passed_on);
    }
}

TEST(SpinEdit, EqualLimitsMeanTheWholeIntRange)
{
    // A range of 0..0 would hold a single value, so equal limits are free to mean "no limits".
    SpinEdit unbounded(nullptr, 0, 0, 1);
    EXPECT_EQ(unbounded.minimum(), INT_MIN);
    EXPECT_EQ(unbounded.maximum(), INT_MAX);
    EXPECT_EQ(unbounded.read_value(), 1);

    SpinEdit bounded(nullptr, 1, 90, 1);
    EXPECT_EQ(bounded.minimum(), 1);
    EXPECT_EQ(bounded.maximum(), 90);
    // Unlike typed text, a value set by code is clamped at once: 500 becomes 90 without any focus
    // change.
    bounded.set_value(500);
    EXPECT_EQ(bounded.read_value(), 90);
}

TEST(SpinEdit, SetValueReplacesAHalfTypedText)
{
    SpinEdit edit(nullptr, 0, 0, 4);
    edit.lineEdit()->setText("abc");
    // The new value equals the one held before, so a setter that returned early on "no change"
    // would leave "abc" standing.
    edit.set_value(4);
    EXPECT_EQ(str(edit.lineEdit()->text()), "4");
    EXPECT_EQ(edit.read_value(), 4);
}

// Enabling a running timer must not restart it: a caller that enables more often than the period
// would otherwise never see a tick.
TEST(Timer, EnablingARunningTimerKeepsItsPeriod)
{
    // A period long beside the wait before the enable, so that a late tick on a loaded machine
    // still tells the kept period (a tick at 800) from a restarted one (at enabled_at + 800).
    Timer timer(nullptr, 800, true);
    QSignalSpy ticks(&timer, &Timer::tick);
    QElapsedTimer clock;
    clock.start();
    QTest::qWait(400);
    // No tick yet means the enable below falls inside the first period, the only place where
    // keeping and restarting differ.
    ASSERT_EQ(ticks.count(), 0);
    const qint64 enabled_at = clock.elapsed();
    timer.set_enabled(true);
    // The wait ends at the first tick; 3000 is only the limit for giving up.
    ASSERT_TRUE(ticks.wait(3000));
    // With the enable at 400, a kept period ticks near 800 and a restarted one near 1200. The
    // bound of 1180 lies below the restart and leaves a late tick about 380 ms.
    EXPECT_LT(clock.elapsed(), enabled_at + 780);
    // The clock starts just after the timer, so a punctual tick may read slightly under 800.
    EXPECT_GE(clock.elapsed(), 790);
}

TEST(Timer, DisabledOrZeroIntervalNeverTicks)
{
    Timer off(nullptr, 20, false);
    // A plain Qt timer with interval 0 fires on every pass of the event loop; here zero has to
    // mean off.
    Timer zero(nullptr, 0, true);
    Timer stopped(nullptr, 20, true);
    stopped.set_enabled(false);
    // The spies come after the stop, yet miss nothing: no event loop has run since the timers were
    // made, so none can have ticked.
    QSignalSpy off_ticks(&off, &Timer::tick);
    QSignalSpy zero_ticks(&zero, &Timer::tick);
    QSignalSpy stopped_ticks(&stopped, &Timer::tick);
    // Five periods of the 20 ms timers, enough for a wrongly running one to show.
    QTest::qWait(100);
    EXPECT_EQ(off_ticks.count(), 0);
    EXPECT_EQ(zero_ticks.count(), 0);
    EXPECT_EQ(stopped_ticks.count(), 0);
    EXPECT_FALSE(off.enabled());

    // The same timer ticks once enabled, so its silence came from being disabled and its interval
    // was kept.
    off.set_enabled(true);
    EXPECT_TRUE(off_ticks.wait(1000));
}

TEST(SpeedButton, ReportsEveryMouseButtonButClicksOnlyForTheLeft)
{
    QWidget window;
    auto* button = new SpeedButton(&window, Glyph::ArrowLeft);
    button->setGeometry(6, 2, 25, 25);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    // Pressing the button takes no focus, so a spin edit being typed into is not left, and its
    // text not corrected, by the press.
    EXPECT_EQ(button->focusPolicy(), Qt::NoFocus);

    for (Qt::MouseButton b : {Qt::LeftButton, Qt::RightButton, Qt::MiddleButton}) {
        SCOPED_TRACE(b);
        // New spies for each mouse button, so the counts below start from zero every time.
        QSignalSpy downs(button, &SpeedButton::mouse_down);
        QSignalSpy ups(button, &SpeedButton::mouse_up);
        QSignalSpy clicks(button, &SpeedButton::clicked);

        QTest::mousePress(button, b, {}, QPoint(12, 12));
        ASSERT_EQ(downs.count(), 1);
        EXPECT_EQ(downs.at(0).at(0).value<Qt::MouseButton>(), b);
        EXPECT_EQ(ups.count(), 0);
        // Qt's own buttons go down only for the left button; this one must look pressed for the
        // right and middle ones too.
        EXPECT_TRUE(button->isDown());

        QTest::mouseRelease(button, b, {}, QPoint(12, 12));
        ASSERT_EQ(ups.count(), 1);
        EXPECT_EQ(ups.at(0).at(0).value<Qt::MouseButton>(), b);
        EXPECT_FALSE(button->isDown());
        // The click signal stays reserved for the left button; right and middle are reported
        // through mouse_down and mouse_up alone.
        EXPECT_EQ(clicks.count(), b == Qt::LeftButton ? 1 : 0);
        EXPECT_EQ(downs.count(), 1);
    }
}

TEST(SpeedButton, LeftReleaseOutsideIsAMouseUpWithoutClick)
{
    QWidget window;
    auto* button = new SpeedButton(&window, Glyph::Add);
    button->setGeometry(0, 0, 25, 25);
    window.resize(200, 100);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    QSignalSpy ups(button, &SpeedButton::mouse_up);
    QSignalSpy clicks(button, &SpeedButton::clicked);

    QTest::mousePress(button, Qt::LeftButton, {}, QPoint(10, 10));
    // The point is relative to the button, so (120, 60) lies well outside its 25 by 25 area though
    // still inside the window. The release still reaches the button that took the press.
    QTest::mouseRelease(button, Qt::LeftButton, {}, QPoint(120, 60));
    EXPECT_EQ(ups.count(), 1);
    EXPECT_EQ(clicks.count(), 0);

    // The hint is stored apart from Qt's tool tip, which stays empty, so Qt pops up nothing of its
    // own for it.
    button->set_hint("Удалить текущий елемент");
    EXPECT_EQ(str(button->hint()), "Удалить текущий елемент");
    EXPECT_TRUE(button->toolTip().isEmpty());
}

TEST(Glyphs, EachSheetHoldsANormalAndAGreyImageWithTheCornerColourTransparent)
{
    for (Glyph id : all_glyphs) {
        SCOPED_TRACE(static_cast<int>(id));
        const QImage sheet = glyph_sheet(id);
        // Asserted, since the pixel loops below would read outside a smaller sheet.
        ASSERT_EQ(sheet.size(), QSize(32, 16));
        QSet<QRgb> colours;
        for (int y = 0; y < 16; ++y)
            for (int x = 0; x < 32; ++x) colours.insert(sheet.pixel(x, y));
        EXPECT_LE(colours.size(), 16);

        // Both images go to the same format because QImage counts images of different formats as
        // unequal, which would make the final comparison pass whatever the pixels.
        const QImage normal = glyph(id, false).toImage().convertToFormat(QImage::Format_ARGB32);
        const QImage grey = glyph(id, true).toImage().convertToFormat(QImage::Format_ARGB32);
        ASSERT_EQ(normal.size(), QSize(16, 16));
        ASSERT_EQ(grey.size(), QSize(16, 16));
        // The bottom left pixel sets the key colour, so it must itself be transparent in both
        // images.
        EXPECT_EQ(qAlpha(normal.pixel(0, 15)), 0);
        EXPECT_EQ(qAlpha(grey.pixel(0, 15)), 0);

        int opaque = 0;
        bool coloured = false;
        for (int y = 0; y < 16; ++y)
            for (int x = 0; x < 16; ++x) {
                const QRgb n = normal.pixel(x, y);
                const QRgb g = grey.pixel(x, y);
                // Transparency follows the key colour exactly, nothing else.
                EXPECT_EQ(qAlpha(n) == 0, sheet.pixel(x, y) == sheet.pixel(0, 15));
                opaque += qAlpha(n) != 0;
                // Unequal channels in one opaque pixel are enough to call the image coloured; a
                // grey pixel has all three equal.
                coloured |= qAlpha(n) != 0 && (qRed(n) != qGreen(n) || qGreen(n) != qBlue(n));
                if (qAlpha(g) != 0) {
                    EXPECT_EQ(qRed(g), qGreen(g));
                    EXPECT_EQ(qGreen(g), qBlue(g));
                }
            }
        // Guards against a blank glyph, which would pass the transparency checks: more than 20 of
        // the 256 pixels must show.
        EXPECT_GT(opaque, 20);
        EXPECT_TRUE(coloured);
        EXPECT_NE(normal, grey);
    }
}

TEST(Panels, AlignLikeTheFormsExpect)
{
    struct Case {
        const char* name;
        QSize client;
        QRect top, bottom, right, fill;
    };
    // In the main window the right panel starts at 577 - 131 = 446 and is 376 - 31 - 30 = 315
    // high, leaving 446 by 315 to fill. At 100 by 40 the same sums give x = -31 and a height of
    // -21, which is cut to 0: positions may go negative or overlap, sizes may not.
    const Case cases[] = {
        {"main window", {577, 376}, {0, 0, 577, 31}, {0, 346, 577, 30}, {446, 31, 131, 315}, {0, 31, 446, 315}},
        {"client smaller than the panels",
         {100, 40},
         {0, 0, 100, 31},
         {0, 10, 100, 30},
         {-31, 31, 131, 0},
         {0, 31, 0, 0}},
        {"empty client", {0, 0}, {0, 0, 0, 31}, {0, -30, 0, 30}, {-131, 31, 131, 0}, {0, 31, 0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QWidget form;
        auto* top = new Panel(&form, Align::Top);
        auto* bottom = new Panel(&form, Align::Bottom);
        auto* right = new Panel(&form, Align::Right);
        auto* fill = new Panel(&form, Align::Client);
        // Only the thickness counts: height for top and bottom, width for right. The 10s are
        // overwritten by the alignment.
        top->resize(10, 31);
        bottom->resize(10, 30);
        right->resize(131, 10);
        align_panels(c.client, top, bottom, right, fill);
        EXPECT_EQ(top->geometry(), c.top);
        EXPECT_EQ(bottom->geometry(), c.bottom);
        EXPECT_EQ(right->geometry(), c.right);
        EXPECT_EQ(fill->geometry(), c.fill);
        // Growing back gives the same answer as starting there.
        align_panels({577, 376}, top, bottom, right, fill);
        // The width of 131 has to survive a client too small for it, as the panel's own size is
        // the only record of it.
        EXPECT_EQ(right->geometry(), QRect(446, 31, 131, 315));

        form.resize(c.client);
        // The same layout again, with the panels found among the form's children by their
        // alignment instead of being passed in.
        align_children(&form);
        EXPECT_EQ(right->geometry(), c.right);
        EXPECT_EQ(fill->geometry(), c.fill);
    }
}

TEST(Panels, SignalResizeAfterTheNewSizeIsInPlace)
{
    QWidget form;
    form.resize(577, 376);
    auto* right = new Panel(&form, Align::Right);
    right->resize(131, 10);
    form.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
    // No widget has a height of -1, so the value still standing at the end would mean that the
    // signal never came.
    int seen_height = -1;
    QObject::connect(right, &Panel::resized, [&] { seen_height = right->height(); });
    // A null panel takes up no room, so the right one gets the full 376. A signal sent before the
    // resize took effect would record the old height, 10.
    align_panels(form.size(), nullptr, nullptr, right);
    EXPECT_EQ(seen_height, 376);
}

namespace {

// Counts the mouse events that reach it; tracks moves like the main window does.
class MouseCounter : public QWidget {
public:
    // Without tracking, Qt delivers moves to a widget only while a button is held, and the move
    // count would stay 0 for the wrong reason.
    MouseCounter() { setMouseTracking(true); }
    int presses = 0;
    int releases = 0;
    int moves = 0;

protected:
    void mousePressEvent(QMouseEvent*) override { ++presses; }
    void mouseReleaseEvent(QMouseEvent*) override { ++releases; }
    void mouseMoveEvent(QMouseEvent*) override { ++moves; }
};

// Sends a move with no button held. The global position is worked out from the local one so that
// both name the same point.
void send_move(QWidget* w, QPoint pos)
{
    QMouseEvent move(QEvent::MouseMove, pos, w->mapToGlobal(pos), Qt::NoButton, Qt::NoButton, Qt::NoModifier);
    QSpontaneKeyEvent::setSpontaneous(&move);
    QApplication::sendEvent(w, &move);
}

}  // namespace

TEST(Panels, KeepMouseClicksFromTheirWindow)
{
    MouseCounter form;
    form.resize(300, 200);
    auto* panel = new Panel(&form);
    // The panel covers the form from x = 200, so (50, 50) within the panel is (250, 50) on the
    // form.
    panel->setGeometry(200, 0, 100, 200);
    form.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));

    for (Qt::MouseButton b : {Qt::LeftButton, Qt::RightButton, Qt::MiddleButton})
        QTest::mouseClick(panel, b, {}, QPoint(50, 50));
    // By default a widget ignores mouse events and Qt hands them to the parent, and a double-click
    // counts as a press there, so it has to be stopped as well.
    QTest::mouseDClick(panel, Qt::LeftButton, {}, QPoint(50, 50));
    send_move(panel, QPoint(40, 40));
    EXPECT_EQ(form.presses, 0);
    EXPECT_EQ(form.releases, 0);
    EXPECT_EQ(form.moves, 0);

    // The counter-check: the form counts events on its own area, left of the panel, so the zeros
    // above are the panel's doing.
    QTest::mouseClick(&form, Qt::LeftButton, {}, QPoint(50, 50));
    send_move(&form, QPoint(40, 40));
    EXPECT_EQ(form.presses, 1);
    EXPECT_EQ(form.releases, 1);
    EXPECT_EQ(form.moves, 1);
}

TEST(KeyPreview, FormSeesEachKeyOnceBeforeTheFocusedControlWhichStillGetsIt)
{
    SKIP_WITHOUT_FOCUS();
    QWidget form;
    auto* layout = new QVBoxLayout(&form);
    auto* edit = new QLineEdit(&form);
    auto* other = new QLineEdit(&form);
    layout->addWidget(edit);
    layout->addWidget(other);

    struct Seen {
        QEvent::Type type;
        int key;
        // The edit's text at the moment of the preview; this is what proves the order of preview
        // and edit.
        QString text_then;
    };
    std::vector<Seen> seen;
    auto record = [&](QKeyEvent* e) { seen.push_back({e->type(), e->key(), edit->text()}); };
    // Held by pointer so that the test can end the preview while the form lives on. It is declared
    // after the list its callbacks write to, and so is destroyed before it.
    auto preview = std::make_unique<KeyPreview>(&form, record, record);

    form.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
    edit->setFocus();
    ASSERT_EQ(form.focusWidget(), edit);

    QTest::keyClick(edit, Qt::Key_A);
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[0].type, QEvent::KeyPress);
    EXPECT_EQ(seen[0].key, Qt::Key_A);
    EXPECT_EQ(str(seen[0].text_then), "");  // before the edit took the key
    EXPECT_EQ(seen[1].type, QEvent::KeyRelease);
    EXPECT_EQ(str(edit->text()), "a");

    // A key the edit ignores climbs to the form; the preview still runs once.
    seen.clear();
    QTest::keyClick(edit, Qt::Key_F5);
    // One press and one release. A preview that ran again when the key climbed to the form would
    // give more.
    EXPECT_EQ(seen.size(), 2u);

    // Keys of another window are not the form's.
    QLineEdit stranger;
    seen.clear();
    QTest::keyClick(&stranger, Qt::Key_B);
    EXPECT_TRUE(seen.empty());
    EXPECT_EQ(str(stranger.text()), "b");

    // Destroying the preview must unhook it: the next key reaches the edit but leaves the list
    // empty. The text "ac" also shows that neither F5 nor the other window's key got into this
    // edit.
    preview.reset();
    QTest::keyClick(edit, Qt::Key_C);
    EXPECT_TRUE(seen.empty());
    EXPECT_EQ(str(edit->text()), "ac");
}

// The random-use run's driver on a fresh window, the loop that applies and checks a list of actions,
// and the crash report that names the action that was running.
#include "session.h"

#include "checks.h"
#include "driver.h"

#include "core/checked.h"
#include "gui/application.h"
#include "gui/platform/spin_edit.h"
#include "scene_builder.h"

#include <GL/gl.h>

#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>

#include <unistd.h>
#include <algorithm>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <sstream>

#if defined(__SANITIZE_ADDRESS__)
// GCC announces AddressSanitizer with this macro, Clang through __has_feature.
#define MONKEY_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
// The test sits in a nested #if because a preprocessor without __has_feature could not parse the
// call, even behind a defined() in the same condition.
#define MONKEY_ASAN 1
#endif
#endif
#ifdef MONKEY_ASAN
#include <sanitizer/common_interface_defs.h>
#endif

namespace monkey {

// ---- the driver --------------------------------------------------------------------------------

const KeyInfo kKeys[19] = {
    {Qt::Key_Left, "Left", ""},
    {Qt::Key_Right, "Right", ""},
    {Qt::Key_Up, "Up", ""},
    {Qt::Key_Down, "Down", ""},
    {Qt::Key_Delete, "Delete", "\x7f"},
    {Qt::Key_Insert, "Insert", ""},
    {Qt::Key_Home, "Home", ""},
    {Qt::Key_PageUp, "PageUp", ""},
    {Qt::Key_End, "End", ""},
    {Qt::Key_PageDown, "PageDown", ""},
    {Qt::Key_Shift, "Shift", ""},
    {Qt::Key_A, "A", "a"},
    {Qt::Key_Space, "Space", " "},
    {Qt::Key_5, "5", "5"},
    {Qt::Key_Minus, "Minus", "-"},
    {Qt::Key_Backspace, "Backspace", "\b"},
    {Qt::Key_Return, "Return", "\r"},
    {Qt::Key_Escape, "Escape", "\x1b"},
    {Qt::Key_F1, "F1", ""},
};

// A key outside the table gets the entry for Left, whose text is empty, so send_key then sends the
// key without text.
const KeyInfo& key_info(int key)
{
    for (const KeyInfo& k : kKeys)
        if (k.key == key)
            return k;
    return kKeys[0];
}

const QString kOverflowText = QStringLiteral("Целочисленное переполнение.");

Driver::Driver()
{
    (void)demo_.dialog();
    // On failure the constructor returns before the reporter is set; run_fresh asks ok() first and
    // marks the run as aborted.
    ok_ = demo_.open();
    if (!ok_)
        return;
    Tdemo_gl& win = w();
    // The stream drives both timers itself (each tick is an action), so their real periods are
    // switched off: the enabled switches still follow the program, and a replay sees the same ticks.
    win.Timer->set_interval(0);
    win.Timer_dop->set_interval(0);
    QCoreApplication::processEvents();
    gui_test::with_context(win, [](gl::GlSink&) {
        // Clears errors left over from opening the window, which the first action's check would
        // otherwise report as its own.
        while (glGetError() != GL_NO_ERROR) {
        }
    });
    // The callback holds this driver's address, so the destructor has to remove it. Messages from
    // before this point do not reach reports_.
    Application::set_reporter([this](const QString& text) { reports_.push_back(text); });
    // Focus moves reach the fields only in the active window.
    win.activateWindow();
    (void)QTest::qWaitForWindowActive(&win, 1000);
}

Driver::~Driver()
{
    // Comes first: a message raised while the window closes must not reach the callback of a
    // driver that is going away.
    Application::set_reporter({});
    demo_.close();
    QCoreApplication::processEvents();
}

// button is the one that changes and held the ones down after the event, so a release names its
// button but no longer holds it, as click_widget shows. The widget's coordinates are passed as the
// global position too. sendEvent returns after the handler has run.
void Driver::send_mouse(QWidget* target, QEvent::Type type, int button, int held, QPoint at)
{
    const QPointF local(at);
    QMouseEvent e(type, local, local, Qt::MouseButton(button), Qt::MouseButtons(held), Qt::NoModifier);
    QApplication::sendEvent(target, &e);
}

void Driver::send_key(QEvent::Type type, int key, bool autorepeat)
{
    // The modifier goes with the press of Shift itself and nothing else: an A sent while Shift is
    // down still arrives as a plain "a".
    const Qt::KeyboardModifiers mods =
        key == Qt::Key_Shift && type == QEvent::KeyPress ? Qt::ShiftModifier : Qt::NoModifier;
    QKeyEvent e(type, key, mods, QString::fromLatin1(key_info(key).text), autorepeat);
    // Tab can carry the focus to "Закрыть", whose Space would end the run (or stop it at the
    // question about unsaved changes): the run's keys never go there.
    if (w().focusWidget() == w().bb_cansel)
        w().bb_cansel->clearFocus();
    // The target is looked up after the focus was cleared above; looked up earlier, it could still
    // be the closing button.
    QApplication::sendEvent(gui_test::key_target(w()), &e);
}

void Driver::click_widget(QWidget* target)
{
    const QPoint c = target->rect().center();
    send_mouse(target, QEvent::MouseButtonPress, Qt::LeftButton, Qt::LeftButton, c);
    send_mouse(target, QEvent::MouseButtonRelease, Qt::LeftButton, Qt::NoButton, c);
}

void Driver::type_keys(QWidget* target, const QString& text)
{
    for (const QChar c : text) {
        // For Latin letters and digits Qt's key code is the upper-case character's code, so 'a'
        // gives 0x41, which is Qt::Key_A, and '5' gives 0x35. Backspace has a code of its own and
        // needs the special case.
        const int key = c == u'\b' ? int(Qt::Key_Backspace) : int(c.toUpper().unicode());
        QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, QString(c));
        QApplication::sendEvent(target, &press);
        QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier, QString(c));
        QApplication::sendEvent(target, &release);
    }
}

void Driver::empty_and_type(platform::SpinEdit* field, const std::string& text)
{
    field->lineEdit()->selectAll();
    // The leading backspace deletes the selected text the way a user would, through key events, so
    // the field's handlers see the emptying and each typed character.
    type_keys(field, QStringLiteral("\b") + QString::fromStdString(text));
}

void Driver::focus_field(platform::SpinEdit* field)
{
    if (!w().isActiveWindow())
        w().activateWindow();
    field->setFocus(Qt::OtherFocusReason);
}

void Driver::resize_to(int width, int height)
{
    w().resize(width, height);
    // Handling one event can post others, so a single pass might leave some of them for the next
    // action; three rounds let such follow-ups arrive here.
    for (int i = 0; i < 3; ++i) {
        QCoreApplication::processEvents();
        QCoreApplication::sendPostedEvents();
    }
}

// The overflow handler stands first because the first matching catch wins, and the general one
// would take it if it derives from std::exception. Something thrown that is no std::exception
// passes through to the caller.
void Driver::guarded(const char* what, const std::function<void()>& f)
{
    try {
        f();
    } catch (const core::IntegerOverflow&) {
        ++overflows_;
    } catch (const std::exception& e) {
        problem(std::string(what) + " threw " + e.what());
    }
}

std::optional<QPoint> Driver::surface_pixel(std::uint32_t choice, std::string& which)
{
    const Tdemo_gl& win = w();
    std::size_t total = 0;
    const core::Scene& scene = win.state().scene();
    for (const core::TElement& e : scene) total += core::surface_points(e).size();
    if (total == 0)
        return std::nullopt;
    // Turns the choice into an index over the points of all elements, and the loop below takes off
    // each element's count until the index falls inside one. With 4 and 6 points and a choice of
    // 17, k starts at 7, loses 4, and names point 3 of element 1.
    std::size_t k = choice % total;
    for (std::size_t i = 0; i < scene.size(); ++i) {
        const core::SurfacePoints points = core::surface_points(scene[i]);
        if (k >= points.size()) {
            k -= points.size();
            continue;
        }
        const core::TVec3d v = core::rotate_point(win.state().camera(), points[k].pos);
        const double factor = core::pick_factor(win.state().viewport().vp_h);
        const double sx = std::nearbyint(v.x * factor / std::fabs(v.z));
        const double sy = std::nearbyint(v.y * factor / std::fabs(v.z));
        // Moves the origin from the middle of the view to its corner. The y offset is subtracted
        // because window rows grow downwards: with vp_y 0, vp_h 600 and sy 50, the row is 250.
        const double px = sx + win.state().viewport().vp_w / 2,
                     py = double(win.state().viewport().vp_y) + win.state().viewport().vp_h / 2 - sy;
        which = "element " + std::to_string(i) + " point " + std::to_string(k);
        // Written as a negated comparison so that NaN fails it too, as does the infinity that a
        // zero v.z can give. It also keeps the casts below within int. which has been filled in by
        // now, even though no position is returned.
        if (!(std::fabs(px) < 1e6 && std::fabs(py) < 1e6))
            return std::nullopt;
        return QPoint(static_cast<int>(px), static_cast<int>(py));
    }
    return std::nullopt;
}

void Driver::problem(const std::string& p)
{
    if (problems_.size() < 8)
        problems_.push_back(p);
}

void Driver::begin_action()
{
    // The reports and the overflow count are not cleared here: the first wait for take_reports,
    // the second runs through the whole run.
    problems_.clear();
    applied_.clear();
    // A context menu left open goes, as with the user's next click elsewhere.
    if (QWidget* popup = QApplication::activePopupWidget())
        popup->close();
}

QString Driver::scene_folder()
{
    // Made on first use, so a run that saves nothing creates no folder. QTemporaryDir deletes it
    // with its contents when the driver goes.
    if (!scenes_)
        scenes_ = std::make_unique<QTemporaryDir>();
    return scenes_->path();
}

core::Scene& Driver::large_scene(float& distance)
{
    // Grown once, with its distance stored beside it for later calls. The caller gets a reference
    // to the driver's own scene, so changes made through it are still there at the next call.
    if (!large_) {
        large_ = std::make_unique<core::Scene>();
        large_distance_ = support::grown_scene(*large_, 240, 18);
    }
    distance = large_distance_;
    return *large_;
}

std::vector<QString> Driver::take_reports()
{
    std::vector<QString> taken;
    // The swap hands over the messages and leaves the member empty in one step, so each message is
    // judged once.
    taken.swap(reports_);
    return taken;
}

// ---- crash reporting ---------------------------------------------------------------------------

namespace {

// What runs now, for a crash report written from a signal handler or a sanitizer's death callback.
char g_now[512] = "";

// Runs inside a signal handler, where allocating or using stdio could hang or crash again. It
// therefore uses plain write() on a buffer formatted beforehand.
void write_now()
{
    if (g_now[0] == '\0')
        return;  // between actions (a leak report at exit, for one): nothing to point at
    // An array rather than a pointer, so sizeof gives the length at compile time; the 1 taken off
    // is the terminating zero.
    const char head[] = "\nmonkey: the program died during ";
    (void)!::write(2, head, sizeof head - 1);
    (void)!::write(2, g_now, std::strlen(g_now));
    (void)!::write(2, "\n", 1);
}

// Indexed by signal number, to hold the handler that was there before ours.
struct sigaction g_old_actions[32];

void on_fatal_signal(int sig)
{
    write_now();
    sigaction(sig, &g_old_actions[sig], nullptr);  // let the previous handler (or the default) finish
    // After one of these four faults, returning repeats the faulting instruction, which faults
    // again under the restored handler. SIGABRT has no such instruction to repeat, so it is raised
    // again by hand.
    if (sig != SIGSEGV && sig != SIGBUS && sig != SIGFPE && sig != SIGILL)
        raise(sig);
}

void set_now(std::uint64_t seed, std::size_t index, const std::string& what, bool replay)
{
    // Formatted before the action starts, while ordinary library calls are still allowed. A long
    // description is cut to fit the buffer and stays terminated. The last number is a count, not
    // an index: to reach action #41, a replay needs 42 actions.
    std::snprintf(g_now, sizeof g_now,
                  "%saction #%zu (%s) of seed %llu; replay with DEMO_MONKEY_SEED=%llu "
                  "DEMO_MONKEY_ACTIONS=%zu",
                  replay ? "a replay, " : "", index, what.c_str(), static_cast<unsigned long long>(seed),
                  static_cast<unsigned long long>(seed), index + 1);
}

}  // namespace

void install_crash_report()
{
    static bool installed = false;
    // A second installation would save on_fatal_signal as its own predecessor, and restoring it
    // after a crash would lead back here without end.
    if (installed)
        return;
    installed = true;
    for (int sig : {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT}) {
        struct sigaction sa {};
        sa.sa_handler = on_fatal_signal;
        sigemptyset(&sa.sa_mask);
        // Leaves the signal unblocked while its handler runs, so the raise in on_fatal_signal
        // takes effect at once.
        sa.sa_flags = SA_NODEFER;
        sigaction(sig, &sa, &g_old_actions[sig]);
    }
#ifdef MONKEY_ASAN
    // AddressSanitizer can end the process after its own report without one of the signals above,
    // so the action is printed from its callback too.
    __sanitizer_set_death_callback(write_now);
#endif
}

// ---- one run -----------------------------------------------------------------------------------

namespace {

// After actions that may repaint in part, and after one action in eight besides, chosen from the
// seed and the action's place, so that the stream itself stays as the seed makes it.
bool compares_frame(const Action& a, std::uint64_t seed, std::size_t index)
{
    if (a.step->repaints_in_part())
        return true;
    // Mixes the seed with the action's place so that neighbouring actions get unrelated low bits;
    // overflow simply wraps in unsigned arithmetic. Three bits are tested at the end, and one of
    // their eight values passes. No random number is drawn from the stream, and a replay with the
    // same seed and places compares the same frames.
    std::uint64_t z = seed + 0x9E3779B97F4A7C15ull * (index + 1);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return ((z ^ (z >> 31)) & 7) == 0;
}

// The state an action leaves, for the trace.
std::string state(const Tdemo_gl& win)
{
    std::ostringstream o;
    const core::Camera& c = win.state().camera();
    o << "camera " << c.angle_x << " " << c.angle_y << " " << c.shift_x << " " << c.shift_y << " " << c.shift_z
      << ", view " << win.state().viewport().vp_x << " " << win.state().viewport().vp_y << " "
      << win.state().viewport().vp_w << " " << win.state().viewport().vp_h << ", " << win.state().scene().size()
      << " elements, selected";
    // With nothing selected the word "selected" stands in the trace without a number after it.
    for (std::size_t i = 0; i < win.state().scene().size(); ++i)
        if (win.state().scene()[i].active)
            o << " " << i;
    o << ", move_mode " << win.move_mode << (win.Timer_dop->enabled() ? " repeating" : "")
      << (win.Timer->enabled() ? " animating" : "") << (win.drag.dragging ? " dragging" : "")
      << (add_pending ? " add-pending" : "") << ", se_shag " << quoted(gui_test::str(win.se_shag->lineEdit()->text()))
      << " se_ugol " << quoted(gui_test::str(win.se_ugol->lineEdit()->text()));
    return o.str();
}

bool trace_wanted()
{
    const char* v = std::getenv("DEMO_MONKEY_TRACE");
    // Unset, empty and exactly "0" mean off; other values, "false" among them, turn the trace on.
    return v && *v && std::strcmp(v, "0") != 0;
}

}  // namespace

// Each run builds its own driver and window, so a replay does not inherit the state of an earlier
// one. For each action it records what is about to run, applies it, lets the events settle,
// compares the frame if chosen, runs the checks and updates the counts.
RunResult run_fresh(std::uint64_t seed, const std::vector<Action>& actions, std::size_t n, bool stop_at_failure,
                    bool replay)
{
    RunResult r;
    Driver u;
    if (!u.ok()) {
        r.aborted = true;
        return r;
    }
    static const bool trace = trace_wanted();
    for (std::size_t i = 0; i < n && i < actions.size(); ++i) {
        const Action& a = actions[i];
        u.begin_action();
        const std::string described = a.step->describe();
        // Has to precede apply, or a crash inside the action would be blamed on the one before it.
        set_now(seed, i, described, replay);
        const std::size_t before = u.has_window() ? u.w().state().scene().size() : 0;
        const bool selected_before = u.has_window() && gui_test::selected_index(u.w()) >= 0;
        const bool pending_before = add_pending;
        a.step->apply(u);
        // An action that worked out a position notes it during apply, and that text replaces the
        // general description.
        r.resolved.push_back(u.applied().empty() ? described : u.applied());
        // Events the action posted are handled now, so their repaints and reports belong to this
        // action and not to the next.
        QCoreApplication::processEvents();
        if (u.has_window() && compares_frame(a, seed, i)) {
            ++r.compared;
            // Comes before check_whole, which rebuilds the scene's lists, so the picture compared
            // is the one the action left. Messages this comparison causes are still picked up
            // there.
            r.compared_partial += frame_matches_full_redraw(u) ? 1 : 0;
        }
        check_whole(u, a.pick);
        // Assigned, not added: the driver's count already covers the whole run.
        r.overflows_handled = u.overflows();
        if (u.has_window()) {
            Tdemo_gl& win = u.w();
            const std::size_t after = win.state().scene().size();
            // Counts actions, not elements. Going from 3 elements to 200 by opening a scene adds
            // one here, just as attaching a single element does.
            r.attached += after > before ? 1 : 0;
            r.deleted += after < before ? 1 : 0;
            // Counts going from no selection to some; moving the selection to another element does
            // not count.
            r.selected += !selected_before && gui_test::selected_index(win) >= 0 ? 1 : 0;
            r.empty_view += win.state().viewport().empty() ? 1 : 0;
            r.most_elements = std::max(r.most_elements, after);
            r.frames = win.DC->frames();
            // The refusal must have ended an add during this very action, as its text may stay in
            // the status line through later ones.
            r.refusals += pending_before && !add_pending && is_refusal(win.Panel_status->shown_text()) ? 1 : 0;
            if (trace)
                std::cerr << "monkey #" << i << " " << r.resolved.back() << " -> " << state(win) << "\n";
        }
        if (u.problems().empty()) {
            ++r.passed;
            continue;
        }
        ++r.failed;
        // Keeps the first failing action with its problems joined into one line; later failures
        // just raise the count.
        if (r.first_failure < 0) {
            r.first_failure = static_cast<int>(i);
            std::string all;
            for (const std::string& p : u.problems()) all += (all.empty() ? "" : "; ") + p;
            r.first_problem = all;
        }
        // A lost window ends the run even when failures are to be collected, since there is
        // nothing left to act on.
        if (stop_at_failure || !u.has_window())
            break;
    }
    // Closing the window happens after this, when u is destroyed on return, so a crash there is
    // not blamed on the last action.
    g_now[0] = '\0';
    return r;
}

// Reduces a message to its kind, so that failures differing in numbers alone fall together. The
// text is cut at the first colon, parenthesis or semicolon, and each run of digits becomes one N:
// "element 12 point 3 not finite: pos ..." gives "element N point N not finite". Without such a
// character the whole text is used.
std::string category(const std::string& problem)
{
    std::string kind;
    for (char ch : problem.substr(0, problem.find_first_of(":(;"))) {
        if (ch >= '0' && ch <= '9') {
            if (kind.empty() || kind.back() != 'N')
                kind += 'N';
        } else {
            kind += ch;
        }
    }
    return kind;
}

}  // namespace monkey

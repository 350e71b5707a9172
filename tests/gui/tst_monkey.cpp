// A seeded stream of user actions against the real main window: clicks, drags, keys, speed
// buttons, timer ticks, the add dialog, spin-edit entries (junk typed key by key, the focus moved
// on, Page Up and Page Down with the focus in a field) and window resizes. After every action
// the program must still be whole: a finite camera, finite surface points that match what the
// elements draw, a scene that compiles into display list 1 without an OpenGL error, and a pick that
// answers. After every click and delete, and after one action in eight besides, the window's own
// frame (partial or not) must be the picture a full redraw of its state gives, byte for byte.
// The stream is generated up front from the seed, so a failing prefix replays on a fresh
// window and is printed as a readable list of actions.
//
// DEMO_MONKEY_SEED   seed of the stream (default 20240611)
// DEMO_MONKEY_ACTIONS number of actions (default 1200)
// DEMO_MONKEY_TRACE=1 prints every action and the state it leaves on stderr
#include "gui_fixture.h"
#include "recorder.h"

#include "core/checked.h"
#include "core/compile.h"
#include "gui/application.h"
#include "gui/platform/bit_button.h"
#include "gui/platform/panel.h"
#include "gui/platform/speed_button.h"
#include "gui/platform/spin_edit.h"

#include <GL/gl.h>

#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QRadioButton>

#include <unistd.h>
#include <algorithm>
#include <chrono>
#include <climits>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <iterator>
#include <optional>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#if defined(__SANITIZE_ADDRESS__)
#define MONKEY_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define MONKEY_ASAN 1
#endif
#endif
#ifdef MONKEY_ASAN
#include <sanitizer/common_interface_defs.h>
#endif

using namespace gui_test;

namespace {

constexpr std::uint64_t kDefaultSeed = 20240611;
constexpr int kDefaultActions = 1200;

std::uint64_t env_number(const char* name, std::uint64_t fallback)
{
    const char* v = std::getenv(name);
    if (!v || !*v)
        return fallback;
    char* end = nullptr;
    const unsigned long long n = std::strtoull(v, &end, 10);
    return end && *end == '\0' ? n : fallback;
}

// ---- the actions ------------------------------------------------------------------------------

enum class Kind {
    Click,       // press + release of one button on the surface
    ClickPoint,  // left or middle click where a surface point of the scene lands
    Press,       // a lone press on the surface
    Release,     // a lone release on the surface
    Move,        // a mouse move over the surface, with or without buttons held
    Drag,        // press, several moves, maybe a release
    KeyPress,
    KeyRepeat,  // auto-repeat release/press pairs of a held key
    KeyRelease,
    KeyClick,    // press + release
    SpeedPress,  // a step-command speed button pressed with any mouse button
    SpeedRelease,
    DelClick,
    Add,       // the add dialog, answered one way or another
    TickDop,   // Timer_dopTimer()
    TickAnim,  // TimerTimer()
    Button1,   // animation on/off
    Button2,   // levelling
    SetShag,
    SetUgol,
    Resize,
    Focus,
    TypeField,    // junk typed key by key into the emptied se_shag or se_ugol, then maybe the focus moved on
    PageInField,  // Page Up or Page Down with the focus in se_shag or se_ugol
};

enum class Answer { OkButton, CancelButton, Escape, Enter, CloseBox };

struct MoveStep {
    int x = 0, y = 0;
    int held = 0;  // Qt::MouseButtons
};

struct Action {
    Kind kind = Kind::TickDop;
    int button = 0;  // Qt::MouseButton
    int held = 0;    // Qt::MouseButtons with a press or move
    int x = 0, y = 0;
    std::vector<MoveStep> path;  // Drag
    bool release = false;        // Drag: ends with a release
    int key = 0;                 // Qt::Key
    int repeats = 0;
    int index = 0;             // speed button, focus target
    std::uint32_t choice = 0;  // ClickPoint: which point
    // Add dialog.
    int d1 = 0, d2 = 0, h = 0;
    std::string d1_text, d2_text, h_text;  // non-empty: put in as raw text instead
    bool typed = false;                    // Add: the three texts, even empty ones, typed key by key
    int leave = 0;                         // TypeField: see kLeaveNames
    bool cone = false;
    int r = 0, g = 0, b = 0;
    Answer answer = Answer::OkButton;
    bool via_button = false;       // the add button clicked instead of sb_addClick()
    std::string text;              // SetShag / SetUgol
    int w = 0, hgt = 0;            // Resize
    int back_w = -1, back_h = -1;  // Resize: then back to this size (-1: stays)
    // The pick the checks run afterwards.
    int pick_x = 0, pick_y = 0;
};

const char* const kSpeedNames[] = {"sb_left", "sb_right", "sb_up",   "sb_down", "sb_to",
                                   "sb_from", "sb_arxp",  "sb_arxm", "sb_aryp", "sb_arym"};
platform::SpeedButton* Tdemo_gl::*const kSpeedFields[] = {
    &Tdemo_gl::sb_left, &Tdemo_gl::sb_right, &Tdemo_gl::sb_up,   &Tdemo_gl::sb_down, &Tdemo_gl::sb_to,
    &Tdemo_gl::sb_from, &Tdemo_gl::sb_arxp,  &Tdemo_gl::sb_arxm, &Tdemo_gl::sb_aryp, &Tdemo_gl::sb_arym};

const char* const kFocusNames[] = {"nothing", "Button1", "se_shag", "se_ugol", "Button2"};
const char* const kFieldNames[] = {"se_shag", "se_ugol"};
const char* const kLeaveNames[] = {"the focus stays", "Tab", "Backtab", "Enter", "a click into the other field"};

// Texts a user might type into a number field, sense and junk alike.
const char* const kJunk[] = {"",   "abc", "3.5",  "-",  "+",          "--2",        "1e3",        "12,5", " 7 ",
                             "٣",  "x9y", "+-.+", "0",  "-5",         "45",         "100",        "91",   "360",
                             "-1", "007", "1000", "+4", "2147483647", "2147483648", "-2147483649"};

struct KeyInfo {
    int key;
    const char* name;
    const char* text;
};
const KeyInfo kKeys[] = {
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
constexpr int kNavigationKeys = 10;  // the first ten of kKeys

const KeyInfo& key_info(int key)
{
    for (const KeyInfo& k : kKeys)
        if (k.key == key)
            return k;
    return kKeys[0];
}

std::string button_name(int b)
{
    switch (b) {
        case Qt::LeftButton: return "left";
        case Qt::RightButton: return "right";
        case Qt::MiddleButton: return "middle";
        default: return "none";
    }
}

std::string held_name(int held)
{
    if (held == 0)
        return "no button held";
    std::string s;
    for (int b : {int(Qt::LeftButton), int(Qt::RightButton), int(Qt::MiddleButton)})
        if (held & b)
            s += (s.empty() ? "" : "+") + button_name(b);
    return s + " held";
}

std::string quoted(const std::string& s)
{
    return "\"" + s + "\"";
}

std::string describe(const Action& a)
{
    std::ostringstream o;
    auto at = [&](int x, int y) { o << " at (" << x << ", " << y << ")"; };
    switch (a.kind) {
        case Kind::Click:
            o << button_name(a.button) << " click";
            at(a.x, a.y);
            break;
        case Kind::ClickPoint:
            o << button_name(a.button) << " click on a surface point (choice " << a.choice << ")";
            break;
        case Kind::Press:
            o << button_name(a.button) << " press, " << held_name(a.held);
            at(a.x, a.y);
            break;
        case Kind::Release:
            o << button_name(a.button) << " release";
            at(a.x, a.y);
            break;
        case Kind::Move:
            o << "move, " << held_name(a.held);
            at(a.x, a.y);
            break;
        case Kind::Drag:
            o << button_name(a.button) << " drag from (" << a.x << ", " << a.y << ")";
            for (const MoveStep& s : a.path)
                o << " -> (" << s.x << ", " << s.y << (s.held == a.button ? "" : ", " + held_name(s.held)) << ")";
            o << (a.release ? ", released" : ", not released");
            break;
        case Kind::KeyPress: o << "key-press " << key_info(a.key).name; break;
        case Kind::KeyRepeat: o << "key-autorepeat " << key_info(a.key).name << " x" << a.repeats; break;
        case Kind::KeyRelease: o << "key-release " << key_info(a.key).name; break;
        case Kind::KeyClick: o << "key-click " << key_info(a.key).name; break;
        case Kind::SpeedPress: o << kSpeedNames[a.index] << " pressed with " << button_name(a.button); break;
        case Kind::SpeedRelease: o << kSpeedNames[a.index] << " released with " << button_name(a.button); break;
        case Kind::DelClick: o << "sb_del click"; break;
        case Kind::Add: {
            auto val = [&a](int v, const std::string& t) {
                return t.empty() && !a.typed ? std::to_string(v) : quoted(t);
            };
            o << "add dialog" << (a.via_button ? " (sb_add clicked)" : " (sb_addClick)")
              << (a.typed ? ", values typed" : "") << ": " << (a.cone ? "cone" : "hemisphere")
              << " d1=" << val(a.d1, a.d1_text) << " d2=" << val(a.d2, a.d2_text) << " h=" << val(a.h, a.h_text)
              << " colour " << a.r << "/" << a.g << "/" << a.b << ", answered ";
            switch (a.answer) {
                case Answer::OkButton: o << "Добавить"; break;
                case Answer::CancelButton: o << "Выйти"; break;
                case Answer::Escape: o << "Escape"; break;
                case Answer::Enter: o << "Enter"; break;
                case Answer::CloseBox: o << "close box"; break;
            }
            break;
        }
        case Kind::TickDop: o << "Timer_dop tick"; break;
        case Kind::TickAnim: o << "Timer tick"; break;
        case Kind::Button1: o << "Button1 click (animation on/off)"; break;
        case Kind::Button2: o << "Button2 click (level)"; break;
        case Kind::SetShag: o << "se_shag text " << quoted(a.text); break;
        case Kind::SetUgol: o << "se_ugol text " << quoted(a.text); break;
        case Kind::Resize:
            o << "resize " << a.w << "x" << a.hgt;
            if (a.back_w >= 0)
                o << ", then back to " << a.back_w << "x" << a.back_h;
            break;
        case Kind::Focus: o << "focus " << kFocusNames[a.index]; break;
        case Kind::TypeField:
            o << "type " << quoted(a.text) << " into the emptied " << kFieldNames[a.index] << ", then "
              << kLeaveNames[a.leave];
            break;
        case Kind::PageInField:
            o << key_info(a.key).name << " x" << a.repeats << " with the focus in " << kFieldNames[a.index];
            break;
    }
    return o.str();
}

// ---- generation -------------------------------------------------------------------------------

class Generator {
public:
    explicit Generator(std::uint64_t seed) : rng_(seed) {}

    Action next()
    {
        Action a;
        a.kind = pick_kind();
        switch (a.kind) {
            case Kind::Click:
                a.button = mouse_button();
                place(a.x, a.y);
                break;
            case Kind::ClickPoint:
                a.button = chance(4) ? Qt::MiddleButton : Qt::LeftButton;
                a.choice = static_cast<std::uint32_t>(rng_());
                break;
            case Kind::Press:
                a.button = last_press_ = mouse_button();
                a.held = a.button | (chance(4) ? int(Qt::LeftButton) : 0);
                place(a.x, a.y);
                break;
            case Kind::Release:
                // mostly the button a lone press left down
                a.button = last_press_ && !chance(4) ? last_press_ : mouse_button();
                place(a.x, a.y);
                break;
            case Kind::Move:
                a.held = held_buttons();
                place(a.x, a.y);
                break;
            case Kind::Drag: {
                a.button = chance(4) ? Qt::MiddleButton : Qt::RightButton;
                a.held = a.button | (chance(8) ? int(Qt::LeftButton) : 0);
                place(a.x, a.y);
                const int steps = 1 + in(0, 7);
                int x = a.x, y = a.y;
                for (int i = 0; i < steps; ++i) {
                    MoveStep s;
                    if (chance(6)) {
                        place(s.x, s.y);  // a jump, maybe out of the view
                    } else {
                        // a step near the last position, kept within int range
                        s.x = static_cast<int>(
                            std::clamp<long long>(static_cast<long long>(x) + in(-120, 120), INT_MIN + 1, INT_MAX));
                        s.y = static_cast<int>(
                            std::clamp<long long>(static_cast<long long>(y) + in(-120, 120), INT_MIN + 1, INT_MAX));
                    }
                    const int h = in(0, 9);
                    s.held = h < 7 ? a.button : h < 8 ? (a.button | Qt::LeftButton) : 0;
                    a.path.push_back(s);
                    x = s.x, y = s.y;
                }
                a.release = !chance(5);
                break;
            }
            case Kind::KeyPress:
            case Kind::KeyRelease:
            case Kind::KeyClick:
                a.key = chance(3) ? kKeys[in(kNavigationKeys, int(std::size(kKeys)) - 1)].key
                                  : kKeys[in(0, kNavigationKeys - 1)].key;
                if (a.kind == Kind::KeyPress)
                    last_key_ = a.key;
                else if (a.kind == Kind::KeyRelease && last_key_ && chance(2))
                    a.key = last_key_;  // often the key still held
                break;
            case Kind::KeyRepeat:
                a.key = chance(4) ? kKeys[in(kNavigationKeys, int(std::size(kKeys)) - 1)].key
                                  : kKeys[in(0, kNavigationKeys - 1)].key;
                if (last_key_ && chance(2))
                    a.key = last_key_;
                a.repeats = in(1, 6);
                break;
            case Kind::SpeedPress:
            case Kind::SpeedRelease:
                a.index = in(0, 9);
                a.button = chance(2) ? int(Qt::LeftButton) : mouse_button();
                if (a.kind == Kind::SpeedPress) {
                    last_speed_ = a.index, last_speed_button_ = a.button;
                } else if (last_speed_ >= 0 && !chance(4)) {  // mostly the button still held down
                    a.index = last_speed_, a.button = last_speed_button_;
                }
                break;
            case Kind::Add: {
                static const int values[] = {INT_MIN, -1, 0, 1, 7, 20, INT_MAX};
                auto value = [&](int& v, std::string& text) {
                    v = values[in(0, 6)];
                    if (chance(12))
                        text = chance(2) ? "abc" : " 12x";
                };
                value(a.d1, a.d1_text);
                value(a.d2, a.d2_text);
                value(a.h, a.h_text);
                if (chance(4)) {
                    a.typed = true;
                    for (auto [v, t] : {std::pair{a.d1, &a.d1_text}, {a.d2, &a.d2_text}, {a.h, &a.h_text}})
                        *t = chance(2) ? std::to_string(v) : junk();
                }
                a.cone = chance(2);
                a.r = in(0, 100), a.g = in(0, 100), a.b = in(0, 100);
                const int ans = in(0, 9);
                a.answer = ans < 5   ? Answer::OkButton
                           : ans < 7 ? Answer::CancelButton
                           : ans < 8 ? Answer::Escape
                           : ans < 9 ? Answer::Enter
                                     : Answer::CloseBox;
                a.via_button = chance(2);
                break;
            }
            case Kind::SetShag: {
                static const char* const texts[] = {
                    "1",          "0",           "5",   "-1", "-7",  "1000", "2147483647", "-2147483648",
                    "2147483648", "99999999999", "abc", "",   " 3 ", "1e3",  "+4",         "--2"};
                a.text = texts[in(0, int(std::size(texts)) - 1)];
                break;
            }
            case Kind::SetUgol: {
                static const char* const texts[] = {"1",  "5",   "10",         "45",          "90", "0", "-5",
                                                    "91", "360", "2147483647", "-2147483648", "x",  "",  "30"};
                a.text = texts[in(0, int(std::size(texts)) - 1)];
                break;
            }
            case Kind::Resize: {
                static const QSize small[] = {{0, 0},    {1, 1},   {100, 40}, {446, 61},
                                              {447, 62}, {0, 376}, {577, 0},  {131, 61}};
                static const QSize usual[] = {{577, 376}, {900, 700}, {640, 480}, {577, 376}};
                auto usual_size = [&](int& width, int& height) {
                    if (chance(4)) {
                        width = in(450, 1000), height = in(300, 800);
                    } else {
                        const QSize s = usual[in(0, int(std::size(usual)) - 1)];
                        width = s.width(), height = s.height();
                    }
                };
                if (chance(2)) {
                    const QSize s = chance(5) ? QSize(in(0, 600), in(0, 400)) : small[in(0, int(std::size(small)) - 1)];
                    a.w = s.width(), a.hgt = s.height();
                    if (!chance(3))
                        usual_size(a.back_w, a.back_h);  // and back at once
                } else {
                    usual_size(a.w, a.hgt);
                }
                break;
            }
            case Kind::Focus: a.index = in(0, int(std::size(kFocusNames)) - 1); break;
            case Kind::TypeField:
                a.index = in(0, 1);
                a.text = junk();
                a.leave = in(0, int(std::size(kLeaveNames)) - 1);
                break;
            case Kind::PageInField:
                a.index = in(0, 1);
                a.key = chance(2) ? Qt::Key_PageUp : Qt::Key_PageDown;
                a.repeats = in(1, 3);
                break;
            default: break;
        }
        place(a.pick_x, a.pick_y);
        return a;
    }

private:
    std::uint64_t raw() { return rng_(); }
    int in(int lo, int hi) { return lo + static_cast<int>(raw() % static_cast<std::uint64_t>(hi - lo + 1)); }
    bool chance(int n) { return in(0, n - 1) == 0; }
    std::string junk() { return kJunk[in(0, int(std::size(kJunk)) - 1)]; }

    int mouse_button()
    {
        const int b = in(0, 2);
        return b == 0 ? Qt::LeftButton : b == 1 ? Qt::RightButton : Qt::MiddleButton;
    }

    int held_buttons()
    {
        const int h = in(0, 7);
        if (h < 4)
            return 0;
        static const int combos[] = {Qt::RightButton, Qt::MiddleButton, Qt::LeftButton,
                                     Qt::RightButton | Qt::LeftButton};
        return combos[h - 4];
    }

    // A window position: mostly over the view (the scene sits around its centre), sometimes over
    // the panels, beyond the window, at negative coordinates, or far out.
    void place(int& x, int& y)
    {
        const int where = in(0, 19);
        if (where < 8) {  // around the scene
            x = 223 + in(-90, 90), y = 187 + in(-120, 120);
        } else if (where < 12) {  // anywhere over the view of the default layout
            x = in(0, 445), y = in(31, 345);
        } else if (where < 14) {  // the top panel row or the right panel
            if (chance(2))
                x = in(0, 576), y = in(0, 30);
            else
                x = in(446, 576), y = in(0, 375);
        } else if (where < 16) {  // beyond the window
            x = in(0, 1200), y = in(0, 1000);
        } else if (where < 19) {  // negative coordinates
            x = in(-3000, 200), y = in(-3000, 200);
            if (x >= 0 && y >= 0)
                x = -x - 1;
        } else {  // far out
            static const int far[] = {-1000000, 1000000, -2147483647, 2147483647, -65536, 65535};
            x = chance(2) ? far[in(0, 5)] : in(0, 445);
            y = far[in(0, 5)];
        }
    }

    Kind pick_kind()
    {
        struct Weighted {
            Kind kind;
            int weight;
        };
        static const Weighted table[] = {
            {Kind::Click, 10},     {Kind::ClickPoint, 9}, {Kind::Press, 2},      {Kind::Release, 2},
            {Kind::Move, 5},       {Kind::Drag, 6},       {Kind::KeyPress, 8},   {Kind::KeyRepeat, 4},
            {Kind::KeyRelease, 7}, {Kind::KeyClick, 5},   {Kind::SpeedPress, 5}, {Kind::SpeedRelease, 5},
            {Kind::DelClick, 3},   {Kind::Add, 8},        {Kind::TickDop, 8},    {Kind::TickAnim, 4},
            {Kind::Button1, 2},    {Kind::Button2, 2},    {Kind::SetShag, 2},    {Kind::SetUgol, 2},
            {Kind::Resize, 4},     {Kind::Focus, 2},      {Kind::TypeField, 4},  {Kind::PageInField, 3},
        };
        int total = 0;
        for (const Weighted& w : table) total += w.weight;
        int r = in(0, total - 1);
        for (const Weighted& w : table) {
            if (r < w.weight)
                return w.kind;
            r -= w.weight;
        }
        return Kind::TickDop;
    }

    std::mt19937_64 rng_;
    // What earlier actions left held, so that releases often match a press.
    int last_press_ = 0;
    int last_key_ = 0;
    int last_speed_ = -1, last_speed_button_ = 0;
};

std::vector<Action> generate(std::uint64_t seed, int count)
{
    Generator gen(seed);
    std::vector<Action> actions;
    actions.reserve(static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i) actions.push_back(gen.next());
    return actions;
}

// ---- crash reporting --------------------------------------------------------------------------

// What runs now, for a crash report written from a signal handler or a sanitizer's death callback.
char g_now[512] = "";

void write_now()
{
    if (g_now[0] == '\0')
        return;  // between actions (a leak report at exit, for one): nothing to point at
    const char head[] = "\nmonkey: the program died during ";
    (void)!::write(2, head, sizeof head - 1);
    (void)!::write(2, g_now, std::strlen(g_now));
    (void)!::write(2, "\n", 1);
}

struct sigaction g_old_actions[32];

void on_fatal_signal(int sig)
{
    write_now();
    sigaction(sig, &g_old_actions[sig], nullptr);  // let the previous handler (or the default) finish
    if (sig != SIGSEGV && sig != SIGBUS && sig != SIGFPE && sig != SIGILL)
        raise(sig);
}

void install_crash_report()
{
    static bool installed = false;
    if (installed)
        return;
    installed = true;
    for (int sig : {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT}) {
        struct sigaction sa {};
        sa.sa_handler = on_fatal_signal;
        sigemptyset(&sa.sa_mask);
        sa.sa_flags = SA_NODEFER;
        sigaction(sig, &sa, &g_old_actions[sig]);
    }
#ifdef MONKEY_ASAN
    __sanitizer_set_death_callback(write_now);
#endif
}

void set_now(std::uint64_t seed, std::size_t index, const std::string& what, bool replay)
{
    std::snprintf(g_now, sizeof g_now,
                  "%saction #%zu (%s) of seed %llu; replay with DEMO_MONKEY_SEED=%llu "
                  "DEMO_MONKEY_ACTIONS=%zu",
                  replay ? "a replay, " : "", index, what.c_str(), static_cast<unsigned long long>(seed),
                  static_cast<unsigned long long>(seed), index + 1);
}

// ---- checking ---------------------------------------------------------------------------------

std::string vec(const core::TVec3d& v)
{
    std::ostringstream o;
    o << "(" << v.x << ", " << v.y << ", " << v.z << ")";
    return o.str();
}

const char* gl_error_name(GLenum e)
{
    switch (e) {
        case GL_INVALID_ENUM: return "GL_INVALID_ENUM";
        case GL_INVALID_VALUE: return "GL_INVALID_VALUE";
        case GL_INVALID_OPERATION: return "GL_INVALID_OPERATION";
        case GL_STACK_OVERFLOW: return "GL_STACK_OVERFLOW";
        case GL_STACK_UNDERFLOW: return "GL_STACK_UNDERFLOW";
        case GL_OUT_OF_MEMORY: return "GL_OUT_OF_MEMORY";
        default: return "GL error";
    }
}

const QString kOverflowText = QStringLiteral("Целочисленное переполнение.");

// ---- one run ----------------------------------------------------------------------------------

struct RunResult {
    int passed = 0;
    int failed = 0;
    int first_failure = -1;             // index of the first failed action
    std::string first_problem;          // what its checks said
    std::vector<std::string> resolved;  // the actions as applied, with resolved positions
    int overflows_handled = 0;
    bool aborted = false;  // the window could not be opened
    // What the stream reached, to see that it exercises the program.
    int attached = 0, deleted = 0, selected = 0, empty_view = 0, frames = 0;
    int refusals = 0;                        // attaches refused, with the reason in the status line
    int compared = 0, compared_partial = 0;  // frames compared with a full redraw; of them after a partial frame
    std::size_t most_elements = 0;
};

/// A fresh main window and add dialog, driven by one action list.
class Session {
public:
    Session(std::uint64_t seed, bool replay) : seed_(seed), replay_(replay)
    {
        QApplication::setQuitOnLastWindowClosed(false);
        previous_dialog_ = Form_add;
        dialog_ = new TForm_add;
        Form_add = dialog_;
        window_ = new Tdemo_gl;
        window_->set_add_dialog(dialog_);
        window_->show();
        ok_ = QTest::qWaitForWindowExposed(window_.data()) &&
              wait_until([this] { return window_ && window_->DC->has_context(); }) &&
              wait_until([this] { return window_ && window_->DC->frames() > 0; });
        if (!ok_)
            return;
        // The stream drives both timers itself (each tick is an action), so their real periods are
        // switched off: the enabled switches still follow the program, and a replay sees the same ticks.
        window_->Timer->set_interval(0);
        window_->Timer_dop->set_interval(0);
        QCoreApplication::processEvents();
        window_->DC->with_context([](gl::GlSink&) {
            while (glGetError() != GL_NO_ERROR) {
            }
        });
        Application::set_reporter([this](const QString& text) { reports_.push_back(text); });
        // Focus moves reach the fields only in the active window.
        window_->activateWindow();
        (void)QTest::qWaitForWindowActive(window_.data(), 1000);
    }

    ~Session()
    {
        Application::set_reporter({});
        delete window_.data();
        delete dialog_.data();
        Form_add = previous_dialog_;
        QCoreApplication::processEvents();
    }

    bool ok() const { return ok_; }

    /// Applies the first n actions, checking after each; stops at the first failure when asked.
    RunResult run(const std::vector<Action>& actions, std::size_t n, bool stop_at_failure)
    {
        RunResult r;
        for (std::size_t i = 0; i < n && i < actions.size(); ++i) {
            problems_.clear();
            set_now(seed_, i, describe(actions[i]), replay_);
            const std::size_t before = window_ ? w().elements.size() : 0;
            const bool selected_before = window_ && selection(w());
            const bool pending_before = add_pending;
            r.resolved.push_back(apply(actions[i]));
            settle();
            if (window_ && compares_frame(actions[i], i)) {
                ++r.compared;
                r.compared_partial += compare_frame() ? 1 : 0;
            }
            check(actions[i]);
            r.overflows_handled = overflows_;
            if (window_) {
                const std::size_t after = w().elements.size();
                r.attached += after > before ? 1 : 0;
                r.deleted += after < before ? 1 : 0;
                r.selected += !selected_before && selection(w()) ? 1 : 0;
                r.empty_view += w().vp.empty() ? 1 : 0;
                r.most_elements = std::max(r.most_elements, after);
                r.frames = w().DC->frames();
                r.refusals += pending_before && !add_pending && is_refusal(w().Panel_status->shown_text()) ? 1 : 0;
                if (trace_)
                    std::cerr << "monkey #" << i << " " << r.resolved.back() << " -> " << state(w()) << "\n";
            }
            if (problems_.empty()) {
                ++r.passed;
                continue;
            }
            ++r.failed;
            if (r.first_failure < 0) {
                r.first_failure = static_cast<int>(i);
                std::string all;
                for (const std::string& p : problems_) all += (all.empty() ? "" : "; ") + p;
                r.first_problem = all;
            }
            if (stop_at_failure || !window_)
                break;
        }
        g_now[0] = '\0';
        return r;
    }

private:
    Tdemo_gl& w() { return *window_; }

    // The state an action leaves, for the trace.
    static std::string state(const Tdemo_gl& win)
    {
        std::ostringstream o;
        const core::Camera& c = win.camera;
        o << "camera " << c.angle_x << " " << c.angle_y << " " << c.shift_x << " " << c.shift_y << " " << c.shift_z
          << ", view " << win.vp.vp_x << " " << win.vp.vp_y << " " << win.vp.vp_w << " " << win.vp.vp_h << ", "
          << win.elements.size() << " elements, selected";
        for (std::size_t i = 0; i < win.elements.size(); ++i)
            if (win.elements.elements[i]->active)
                o << " " << i;
        o << ", move_mode " << win.move_mode << (win.Timer_dop->enabled() ? " repeating" : "")
          << (win.Timer->enabled() ? " animating" : "") << (win.drag.dragging ? " dragging" : "")
          << (add_pending ? " add-pending" : "") << ", se_shag " << quoted(str(win.se_shag->lineEdit()->text()))
          << " se_ugol " << quoted(str(win.se_ugol->lineEdit()->text()));
        return o.str();
    }

    static bool selection(const Tdemo_gl& win)
    {
        for (const auto& e : win.elements.elements)
            if (e->active)
                return true;
        return false;
    }

    // With the window's context current: no OpenGL error pending, every list in place and
    // compiled from what its element holds, and list 1 replaying without an error.
    void check_lists(const Tdemo_gl& win)
    {
        report_gl_errors("after the action");
        if (!glIsList(core::kSceneList))
            problem("display list 1 does not exist");
        for (std::size_t i = 0; i < win.elements.size(); ++i) {
            const core::TElement& e = *win.elements.elements[i];
            if (e.list == 0 || !glIsList(e.list)) {
                problem("element " + std::to_string(i) + " has no display list");
                break;
            }
            if (!(e.compiled_key == core::element_key(e))) {
                problem("element " + std::to_string(i) + " was compiled from other values than it holds");
                break;
            }
        }
        {
            // Into a framebuffer of its own: the window's keeps its last frame for the next.
            QOpenGLFramebufferObject scratch(QSize(4, 4), QOpenGLFramebufferObject::CombinedDepthStencil);
            scratch.bind();
            glMatrixMode(GL_MODELVIEW);
            glPushMatrix();
            glCallList(core::kSceneList);
            glPopMatrix();
            scratch.release();
        }
        report_gl_errors("replaying list 1");
    }

    void report_gl_errors(const std::string& when)
    {
        for (int n = 0; n < 8; ++n) {
            const GLenum e = glGetError();
            if (e == GL_NO_ERROR)
                break;
            problem("OpenGL error " + when + ": " + gl_error_name(e));
        }
    }

    void problem(const std::string& p)
    {
        if (problems_.size() < 8)
            problems_.push_back(p);
    }

    // ---- applying ----

    void send_mouse(QWidget* target, QEvent::Type type, int button, int held, int x, int y)
    {
        const QPointF local(x, y);
        QMouseEvent e(type, local, local, Qt::MouseButton(button), Qt::MouseButtons(held), Qt::NoModifier);
        QApplication::sendEvent(target, &e);
    }

    void send_key(QEvent::Type type, int key, bool autorepeat)
    {
        const KeyInfo& k = key_info(key);
        const Qt::KeyboardModifiers mods =
            key == Qt::Key_Shift && type == QEvent::KeyPress ? Qt::ShiftModifier : Qt::NoModifier;
        QKeyEvent e(type, key, mods, QString::fromLatin1(k.text), autorepeat);
        QApplication::sendEvent(key_target(w()), &e);
    }

    void click_widget(QWidget* target)
    {
        const QPoint c = target->rect().center();
        send_mouse(target, QEvent::MouseButtonPress, Qt::LeftButton, Qt::LeftButton, c.x(), c.y());
        send_mouse(target, QEvent::MouseButtonRelease, Qt::LeftButton, Qt::NoButton, c.x(), c.y());
    }

    // A direct call into a handler, with the application's error handling around it as the event
    // loop would give: an integer overflow is reported, anything else is a fault.
    template <typename F>
    void guarded(const char* what, F&& f)
    {
        try {
            f();
        } catch (const core::IntegerOverflow&) {
            ++overflows_;
        } catch (const std::exception& e) {
            problem(std::string(what) + " threw " + e.what());
        }
    }

    // Where surface point `choice` lands in the window now, by the pick's projection; nullopt when
    // the scene has no point that lands within 32-bit reach.
    std::optional<QPoint> surface_pixel(std::uint32_t choice, std::string& which)
    {
        std::size_t total = 0;
        for (const auto& e : w().elements.elements) total += e->points.size();
        if (total == 0)
            return std::nullopt;
        std::size_t k = choice % total;
        for (std::size_t i = 0; i < w().elements.size(); ++i) {
            const core::TElement& e = *w().elements.elements[i];
            if (k >= e.points.size()) {
                k -= e.points.size();
                continue;
            }
            const core::TVec3d v = core::rotate_point(w().camera, e.points[k].pos);
            const double factor = core::pick_factor(w().vp.vp_h);
            const double sx = std::nearbyint(v.x * factor / std::fabs(v.z));
            const double sy = std::nearbyint(v.y * factor / std::fabs(v.z));
            const double px = sx + w().vp.vp_w / 2, py = double(w().vp.vp_y) + w().vp.vp_h / 2 - sy;
            which = "element " + std::to_string(i) + " point " + std::to_string(k);
            if (!(std::fabs(px) < 1e6 && std::fabs(py) < 1e6))
                return std::nullopt;
            return QPoint(static_cast<int>(px), static_cast<int>(py));
        }
        return std::nullopt;
    }

    std::string apply(const Action& a)
    {
        std::string text = describe(a);
        switch (a.kind) {
            case Kind::Click:
                send_mouse(w().DC, QEvent::MouseButtonPress, a.button, a.button, a.x, a.y);
                send_mouse(w().DC, QEvent::MouseButtonRelease, a.button, Qt::NoButton, a.x, a.y);
                break;
            case Kind::ClickPoint: {
                std::string which;
                const std::optional<QPoint> p = surface_pixel(a.choice, which);
                const QPoint at = p.value_or(QPoint(223, 187));
                text = button_name(a.button) + " click on " + (p ? which : "the view centre (no point in reach)") +
                       " at (" + std::to_string(at.x()) + ", " + std::to_string(at.y()) + ")";
                send_mouse(w().DC, QEvent::MouseButtonPress, a.button, a.button, at.x(), at.y());
                send_mouse(w().DC, QEvent::MouseButtonRelease, a.button, Qt::NoButton, at.x(), at.y());
                break;
            }
            case Kind::Press: send_mouse(w().DC, QEvent::MouseButtonPress, a.button, a.held, a.x, a.y); break;
            case Kind::Release: send_mouse(w().DC, QEvent::MouseButtonRelease, a.button, Qt::NoButton, a.x, a.y); break;
            case Kind::Move: send_mouse(w().DC, QEvent::MouseMove, Qt::NoButton, a.held, a.x, a.y); break;
            case Kind::Drag:
                send_mouse(w().DC, QEvent::MouseButtonPress, a.button, a.held, a.x, a.y);
                for (const MoveStep& s : a.path) send_mouse(w().DC, QEvent::MouseMove, Qt::NoButton, s.held, s.x, s.y);
                if (a.release) {
                    const MoveStep& last = a.path.back();
                    send_mouse(w().DC, QEvent::MouseButtonRelease, a.button, Qt::NoButton, last.x, last.y);
                }
                break;
            case Kind::KeyPress: send_key(QEvent::KeyPress, a.key, false); break;
            case Kind::KeyRepeat:
                for (int i = 0; i < a.repeats; ++i) {
                    send_key(QEvent::KeyRelease, a.key, true);
                    send_key(QEvent::KeyPress, a.key, true);
                }
                break;
            case Kind::KeyRelease: send_key(QEvent::KeyRelease, a.key, false); break;
            case Kind::KeyClick:
                send_key(QEvent::KeyPress, a.key, false);
                send_key(QEvent::KeyRelease, a.key, false);
                break;
            case Kind::SpeedPress:
            case Kind::SpeedRelease: {
                platform::SpeedButton* b = w().*kSpeedFields[a.index];
                const QPoint c = b->rect().center();
                if (a.kind == Kind::SpeedPress)
                    send_mouse(b, QEvent::MouseButtonPress, a.button, a.button, c.x(), c.y());
                else
                    send_mouse(b, QEvent::MouseButtonRelease, a.button, Qt::NoButton, c.x(), c.y());
                break;
            }
            case Kind::DelClick: click_widget(w().sb_del); break;
            case Kind::Add: add_through_dialog(a); break;
            case Kind::TickDop: guarded("Timer_dopTimer", [this] { w().Timer_dopTimer(); }); break;
            case Kind::TickAnim: guarded("TimerTimer", [this] { w().TimerTimer(); }); break;
            case Kind::Button1: click_widget(w().Button1); break;
            case Kind::Button2: click_widget(w().Button2); break;
            case Kind::SetShag: w().se_shag->lineEdit()->setText(QString::fromStdString(a.text)); break;
            case Kind::SetUgol: w().se_ugol->lineEdit()->setText(QString::fromStdString(a.text)); break;
            case Kind::Resize:
                resize_to(a.w, a.hgt);
                if (a.back_w >= 0)
                    resize_to(a.back_w, a.back_h);
                break;
            case Kind::TypeField: type_into_field(a); break;
            case Kind::PageInField: {
                platform::SpinEdit* field = a.index == 0 ? w().se_shag : w().se_ugol;
                focus_field(field);
                const QString before = field->lineEdit()->text();
                for (int i = 0; i < a.repeats; ++i) {
                    send_key(QEvent::KeyPress, a.key, false);
                    send_key(QEvent::KeyRelease, a.key, false);
                }
                if (field->lineEdit()->text() != before)
                    problem(std::string(key_info(a.key).name) + " changed " + kFieldNames[a.index] + " from " +
                            quoted(str(before)) + " to " + quoted(str(field->lineEdit()->text())));
                break;
            }
            case Kind::Focus:
                switch (a.index) {
                    case 0:
                        if (QWidget* f = w().focusWidget())
                            f->clearFocus();
                        break;
                    case 1: w().Button1->setFocus(); break;
                    case 2: w().se_shag->lineEdit()->setFocus(); break;
                    case 3: w().se_ugol->lineEdit()->setFocus(); break;
                    case 4: w().Button2->setFocus(); break;
                }
                break;
        }
        return text;
    }

    void focus_field(platform::SpinEdit* field)
    {
        if (!w().isActiveWindow())
            w().activateWindow();
        field->setFocus(Qt::OtherFocusReason);
    }

    // Keys as a keyboard gives them, each with its text, to target.
    void type_keys(QWidget* target, const QString& text)
    {
        for (const QChar c : text) {
            const int key = c == u'\b' ? int(Qt::Key_Backspace) : int(c.toUpper().unicode());
            QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, QString(c));
            QApplication::sendEvent(target, &press);
            QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier, QString(c));
            QApplication::sendEvent(target, &release);
        }
    }

    void empty_and_type(platform::SpinEdit* field, const std::string& text)
    {
        field->lineEdit()->selectAll();
        type_keys(field, QStringLiteral("\b") + QString::fromStdString(text));
    }

    void type_into_field(const Action& a)
    {
        platform::SpinEdit* field = a.index == 0 ? w().se_shag : w().se_ugol;
        platform::SpinEdit* other = a.index == 0 ? w().se_ugol : w().se_shag;
        focus_field(field);
        empty_and_type(field, a.text);
        // What typing leaves: digits, signs and decimal separators only.
        const QString typed = field->lineEdit()->text();
        for (const QChar c : typed)
            if (!(c.isDigit() || QStringLiteral("+-.,").contains(c) || field->locale().decimalPoint().contains(c))) {
                problem(std::string(kFieldNames[a.index]) + " took " + quoted(str(typed)));
                break;
            }
        const bool had_focus = field->hasFocus();
        switch (a.leave) {
            case 1: type_keys(field, QStringLiteral("\t")); break;
            case 2: {
                QKeyEvent backtab(QEvent::KeyPress, Qt::Key_Backtab, Qt::ShiftModifier);
                QApplication::sendEvent(field, &backtab);
                break;
            }
            case 3: type_keys(field, QStringLiteral("\r")); break;
            case 4: other->setFocus(Qt::MouseFocusReason); break;
            default: break;
        }
        // Leaving corrects only a number outside a bounded range, to the nearest bound.
        if (!had_focus || field->hasFocus())
            return;
        const QString left = field->lineEdit()->text();
        bool number = false;
        const int v = typed.trimmed().toInt(&number);
        const bool corrected = field->bounded() && number && (v < field->min_value() || v > field->max_value());
        const QString expected =
            corrected ? QString::number(v < field->min_value() ? field->min_value() : field->max_value()) : typed;
        if (left != expected)
            problem(std::string("leaving ") + kFieldNames[a.index] + " turned " + quoted(str(typed)) + " into " +
                    quoted(str(left)) + ", not " + quoted(str(expected)));
    }

    static bool is_refusal(const QString& shown) { return shown.startsWith(QStringLiteral("Элемент не добавлен")); }

    void resize_to(int width, int height)
    {
        w().resize(width, height);
        // The window system answers a resize with its own notifications: let them arrive now,
        // so that a replay sees the same sizes at the same actions.
        for (int i = 0; i < 3; ++i) {
            QCoreApplication::processEvents();
            QCoreApplication::sendPostedEvents();
        }
    }

    void add_through_dialog(const Action& a)
    {
        TForm_add& d = *dialog_;
        const bool pending_before = add_pending;
        bool answered = false;
        // The answer is scheduled before the dialog runs its loop, on a timer that ends with this
        // call, so that it can never fire into a later action.
        QTimer answer;
        answer.setSingleShot(true);
        QObject::connect(&answer, &QTimer::timeout, &d, [&] {
            answered = true;
            if (!d.isVisible()) {
                problem("the add dialog did not open");
                return;
            }
            (a.cone ? d.rb_conus : d.rb_sphera)->setChecked(true);
            auto enter = [&](platform::SpinEdit* e, int v, const std::string& text) {
                if (a.typed)
                    empty_and_type(e, text);
                else if (text.empty())
                    e->set_value(v);
                else
                    e->lineEdit()->setText(QString::fromStdString(text));
            };
            enter(d.se_d1, a.d1, a.d1_text);
            enter(d.se_d2, a.d2, a.d2_text);
            enter(d.se_h, a.h, a.h_text);
            d.RS_r->setValue(a.r);
            d.rs_g->setValue(a.g);
            d.rs_b->setValue(a.b);
            switch (a.answer) {
                case Answer::OkButton: click_widget(d.BitBtn1); break;
                case Answer::CancelButton: click_widget(d.BitBtn2); break;
                case Answer::Escape: QTest::keyClick(&d, Qt::Key_Escape); break;
                case Answer::Enter: QTest::keyClick(&d, Qt::Key_Return); break;
                case Answer::CloseBox: d.close(); break;
            }
        });
        // Whatever happens, the dialog must not hold the stream.
        QTimer guard;
        guard.setSingleShot(true);
        QObject::connect(&guard, &QTimer::timeout, &d, [&] {
            if (d.isVisible()) {
                problem("the add dialog stayed open after its answer");
                d.done(platform::modal_cancel);
            }
        });
        answer.start(0);
        guard.start(3000);
        if (a.via_button)
            click_widget(w().sb_add);
        else
            guarded("sb_addClick", [this] { w().sb_addClick(); });
        answer.stop();
        guard.stop();
        if (!answered)
            problem("the add button did not show the dialog");
        if (d.isVisible()) {
            problem("the add dialog is still shown");
            d.done(platform::modal_cancel);
        }
        const bool ok = a.answer == Answer::OkButton || a.answer == Answer::Enter;
        if (ok && !add_pending)
            problem("a confirmed add dialog left no add pending");
        if (!ok && add_pending != pending_before)
            problem("a cancelled add dialog changed the pending add");
    }

    void settle() { QCoreApplication::processEvents(); }

    // After clicks and deletes, and after one action in eight besides, chosen from the seed and
    // the action's place, so that the stream itself stays as the seed makes it.
    bool compares_frame(const Action& a, std::size_t index) const
    {
        if (a.kind == Kind::Click || a.kind == Kind::ClickPoint || a.kind == Kind::DelClick)
            return true;
        std::uint64_t z = seed_ + 0x9E3779B97F4A7C15ull * (index + 1);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        return ((z ^ (z >> 31)) & 7) == 0;
    }

    // The window's frame, as it shows it now (any pending paint done first), against a full
    // redraw of its state. Says whether the last frame the action brought was a partial one.
    bool compare_frame()
    {
        Tdemo_gl& win = w();
        if (!win.DC->has_context() || win.DC->size().isEmpty())
            return false;
        const core::RedrawPlan before = win.DC->last_frame();
        const QImage shown = window_frame(win);
        const core::RedrawPlan last =
            win.DC->last_frame().full || !win.DC->last_frame().elements.empty() ? win.DC->last_frame() : before;
        const bool partial = !last.full && !last.elements.empty();
        const QImage fresh = full_redraw(win);
        const PictureDifference d = difference(shown, fresh);
        if (d.pixels > 0)
            problem("the window's frame (" + std::string(partial ? "partial" : "full") +
                    ") differs from a full redraw in " + std::to_string(d.pixels) + " pixels, the first at (" +
                    std::to_string(d.first.x()) + ", " + std::to_string(d.first.y()) + ")");
        return partial;
    }

    // ---- the checks ----

    void check(const Action& a)
    {
        if (!window_) {
            problem("the main window is gone");
            return;
        }
        Tdemo_gl& win = w();

        // Reports of the application's error handling: an integer overflow is handled, nothing else is.
        for (const QString& text : reports_) {
            if (text == kOverflowText)
                ++overflows_;
            else
                problem("error reported: " + str(text));
        }
        reports_.clear();

        const core::Camera& c = win.camera;
        if (!(std::isfinite(c.angle_x) && std::isfinite(c.angle_y) && std::isfinite(c.shift_x) &&
              std::isfinite(c.shift_y) && std::isfinite(c.shift_z))) {
            std::ostringstream o;
            o << "camera not finite: angles " << c.angle_x << ", " << c.angle_y << " shifts " << c.shift_x << ", "
              << c.shift_y << ", " << c.shift_z;
            problem(o.str());
        }

        // Surface points: finite, and the very points a fresh compilation of a copy records.
        core::Scene copy;
        copy.bounds = win.elements.bounds;
        int active = 0;
        for (std::size_t i = 0; i < win.elements.size(); ++i) {
            const core::TElement& e = *win.elements.elements[i];
            active += e.active ? 1 : 0;
            for (std::size_t k = 0; k < e.points.size(); ++k) {
                const core::TSurfacePoint& p = e.points[k];
                if (!rec::finite(p.pos) || !rec::finite(p.normal) || !rec::finite(p.base)) {
                    problem("element " + std::to_string(i) + " point " + std::to_string(k) + " not finite: pos " +
                            vec(p.pos) + " normal " + vec(p.normal) + " base " + vec(p.base) + " (element from " +
                            vec(e.p_start) + " to " + vec(e.p_end) + ", r1 " + std::to_string(e.r1) + ", r2 " +
                            std::to_string(e.r2) + ", kind " + std::to_string(e.kind) + ")");
                    break;
                }
            }
            copy.elements.push_back(std::make_unique<core::TElement>(e));
        }
        if (active > 1)
            problem(std::to_string(active) + " elements selected at once");

        // The add's state as the user sees it: a cross and the prompt exactly while an add waits,
        // else nothing or the reason of a refusal.
        const QString shown = win.Panel_status->shown_text();
        const bool cross = win.DC->cursor().shape() == Qt::CrossCursor;
        if (add_pending && (shown != add_waiting_text() || !cross))
            problem("an add waits, but the status line says " + quoted(str(shown)) +
                    (cross ? "" : " and the cursor is no cross"));
        if (!add_pending && (cross || !(shown.isEmpty() || is_refusal(shown))))
            problem("no add waits, but the status line says " + quoted(str(shown)) +
                    (cross ? " and the cursor is a cross" : ""));

        {
            // Every call finite, begin/end, push/pop and the list brackets balanced.
            rec::RecordingSink sink([this](const std::string& p) { problem("compiling the scene: " + p); },
                                    rec::RecordingSink::Keep::Nothing);
            core::build_scene_flat(sink, copy);
        }
        for (std::size_t i = 0; i < copy.size(); ++i) {
            const auto& fresh = copy.elements[i]->points;
            const auto& held = win.elements.elements[i]->points;
            bool same = fresh.size() == held.size();
            for (std::size_t k = 0; same && k < fresh.size(); ++k)
                same =
                    fresh[k].pos == held[k].pos && fresh[k].normal == held[k].normal && fresh[k].base == held[k].base;
            if (!same) {
                problem("element " + std::to_string(i) + " holds " + std::to_string(held.size()) +
                        " surface points that differ from the " + std::to_string(fresh.size()) + " it draws");
                break;
            }
        }

        // Display list 1 compiles in the real context and replays without an OpenGL error.
        if (!win.DC->has_context()) {
            problem("no OpenGL context");
        } else {
            guarded("build_scene", [&] { win.build_scene(); });
            win.DC->with_context([&](gl::GlSink&) { check_lists(win); });
        }

        // A pick answers.
        try {
            const core::PickResult r =
                core::find_point(win.elements, win.camera, win.vp, a.pick_x, a.pick_y, core::Sight::see_through());
            if (r.found >= 0) {
                bool inside = false;
                if (r.found < std::int32_t(win.elements.size())) {
                    const std::vector<core::TSurfacePoint>& owner = win.elements.elements[std::size_t(r.found)]->points;
                    inside = r.best && !owner.empty() && r.best >= owner.data() && r.best < owner.data() + owner.size();
                }
                if (!inside)
                    problem("a pick at (" + std::to_string(a.pick_x) + ", " + std::to_string(a.pick_y) +
                            ") chose element " + std::to_string(r.found) + " but not one of its points");
                else if (!std::isfinite(r.depth))
                    problem("a pick chose a point at a non-finite depth");
            } else if (r.found != -1) {
                problem("a pick answered " + std::to_string(r.found));
            }
        } catch (const core::IntegerOverflow&) {
            ++overflows_;
        } catch (const std::exception& e) {
            problem(std::string("a pick threw ") + e.what());
        }

        for (const QString& text : reports_)
            if (text != kOverflowText)
                problem("error reported: " + str(text));
        reports_.clear();
    }

    std::uint64_t seed_;
    bool replay_;
    bool ok_ = false;
    QPointer<Tdemo_gl> window_;
    QPointer<TForm_add> dialog_;
    TForm_add* previous_dialog_ = nullptr;
    std::vector<QString> reports_;
    std::vector<std::string> problems_;
    int overflows_ = 0;
    bool trace_ = env_number("DEMO_MONKEY_TRACE", 0) != 0;
};

RunResult run_fresh(std::uint64_t seed, const std::vector<Action>& actions, std::size_t n, bool stop_at_failure,
                    bool replay)
{
    Session s(seed, replay);
    if (!s.ok()) {
        RunResult r;
        r.aborted = true;
        return r;
    }
    return s.run(actions, n, stop_at_failure);
}

// The kind of a problem, numbers left out, to keep a shrink on the same fault.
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

}  // namespace

TEST(Monkey, RandomUseLeavesTheProgramWhole)
{
    install_crash_report();
    const std::uint64_t seed = env_number("DEMO_MONKEY_SEED", kDefaultSeed);
    const int count = static_cast<int>(env_number("DEMO_MONKEY_ACTIONS", kDefaultActions));
    const std::vector<Action> actions = generate(seed, count);

    const auto started = std::chrono::steady_clock::now();
    const RunResult result = run_fresh(seed, actions, actions.size(), false, false);
    ASSERT_FALSE(result.aborted) << "the main window did not open with an OpenGL context";
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();

    std::cout << result.passed << " passed, " << result.failed << " failed" << std::endl;
    std::cerr << "monkey: seed " << seed << ", " << actions.size() << " actions in " << seconds << " s, "
              << result.overflows_handled << " integer overflows reported and handled; " << result.attached
              << " elements attached, " << result.deleted << " deleted, " << result.selected << " selections, up to "
              << result.most_elements << " elements, " << result.empty_view << " actions with an empty view, "
              << result.frames << " frames drawn, " << result.refusals << " attaches refused; " << result.compared
              << " frames compared with a full redraw, " << result.compared_partial << " of them after a partial frame"
              << std::endl;

    EXPECT_EQ(result.failed, 0);
    if (result.failed == 0)
        return;

    // The run checked every prefix, so the first failed action ends the shortest failing prefix.
    // Replay it on a fresh window to show that it alone reproduces the fault, and walk down if a
    // fresh window fails sooner.
    std::size_t length = static_cast<std::size_t>(result.first_failure) + 1;
    RunResult replay = run_fresh(seed, actions, length, true, true);
    if (replay.first_failure >= 0)
        length = static_cast<std::size_t>(replay.first_failure) + 1;

    std::ostringstream o;
    o << "seed " << seed << ": the first failure comes after action #" << result.first_failure << ": "
      << result.first_problem << "\n";
    if (replay.first_failure < 0) {
        o << "A replay of the " << length << "-action prefix on a fresh window did NOT fail (the fault depends "
          << "on more than the actions).\n";
        replay = run_fresh(seed, actions, length, false, true);
    } else {
        o << "Shortest failing prefix: " << length << " actions (DEMO_MONKEY_SEED=" << seed
          << " DEMO_MONKEY_ACTIONS=" << length << "), failing with: " << replay.first_problem << "\n";
    }
    for (std::size_t i = 0; i < length && i < replay.resolved.size(); ++i)
        o << "  #" << i << " " << replay.resolved[i] << "\n";

    // Shrink: drop chunks of the prefix while the same kind of fault still shows, within a budget.
    if (replay.first_failure >= 0) {
        const std::string wanted = category(replay.first_problem);
        std::vector<Action> kept(actions.begin(), actions.begin() + static_cast<std::ptrdiff_t>(length));
        const auto budget_end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        std::size_t chunk = kept.size() / 2;
        while (chunk >= 1 && std::chrono::steady_clock::now() < budget_end) {
            bool removed = false;
            for (std::size_t start = 0; start + chunk <= kept.size() && kept.size() > 1;) {
                if (std::chrono::steady_clock::now() >= budget_end)
                    break;
                std::vector<Action> trial(kept.begin(), kept.begin() + static_cast<std::ptrdiff_t>(start));
                trial.insert(trial.end(), kept.begin() + static_cast<std::ptrdiff_t>(start + chunk), kept.end());
                const RunResult t = run_fresh(seed, trial, trial.size(), true, true);
                if (t.first_failure >= 0 && category(t.first_problem) == wanted) {
                    trial.resize(static_cast<std::size_t>(t.first_failure) + 1);
                    kept = std::move(trial);
                    removed = true;
                } else {
                    start += chunk;
                }
            }
            if (!removed)
                chunk /= 2;
        }
        if (kept.size() < length) {
            const RunResult t = run_fresh(seed, kept, kept.size(), true, true);
            o << "A shorter sequence of " << kept.size() << " of those actions shows the same fault ("
              << t.first_problem << "):\n";
            for (std::size_t i = 0; i < t.resolved.size(); ++i) o << "  " << (i + 1) << ". " << t.resolved[i] << "\n";
        }
    }
    ADD_FAILURE() << o.str();
}

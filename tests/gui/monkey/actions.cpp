// Every kind of action of the random-use run, each in one place: its fields, how it reads and what
// it does, then the line that adds it to the stream with its weight and how it is drawn. A new kind
// is one more such block. The blocks' order and weights fix what a seed draws: add new kinds at the
// end of this file, so that the old kinds keep their share of the stream.
#include "action.h"
#include "checks.h"
#include "driver.h"

#include "core/checked.h"
#include "core/export_mesh.h"
#include "gui/document.h"
#include "gui/export_actions.h"
#include "gui/platform/bit_button.h"
#include "gui/platform/speed_button.h"
#include "gui/platform/spin_edit.h"
#include "io/scene_file.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QKeyEvent>
#include <QLineEdit>
#include <QRadioButton>
#include <QTemporaryDir>

#include <assimp/scene.h>
#include <assimp/Importer.hpp>

#include <algorithm>
#include <climits>
#include <iterator>
#include <sstream>

namespace monkey {

// ---- the stream's table and its draws ----------------------------------------------------------

namespace {

std::vector<Kind>& table()
{
    static std::vector<Kind> kinds;
    return kinds;
}

// Texts a user might type into a number field, sense and junk alike.
const char* const kJunk[] = {"",   "abc", "3.5",  "-",  "+",          "--2",        "1e3",        "12,5", " 7 ",
                             "٣",  "x9y", "+-.+", "0",  "-5",         "45",         "100",        "91",   "360",
                             "-1", "007", "1000", "+4", "2147483647", "2147483648", "-2147483649"};

}  // namespace

bool add_kind(Kind kind)
{
    table().push_back(std::move(kind));
    return true;
}

const std::vector<Kind>& kinds()
{
    return table();
}

int Draw::mouse_button()
{
    const int b = in(0, 2);
    return b == 0 ? Qt::LeftButton : b == 1 ? Qt::RightButton : Qt::MiddleButton;
}

int Draw::held_buttons()
{
    const int h = in(0, 7);
    if (h < 4)
        return 0;
    static const int combos[] = {Qt::RightButton, Qt::MiddleButton, Qt::LeftButton, Qt::RightButton | Qt::LeftButton};
    return combos[h - 4];
}

QPoint Draw::place()
{
    int x = 0, y = 0;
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
    return {x, y};
}

std::string Draw::junk()
{
    return one_of(kJunk);
}

std::vector<Action> generate(std::uint64_t seed, std::size_t count)
{
    const std::vector<Kind>& all = kinds();
    int total = 0;
    for (const Kind& k : all) total += k.weight;
    Draw d(seed);
    std::vector<Action> actions;
    actions.reserve(count);
    for (std::size_t i = 0; i < count; ++i) {
        int r = d.in(0, total - 1);
        std::size_t k = 0;
        while (r >= all[k].weight) r -= all[k++].weight;
        Action a;
        a.step = all[k].draw(d);
        a.pick = d.place();
        actions.push_back(std::move(a));
    }
    return actions;
}

// ---- words for the descriptions ----------------------------------------------------------------

namespace {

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

std::string at(QPoint p)
{
    return " at (" + std::to_string(p.x()) + ", " + std::to_string(p.y()) + ")";
}

// A key drawn mostly from the navigation keys, one time in `other` from the rest.
int draw_key(Draw& d, int other)
{
    return d.chance(other) ? kKeys[d.in(kNavigationKeys, int(std::size(kKeys)) - 1)].key
                           : kKeys[d.in(0, kNavigationKeys - 1)].key;
}

const char* const kFieldNames[] = {"se_shag", "se_ugol"};

platform::SpinEdit* field(Driver& u, int index)
{
    return index == 0 ? u.w().se_shag : u.w().se_ugol;
}

}  // namespace

// ---- the mouse on the view ---------------------------------------------------------------------

namespace {

// Press and release of one button on the view.
struct Click final : Step {
    int button = 0;
    QPoint where;
    std::string describe() const override { return button_name(button) + " click" + at(where); }
    bool repaints_in_part() const override { return true; }
    void apply(Driver& u) const override
    {
        u.send_mouse(u.w().DC, QEvent::MouseButtonPress, button, button, where);
        u.send_mouse(u.w().DC, QEvent::MouseButtonRelease, button, Qt::NoButton, where);
    }
};
const bool click = add_kind<Click>("click", 10, [](Draw& d) {
    Click a;
    a.button = d.mouse_button();
    a.where = d.place();
    return a;
});

// A left or middle click where a surface point of the scene lands now.
struct ClickPoint final : Step {
    int button = 0;
    std::uint32_t choice = 0;  // which point, counted over all elements
    std::string describe() const override
    {
        return button_name(button) + " click on a surface point (choice " + std::to_string(choice) + ")";
    }
    bool repaints_in_part() const override { return true; }
    void apply(Driver& u) const override
    {
        std::string which;
        const std::optional<QPoint> p = u.surface_pixel(choice, which);
        const QPoint where = p.value_or(QPoint(223, 187));
        u.note(button_name(button) + " click on " + (p ? which : "the view centre (no point in reach)") + at(where));
        u.send_mouse(u.w().DC, QEvent::MouseButtonPress, button, button, where);
        u.send_mouse(u.w().DC, QEvent::MouseButtonRelease, button, Qt::NoButton, where);
    }
};
const bool click_point = add_kind<ClickPoint>("click on a point", 9, [](Draw& d) {
    ClickPoint a;
    a.button = d.chance(4) ? Qt::MiddleButton : Qt::LeftButton;
    a.choice = static_cast<std::uint32_t>(d.raw());
    return a;
});

// A lone press on the view.
struct Press final : Step {
    int button = 0, held = 0;
    QPoint where;
    std::string describe() const override { return button_name(button) + " press, " + held_name(held) + at(where); }
    void apply(Driver& u) const override { u.send_mouse(u.w().DC, QEvent::MouseButtonPress, button, held, where); }
};
const bool press = add_kind<Press>("press", 2, [](Draw& d) {
    Press a;
    a.button = d.last_press = d.mouse_button();
    a.held = a.button | (d.chance(4) ? int(Qt::LeftButton) : 0);
    a.where = d.place();
    return a;
});

// A lone release on the view, mostly of the button a lone press left down.
struct Release final : Step {
    int button = 0;
    QPoint where;
    std::string describe() const override { return button_name(button) + " release" + at(where); }
    void apply(Driver& u) const override
    {
        u.send_mouse(u.w().DC, QEvent::MouseButtonRelease, button, Qt::NoButton, where);
    }
};
const bool release = add_kind<Release>("release", 2, [](Draw& d) {
    Release a;
    a.button = d.last_press && !d.chance(4) ? d.last_press : d.mouse_button();
    a.where = d.place();
    return a;
});

// A mouse move over the view, with or without buttons held.
struct Move final : Step {
    int held = 0;
    QPoint where;
    std::string describe() const override { return "move, " + held_name(held) + at(where); }
    void apply(Driver& u) const override { u.send_mouse(u.w().DC, QEvent::MouseMove, Qt::NoButton, held, where); }
};
const bool move = add_kind<Move>("move", 5, [](Draw& d) {
    Move a;
    a.held = d.held_buttons();
    a.where = d.place();
    return a;
});

// A press, several moves (now and then jumps, or with other buttons held), maybe a release.
struct Drag final : Step {
    struct Stop {
        QPoint where;
        int held = 0;
    };
    int button = 0, held = 0;
    QPoint from;
    std::vector<Stop> path;
    bool released = false;
    std::string describe() const override
    {
        std::ostringstream o;
        o << button_name(button) << " drag from (" << from.x() << ", " << from.y() << ")";
        for (const Stop& s : path)
            o << " -> (" << s.where.x() << ", " << s.where.y() << (s.held == button ? "" : ", " + held_name(s.held))
              << ")";
        o << (released ? ", released" : ", not released");
        return o.str();
    }
    void apply(Driver& u) const override
    {
        u.send_mouse(u.w().DC, QEvent::MouseButtonPress, button, held, from);
        for (const Stop& s : path) u.send_mouse(u.w().DC, QEvent::MouseMove, Qt::NoButton, s.held, s.where);
        if (released)
            u.send_mouse(u.w().DC, QEvent::MouseButtonRelease, button, Qt::NoButton, path.back().where);
    }
};
const bool drag = add_kind<Drag>("drag", 6, [](Draw& d) {
    Drag a;
    a.button = d.chance(4) ? Qt::MiddleButton : Qt::RightButton;
    a.held = a.button | (d.chance(8) ? int(Qt::LeftButton) : 0);
    a.from = d.place();
    const int steps = 1 + d.in(0, 7);
    QPoint last = a.from;
    for (int i = 0; i < steps; ++i) {
        Drag::Stop s;
        if (d.chance(6)) {
            s.where = d.place();  // a jump, maybe out of the view
        } else {
            // a step near the last position, kept within int range
            const auto near = [&d](int v) {
                return static_cast<int>(
                    std::clamp<long long>(static_cast<long long>(v) + d.in(-120, 120), INT_MIN + 1, INT_MAX));
            };
            const int x = near(last.x());
            s.where = QPoint(x, near(last.y()));
        }
        const int h = d.in(0, 9);
        s.held = h < 7 ? a.button : h < 8 ? (a.button | Qt::LeftButton) : 0;
        a.path.push_back(s);
        last = s.where;
    }
    a.released = !d.chance(5);
    return a;
});

// ---- keys --------------------------------------------------------------------------------------

// A key pressed, released, pressed and released, or held (its auto-repeat's release/press pairs).
struct Key final : Step {
    enum Way { Press, Release, Click, Repeat };
    Way way = Press;
    int key = 0;
    int repeats = 0;
    std::string describe() const override
    {
        const char* name = key_info(key).name;
        switch (way) {
            case Press: return std::string("key-press ") + name;
            case Release: return std::string("key-release ") + name;
            case Click: return std::string("key-click ") + name;
            case Repeat: return std::string("key-autorepeat ") + name + " x" + std::to_string(repeats);
        }
        return {};
    }
    void apply(Driver& u) const override
    {
        switch (way) {
            case Press: u.send_key(QEvent::KeyPress, key, false); break;
            case Release: u.send_key(QEvent::KeyRelease, key, false); break;
            case Click:
                u.send_key(QEvent::KeyPress, key, false);
                u.send_key(QEvent::KeyRelease, key, false);
                break;
            case Repeat:
                for (int i = 0; i < repeats; ++i) {
                    u.send_key(QEvent::KeyRelease, key, true);
                    u.send_key(QEvent::KeyPress, key, true);
                }
                break;
        }
    }
};
const bool key_press = add_kind<Key>("key press", 8, [](Draw& d) {
    Key a;
    a.way = Key::Press;
    a.key = d.last_key = draw_key(d, 3);
    return a;
});
const bool key_repeat = add_kind<Key>("key repeat", 4, [](Draw& d) {
    Key a;
    a.way = Key::Repeat;
    a.key = draw_key(d, 4);
    if (d.last_key && d.chance(2))
        a.key = d.last_key;
    a.repeats = d.in(1, 6);
    return a;
});
const bool key_release = add_kind<Key>("key release", 7, [](Draw& d) {
    Key a;
    a.way = Key::Release;
    a.key = draw_key(d, 3);
    if (d.last_key && d.chance(2))
        a.key = d.last_key;  // often the key still held
    return a;
});
const bool key_click = add_kind<Key>("key click", 5, [](Draw& d) {
    Key a;
    a.way = Key::Click;
    a.key = draw_key(d, 3);
    return a;
});

// ---- buttons and timers ------------------------------------------------------------------------

const char* const kSpeedNames[] = {"sb_left", "sb_right", "sb_up",   "sb_down", "sb_to",
                                   "sb_from", "sb_arxp",  "sb_arxm", "sb_aryp", "sb_arym"};
platform::SpeedButton* Tdemo_gl::*const kSpeedFields[] = {
    &Tdemo_gl::sb_left, &Tdemo_gl::sb_right, &Tdemo_gl::sb_up,   &Tdemo_gl::sb_down, &Tdemo_gl::sb_to,
    &Tdemo_gl::sb_from, &Tdemo_gl::sb_arxp,  &Tdemo_gl::sb_arxm, &Tdemo_gl::sb_aryp, &Tdemo_gl::sb_arym};

// A step command's button pressed, or released, with any mouse button.
struct Speed final : Step {
    bool pressed = false;
    int index = 0, button = 0;
    std::string describe() const override
    {
        return std::string(kSpeedNames[index]) + (pressed ? " pressed" : " released") + " with " + button_name(button);
    }
    void apply(Driver& u) const override
    {
        platform::SpeedButton* b = u.w().*kSpeedFields[index];
        const QPoint c = b->rect().center();
        if (pressed)
            u.send_mouse(b, QEvent::MouseButtonPress, button, button, c);
        else
            u.send_mouse(b, QEvent::MouseButtonRelease, button, Qt::NoButton, c);
    }
};
Speed draw_speed(Draw& d, bool pressed)
{
    Speed a;
    a.pressed = pressed;
    a.index = d.in(0, 9);
    a.button = d.chance(2) ? int(Qt::LeftButton) : d.mouse_button();
    if (pressed) {
        d.last_speed = a.index, d.last_speed_button = a.button;
    } else if (d.last_speed >= 0 && !d.chance(4)) {  // mostly the button still held down
        a.index = d.last_speed, a.button = d.last_speed_button;
    }
    return a;
}
const bool speed_press = add_kind<Speed>("step button press", 5, [](Draw& d) { return draw_speed(d, true); });
const bool speed_release = add_kind<Speed>("step button release", 5, [](Draw& d) { return draw_speed(d, false); });

// A click on one of the window's other buttons.
struct ButtonClick final : Step {
    QWidget* (*button)(Tdemo_gl&) = nullptr;
    const char* text = "";
    bool deletes = false;
    std::string describe() const override { return text; }
    bool repaints_in_part() const override { return deletes; }
    void apply(Driver& u) const override { u.click_widget(button(u.w())); }
};
ButtonClick button_click(QWidget* (*button)(Tdemo_gl&), const char* text, bool deletes = false)
{
    ButtonClick a;
    a.button = button, a.text = text, a.deletes = deletes;
    return a;
}
const bool del_click = add_kind<ButtonClick>("delete", 3, [](Draw&) {
    return button_click([](Tdemo_gl& w) -> QWidget* { return w.sb_del; }, "sb_del click", true);
});

}  // namespace

// ---- the add dialog ----------------------------------------------------------------------------

namespace {

// The add dialog opened by the add button or its handler, filled in (values set, raw texts put
// in, or texts typed key by key) and answered one way or another.
struct Add final : Step {
    enum Answer { OkButton, CancelButton, Escape, Enter, CloseBox };
    int d1 = 0, d2 = 0, h = 0;
    std::string d1_text, d2_text, h_text;  // non-empty: put in as raw text instead
    bool typed = false;                    // the three texts, even empty ones, typed key by key
    bool cone = false;
    int r = 0, g = 0, b = 0;
    Answer answer = OkButton;
    bool via_button = false;  // the add button clicked instead of sb_addClick()

    std::string describe() const override
    {
        static const char* const answers[] = {"Добавить", "Выйти", "Escape", "Enter", "close box"};
        auto val = [this](int v, const std::string& t) { return t.empty() && !typed ? std::to_string(v) : quoted(t); };
        std::ostringstream o;
        o << "add dialog" << (via_button ? " (sb_add clicked)" : " (sb_addClick)") << (typed ? ", values typed" : "")
          << ": " << (cone ? "cone" : "hemisphere") << " d1=" << val(d1, d1_text) << " d2=" << val(d2, d2_text)
          << " h=" << val(h, h_text) << " colour " << r << "/" << g << "/" << b << ", answered " << answers[answer];
        return o.str();
    }

    void apply(Driver& u) const override
    {
        TForm_add& d = u.dialog();
        const bool pending_before = add_pending;
        const gui_test::ModalRun run = gui_test::drive_modal(
            d,
            [&u, this] {
                if (via_button)
                    u.click_widget(u.w().sb_add);
                else
                    u.guarded("sb_addClick", [&u] { u.w().sb_addClick(); });
                return 0;
            },
            [&] { fill_and_answer(u, d); });
        if (!run.opened)
            u.problem("the add button did not show the dialog");
        if (run.left_open)
            u.problem("the add dialog stayed open after its answer");
        if (d.isVisible()) {
            u.problem("the add dialog is still shown");
            d.done(platform::modal_cancel);
        }
        const bool ok = answer == OkButton || answer == Enter;
        if (ok && !add_pending)
            u.problem("a confirmed add dialog left no add pending");
        if (!ok && add_pending != pending_before)
            u.problem("a cancelled add dialog changed the pending add");
    }

    void fill_and_answer(Driver& u, TForm_add& d) const
    {
        (cone ? d.rb_conus : d.rb_sphera)->setChecked(true);
        auto enter = [&](platform::SpinEdit* e, int v, const std::string& text) {
            if (typed)
                u.empty_and_type(e, text);
            else if (text.empty())
                e->set_value(v);
            else
                e->lineEdit()->setText(QString::fromStdString(text));
        };
        enter(d.se_d1, d1, d1_text);
        enter(d.se_d2, d2, d2_text);
        enter(d.se_h, h, h_text);
        d.RS_r->setValue(r);
        d.rs_g->setValue(g);
        d.rs_b->setValue(b);
        switch (answer) {
            case OkButton: u.click_widget(d.BitBtn1); break;
            case CancelButton: u.click_widget(d.BitBtn2); break;
            case Escape: QTest::keyClick(&d, Qt::Key_Escape); break;
            case Enter: QTest::keyClick(&d, Qt::Key_Return); break;
            case CloseBox: d.close(); break;
        }
    }
};
const bool add = add_kind<Add>("add", 8, [](Draw& d) {
    Add a;
    static const int values[] = {INT_MIN, -1, 0, 1, 7, 20, INT_MAX};
    auto value = [&](int& v, std::string& text) {
        v = d.one_of(values);
        if (d.chance(12))
            text = d.chance(2) ? "abc" : " 12x";
    };
    value(a.d1, a.d1_text);
    value(a.d2, a.d2_text);
    value(a.h, a.h_text);
    if (d.chance(4)) {
        a.typed = true;
        for (auto [v, t] : {std::pair{a.d1, &a.d1_text}, {a.d2, &a.d2_text}, {a.h, &a.h_text}})
            *t = d.chance(2) ? std::to_string(v) : d.junk();
    }
    a.cone = d.chance(2);
    a.r = d.in(0, 100), a.g = d.in(0, 100), a.b = d.in(0, 100);
    const int ans = d.in(0, 9);
    a.answer = ans < 5   ? Add::OkButton
               : ans < 7 ? Add::CancelButton
               : ans < 8 ? Add::Escape
               : ans < 9 ? Add::Enter
                         : Add::CloseBox;
    a.via_button = d.chance(2);
    return a;
});

// ---- timers and the other buttons --------------------------------------------------------------

// One tick of a timer, called as its handler (the run switched the real periods off).
struct Tick final : Step {
    bool animation = false;
    std::string describe() const override { return animation ? "Timer tick" : "Timer_dop tick"; }
    void apply(Driver& u) const override
    {
        if (animation)
            u.guarded("TimerTimer", [&u] { u.w().TimerTimer(); });
        else
            u.guarded("Timer_dopTimer", [&u] { u.w().Timer_dopTimer(); });
    }
};
const bool tick_dop = add_kind<Tick>("repeat timer tick", 8, [](Draw&) { return Tick{}; });
const bool tick_anim = add_kind<Tick>("animation timer tick", 4, [](Draw&) {
    Tick a;
    a.animation = true;
    return a;
});

const bool button1 = add_kind<ButtonClick>("animation on/off", 2, [](Draw&) {
    return button_click([](Tdemo_gl& w) -> QWidget* { return w.Button1; }, "Button1 click (animation on/off)");
});
const bool button2 = add_kind<ButtonClick>("level", 2, [](Draw&) {
    return button_click([](Tdemo_gl& w) -> QWidget* { return w.Button2; }, "Button2 click (level)");
});

// ---- the number fields -------------------------------------------------------------------------

// A text put into a field whole, as a program would.
struct SetField final : Step {
    int index = 0;
    std::string text;
    std::string describe() const override { return std::string(kFieldNames[index]) + " text " + quoted(text); }
    void apply(Driver& u) const override { field(u, index)->lineEdit()->setText(QString::fromStdString(text)); }
};
const bool set_shag = add_kind<SetField>("step field text", 2, [](Draw& d) {
    static const char* const texts[] = {"1",          "0",           "5",          "-1",          "-7",  "1000",
                                        "2147483647", "-2147483648", "2147483648", "99999999999", "abc", "",
                                        " 3 ",        "1e3",         "+4",         "--2"};
    SetField a;
    a.index = 0;
    a.text = d.one_of(texts);
    return a;
});
const bool set_ugol = add_kind<SetField>("angle field text", 2, [](Draw& d) {
    static const char* const texts[] = {"1",  "5",   "10",         "45",          "90", "0", "-5",
                                        "91", "360", "2147483647", "-2147483648", "x",  "",  "30"};
    SetField a;
    a.index = 1;
    a.text = d.one_of(texts);
    return a;
});

// The window resized, to a usual size or a tiny one (maybe at once back to a usual size).
struct Resize final : Step {
    QSize size, back;  // back: invalid when it stays
    std::string describe() const override
    {
        std::string s = "resize " + std::to_string(size.width()) + "x" + std::to_string(size.height());
        if (back.isValid())
            s += ", then back to " + std::to_string(back.width()) + "x" + std::to_string(back.height());
        return s;
    }
    void apply(Driver& u) const override
    {
        u.resize_to(size.width(), size.height());
        if (back.isValid())
            u.resize_to(back.width(), back.height());
    }
};
const bool resize = add_kind<Resize>("resize", 4, [](Draw& d) {
    static const QSize small[] = {{0, 0}, {1, 1}, {100, 40}, {446, 61}, {447, 62}, {0, 376}, {577, 0}, {131, 61}};
    static const QSize usual[] = {{577, 376}, {900, 700}, {640, 480}, {577, 376}};
    auto usual_size = [&] {
        if (d.chance(4)) {
            const int width = d.in(450, 1000);
            return QSize(width, d.in(300, 800));
        }
        return d.one_of(usual);
    };
    Resize a;
    if (d.chance(2)) {
        if (d.chance(5)) {
            const int height = d.in(0, 400);  // drawn first, as it always was
            a.size = QSize(d.in(0, 600), height);
        } else {
            a.size = d.one_of(small);
        }
        if (!d.chance(3))
            a.back = usual_size();  // and back at once
    } else {
        a.size = usual_size();
    }
    return a;
});

// The focus put somewhere, or taken away.
struct Focus final : Step {
    int index = 0;
    std::string describe() const override
    {
        static const char* const names[] = {"nothing", "Button1", "se_shag", "se_ugol", "Button2"};
        return std::string("focus ") + names[index];
    }
    void apply(Driver& u) const override
    {
        switch (index) {
            case 0:
                if (QWidget* f = u.w().focusWidget())
                    f->clearFocus();
                break;
            case 1: u.w().Button1->setFocus(); break;
            case 2: u.w().se_shag->lineEdit()->setFocus(); break;
            case 3: u.w().se_ugol->lineEdit()->setFocus(); break;
            case 4: u.w().Button2->setFocus(); break;
        }
    }
};
const bool focus = add_kind<Focus>("focus", 2, [](Draw& d) {
    Focus a;
    a.index = d.in(0, 4);
    return a;
});

// Junk typed key by key into an emptied field, then maybe the focus moved on. What typing leaves
// holds digits, signs and decimal separators only; leaving corrects only a number outside a
// bounded range, to the nearest bound.
struct TypeField final : Step {
    enum Leave { Stays, Tab, Backtab, Enter, ClickOther };
    int index = 0;
    std::string text;
    Leave leave = Stays;
    std::string describe() const override
    {
        static const char* const leaves[] = {"the focus stays", "Tab", "Backtab", "Enter",
                                             "a click into the other field"};
        return "type " + quoted(text) + " into the emptied " + kFieldNames[index] + ", then " + leaves[leave];
    }
    void apply(Driver& u) const override
    {
        platform::SpinEdit* f = field(u, index);
        platform::SpinEdit* other = field(u, 1 - index);
        u.focus_field(f);
        u.empty_and_type(f, text);
        const QString typed = f->lineEdit()->text();
        for (const QChar c : typed)
            if (!(c.isDigit() || QStringLiteral("+-.,").contains(c) || f->locale().decimalPoint().contains(c))) {
                u.problem(std::string(kFieldNames[index]) + " took " + quoted(gui_test::str(typed)));
                break;
            }
        const bool had_focus = f->hasFocus();
        switch (leave) {
            case Tab: u.type_keys(f, QStringLiteral("\t")); break;
            case Backtab: {
                QKeyEvent backtab(QEvent::KeyPress, Qt::Key_Backtab, Qt::ShiftModifier);
                QApplication::sendEvent(f, &backtab);
                break;
            }
            case Enter: u.type_keys(f, QStringLiteral("\r")); break;
            case ClickOther: other->setFocus(Qt::MouseFocusReason); break;
            case Stays: break;
        }
        if (!had_focus || f->hasFocus())
            return;
        const QString left = f->lineEdit()->text();
        bool number = false;
        const int v = typed.trimmed().toInt(&number);
        const bool corrected = f->bounded() && number && (v < f->min_value() || v > f->max_value());
        const QString expected =
            corrected ? QString::number(v < f->min_value() ? f->min_value() : f->max_value()) : typed;
        if (left != expected)
            u.problem(std::string("leaving ") + kFieldNames[index] + " turned " + quoted(gui_test::str(typed)) +
                      " into " + quoted(gui_test::str(left)) + ", not " + quoted(gui_test::str(expected)));
    }
};
const bool type_field = add_kind<TypeField>("typing into a field", 4, [](Draw& d) {
    TypeField a;
    a.index = d.in(0, 1);
    a.text = d.junk();
    a.leave = static_cast<TypeField::Leave>(d.in(0, 4));
    return a;
});

// Page Up or Page Down with the focus in a field: they turn the view and leave the field alone.
struct PageInField final : Step {
    int index = 0, key = 0, repeats = 0;
    std::string describe() const override
    {
        return std::string(key_info(key).name) + " x" + std::to_string(repeats) + " with the focus in " +
               kFieldNames[index];
    }
    void apply(Driver& u) const override
    {
        platform::SpinEdit* f = field(u, index);
        u.focus_field(f);
        const QString before = f->lineEdit()->text();
        for (int i = 0; i < repeats; ++i) {
            u.send_key(QEvent::KeyPress, key, false);
            u.send_key(QEvent::KeyRelease, key, false);
        }
        if (f->lineEdit()->text() != before)
            u.problem(std::string(key_info(key).name) + " changed " + kFieldNames[index] + " from " +
                      quoted(gui_test::str(before)) + " to " + quoted(gui_test::str(f->lineEdit()->text())));
    }
};
const bool page_in_field = add_kind<PageInField>("page key in a field", 3, [](Draw& d) {
    PageInField a;
    a.index = d.in(0, 1);
    a.key = d.chance(2) ? Qt::Key_PageUp : Qt::Key_PageDown;
    a.repeats = d.in(1, 3);
    return a;
});

// Now and then the scene goes out as a file into a fresh folder, and Assimp reads it back: every
// triangle the elements draw is there, and nothing else was written.
struct ExportScene final : Step {
    int format = 0;
    static constexpr const char* kFiles[] = {"scene.glb", "scene.stl", "scene.obj", "scene.ply"};
    std::string describe() const override { return std::string("export to ") + kFiles[format]; }
    void apply(Driver& u) const override
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QString::fromLatin1(kFiles[format]));
        const io::ExportResult result = u.w().exports->export_to(path);
        std::size_t drawn = 0;
        for (std::size_t i = 0; i < u.w().state().scene().size(); ++i)
            drawn += core::export_mesh(u.w().state().scene()[i], i + 1).triangles();
        const QStringList written = QDir(dir.path()).entryList(QDir::Files | QDir::Hidden);
        if (drawn == 0) {
            if (result.ok || !written.isEmpty())
                u.problem("a scene with no surface was exported");
            return;
        }
        if (!result.ok) {
            u.problem("the export failed: " + gui_test::str(result.reason));
            return;
        }
        if (written.size() != (format == 2 ? 2 : 1))
            u.problem("the export left " + gui_test::str(written.join(' ')));
        Assimp::Importer importer;
        const aiScene* scene = importer.ReadFile(path.toStdString(), 0);
        if (!scene) {
            u.problem(std::string("the exported file does not read back: ") + importer.GetErrorString());
            return;
        }
        std::size_t read = 0;
        for (unsigned m = 0; m < scene->mNumMeshes; ++m) read += scene->mMeshes[m]->mNumFaces;
        if (read != drawn)
            u.problem("the file holds " + std::to_string(read) + " triangles, the scene draws " +
                      std::to_string(drawn));
    }
};
const bool export_scene = add_kind<ExportScene>("export", 1, [](Draw& d) {
    ExportScene a;
    a.format = d.in(0, 3);
    return a;
});

}  // namespace

// ---- the scene as a document -------------------------------------------------------------------

namespace {

// Undo or redo on its key; the undo check compares the list with the one around the step.
struct HistoryStep final : Step {
    bool redo = false;
    std::string describe() const override { return redo ? "redo (Ctrl+Y)" : "undo (Ctrl+Z)"; }
    bool repaints_in_part() const override { return true; }
    void apply(Driver& u) const override
    {
        u.journal.last = redo ? Driver::Journal::Last::redo : Driver::Journal::Last::undo;
        // Through the shortcut map, as a key from the keyboard goes.
        QTest::keyClick(&u.w(), redo ? Qt::Key_Y : Qt::Key_Z, Qt::ControlModifier);
    }
};
const bool undo = add_kind<HistoryStep>("undo", 3, [](Draw&) { return HistoryStep{}; });
const bool redo = add_kind<HistoryStep>("redo", 2, [](Draw&) {
    HistoryStep a;
    a.redo = true;
    return a;
});

// Saves to a file of the run's own; the file opened again must be the scene just saved.
struct SaveScene final : Step {
    std::string describe() const override { return "save"; }
    void apply(Driver& u) const override
    {
        const QString path = u.scene_folder() + QStringLiteral("/scene.demogl.json");
        if (!u.w().document->save_to(path))
            return u.problem("the save to the run's folder failed");
        QFile file(path);
        file.open(QIODevice::ReadOnly);
        const std::string saved = file.readAll().toStdString();
        Tdemo_gl& w = u.w();
        if (saved != io::write_scene(w.state().scene(), w.state().camera(), w.state().perspective_z()))
            u.problem("the saved file is not the scene's text");
        const io::ReadResult read = io::read_scene(saved);
        if (!read.document)
            return u.problem("the saved file does not open: " + read.error.message("scene.demogl.json"));
        if (io::write_scene(*read.document) != saved)
            u.problem("the saved file opened again is not the scene that was saved");
        if (w.document->modified())
            u.problem("the scene is still marked modified after its save");
    }
};
const bool save = add_kind<SaveScene>("save", 1, [](Draw&) { return SaveScene{}; });

// Opens the run's last saved file when nothing is unsaved (a question would stop the run); the
// window then shows exactly the scene in the file.
struct OpenScene final : Step {
    std::string describe() const override { return "open the last saved scene"; }
    bool repaints_in_part() const override { return true; }
    void apply(Driver& u) const override
    {
        const QString path = u.scene_folder() + QStringLiteral("/scene.demogl.json");
        Tdemo_gl& w = u.w();
        if (!QFile::exists(path) || w.document->modified()) {
            u.note("open skipped: " + std::string(QFile::exists(path) ? "unsaved changes" : "nothing saved yet"));
            return;
        }
        if (!w.document->open_file(path))
            return u.problem("the last saved scene did not open");
        u.journal.last = Driver::Journal::Last::reset;
        QFile file(path);
        file.open(QIODevice::ReadOnly);
        if (file.readAll().toStdString() !=
            io::write_scene(w.state().scene(), w.state().camera(), w.state().perspective_z()))
            u.problem("the scene opened is not the scene in the file");
    }
};
const bool open_scene = add_kind<OpenScene>("open", 1, [](Draw&) { return OpenScene{}; });

}  // namespace

// ---- large scenes in motion --------------------------------------------------------------------

namespace {

// The view turned by a held step key, a right drag or the spin's ticks, each step drawn before the
// next as the moving view draws it, then left alone: once it stops, the still frame must follow by itself
// and be what a full redraw draws. Now and then the turn runs on a scene of a few hundred elements,
// whose moving frames are lighter, put in the window's place for the action alone: its own scene
// and camera come back afterwards, so that the rest of the run stays as quick.
struct MotionAndRest final : Step {
    enum Motion { HeldKey, RightDrag, Spin };
    bool large = false;
    Motion motion = HeldKey;
    int steps = 1;
    int key = Qt::Key_PageUp;
    QPoint step_by;
    std::string describe() const override
    {
        std::ostringstream o;
        switch (motion) {
            case HeldKey: o << key_info(key).name << " held for " << steps << " repeats"; break;
            case RightDrag:
                o << "right drag in " << steps << " moves of (" << step_by.x() << ", " << step_by.y() << ")";
                break;
            case Spin: o << steps << " spin ticks"; break;
        }
        o << (large ? " on a large scene" : "") << ", then rest";
        return o.str();
    }
    bool repaints_in_part() const override { return true; }
    void apply(Driver& u) const override
    {
        Tdemo_gl& w = u.w();
        float distance = 0;
        core::Scene* swapped = large ? &u.large_scene(distance) : nullptr;
        io::SceneDocument own;
        if (swapped) {
            core::Camera seen;
            seen.shift_z = distance;
            own = w.state().replace({std::move(*swapped), seen, distance});
        }
        w.request_repaint();
        QCoreApplication::processEvents();

        // Each step painted before the next, as the view's own repaints come.
        int lighter = 0;
        QObject watch;
        QObject::connect(w.DC, &ViewSurface::frame_drawn, &watch, [&] { lighter += w.DC->exact() ? 0 : 1; });
        const QPoint centre = w.DC->rect().center();
        switch (motion) {
            case HeldKey:
                u.send_key(QEvent::KeyPress, key, false);
                QCoreApplication::processEvents();
                for (int i = 1; i < steps; ++i) {
                    u.guarded("Timer_dopTimer", [&w] { w.Timer_dopTimer(); });
                    QCoreApplication::processEvents();
                }
                u.send_key(QEvent::KeyRelease, key, false);
                break;
            case RightDrag:
                u.send_mouse(w.DC, QEvent::MouseButtonPress, Qt::RightButton, Qt::RightButton, centre);
                for (int i = 1; i <= steps; ++i) {
                    u.send_mouse(w.DC, QEvent::MouseMove, Qt::NoButton, Qt::RightButton, centre + step_by * i);
                    QCoreApplication::processEvents();
                }
                u.send_mouse(w.DC, QEvent::MouseButtonRelease, Qt::RightButton, Qt::NoButton, centre + step_by * steps);
                break;
            case Spin:
                for (int i = 0; i < steps; ++i) {
                    u.guarded("TimerTimer", [&w] { w.TimerTimer(); });
                    QCoreApplication::processEvents();
                }
                break;
        }

        // At rest: the still frame within the settling time and the time to draw it, asked for by nothing.
        QCoreApplication::processEvents();
        if (!gui_test::wait_until([&w] { return w.DC->exact(); }, 10 * ViewSurface::kSettleMs))
            u.problem("no still frame followed " + std::to_string(lighter) + " lighter frames");
        else
            frame_matches_full_redraw(u);
        if (swapped) {
            *swapped = w.state().replace(std::move(own)).scene;
            w.request_repaint();
            QCoreApplication::processEvents();
            u.note(describe() + " (" + std::to_string(lighter) + " lighter frames)");
        }
    }
};
const bool motion_and_rest = add_kind<MotionAndRest>("motion, then rest", 1, [](Draw& d) {
    MotionAndRest a;
    a.large = d.chance(4);
    a.motion = static_cast<MotionAndRest::Motion>(d.in(0, 2));
    a.steps = d.in(2, 5);
    a.key = d.chance(2) ? Qt::Key_PageUp : Qt::Key_PageDown;
    a.step_by = QPoint(d.in(-30, 30), d.in(-20, 20));
    return a;
});

// ---- turns far past a whole one --------------------------------------------------------------

// A huge angle typed into the emptied "Угол", the focus left there, then turn keys: the angles
// where the driver's single-precision rotation parts from the double one.
struct HugeTurn final : Step {
    std::string text;
    int key = 0, presses = 0;
    std::string describe() const override
    {
        return "type " + quoted(text) + " into the emptied se_ugol, the focus stays, then " + key_info(key).name +
               " x" + std::to_string(presses);
    }
    void apply(Driver& u) const override
    {
        platform::SpinEdit* f = field(u, 1);
        u.focus_field(f);
        u.empty_and_type(f, text);
        for (int i = 0; i < presses; ++i) {
            u.send_key(QEvent::KeyPress, key, false);
            u.send_key(QEvent::KeyRelease, key, false);
        }
    }
};
const bool huge_turn = add_kind<HugeTurn>("huge turn", 1, [](Draw& d) {
    static const char* const texts[] = {"2147483647", "-2147483648", "1000000", "1441"};
    static const int keys[] = {Qt::Key_End, Qt::Key_Home, Qt::Key_PageUp, Qt::Key_PageDown};
    HugeTurn a;
    a.text = d.one_of(texts);
    a.key = d.one_of(keys);
    a.presses = d.in(1, 2);
    return a;
});

}  // namespace

}  // namespace monkey

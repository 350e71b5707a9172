// What the random-use run's actions and checks act through: a fresh main window and add dialog
// opened by the shared fixture, events sent as a user's, and the problems an action brings.
#pragma once

#include "gui_fixture.h"

#include <QEvent>
#include <QString>
#include <QTemporaryDir>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace platform {
class SpinEdit;
}

namespace monkey {

/// A key the stream presses: Qt's code, its name and the text a keyboard gives with it.
struct KeyInfo {
    int key;
    const char* name;
    const char* text;
};
/// The keys the stream presses, the ten navigation keys first.
extern const KeyInfo kKeys[19];
constexpr int kNavigationKeys = 10;
const KeyInfo& key_info(int key);

/// The text the application reports an integer overflow with: handled, and counted.
extern const QString kOverflowText;

class Driver {
public:
    /// Opens the window; ok() says whether it got its context and first frame.
    Driver();
    ~Driver();
    Driver(const Driver&) = delete;
    Driver& operator=(const Driver&) = delete;

    bool ok() const { return ok_; }
    bool has_window() const { return demo_.is_open(); }
    Tdemo_gl& w() { return demo_.window(); }
    TForm_add& dialog() { return demo_.dialog(); }

    // ---- events as a user's ----

    void send_mouse(QWidget* target, QEvent::Type type, int button, int held, QPoint at);
    /// A key to where the user's typing goes, with the text a keyboard gives with it.
    void send_key(QEvent::Type type, int key, bool autorepeat);
    /// A left click in the middle of target.
    void click_widget(QWidget* target);
    /// Keys as a keyboard gives them, each with its text, to target.
    void type_keys(QWidget* target, const QString& text);
    /// Selects all of the field's text, deletes it and types text.
    void empty_and_type(platform::SpinEdit* field, const std::string& text);
    /// The field gets the focus, in the active window.
    void focus_field(platform::SpinEdit* field);
    /// Resizes the window and lets the window system's answers arrive now, so that a replay sees
    /// the same sizes at the same actions.
    void resize_to(int width, int height);
    /// A direct call into a handler, with the application's error handling around it as the event
    /// loop would give: an integer overflow is reported, anything else is a fault.
    void guarded(const char* what, const std::function<void()>& f);

    /// Where surface point `choice` (counted over all elements) lands in the window now, by the
    /// pick's projection, and which it is; nullopt when no point lands within reach.
    std::optional<QPoint> surface_pixel(std::uint32_t choice, std::string& which);

    // ---- what an action brought ----

    /// Something is wrong: kept (the first eight) and reported after the action.
    void problem(const std::string& p);
    const std::vector<std::string>& problems() const { return problems_; }
    /// The action as it was applied, when that says more than its description (a resolved position).
    void note(std::string applied) { applied_ = std::move(applied); }
    /// Starts a new action.
    void begin_action();
    std::string applied() const { return applied_; }

    /// The element lists around every undoable step of the run, for the undo check: before[i] and
    /// after[i] around step i + 1 of the document's history.
    struct Journal {
        enum class Last { other, undo, redo, reset };
        std::vector<std::string> before, after;
        std::string state;  ///< the list after the last action, as the scene file writes it
        std::size_t position = 0;
        bool started = false;
        Last last = Last::other;  ///< what the action now checked did to the history
    };
    Journal journal;
    /// A folder of the run's own for the scenes it saves and opens.
    QString scene_folder();
    /// A scene of a few hundred elements grown from the default one, kept for the whole run so that
    /// its lists, compiled in the window's context when first shown, are compiled once; distance:
    /// the camera distance it is seen from.
    core::Scene& large_scene(float& distance);

    void count_overflow() { ++overflows_; }
    int overflows() const { return overflows_; }
    /// What the application reported since the last call.
    std::vector<QString> take_reports();

private:
    gui_test::DemoWindow demo_;
    bool ok_ = false;
    std::vector<QString> reports_;
    std::vector<std::string> problems_;
    std::string applied_;
    int overflows_ = 0;
    std::unique_ptr<QTemporaryDir> scenes_;
    std::unique_ptr<core::Scene> large_;
    float large_distance_ = 0;
};

/// A string in double quotes.
inline std::string quoted(const std::string& s)
{
    return "\"" + s + "\"";
}

}  // namespace monkey

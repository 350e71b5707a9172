// The main window: its controls and event bindings, and the wiring from every user action to one
// call into the core whose result goes to the scene state (scene_state.h); the view surface
// (view_surface.h), the readouts and the status line follow the state's changes.
#pragma once

#include "core/camera.h"
#include "core/drag.h"
#include "core/editing.h"
#include "core/projection.h"
#include "core/scene.h"
#include "core/wheel.h"
#include "gui/scene_state.h"
#include "gui/view_surface.h"

#include <QPointer>
#include <QWidget>

#include <memory>
#include <string_view>

class Document;
class ExportActions;
class QLabel;
class TForm_add;
class QPushButton;
class QKeyEvent;

namespace platform {
class Panel;
class SpeedButton;
class SpinEdit;
class Timer;
class BitButton;
class KeyPreview;
}  // namespace platform

class Tdemo_gl : public QWidget {
    Q_OBJECT
public:
    explicit Tdemo_gl(QWidget* parent = nullptr);
    ~Tdemo_gl() override;

    // Controls, named as laid out.
    platform::Panel* Panel_status;    ///< the status line along the bottom
    platform::Panel* panel_button;    ///< the right-hand panel: switches, fields, readouts
    platform::Panel* Panel_rotate;    ///< the top row of step buttons
    platform::Timer* Timer;           ///< the spin animation (Button1 switches it)
    QPushButton* Button1;             ///< "Таймер вкл/выкл": spin on or off
    platform::BitButton* bb_cansel;   ///< "Закрыть": closes the program
    platform::SpinEdit* se_ugol;      ///< "Угол": the turn step in degrees, 1 to 90
    QLabel* Label1;                   ///< the caption "Шаг"
    QLabel* Label2;                   ///< the caption "Угол"
    platform::SpinEdit* se_shag;      ///< "Шаг": the pan and zoom step
    platform::Timer* Timer_dop;       ///< the repeat timer of the step commands while one is held
    platform::SpeedButton* sb_left;   ///< pan left
    platform::SpeedButton* sb_right;  ///< pan right
    platform::SpeedButton* sb_up;     ///< pan up
    platform::SpeedButton* sb_down;   ///< pan down
    platform::SpeedButton* sb_to;     ///< zoom in
    platform::SpeedButton* sb_from;   ///< zoom out
    platform::SpeedButton* sb_arxp;   ///< turn about X, plus
    platform::SpeedButton* sb_arxm;   ///< turn about X, minus
    platform::SpeedButton* sb_aryp;   ///< turn about the vertical axis, plus
    platform::SpeedButton* sb_arym;   ///< turn about the vertical axis, minus
    QPushButton* Button2;             ///< "Выровнять": levels the view
    QLabel* l_z;                      ///< readout: the distance
    QLabel* l_x;                      ///< readout: mouse offset from the view centre, x
    QLabel* l_y;                      ///< readout: mouse offset from the view centre, y
    QLabel* l_x1;                     ///< readout: reference point 1, x
    QLabel* l_y1;                     ///< readout: reference point 1, y
    QLabel* l_x2;                     ///< readout: angle about X
    QLabel* l_y2;                     ///< readout: angle about the vertical axis
    QLabel* l_x3;                     ///< readout: reference point 2, x
    QLabel* l_y3;                     ///< readout: reference point 2, y
    platform::SpeedButton* sb_del;    ///< deletes the selected element
    platform::SpeedButton* sb_add;    ///< opens the add dialog

    /// The surface the view is drawn on; it holds the OpenGL context (the design's RC) itself.
    ViewSurface* DC = nullptr;
    /// The view's actions that export the scene and save or copy the picture.
    ExportActions* exports = nullptr;

    // Interaction state.
    std::int32_t move_mode = 0;  ///< the step command a held button or key repeats
    core::Drag drag;
    core::WheelTravel wheel;  ///< what the wheel turned short of a whole notch

    /// The scene, its selection, camera, viewport and projection: changed only through its setters.
    SceneState& state() { return *state_; }
    const SceneState& state() const { return *state_; }
    /// The scene as the user's document: its file, undo and redo.
    Document* document = nullptr;

    /// Handlers and operations, by their names in the window's design.
    void FormCreate();
    void FormDestroy();
    void FormActivate();
    void FormResize();
    void FormKeyDown(int key);
    void FormKeyUp(int key);
    /// With Shift a right or middle press pans instead: the point under the mouse follows it.
    void FormMouseDown(Qt::MouseButton button, Qt::MouseButtons held, int X, int Y,
                       Qt::KeyboardModifiers modifiers = Qt::NoModifier);
    void FormMouseMove(Qt::MouseButtons held, int X, int Y);
    void FormMouseUp(Qt::MouseButton button, int X, int Y);
    /// The wheel over the view at (X, Y) (angle in eighths of a degree, else touchpad pixels): each
    /// whole notch zooms by a share of the distance, toward the point under the mouse, which stays there.
    void FormMouseWheel(int angle, int pixels, int X, int Y);
    void bb_canselClick();
    void Button1Click();
    void Button2Click();
    void TimerTimer();
    void Timer_dopTimer();
    void sb_delClick();
    void sb_addClick();

    void create_list();
    /// Compiles the scene on the surface (without a context its first showing compiles); the
    /// surface does so itself at every change of the scene state.
    void build_scene();
    void move_all();
    void set_label();
    void set_active(int X, int Y);
    /// Selects the element after (+1) or before (-1) the selected one in list order, from the keyboard.
    void select_next(int step);
    /// Escape: a pending add is dropped, and the status line says so.
    void cancel_add();
    /// The properties dialog for the element at index, filled with its values; "Применить" changes
    /// it in place as one step of undo. An index outside the scene does nothing.
    void edit_element(std::int32_t index);
    /// The dialog edit_element runs, laid out as the add dialog; made on first use, kept after.
    TForm_add* properties_dialog();
    /// A camera command of the table by its id ("Показать всё", the presets, the start view),
    /// the readouts following as after a step.
    void camera_command(std::string_view id);

    /// Where the frame is drawn: the view, the camera and the surface, in the window's logical pixels.
    core::FrameView frame_view() const;

    /// A speed button of the step commands pressed with any mouse button: the command starts repeating.
    void step_button_down(std::int32_t mode);
    /// Any of them released: the repeat stops.
    void step_button_up();

    /// The add dialog sb_addClick runs and the next click takes its request from; none: the
    /// button does nothing. Handed over once, where the program makes the dialog.
    void set_add_dialog(TForm_add* dialog);

    /// Invalidates the view; however many requests come, the next paint draws one frame. Changes
    /// of the scene state need none: the surface follows them.
    void request_repaint();

protected:
    void resizeEvent(QResizeEvent* e) override;
    void changeEvent(QEvent* e) override;
    void showEvent(QShowEvent* e) override;
    void closeEvent(QCloseEvent* e) override;

private:
    void build_layout();
    /// The field (Шаг or Угол) that has the keyboard focus, or none.
    platform::SpinEdit* focused_field() const;
    /// Whether a key press the window previewed stays from the focused control: an arrow unless a
    /// field has the focus, Escape in a field (which hands the focus to the view).
    bool keep_from_control(int qt_key);
    /// Every readout shows its own name, as at start.
    void reset_readouts();
    /// While an add waits for its click: a cross over the view and a prompt in Panel_status.
    void show_add_state();
    /// Another scene came (a new or an opened one): any waiting add dropped, readouts as after a
    /// step (from a file or not).
    void scene_replaced();
    /// The readouts after a step: the projected ones, and with zoom the distance.
    void show_step(bool zoom);

    SceneState* state_ = nullptr;
    bool destroyed_ = false;
    bool placed_ = false;   ///< fitted on the screen at its first showing
    float start_z_ = 0;     ///< the start view's distance, as the default scene set it
    bool panning_ = false;  ///< the drag going on pans (Shift was held at its press)
    double pan_depth_ = 0;  ///< the view depth of the point the pan drags
    QPoint pan_last_;       ///< where the mouse was at the pan's last move
    QPointer<TForm_add> add_dialog_;
    QPointer<TForm_add> properties_dialog_;  ///< made on first use
    std::unique_ptr<platform::KeyPreview> key_preview_;
};

/// The status line's text while a confirmed add waits for its click.
QString add_waiting_text();

/// The status line's text after Escape dropped an add that waited for its click.
QString add_cancelled_text();

/// The status line's text after the click an add waited for landed on no surface.
QString add_missed_text();

/// The status line's text after the click that an add waited for: why the attach was refused, or
/// empty when it was not (an attach, or a miss, which add_missed_text words).
QString add_result_text(const core::ClickResult& click);

/// Why an element was not added (or, changing, not changed): it would have no surface.
QString refusal_text(core::Refusal refusal, bool changing = false);

/// The main window.
extern Tdemo_gl* demo_gl;
/// A confirmed add dialog waits for the next click.
extern bool add_pending;

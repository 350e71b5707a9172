// The main window: its controls and event bindings, and the wiring from every user action to one
// call into the core followed by a repaint request. The view surface (view_surface.h) draws.
#pragma once

#include "core/camera.h"
#include "core/drag.h"
#include "core/editing.h"
#include "core/projection.h"
#include "core/scene.h"
#include "core/wheel.h"
#include "gui/view_surface.h"

#include <QPointer>
#include <QWidget>

#include <memory>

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
    platform::Panel* Panel_status;
    platform::Panel* panel_button;
    platform::Panel* Panel_rotate;
    platform::Timer* Timer;
    QPushButton* Button1;
    platform::BitButton* bb_cansel;
    platform::SpinEdit* se_ugol;
    QLabel* Label1;
    QLabel* Label2;
    platform::SpinEdit* se_shag;
    platform::Timer* Timer_dop;
    platform::SpeedButton* sb_left;
    platform::SpeedButton* sb_right;
    platform::SpeedButton* sb_up;
    platform::SpeedButton* sb_down;
    platform::SpeedButton* sb_to;
    platform::SpeedButton* sb_from;
    platform::SpeedButton* sb_arxp;
    platform::SpeedButton* sb_arxm;
    platform::SpeedButton* sb_aryp;
    platform::SpeedButton* sb_arym;
    QPushButton* Button2;
    QLabel* l_z;
    QLabel* l_x;
    QLabel* l_y;
    QLabel* l_x1;
    QLabel* l_y1;
    QLabel* l_x2;
    QLabel* l_y2;
    QLabel* l_x3;
    QLabel* l_y3;
    platform::SpeedButton* sb_del;
    platform::SpeedButton* sb_add;

    /// The surface the view is drawn on; it holds the OpenGL context (the design's RC) itself.
    ViewSurface* DC = nullptr;
    /// The view's actions that export the scene and save or copy the picture.
    ExportActions* exports = nullptr;

    // Camera and interaction state.
    core::Camera camera;
    std::int32_t move_mode = 0;
    core::Viewport vp;
    core::Drag drag;
    core::WheelTravel wheel;  ///< what the wheel turned short of a whole notch
    core::Projection projection;

    // The scene.
    core::Scene elements;

    /// Handlers and operations, by their names in the window's design.
    void FormCreate();
    void FormDestroy();
    void FormActivate();
    void FormResize();
    void FormKeyDown(int key);
    void FormKeyUp(int key);
    void FormMouseDown(Qt::MouseButton button, Qt::MouseButtons held, int X, int Y);
    void FormMouseMove(Qt::MouseButtons held, int X, int Y);
    void FormMouseUp(Qt::MouseButton button, int X, int Y);
    /// The wheel over the view (angle in eighths of a degree, else touchpad pixels): each whole
    /// notch zooms as a step does, by a share of the distance.
    void FormMouseWheel(int angle, int pixels);
    void bb_canselClick();
    void Button1Click();
    void Button2Click();
    void TimerTimer();
    void Timer_dopTimer();
    void sb_delClick();
    void sb_addClick();

    void create_list();
    /// Compiles the scene on the surface (without a context its first showing compiles).
    void build_scene();
    void move_all();
    void set_label();
    void set_active(int X, int Y);
    /// Selects the element after (+1) or before (-1) the selected one in list order, from the keyboard.
    void select_next(int step);
    /// Escape: a pending add is dropped, and the status line says so.
    void cancel_add();

    /// Where the frame is drawn: the view, the camera and the surface, in the window's logical pixels.
    core::FrameView frame_view() const;

    /// A speed button of the step commands pressed with any mouse button: the command starts repeating.
    void step_button_down(std::int32_t mode);
    /// Any of them released: the repeat stops.
    void step_button_up();

    /// The add dialog sb_addClick runs and the next click takes its request from; none: the
    /// button does nothing. Handed over once, where the program makes the dialog.
    void set_add_dialog(TForm_add* dialog);

    /// Invalidates the view; however many requests come, the next paint draws one frame.
    void request_repaint();

protected:
    void resizeEvent(QResizeEvent* e) override;
    void changeEvent(QEvent* e) override;
    void closeEvent(QCloseEvent* e) override;

private:
    void build_layout();
    /// While an add waits for its click: a cross over the view and a prompt in Panel_status.
    void show_add_state();
    bool destroyed_ = false;
    QPointer<TForm_add> add_dialog_;
    std::unique_ptr<platform::KeyPreview> key_preview_;
};

/// The status line's text while a confirmed add waits for its click.
QString add_waiting_text();

/// The status line's text after Escape dropped an add that waited for its click.
QString add_cancelled_text();

/// The status line's text after the click that an add waited for: why the attach was refused, or
/// empty when it was not (an attach, or a miss, which drops the add without a word).
QString add_result_text(const core::ClickResult& click);

/// The main window.
extern Tdemo_gl* demo_gl;
/// A confirmed add dialog waits for the next click.
extern bool add_pending;

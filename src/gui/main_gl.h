// The main window: its controls and event bindings, the OpenGL host, and the wiring from every
// user action to one call into the core followed by a repaint request.
#pragma once

#include "core/camera.h"
#include "core/palette.h"
#include "core/picking.h"
#include "core/redraw.h"
#include "core/scene.h"
#include "gl/gl_view.h"

#include <QOpenGLWidget>
#include <QWidget>

#include <functional>
#include <memory>

class QLabel;
class QPushButton;
class QKeyEvent;
class QOpenGLContext;

namespace gl {
class GlSink;
}

namespace platform {
class Panel;
class SpeedButton;
class SpinEdit;
class Timer;
class BitButton;
class KeyPreview;
}  // namespace platform

class Tdemo_gl;

/// The window's client surface: OpenGL draws into it and the mouse over the view reaches the
/// window through it. It spans the whole client area beneath the panels. Its framebuffer keeps
/// colour, depth and stencil from one frame to the next, so that a frame may paint only what changed.
class ViewSurface : public QOpenGLWidget {
    Q_OBJECT
public:
    explicit ViewSurface(Tdemo_gl* form);
    int frames() const { return frames_; }

signals:
    void frame_drawn();

protected:
    void initializeGL() override;
    void paintGL() override;
    void mousePressEvent(QMouseEvent* e) override;
    void mouseMoveEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;

private:
    Tdemo_gl* form_;
    int frames_ = 0;
};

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

    // The OpenGL host.
    ViewSurface* DC = nullptr;           ///< the surface OpenGL draws on
    QOpenGLContext* RC = nullptr;        ///< its context, once it exists
    core::PixelFormatInfo pixel_format;  ///< the format asked for, then the one given

    // Camera and interaction state.
    core::Camera camera;
    std::int32_t move_mode = 0;
    core::Viewport vp;
    core::Drag drag;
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
    void bb_canselClick();
    void Button1Click();
    void Button2Click();
    void TimerTimer();
    void Timer_dopTimer();
    void sb_delClick();
    void sb_addClick();

    void setup_pixel_format();
    void init_lighting();
    void create_list();
    void build_scene();
    void draw_scene();
    void move_all();
    void set_label();
    void set_active(int X, int Y);

    /// Where the frame is drawn, in the window's logical pixels.
    core::FrameView frame_view() const;

    /// What the next frame depends on besides the scene; ids_kept: the framebuffer has room for ids.
    core::FrameSetting frame_setting(bool ids_kept) const;

    /// What the last frame drew: the whole scene, or some elements over the frame before it.
    const core::RedrawPlan& last_frame() const { return last_frame_; }

    /// A speed button of the step commands pressed with any mouse button: the command starts repeating.
    void step_button_down(std::int32_t mode);
    /// Any of them released: the repeat stops.
    void step_button_up();

    /// Invalidates the view; however many requests come, the next paint draws one frame.
    void request_repaint();

    /// Runs work with the context current, on a sink for the surface's present pixel ratio; does
    /// nothing while there is no context.
    void with_context(const std::function<void(gl::GlSink&)>& work);

    /// Windows virtual-key code of a Qt key, or 0 for keys that have none here.
    static int virtual_key(int qt_key);

protected:
    void resizeEvent(QResizeEvent* e) override;
    void changeEvent(QEvent* e) override;
    void closeEvent(QCloseEvent* e) override;

private:
    friend class ViewSurface;
    void initialize_context();
    /// Releases what the context holds (the lists) and forgets it: when the window goes, and when
    /// the surface replaces or drops its context.
    void release_context();
    /// Compiles the scene (list 1 and what changed) on sink, noting the pixel ratio it is for.
    void compile_scene(gl::GlSink& sink);
    void build_layout();
    /// While an add waits for its click: a cross over the view and a prompt in Panel_status.
    void show_add_state();
    bool destroyed_ = false;
    double compiled_ratio_ = 1;   ///< the device pixel ratio list 1 was compiled for
    core::RedrawPlanner redraw_;  ///< what the surface's framebuffer holds, what the next frame draws
    core::RedrawPlan last_frame_;
    std::unique_ptr<platform::KeyPreview> key_preview_;
};

/// The main window.
extern Tdemo_gl* demo_gl;
/// A confirmed add dialog waits for the next click.
extern bool add_pending;

// The window's client surface: it owns its OpenGL life (the context, the pixel format it asks for,
// compiling, painting and releasing through the renderer) and passes the mouse over the view on as
// signals. It draws the scene state it is handed and follows its changes: it knows no window.
#pragma once

#include "core/projection.h"
#include "core/redraw.h"
#include "core/scene.h"
#include "gl/preview_layer.h"
#include "gl/renderer.h"

#include <QOpenGLWidget>
#include <QTimer>

#include <cstdint>
#include <functional>

class QOpenGLContext;
class SceneState;
enum class SceneChange : std::uint8_t;

namespace gl {
class GlSink;
}

/// Spans the whole client area beneath the panels. Its framebuffer keeps colour, depth and stencil
/// from one frame to the next, so that a frame may paint only what changed.
class ViewSurface : public QOpenGLWidget {
    Q_OBJECT
public:
    /// What a frame draws over the scene, asked at each frame: the preview of an add, or null.
    using PreviewSource = std::function<const core::TElement*()>;

    /// Draws state's scene in its view and repaints, or compiles first, at each of its changes;
    /// state must outlive the surface's context or its lists be released first (release).
    ViewSurface(QWidget* parent, SceneState& state);
    ~ViewSurface() override;

    /// The pixel format the surface asks for: RGB 8-8-8, no alpha, depth 32, stencil 8, double buffered.
    void setup_pixel_format();

    /// The view a frame is drawn in now: the state's viewport, projection and camera on this
    /// surface's logical size and present pixel ratio.
    core::FrameView frame_view() const;

    /// Compiles the scene (list 1 and what changed) with the context current; without a context
    /// the first showing compiles.
    void build_scene();

    /// Compiles the own lists of elements [from, to) of a scene not shown yet, with the context
    /// current; those the next build_scene does not find in the scene it shows are deleted then.
    void compile_elements(core::Scene& scene, std::size_t from, std::size_t to, core::ElementsAhead* ahead = nullptr);

    /// Releases what the context holds (the lists) and forgets the context: before the scene
    /// goes, and when the surface replaces or drops its context.
    void release();

    /// Runs work with the context current, on a sink for the surface's present pixel ratio; does
    /// nothing while there is no context.
    void with_context(const std::function<void(gl::GlSink&)>& work);

    /// Whether the context exists and holds the scene's lists.
    bool has_context() const { return RC_ != nullptr; }

    /// How long after a frame with lighter forms the still frame follows, when nothing moves on.
    static constexpr int kSettleMs = 300;

    /// Whether the frame on the surface is the still frame of its view (false while a lighter
    /// frame drawn in motion waits for the still one).
    bool exact() const { return renderer_.exact(); }

    /// Frames painted so far.
    int frames() const { return frames_; }

    /// What the last frame drew: the whole scene, or some elements over the frame before it.
    const core::RedrawPlan& last_frame() const { return renderer_.last_frame(); }

    /// The renderer that draws here, for pictures drawn in the surface's context.
    const gl::Renderer& renderer() const { return renderer_; }

    /// The scene as drawn here, with what the compilations keep in its elements (lists, surface
    /// points): for another renderer drawing in this context. Its model changes through the state.
    core::Scene& drawn_scene() { return scene_; }

    /// Where each frame asks for the element it draws over the scene (gl/preview_layer.h).
    void set_preview_source(PreviewSource source) { preview_source_ = std::move(source); }
    /// Whether the frame on the surface has a preview drawn over it.
    bool preview_shown() const { return preview_.shown(); }
    /// The frame as grabFramebuffer gives it, without a preview over it: the scene alone, for
    /// pictures. A preview comes back with the next frame.
    QImage grab_scene();

signals:
    void frame_drawn();
    /// A handled mouse button (left, right, middle) pressed over the surface; held: all held now.
    void mouse_down(Qt::MouseButton button, Qt::MouseButtons held, int X, int Y, Qt::KeyboardModifiers modifiers);
    void mouse_move(Qt::MouseButtons held, int X, int Y);
    void mouse_up(Qt::MouseButton button, int X, int Y);
    /// The left button double-clicked over the surface.
    void double_click(int X, int Y);
    /// The wheel turned over the surface at (X, Y): angle in eighths of a degree, pixels from touchpads that
    /// report them (the vertical parts; positive away from the user).
    void wheel(int angle, int pixels, int X, int Y);

protected:
    void initializeGL() override;
    void paintGL() override;
    void mousePressEvent(QMouseEvent* e) override;
    void mouseMoveEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;
    void mouseDoubleClickEvent(QMouseEvent* e) override;
    void wheelEvent(QWheelEvent* e) override;

private:
    /// Draws one frame through the renderer.
    void draw_scene();
    /// The scene changed as what says: compiled (for colours alone, list 1 alone), then repainted.
    void scene_changed(SceneChange what);

    SceneState& state_;
    core::Scene& scene_;  ///< the state's, with what the compilations keep in its elements
    gl::Renderer renderer_;
    QOpenGLContext* RC_ = nullptr;  ///< the context while it holds the lists
    int frames_ = 0;
    QTimer settle_;  ///< runs from a lighter frame to the still frame after it
    gl::PreviewLayer preview_;
    PreviewSource preview_source_;
    bool scene_only_ = false;  ///< the frame being drawn is for a picture: no preview
};

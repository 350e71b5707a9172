#include "gui/view_surface.h"

#include "gl/gl_sink.h"
#include "gui/platform/mouse_buttons.h"
#include "gui/scene_state.h"

#include <QMouseEvent>
#include <QOpenGLContext>
#include <QSurfaceFormat>
#include <QWheelEvent>

ViewSurface::ViewSurface(QWidget* parent, SceneState& state)
    : QOpenGLWidget(parent), state_(state), scene_(state.drawn_scene())
{
    setObjectName(QStringLiteral("view"));
    setMouseTracking(true);
    // A click in the view takes the keys out of a field; Tab never stops here.
    setFocusPolicy(Qt::ClickFocus);
    // Frames start from what the last one left; a frame drawn afresh clears.
    setUpdateBehavior(QOpenGLWidget::PartialUpdate);
    // A new framebuffer (a resize, another pixel ratio) starts cleared: the next frame draws afresh.
    connect(this, &QOpenGLWidget::resized, this, [this] {
        renderer_.forget();
        preview_.forget();
    });
    // A frame drawn lighter while the view moved is followed by the still frame once it stops:
    // each moving frame starts the wait again.
    settle_.setSingleShot(true);
    settle_.setInterval(kSettleMs);
    connect(&settle_, &QTimer::timeout, this, [this] { update(); });
    setup_pixel_format();
    // What the picture depends on: the view repaints, the scene compiles first.
    connect(&state, &SceneState::camera_changed, this, qOverload<>(&QWidget::update));
    connect(&state, &SceneState::view_changed, this, qOverload<>(&QWidget::update));
    connect(&state, &SceneState::scene_changed, this, &ViewSurface::scene_changed);
    connect(&state, &SceneState::replaced, this, [this] { scene_changed(SceneChange::geometry); });
}

void ViewSurface::scene_changed(SceneChange what)
{
    if (what == SceneChange::geometry) {
        build_scene();
    } else if (RC_) {
        makeCurrent();
        renderer_.recolour(scene_, devicePixelRatioF());
        doneCurrent();
    }
    update();
}

ViewSurface::~ViewSurface()
{
    // The window releases the lists while its scene lives; only the connection is left to cut.
    if (RC_)
        QObject::disconnect(RC_, nullptr, this, nullptr);
}

void ViewSurface::setup_pixel_format()
{
    QSurfaceFormat f;
    f.setRenderableType(QSurfaceFormat::OpenGL);
    f.setProfile(QSurfaceFormat::CompatibilityProfile);
    f.setSwapBehavior(QSurfaceFormat::DoubleBuffer);
    f.setRedBufferSize(8);
    f.setGreenBufferSize(8);
    f.setBlueBufferSize(8);
    f.setAlphaBufferSize(0);
    f.setDepthBufferSize(32);
    // The element ids a frame keeps per pixel, for frames that paint only what changed.
    f.setStencilBufferSize(8);
    setFormat(f);
}

core::FrameView ViewSurface::frame_view() const
{
    core::FrameView f = state_.view();
    f.surface_w = width();
    f.surface_h = height();
    f.pixel_ratio = devicePixelRatioF();
    return f;
}

void ViewSurface::initializeGL()
{
    RC_ = context();
    // The surface may replace its context (a new screen): the lists go with it and are compiled
    // again in the new one, and the framebuffer goes with its kept frame.
    connect(RC_, &QOpenGLContext::aboutToBeDestroyed, this, &ViewSurface::release);
    renderer_.initialize(scene_, devicePixelRatioF());
}

void ViewSurface::paintGL()
{
    ++frames_;
    draw_scene();
    emit frame_drawn();
}

void ViewSurface::draw_scene()
{
    // The renderer finds the framebuffer as it left it, and a preview goes over what it drew.
    preview_.take_back();
    const core::FrameView view = frame_view();
    const core::RedrawPlan& drawn = renderer_.paint(scene_, view);
    preview_.after_frame(view, preview_source_ && !scene_only_ ? preview_source_() : nullptr, drawn.drew());
    if (renderer_.exact())
        settle_.stop();
    else
        settle_.start();
}

void ViewSurface::build_scene()
{
    if (!RC_)
        return;
    makeCurrent();
    renderer_.compile(scene_, devicePixelRatioF());
    doneCurrent();
}

void ViewSurface::compile_elements(core::Scene& scene, std::size_t from, std::size_t to, core::ElementsAhead* ahead)
{
    if (!RC_)
        return;
    makeCurrent();
    renderer_.compile_elements(scene, from, to, devicePixelRatioF(), ahead);
    doneCurrent();
}

void ViewSurface::release()
{
    if (!RC_)
        return;
    QObject::disconnect(RC_, nullptr, this, nullptr);
    makeCurrent();
    renderer_.release(scene_);
    doneCurrent();
    preview_.forget();
    RC_ = nullptr;
}

QImage ViewSurface::grab_scene()
{
    const bool had_preview = preview_.shown();
    scene_only_ = true;
    QImage image = grabFramebuffer();
    scene_only_ = false;
    if (had_preview)
        update();
    return image;
}

void ViewSurface::with_context(const std::function<void(gl::GlSink&)>& work)
{
    if (!RC_)
        return;
    makeCurrent();
    gl::GlSink sink(devicePixelRatioF());
    work(sink);
    doneCurrent();
}

void ViewSurface::mousePressEvent(QMouseEvent* e)
{
    if (!platform::answered_button(e->button()))
        return;
    const QPoint p = e->position().toPoint();
    emit mouse_down(e->button(), e->buttons(), p.x(), p.y(), e->modifiers());
}

void ViewSurface::mouseMoveEvent(QMouseEvent* e)
{
    const QPoint p = e->position().toPoint();
    emit mouse_move(e->buttons(), p.x(), p.y());
}

void ViewSurface::mouseReleaseEvent(QMouseEvent* e)
{
    if (!platform::answered_button(e->button()))
        return;
    const QPoint p = e->position().toPoint();
    emit mouse_up(e->button(), p.x(), p.y());
}

void ViewSurface::mouseDoubleClickEvent(QMouseEvent* e)
{
    // The second click's press came before this as a plain press: only the double-click is new.
    if (e->button() == Qt::LeftButton) {
        const QPoint p = e->position().toPoint();
        emit double_click(p.x(), p.y());
    }
}

void ViewSurface::wheelEvent(QWheelEvent* e)
{
    e->accept();
    const QPoint p = e->position().toPoint();
    emit wheel(e->angleDelta().y(), e->pixelDelta().y(), p.x(), p.y());
}

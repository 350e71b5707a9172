#include "gui/main_gl.h"

#include "core/compile.h"
#include "core/projection.h"
#include "gl/gl_sink.h"
#include "gui/u_add.h"

#include "gui/platform/accessible.h"
#include "gui/platform/bit_button.h"
#include "gui/platform/form_font.h"
#include "gui/platform/key_preview.h"
#include "gui/platform/panel.h"
#include "gui/platform/speed_button.h"
#include "gui/platform/spin_edit.h"
#include "gui/platform/timer.h"

#include <QCloseEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QOpenGLContext>
#include <QPushButton>
#include <QSurfaceFormat>

#include <algorithm>
#include <functional>

Tdemo_gl* demo_gl = nullptr;
bool add_pending = false;

namespace {

using platform::Glyph;

// The step-command speed buttons along the top panel.
struct StepButton {
    platform::SpeedButton* Tdemo_gl::*field;
    const char* name;
    Glyph glyph;
    int left;
    std::int32_t mode;
    const char* command;  // what a screen reader calls it
    const char* tip;      // what the tooltip adds: the step in words and the key
};

const StepButton kStepButtons[] = {
    {&Tdemo_gl::sb_left, "sb_left", Glyph::ArrowLeft, 6, core::mode_left, "Сдвиг влево",
     "Сдвинуть вид влево на «Шаг». Клавиша: стрелка влево"},
    {&Tdemo_gl::sb_right, "sb_right", Glyph::ArrowRight, 38, core::mode_right, "Сдвиг вправо",
     "Сдвинуть вид вправо на «Шаг». Клавиша: стрелка вправо"},
    {&Tdemo_gl::sb_up, "sb_up", Glyph::ArrowUp, 70, core::mode_up, "Сдвиг вверх",
     "Сдвинуть вид вверх на «Шаг». Клавиша: стрелка вверх"},
    {&Tdemo_gl::sb_down, "sb_down", Glyph::ArrowDown, 102, core::mode_down, "Сдвиг вниз",
     "Сдвинуть вид вниз на «Шаг». Клавиша: стрелка вниз"},
    {&Tdemo_gl::sb_to, "sb_to", Glyph::ZoomIn, 134, core::mode_to, "Приблизить",
     "Приблизить вид на «Шаг». Клавиша: Delete"},
    {&Tdemo_gl::sb_from, "sb_from", Glyph::ZoomOut, 166, core::mode_from, "Отдалить",
     "Отдалить вид на «Шаг». Клавиша: Insert"},
    {&Tdemo_gl::sb_arxp, "sb_arxp", Glyph::HandDown, 238, core::mode_arxp, "Поворот вокруг оси X в плюс",
     "Повернуть вокруг оси X в плюс на «Угол», до целого градуса. Клавиша: Home"},
    {&Tdemo_gl::sb_arxm, "sb_arxm", Glyph::HandUp, 270, core::mode_arxm, "Поворот вокруг оси X в минус",
     "Повернуть вокруг оси X в минус на «Угол». Клавиша: Page Up"},
    {&Tdemo_gl::sb_aryp, "sb_aryp", Glyph::HandLeft, 302, core::mode_aryp, "Поворот вокруг оси Y в плюс",
     "Повернуть вокруг вертикальной оси в плюс на «Угол». Клавиша: End"},
    {&Tdemo_gl::sb_arym, "sb_arym", Glyph::HandRight, 334, core::mode_arym, "Поворот вокруг оси Y в минус",
     "Повернуть вокруг вертикальной оси в минус на «Угол». Клавиша: Page Down"},
};

// The readout labels of the right panel; each shows its own name until first written.
struct Readout {
    QLabel* Tdemo_gl::*field;
    const char* name;
    QRect geometry;
    const char* shows;  // what a screen reader calls it; the number is its value
};

const Readout kReadouts[] = {
    {&Tdemo_gl::l_z, "l_z", {12, 108, 13, 13}, "Расстояние"},
    {&Tdemo_gl::l_x, "l_x", {52, 112, 13, 13}, "Смещение мыши от центра по X"},
    {&Tdemo_gl::l_y, "l_y", {84, 110, 13, 13}, "Смещение мыши от центра по Y"},
    {&Tdemo_gl::l_x1, "l_x1", {16, 136, 19, 13}, "Опорная точка 1, X"},
    {&Tdemo_gl::l_y1, "l_y1", {78, 136, 19, 13}, "Опорная точка 1, Y"},
    {&Tdemo_gl::l_x2, "l_x2", {16, 168, 19, 13}, "Угол поворота вокруг оси X"},
    {&Tdemo_gl::l_y2, "l_y2", {80, 170, 19, 13}, "Угол поворота вокруг оси Y"},
    {&Tdemo_gl::l_x3, "l_x3", {16, 200, 19, 13}, "Опорная точка 2, X"},
    {&Tdemo_gl::l_y3, "l_y3", {80, 200, 19, 13}, "Опорная точка 2, Y"},
};

template <typename W>
W* named(W* w, const char* name, QRect geometry)
{
    w->setObjectName(QString::fromLatin1(name));
    w->setGeometry(geometry);
    return w;
}

// The buttons the window's mouse handlers answer to; others (back, forward, ...) do nothing.
bool handled_button(Qt::MouseButton b)
{
    return b == Qt::LeftButton || b == Qt::RightButton || b == Qt::MiddleButton;
}

// Labels size themselves to their text, keeping their top-left corner.
void set_caption(QLabel* label, const QString& text)
{
    label->setText(text);
    label->resize(label->sizeHint());
}

void show_number(QLabel* label, qint64 value)
{
    set_caption(label, QString::number(value));
}

}  // namespace

// ---- the client surface ----------------------------------------------------------------------

ViewSurface::ViewSurface(Tdemo_gl* form) : QOpenGLWidget(form), form_(form)
{
    setObjectName(QStringLiteral("view"));
    setMouseTracking(true);
    setFocusPolicy(Qt::NoFocus);
    // Frames start from what the last one left; draw_scene clears when it draws afresh.
    setUpdateBehavior(QOpenGLWidget::PartialUpdate);
}

void ViewSurface::initializeGL()
{
    form_->initialize_context();
}

void ViewSurface::paintGL()
{
    ++frames_;
    form_->draw_scene();
    emit frame_drawn();
}

void ViewSurface::mousePressEvent(QMouseEvent* e)
{
    if (!handled_button(e->button()))
        return;
    const QPoint p = e->position().toPoint();
    form_->FormMouseDown(e->button(), e->buttons(), p.x(), p.y());
}

void ViewSurface::mouseMoveEvent(QMouseEvent* e)
{
    const QPoint p = e->position().toPoint();
    form_->FormMouseMove(e->buttons(), p.x(), p.y());
}

void ViewSurface::mouseReleaseEvent(QMouseEvent* e)
{
    if (!handled_button(e->button()))
        return;
    const QPoint p = e->position().toPoint();
    form_->FormMouseUp(e->button(), p.x(), p.y());
}

// ---- the window ------------------------------------------------------------------------------

Tdemo_gl::Tdemo_gl(QWidget* parent) : QWidget(parent)
{
    // The program-wide reference is valid before the creation handler runs.
    demo_gl = this;
    build_layout();
    FormCreate();
}

Tdemo_gl::~Tdemo_gl()
{
    FormDestroy();
    if (demo_gl == this)
        demo_gl = nullptr;
}

void Tdemo_gl::build_layout()
{
    // Every control is also named for screen readers; nothing of that shows on screen.
    platform::install_accessibility();
    setObjectName(QStringLiteral("demo_gl"));
    setWindowTitle(QStringLiteral("Демонстрация"));
    // A plain top-level widget is exposed as a filler; screen readers look for a window to follow.
    platform::set_accessible_role(this, QAccessible::Window);
    setFont(platform::form_font());
    resize(577, 376);
    move(159, 168);

    DC = new ViewSurface(this);
    // A new framebuffer (a resize, another pixel ratio) starts cleared: the next frame draws afresh.
    connect(DC, &QOpenGLWidget::resized, this, [this] { redraw_.forget(); });
    platform::set_accessible_role(DC, QAccessible::Canvas);
    DC->setAccessibleName(QStringLiteral("Вид сцены"));
    DC->setAccessibleDescription(
        QStringLiteral("Перетаскивание правой кнопкой мыши поворачивает вид, щелчок левой "
                       "выбирает элемент, а после «Добавить» присоединяет новый."));

    Panel_status = named(new platform::Panel(this, platform::Align::Bottom), "Panel_status", {0, 346, 577, 30});
    panel_button = named(new platform::Panel(this, platform::Align::Right), "panel_button", {446, 31, 131, 315});
    Panel_rotate = named(new platform::Panel(this, platform::Align::Top), "Panel_rotate", {0, 0, 577, 31});
    platform::set_accessible_role(Panel_status, QAccessible::StatusBar);
    // The surface spans the client area beneath the panels; the view is the part between them.
    platform::set_accessible_area(DC, [this] {
        return QRect(QPoint(0, Panel_rotate->height()), QPoint(panel_button->x() - 1, Panel_status->y() - 1));
    });
    Panel_status->setAccessibleDescription(QStringLiteral("Строка состояния"));

    Timer = new platform::Timer(this, 200, false);
    Timer->setObjectName(QStringLiteral("Timer"));
    Timer_dop = new platform::Timer(this, 200, true);
    Timer_dop->setObjectName(QStringLiteral("Timer_dop"));

    Button1 = named(new QPushButton(QStringLiteral("Таймер вкл/выкл"), panel_button), "Button1", {4, 6, 119, 25});
    platform::expose_as_switch(Button1, [this] { return Timer->enabled(); });
    bb_cansel = named(new platform::BitButton(panel_button, QStringLiteral("Закрыть"), Glyph::CloseCheck), "bb_cansel",
                      {26, 281, 81, 25});
    Label1 = named(new QLabel(panel_button), "Label1", {8, 44, 20, 13});
    set_caption(Label1, QStringLiteral("Шаг"));
    se_shag = named(new platform::SpinEdit(panel_button, 0, 0, 1), "se_shag", {62, 38, 61, 22});
    Label2 = named(new QLabel(panel_button), "Label2", {8, 74, 25, 13});
    set_caption(Label2, QStringLiteral("Угол"));
    se_ugol = named(new platform::SpinEdit(panel_button, 1, 90, 1), "se_ugol", {62, 70, 59, 22});
    Label1->setBuddy(se_shag);
    Label2->setBuddy(se_ugol);
    for (const Readout& r : kReadouts) {
        QLabel* label = named(new QLabel(panel_button), r.name, r.geometry);
        platform::expose_as_readout(label, QString::fromUtf8(r.shows));
        set_caption(label, QString::fromLatin1(r.name));
        this->*r.field = label;
    }
    Button2 = named(new QPushButton(QStringLiteral("Выровнять"), panel_button), "Button2", {26, 248, 79, 25});
    Button2->setAccessibleDescription(QStringLiteral("Повороты и сдвиг в ноль, расстояние остаётся"));
    Button2->setToolTip(
        QStringLiteral("Выровнять вид: повороты и сдвиг в ноль, расстояние остаётся "
                       "(с клавиатуры: Tab до кнопки, затем пробел)"));
    Button1->setToolTip(
        QStringLiteral("Включить или выключить вращение вида "
                       "(с клавиатуры: Tab до кнопки, затем пробел)"));
    bb_cansel->setAccessibleDescription(QStringLiteral("Закрывает программу"));

    for (const StepButton& b : kStepButtons) {
        auto* button = named(new platform::SpeedButton(Panel_rotate, b.glyph), b.name, {b.left, 2, 25, 25});
        this->*b.field = button;
        button->setAccessibleName(QString::fromUtf8(b.command));
        button->setToolTip(QString::fromUtf8(b.tip) + QStringLiteral(" (удерживайте, чтобы повторять)"));
        const std::int32_t mode = b.mode;
        connect(button, &platform::SpeedButton::mouse_down, this, [this, mode] { step_button_down(mode); });
        connect(button, &platform::SpeedButton::mouse_up, this, [this] { step_button_up(); });
    }
    sb_del = named(new platform::SpeedButton(Panel_rotate, Glyph::Remove), "sb_del", {390, 4, 25, 25});
    sb_del->set_hint(QStringLiteral("Удалить текущий елемент"));
    sb_del->setAccessibleName(QStringLiteral("Удалить выбранный элемент"));
    sb_del->setToolTip(QStringLiteral("Удалить выбранный (красный) элемент"));
    sb_del->setAccessibleDescription(QStringLiteral("Удаляет выбранный элемент"));
    sb_add = named(new platform::SpeedButton(Panel_rotate, Glyph::Add), "sb_add", {424, 4, 25, 25});
    sb_add->setAccessibleName(QStringLiteral("Добавить элемент"));
    sb_add->setToolTip(
        QStringLiteral("Добавить элемент: выбрать его вид, размеры и цвет, затем щёлкнуть точку поверхности"));
    sb_add->setAccessibleDescription(
        QStringLiteral("Открывает окно «Добавление элемента»; новый элемент "
                       "присоединяется следующим щелчком по поверхности"));

    // The window shrinks no further than keeps every control whole: the top row with the margin it
    // starts with on its right as well, and the right column above the status line.
    const QRect row = Panel_rotate->childrenRect();
    const QRect column = panel_button->childrenRect();
    setMinimumSize(std::max(row.right() + 1 + row.left(), column.width()),
                   Panel_rotate->height() + column.bottom() + 1 + row.left() + Panel_status->height());

    // Tab goes down the right panel as the controls stand there.
    setTabOrder(Button1, se_shag);
    setTabOrder(se_shag, se_ugol);
    setTabOrder(se_ugol, Button2);
    setTabOrder(Button2, bb_cansel);

    connect(panel_button, &platform::Panel::resized, this, &Tdemo_gl::FormResize);
    connect(Button1, &QPushButton::clicked, this, &Tdemo_gl::Button1Click);
    connect(Button2, &QPushButton::clicked, this, &Tdemo_gl::Button2Click);
    connect(bb_cansel, &QPushButton::clicked, this, &Tdemo_gl::bb_canselClick);
    connect(sb_del, &platform::SpeedButton::clicked, this, &Tdemo_gl::sb_delClick);
    connect(sb_add, &platform::SpeedButton::clicked, this, &Tdemo_gl::sb_addClick);
    connect(Timer, &platform::Timer::tick, this, &Tdemo_gl::TimerTimer);
    connect(Timer_dop, &platform::Timer::tick, this, &Tdemo_gl::Timer_dopTimer);

    key_preview_ = std::make_unique<platform::KeyPreview>(
        this, [this](QKeyEvent* e) { FormKeyDown(virtual_key(e->key())); },
        [this](QKeyEvent* e) {
            // A held key's auto-repeat comes as release and press pairs: only the real release counts.
            if (!e->isAutoRepeat())
                FormKeyUp(virtual_key(e->key()));
        });
}

void Tdemo_gl::FormCreate()
{
    add_pending = false;
    drag.dragging = false;
    vp = {};
    camera = core::Camera{};  // angles 30, 30; shifts 0, 0, -350
    move_mode = 0;
    setup_pixel_format();
    // The context comes with the surface's first showing, where lighting and the first compilation
    // follow (initialize_context); the scene itself needs no context.
    create_list();
    Timer->set_enabled(false);
}

void Tdemo_gl::setup_pixel_format()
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
    DC->setFormat(f);
    pixel_format = {};
}

void Tdemo_gl::initialize_context()
{
    RC = DC->context();
    redraw_.forget();
    // The surface may replace its context (a new screen): the lists go with it and are compiled
    // again in the new one, and the framebuffer goes with its kept frame.
    connect(RC, &QOpenGLContext::aboutToBeDestroyed, this, &Tdemo_gl::release_context);

    // Take the format actually given.
    const QSurfaceFormat given = RC->format();
    pixel_format = core::given_pixel_format(given.redBufferSize(), given.greenBufferSize(), given.blueBufferSize());

    init_lighting();
    gl::reserve_scene_list();
    gl::GlSink sink(DC->devicePixelRatioF());
    compile_scene(sink);
}

void Tdemo_gl::release_context()
{
    if (!RC)
        return;
    QObject::disconnect(RC, nullptr, this, nullptr);
    with_context([this](gl::GlSink& sink) {
        core::release_lists(sink, elements);
        sink.delete_list(core::kSceneList);
    });
    RC = nullptr;
    redraw_.forget();
}

void Tdemo_gl::FormDestroy()
{
    if (destroyed_)
        return;
    destroyed_ = true;
    Timer->set_enabled(false);
    Timer_dop->set_enabled(false);
    release_context();
}

void Tdemo_gl::FormActivate()
{
    request_repaint();
}

void Tdemo_gl::bb_canselClick()
{
    demo_gl->close();
}

void Tdemo_gl::init_lighting()
{
    gl::init_lighting();
}

void Tdemo_gl::create_list()
{
    camera.shift_z = core::create_list(elements);
}

void Tdemo_gl::build_scene()
{
    // Without a context the first showing compiles.
    with_context([this](gl::GlSink& sink) { compile_scene(sink); });
}

void Tdemo_gl::compile_scene(gl::GlSink& sink)
{
    core::build_scene(sink, elements);
    compiled_ratio_ = sink.pixel_ratio();
}

void Tdemo_gl::with_context(const std::function<void(gl::GlSink&)>& work)
{
    if (!RC)
        return;
    DC->makeCurrent();
    gl::GlSink sink(DC->devicePixelRatioF());
    work(sink);
    DC->doneCurrent();
}

void Tdemo_gl::draw_scene()
{
    const double ratio = DC->devicePixelRatioF();
    if (ratio != compiled_ratio_) {
        // Moved to a screen of another pixel ratio: the axes' stipple is compiled into list 1.
        gl::GlSink sink(ratio);
        compile_scene(sink);
    }
    // When only colours changed since the last frame, only the recoloured elements are painted
    // again over it; anything else draws afresh.
    const core::FrameSetting setting = frame_setting(gl::keeps_ids());
    last_frame_ = redraw_.plan(elements, setting);
    if (last_frame_.full)
        gl::draw_scene(vp, projection, camera, ratio);
    else
        gl::redraw_elements(vp, projection, camera, ratio, elements, last_frame_);
    redraw_.drawn(elements, setting);
}

core::FrameView Tdemo_gl::frame_view() const
{
    return {vp, projection, DC->height()};
}

core::FrameSetting Tdemo_gl::frame_setting(bool ids_kept) const
{
    const double ratio = DC->devicePixelRatioF();
    // The framebuffer's size as the surface makes it.
    const QSize device = DC->size() * ratio;
    return {vp, projection, camera, ratio, device.width(), device.height(), ids_kept};
}

void Tdemo_gl::request_repaint()
{
    DC->update();
}

void Tdemo_gl::FormResize()
{
    vp = core::compute_viewport(Panel_status->y(), Panel_status->height(), Panel_rotate->height(), panel_button->x());
    projection = core::make_projection(vp, camera.shift_z);
    request_repaint();
}

void Tdemo_gl::resizeEvent(QResizeEvent* e)
{
    QWidget::resizeEvent(e);
    DC->setGeometry(rect());
    platform::align_panels(size(), Panel_rotate, Panel_status, panel_button);
    FormResize();
}

void Tdemo_gl::changeEvent(QEvent* e)
{
    QWidget::changeEvent(e);
    if (e->type() == QEvent::ActivationChange && isActiveWindow())
        FormActivate();
}

void Tdemo_gl::closeEvent(QCloseEvent* e)
{
    Timer->set_enabled(false);
    e->accept();
}

// ---- navigation ------------------------------------------------------------------------------

void Tdemo_gl::move_all()
{
    if (Timer->enabled() || !Timer_dop->enabled())
        return;
    const std::int32_t step = core::is_angular(move_mode) ? se_ugol->read_value() : se_shag->read_value();
    core::apply_step(camera, move_mode, step);
    if (core::is_zoom(move_mode))
        show_number(l_z, core::distance_readout(camera.shift_z));
    request_repaint();
    set_label();
}

void Tdemo_gl::step_button_down(std::int32_t mode)
{
    move_mode = mode;
    Timer_dop->set_enabled(true);
    move_all();
}

void Tdemo_gl::step_button_up()
{
    Timer_dop->set_enabled(false);
}

void Tdemo_gl::Timer_dopTimer()
{
    move_all();
}

int Tdemo_gl::virtual_key(int qt_key)
{
    switch (qt_key) {
        case Qt::Key_Left: return core::vk_left;
        case Qt::Key_Up: return core::vk_up;
        case Qt::Key_Right: return core::vk_right;
        case Qt::Key_Down: return core::vk_down;
        case Qt::Key_Delete: return core::vk_delete;
        case Qt::Key_Insert: return core::vk_insert;
        case Qt::Key_Home: return core::vk_home;
        case Qt::Key_PageUp: return core::vk_page_up;
        case Qt::Key_End: return core::vk_end;
        case Qt::Key_PageDown: return core::vk_page_down;
        default: return core::vk_none;
    }
}

void Tdemo_gl::FormKeyDown(int key)
{
    if (const std::int32_t mode = core::key_move_mode(key)) {
        step_button_down(mode);
        return;
    }
    move_all();
}

void Tdemo_gl::FormKeyUp(int key)
{
    if (core::key_move_mode(key))
        step_button_up();
}

void Tdemo_gl::TimerTimer()
{
    core::animation_tick(camera);
    request_repaint();
}

void Tdemo_gl::Button1Click()
{
    Timer->set_enabled(!Timer->enabled());
}

void Tdemo_gl::Button2Click()
{
    core::level(camera);
    request_repaint();
}

void Tdemo_gl::FormMouseDown(Qt::MouseButton button, Qt::MouseButtons held, int X, int Y)
{
    Q_UNUSED(button);
    core::drag_press(drag, vp, X, Y, held.testFlag(Qt::LeftButton), Timer->enabled());
}

void Tdemo_gl::FormMouseMove(Qt::MouseButtons held, int X, int Y)
{
    const core::Offset m = core::mouse_offset(vp, X, Y);
    show_number(l_x, m.x);
    show_number(l_y, m.y);
    if (core::drag_move(drag, camera, vp, X, Y, held.testFlag(Qt::LeftButton)))
        request_repaint();
}

void Tdemo_gl::FormMouseUp(Qt::MouseButton button, int X, int Y)
{
    if (button == Qt::RightButton) {
        drag.dragging = false;
        return;
    }
    set_active(X, Y);
}

// ---- readouts, picking, editing --------------------------------------------------------------

void Tdemo_gl::set_label()
{
    const core::Readouts r = core::set_label(camera, elements.bounds, vp.vp_h);
    show_number(l_x1, r.ref1.x);
    show_number(l_y1, r.ref1.y);
    show_number(l_x2, r.ax);
    show_number(l_y2, r.ay);
    show_number(l_x3, r.ref2.x);
    show_number(l_y3, r.ref2.y);
}

void Tdemo_gl::set_active(int X, int Y)
{
    const core::AddRequest request = Form_add ? Form_add->request() : core::AddRequest{};
    const core::Sight sight(elements, camera, frame_view());
    const core::PickOutcome outcome =
        core::set_active(elements, camera, vp, X, Y, add_pending ? &request : nullptr, sight);
    add_pending = false;
    show_add_state();
    Panel_status->show_message(add_result_text(outcome, request));
    build_scene();
    request_repaint();
}

void Tdemo_gl::sb_delClick()
{
    bool deleted = false;
    with_context([&](gl::GlSink& sink) { deleted = core::delete_active(elements, sink); });
    if (!deleted)
        return;
    build_scene();
    request_repaint();
}

void Tdemo_gl::sb_addClick()
{
    if (Form_add && Form_add->exec() == platform::modal_ok)
        add_pending = true;
    show_add_state();
}

void Tdemo_gl::show_add_state()
{
    if (add_pending)
        DC->setCursor(Qt::CrossCursor);
    else
        DC->unsetCursor();
    Panel_status->set_text(add_pending ? add_waiting_text() : QString());
}

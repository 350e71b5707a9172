#include "gui/main_gl.h"

#include "core/commands.h"
#include "core/compile.h"
#include "core/describe.h"
#include "core/framing.h"
#include "core/history.h"
#include "core/picking.h"
#include "core/projection.h"
#include "core/readouts.h"
#include "core/window_place.h"
#include "gl/gl_sink.h"
#include "gui/command_actions.h"
#include "gui/document.h"
#include "gui/export_actions.h"
#include "gui/help_window.h"
#include "gui/key_bindings.h"
#include "gui/recent_files.h"
#include "gui/u_add.h"
#include "gui/view_menu.h"

#include "gui/platform/accessible.h"
#include "gui/platform/bit_button.h"
#include "gui/platform/form_font.h"
#include "gui/platform/key_preview.h"
#include "gui/platform/panel.h"
#include "gui/platform/speed_button.h"
#include "gui/platform/spin_edit.h"
#include "gui/platform/timer.h"

#include <QAction>
#include <QCloseEvent>
#include <QFileInfo>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QScreen>

#include <algorithm>

// Set by the constructor before any control is built and cleared by the destructor. bb_canselClick
// closes the window through it, so it must point to a live window while the controls can send
// clicks.
Tdemo_gl* demo_gl = nullptr;
// Raised only by an accepted dialog in sb_addClick. The next click, Escape and a change of scene
// drop it, and each of them calls show_add_state so that cursor and prompt follow.
bool add_pending = false;

namespace {

using platform::Glyph;

// The step-command speed buttons along the top panel.
struct StepButton {
    platform::SpeedButton* Tdemo_gl::*field;
    const char* name;
    Glyph glyph;
    int left;
    core::MoveMode mode;  // its command's row gives its name and its tooltip
};

const StepButton kStepButtons[] = {
    {&Tdemo_gl::sb_left, "sb_left", Glyph::ArrowLeft, 6, core::mode_left},
    {&Tdemo_gl::sb_right, "sb_right", Glyph::ArrowRight, 38, core::mode_right},
    {&Tdemo_gl::sb_up, "sb_up", Glyph::ArrowUp, 70, core::mode_up},
    {&Tdemo_gl::sb_down, "sb_down", Glyph::ArrowDown, 102, core::mode_down},
    {&Tdemo_gl::sb_to, "sb_to", Glyph::ZoomIn, 134, core::mode_to},
    {&Tdemo_gl::sb_from, "sb_from", Glyph::ZoomOut, 166, core::mode_from},
    {&Tdemo_gl::sb_arxp, "sb_arxp", Glyph::HandDown, 238, core::mode_arxp},
    {&Tdemo_gl::sb_arxm, "sb_arxm", Glyph::HandUp, 270, core::mode_arxm},
    {&Tdemo_gl::sb_aryp, "sb_aryp", Glyph::HandLeft, 302, core::mode_aryp},
    {&Tdemo_gl::sb_arym, "sb_arym", Glyph::HandRight, 334, core::mode_arym},
};

// The readout labels of the right panel; each shows its own name until first written.
struct Readout {
    QLabel* Tdemo_gl::*field;
    const char* name;
    // Only the top-left corner lasts: set_caption resizes the label as soon as a text is written.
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

// Returns the widget it was given with its type kept, so a control can be made, named, placed and
// stored in one expression. The geometry is relative to the widget's parent, not to the window.
template <typename W>
W* named(W* w, const char* name, QRect geometry)
{
    w->setObjectName(QString::fromLatin1(name));
    w->setGeometry(geometry);
    return w;
}

// Labels size themselves to their text, keeping their top-left corner.
void set_caption(QLabel* label, const QString& text)
{
    label->setText(text);
    // No layout manages these labels, so without this a longer number, say -350 after a
    // two-character name, would be cut off at the old width.
    label->resize(label->sizeHint());
}

void show_number(QLabel* label, qint64 value)
{
    set_caption(label, QString::number(value));
}

}  // namespace

QString add_waiting_text()
{
    return QStringLiteral("Щёлкните точку на поверхности элемента: новый элемент начнётся в ней.");
}

QString add_cancelled_text()
{
    return QStringLiteral("Добавление отменено: новый элемент не присоединён.");
}

QString add_missed_text()
{
    return QStringLiteral("Добавление отменено: щелчок мимо поверхности");
}

QString add_result_text(const core::ClickResult& click)
{
    if (click.outcome != core::PickOutcome::Refused)
        return {};
    return refusal_text(click.refusal);
}

QString refusal_text(core::Refusal refusal, bool changing)
{
    const QString what = changing ? QStringLiteral("Элемент не изменён: ") : QStringLiteral("Элемент не добавлен: ");
    switch (refusal) {
        case core::Refusal::height_zero: return what + QStringLiteral("при высоте 0 у него не было бы поверхности.");
        case core::Refusal::hemisphere_radius_zero:
            return what + QStringLiteral("у полусферы радиуса 0 не было бы поверхности.");
        case core::Refusal::none:
        case core::Refusal::no_point:
        case core::Refusal::no_direction: break;
    }
    // Without a point to stand on the element has no direction either: one sentence says both.
    return what + QStringLiteral("в этой точке у поверхности нет направления, вдоль которого расти.");
}

// ---- the window ------------------------------------------------------------------------------

Tdemo_gl::Tdemo_gl(QWidget* parent) : QWidget(parent)
{
    // The program-wide reference is valid before the creation handler runs.
    demo_gl = this;
    build_layout();
    FormCreate();
    // From the first scene on (whose readouts show their names until the first step), the window
    // follows the state: the status line and element commands its scene, the readouts its steps.
    connect(state_, &SceneState::scene_changed, this, &Tdemo_gl::show_add_state);
    connect(state_, &SceneState::stepped, this, &Tdemo_gl::show_step);
    connect(state_, &SceneState::replaced, this, &Tdemo_gl::scene_replaced);
}

// FormDestroy runs in the destructor's body, while the members and the child widgets it touches
// still exist; Qt deletes the children only later, in the base destructor.
Tdemo_gl::~Tdemo_gl()
{
    FormDestroy();
    // Another window made since may have taken over the pointer, in which case it must stay.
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
    // Where the design places the window; the window manager may place it elsewhere.
    move(159, 168);

    state_ = new SceneState(this);
    DC = new ViewSurface(this, *state_);
    connect(DC, &ViewSurface::mouse_down, this,
            [this](Qt::MouseButton b, Qt::MouseButtons held, int X, int Y, Qt::KeyboardModifiers mods) {
                FormMouseDown(b, held, X, Y, mods);
            });
    connect(DC, &ViewSurface::mouse_move, this, &Tdemo_gl::FormMouseMove);
    connect(DC, &ViewSurface::mouse_up, this, &Tdemo_gl::FormMouseUp);
    connect(DC, &ViewSurface::wheel, this, &Tdemo_gl::FormMouseWheel);
    document = new Document(*state_, *DC, *this);
    auto* menu = new ViewMenu(DC);
    add_recent_files_menu(*menu, *document, this);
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
    // The view's export and picture actions; the status line says how they went.
    exports = new ExportActions(DC, *state_);
    connect(exports, &ExportActions::message, Panel_status, &platform::Panel::show_message);
    exports->set_scene_folder(
        [this] { return document->path().isEmpty() ? QString() : QFileInfo(document->path()).absolutePath(); });
    // For the keyboard: [ and ] select an element, the view's menu deletes it (Delete zooms).
    connect(add_command(DC, core::command("delete_selected")), &QAction::triggered, this, &Tdemo_gl::sb_delClick);
    // Changing an element: a double-click on it, or the selected one from the view's menu.
    connect(add_command(DC, core::command("element_properties")), &QAction::triggered, this,
            [this] { edit_element(state_->scene().selected()); });
    connect(DC, &ViewSurface::double_click, this, [this](int X, int Y) {
        if (add_pending)
            return;  // the first click attached, or ended the add
        const core::Scene& scene = state_->scene();
        const core::PickResult pick =
            core::find_point(scene, state_->camera(), state_->viewport(), X, Y, core::Sight(scene, frame_view()));
        edit_element(pick.element);
    });
    // Finding the scene again: the window's keys, and "Вид" in the view's menu.
    auto* view_submenu = new QMenu(QStringLiteral("Вид"), this);
    view_submenu->setObjectName(QStringLiteral("view_submenu"));
    for (const core::Command& c : core::commands()) {
        if (c.kind != core::CommandKind::camera)
            continue;
        QAction* action = add_command(this, c);
        view_submenu->addAction(action);
        const std::string_view id = c.id;
        connect(action, &QAction::triggered, this, [this, id] { camera_command(id); });
    }
    menu->add_submenu(view_submenu);
    add_help_command(DC);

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
        this->*r.field = label;
    }
    reset_readouts();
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
        const core::Command& command = core::step_command(b.mode);
        button->setAccessibleName(QString::fromUtf8(command.text));
        button->setToolTip(QString::fromStdString(core::step_tip(command)) +
                           QStringLiteral(" (удерживайте, чтобы повторять)"));
        const std::int32_t mode = b.mode;
        connect(button, &platform::SpeedButton::mouse_down, this, [this, mode] { step_button_down(mode); });
        connect(button, &platform::SpeedButton::mouse_up, this, [this] { step_button_up(); });
    }
    sb_del = named(new platform::SpeedButton(Panel_rotate, Glyph::Remove), "sb_del", {390, 4, 25, 25});
    // The hint as the design spells it, misspelling and all; the tooltip below is spelt right.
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
        this,
        [this](QKeyEvent* e) {
            // Up and Down in a field the user went into step the field alone.
            if (!(focused_field() && is_field_step(e->key())))
                FormKeyDown(virtual_key(e->key()));
        },
        [this](QKeyEvent* e) {
            // A held key's auto-repeat comes as release and press pairs: only the real release counts.
            if (!e->isAutoRepeat())
                FormKeyUp(virtual_key(e->key()));
        },
        [this](QKeyEvent* e) { return keep_from_control(e->key()); });
    connect(document, &Document::message, Panel_status, &platform::Panel::show_message);
}

void Tdemo_gl::FormCreate()
{
    add_pending = false;
    drag = {};
    move_mode = 0;
    // The surface asked for its pixel format when it was made; its context comes with its first
    // showing, where lighting and the first compilation follow. The scene itself needs no context.
    create_list();
    Timer->set_enabled(false);
    show_add_state();
}

void Tdemo_gl::FormDestroy()
{
    if (destroyed_)
        return;
    destroyed_ = true;
    add_pending = false;  // an add waits for a click in this window only
    Timer->set_enabled(false);
    Timer_dop->set_enabled(false);
    DC->release();
}

void Tdemo_gl::FormActivate()
{
    request_repaint();
}

void Tdemo_gl::bb_canselClick()
{
    demo_gl->close();
}

void Tdemo_gl::create_list()
{
    io::SceneDocument start;  // angles 30, 30; shifts 0, 0, then the scene's distance
    start.camera.shift_z = start_z_ = core::create_list(start.scene);
    state_->replace(std::move(start));
}

void Tdemo_gl::set_add_dialog(TForm_add* dialog)
{
    // Not owned. The QPointer turns null when the dialog is destroyed, which is why sb_addClick
    // and set_active test it before use.
    add_dialog_ = dialog;
}

void Tdemo_gl::build_scene()
{
    DC->build_scene();
}

core::FrameView Tdemo_gl::frame_view() const
{
    return DC->frame_view();
}

void Tdemo_gl::request_repaint()
{
    DC->update();
}

void Tdemo_gl::reset_readouts()
{
    for (const Readout& r : kReadouts) set_caption(this->*r.field, QString::fromLatin1(r.name));
}

void Tdemo_gl::scene_replaced()
{
    add_pending = false;
    show_add_state();
    // Numbers as after a step, for a new scene too; the mouse offsets wait for the mouse.
    show_step(true);
}

void Tdemo_gl::show_step(bool zoom)
{
    if (zoom)
        show_number(l_z, core::distance_readout(state_->camera().shift_z));
    set_label();
}

void Tdemo_gl::FormResize()
{
    state_->set_viewport(
        core::compute_viewport(Panel_status->y(), Panel_status->height(), Panel_rotate->height(), panel_button->x()));
}

void Tdemo_gl::resizeEvent(QResizeEvent* e)
{
    QWidget::resizeEvent(e);
    DC->setGeometry(rect());
    // The panels must be in place before FormResize, which reads their positions and heights; the
    // other way round the viewport would match the previous window size.
    platform::align_panels(size(), Panel_rotate, Panel_status, panel_button);
    FormResize();
}

void Tdemo_gl::changeEvent(QEvent* e)
{
    QWidget::changeEvent(e);
    // Qt sends this event both when the window gains and when it loses activation; only the gain
    // calls for a repaint.
    if (e->type() == QEvent::ActivationChange && isActiveWindow())
        FormActivate();
}

void Tdemo_gl::showEvent(QShowEvent* e)
{
    QWidget::showEvent(e);
    if (placed_ || !screen())
        return;
    placed_ = true;
    // The design's place where the window fits there, else moved just enough to fit.
    const QRect f = frameGeometry();
    const QRect a = screen()->availableGeometry();
    const core::PixelRect fit =
        core::fit_on_screen({f.x(), f.y(), f.width(), f.height()}, {a.x(), a.y(), a.width(), a.height()});
    if (fit.x != f.x() || fit.y != f.y())
        move(pos() + QPoint(fit.x - f.x(), fit.y - f.y()));
}

void Tdemo_gl::closeEvent(QCloseEvent* e)
{
    // Closing a widget doesn't by itself destroy it, so the animation is stopped here and doesn't
    // wait for FormDestroy.
    Timer->set_enabled(false);
    e->accept();
}

// ---- navigation ------------------------------------------------------------------------------

void Tdemo_gl::move_all()
{
    if (Timer->enabled() || !Timer_dop->enabled())
        return;
    const std::int32_t step = core::is_angular(move_mode) ? se_ugol->read_value() : se_shag->read_value();
    core::Camera camera = state_->camera();
    core::apply_step(camera, move_mode, step);
    state_->step(camera, core::is_zoom(move_mode));
}

void Tdemo_gl::camera_command(std::string_view id)
{
    core::Camera camera = state_->camera();
    if (core::camera_command(id, camera, state_->projection(), state_->scene(), start_z_))
        state_->step(camera, true);
}

// The timer goes on before move_all, which would otherwise return at its guard. So the first step
// comes with the press itself and the later ones with the ticks.
void Tdemo_gl::step_button_down(std::int32_t mode)
{
    move_mode = mode;
    Timer_dop->set_enabled(true);
    move_all();
}

// move_mode keeps its last value; with Timer_dop off, move_all ignores it.
void Tdemo_gl::step_button_up()
{
    Timer_dop->set_enabled(false);
}

void Tdemo_gl::Timer_dopTimer()
{
    move_all();
}

void Tdemo_gl::FormKeyDown(int key)
{
    // Step keys take precedence and return here, so they never reach the commands below and don't
    // step twice through the final move_all.
    if (const std::int32_t mode = key_move_mode(key)) {
        step_button_down(mode);
        return;
    }
    switch (key_command(key)) {
        case KeyCommand::select_previous: select_next(-1); break;
        case KeyCommand::select_next: select_next(+1); break;
        case KeyCommand::cancel_add: cancel_add(); break;
        case KeyCommand::none: break;
    }
    // Like any key that starts no step: one more step of a repeat that runs.
    move_all();
}

platform::SpinEdit* Tdemo_gl::focused_field() const
{
    for (platform::SpinEdit* field : {se_shag, se_ugol})
        if (field->hasFocus() || field->lineEdit()->hasFocus())
            return field;
    return nullptr;
}

bool Tdemo_gl::keep_from_control(int qt_key)
{
    if (focused_field()) {
        if (qt_key != Qt::Key_Escape)
            return false;
        // Escape leaves the field for the view, where the scene's keys and commands are.
        DC->setFocus(Qt::OtherFocusReason);
        return true;
    }
    // The arrows pan; a button with the focus would pass it on to its neighbour with them.
    return is_arrow(qt_key);
}

// The release of a key that starts no step leaves a running repeat alone: letting go of a
// selection key while an arrow is held doesn't stop the arrow.
void Tdemo_gl::FormKeyUp(int key)
{
    if (key_move_mode(key))
        step_button_up();
}

void Tdemo_gl::TimerTimer()
{
    core::Camera camera = state_->camera();
    core::animation_tick(camera);
    state_->set_camera(camera);
}

// While Timer is on, step commands and the wheel leave the camera unchanged, and drag_press is
// told of it as well.
void Tdemo_gl::Button1Click()
{
    Timer->set_enabled(!Timer->enabled());
}

void Tdemo_gl::Button2Click()
{
    core::Camera camera = state_->camera();
    core::level(camera);
    state_->set_camera(camera);
}

namespace {

// The surface passes on the left, right and middle buttons alone.
core::MouseButton core_button(Qt::MouseButton b)
{
    switch (b) {
        case Qt::RightButton: return core::MouseButton::right;
        case Qt::MiddleButton: return core::MouseButton::middle;
        default: return core::MouseButton::left;
    }
}

}  // namespace

void Tdemo_gl::FormMouseDown(Qt::MouseButton button, Qt::MouseButtons held, int X, int Y,
                             Qt::KeyboardModifiers modifiers)
{
    const bool was_dragging = drag.dragging;
    core::drag_press(drag, state_->viewport(), X, Y, core_button(button), held.testFlag(Qt::LeftButton),
                     Timer->enabled());
    if (drag.dragging && !was_dragging) {
        panning_ = modifiers.testFlag(Qt::ShiftModifier);
        if (panning_) {
            pan_depth_ = -core::point_under_mouse(state_->scene(), frame_view(), X, Y).z;
            pan_last_ = QPoint(X, Y);
        }
    }
}

void Tdemo_gl::FormMouseMove(Qt::MouseButtons held, int X, int Y)
{
    const core::Viewport& vp = state_->viewport();
    const core::Offset m = core::mouse_offset(vp, X, Y);
    show_number(l_x, m.x);
    show_number(l_y, m.y);
    core::Camera camera = state_->camera();
    if (panning_ && drag.dragging) {
        if (held.testFlag(Qt::LeftButton))
            return;  // as for a turn: the left button held stops the drag's moves
        core::pan_with_mouse(camera, state_->projection(), pan_depth_, vp.vp_h, X - pan_last_.x(), pan_last_.y() - Y);
        pan_last_ = QPoint(X, Y);
        state_->step(camera, false);
        return;
    }
    // A turn leaves the readouts as they were.
    core::drag_move(drag, camera, vp, X, Y, held.testFlag(Qt::LeftButton));
    state_->set_camera(camera);
}

void Tdemo_gl::FormMouseUp(Qt::MouseButton button, int X, int Y)
{
    const bool picks = core::drag_release(drag, core_button(button));
    panning_ = panning_ && drag.dragging;
    if (picks)
        set_active(X, Y);
}

void Tdemo_gl::FormMouseWheel(int angle, int pixels, int X, int Y)
{
    const std::int32_t notches = core::wheel_notches(wheel, angle, pixels);
    // The animation keeps the camera to itself, as it does from the zoom buttons and keys.
    if (notches == 0 || Timer->enabled())
        return;
    core::Camera camera = state_->camera();
    core::Camera zoomed = camera;
    core::wheel_zoom(zoomed, notches);
    core::zoom_toward(camera, core::point_under_mouse(state_->scene(), frame_view(), X, Y), zoomed.shift_z);
    state_->step(camera, true);
}

// ---- readouts, picking, editing --------------------------------------------------------------

void Tdemo_gl::set_label()
{
    const core::Readouts r = core::set_label(state_->camera(), state_->scene().bounds, state_->viewport().vp_h);
    show_number(l_x1, r.ref1.x);
    show_number(l_y1, r.ref1.y);
    show_number(l_x2, r.ax);
    show_number(l_y2, r.ay);
    show_number(l_x3, r.ref2.x);
    show_number(l_y3, r.ref2.y);
}

void Tdemo_gl::set_active(int X, int Y)
{
    const core::AddRequest request = add_dialog_ ? add_dialog_->request() : core::AddRequest{};
    const core::Sight sight(state_->scene(), frame_view());
    const std::int32_t selected_before = state_->scene().selected();
    const bool adding = add_pending;
    add_pending = false;
    core::ClickResult click;
    // Only an attach changes more than which element is selected.
    const SceneChange changed = state_->edit_scene([&](core::Scene& scene) {
        click = core::set_active(scene, state_->camera(), state_->viewport(), X, Y, adding ? &request : nullptr, sight);
        return click.outcome == core::PickOutcome::Attached ? SceneChange::geometry : SceneChange::selection;
    });
    if (adding && changed == SceneChange::none)
        show_add_state();  // the add it waited for ended all the same
    // A miss ends the add as it always did, and now says so.
    Panel_status->show_message(adding && click.outcome == core::PickOutcome::Missed ? add_missed_text()
                                                                                    : add_result_text(click));
    if (click.outcome == core::PickOutcome::Attached)
        document->attached(selected_before);
}

void Tdemo_gl::select_next(int step)
{
    state_->edit_scene([step](core::Scene& scene) {
        return core::select_next(scene, step) < 0 ? SceneChange::none : SceneChange::selection;
    });
}

void Tdemo_gl::cancel_add()
{
    // With no add waiting, Escape leaves the status line as it is.
    if (!add_pending)
        return;
    add_pending = false;
    show_add_state();
    // After the key: a message lasts until the next press, and Escape is still on its way.
    QMetaObject::invokeMethod(
        this, [this] { Panel_status->show_message(add_cancelled_text()); }, Qt::QueuedConnection);
}

void Tdemo_gl::sb_delClick()
{
    document->delete_selected();
}

TForm_add* Tdemo_gl::properties_dialog()
{
    if (!properties_dialog_) {
        properties_dialog_ = new TForm_add(this);
        properties_dialog_->become_properties_dialog();
    }
    return properties_dialog_;
}

void Tdemo_gl::edit_element(std::int32_t index)
{
    if (index < 0 || static_cast<std::size_t>(index) >= state_->scene().size())
        return;
    TForm_add* dialog = properties_dialog();
    const auto at = static_cast<std::size_t>(index);
    // The element changed is the selected one, red while its dialog is up.
    if (state_->scene().selected() != index)
        state_->select(index);
    dialog->set_request(core::request_of(state_->scene()[at]));
    if (dialog->exec() != platform::modal_ok)
        return;
    const core::AddRequest change = dialog->request();
    // The same rules as an attach's: an element without a surface could never be picked again.
    if (const core::Refusal refusal = core::request_refusal(change); refusal != core::Refusal::none) {
        Panel_status->show_message(refusal_text(refusal, true));
        return;
    }
    document->change_element(at, core::changed_element(state_->scene()[at], change));
}

void Tdemo_gl::sb_addClick()
{
    if (add_dialog_ && add_dialog_->exec() == platform::modal_ok) {
        add_pending = true;
        // A message from before (a cancel's, delivered while the dialog ran) gives way to the prompt.
        Panel_status->show_message({});
    }
    show_add_state();
}

void Tdemo_gl::show_add_state()
{
    if (add_pending) {
        // A new wait's prompt replaces whatever the last click said.
        Panel_status->show_message({});
        DC->setCursor(Qt::CrossCursor);
    } else {
        DC->unsetCursor();
    }
    const core::Scene& scene = state_->scene();
    Panel_status->set_text(add_pending ? add_waiting_text() : QString::fromStdString(core::selection_words(scene)));
    // The element commands of the view's menu act on the selection: without one they cannot.
    for (const char* id : {"delete_selected", "element_properties"})
        if (QAction* a = DC->findChild<QAction*>(QString::fromLatin1(id)))
            a->setEnabled(scene.selected() >= 0);
}

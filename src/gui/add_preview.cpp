#include "gui/add_preview.h"

#include "core/adding.h"
#include "core/editing.h"
#include "core/visibility.h"
#include "gui/main_gl.h"
#include "gui/platform/panel.h"

#include <QEvent>

AddPreview::AddPreview(Tdemo_gl& window) : QObject(window.DC), window_(window), view_(window.DC)
{
    // The view tracks the mouse with no button held: every move over it comes.
    connect(view_, &ViewSurface::mouse_move, this, [this](Qt::MouseButtons, int X, int Y) { mouse_at(QPoint(X, Y)); });
    view_->installEventFilter(this);
    view_->set_preview_source([this] { return aim(); });
}

// A child of the view: it goes with the view, after the view's last frame.
AddPreview::~AddPreview() = default;

bool AddPreview::eventFilter(QObject* watched, QEvent* event)
{
    // The view may still send events while the window around it goes: only the view is touched.
    if (watched == view_ && event->type() == QEvent::Leave)
        mouse_at(std::nullopt);
    return QObject::eventFilter(watched, event);
}

void AddPreview::mouse_at(std::optional<QPoint> at)
{
    mouse_ = at;
    if (add_pending)
        view_->update();
}

const core::TElement* AddPreview::aim()
{
    aimed_.reset();
    if (!add_pending)
        return nullptr;
    if (mouse_) {
        // As the click will take it: its pick in the frame's view, its request, its attach.
        const core::Sight sight(window_.state().scene(), window_.frame_view());
        aimed_ = core::aim_attach(window_.state().scene(), window_.state().camera(), window_.state().viewport(),
                                  mouse_->x(), mouse_->y(), window_.pending_request(), sight)
                     .element;
    }
    window_.Panel_status->set_text(waiting_text());
    return aimed_.get();
}

QString AddPreview::waiting_text() const
{
    if (!aimed_)
        return add_waiting_text();
    return QString::fromStdString(core::attach_point_words(aimed_->p_start)) +
           QStringLiteral(". Щелчок присоединит элемент здесь.");
}

void AddPreview::add_state_changed()
{
    if (!add_pending)
        aimed_.reset();
    view_->update();
}

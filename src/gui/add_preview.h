// While an add waits for its click: the element the click would attach where the mouse is over the
// view, which the view's frames draw over the scene, and its point named on the status line.
#pragma once

#include "core/scene.h"

#include <QObject>
#include <QPoint>
#include <QString>

#include <memory>
#include <optional>

class Tdemo_gl;
class ViewSurface;

class AddPreview : public QObject {
    Q_OBJECT
public:
    /// Follows the mouse over window's view and hands each of the view's frames what to draw over
    /// the scene.
    explicit AddPreview(Tdemo_gl& window);
    ~AddPreview() override;

    /// The element a click where the mouse is would attach now, by the click's own pick with the
    /// request the click takes; null while no add waits, the mouse is off the view, or the click
    /// would miss or be refused there. The status line follows it. Valid until the next call.
    const core::TElement* aim();

    /// The element the last frame was given; null for none.
    const core::TElement* aimed() const { return aimed_.get(); }

    /// The status line while the add waits: the point the preview stands on, else the prompt.
    QString waiting_text() const;

    /// The add may have started or stopped waiting: the next frame shows the preview or takes it away.
    void add_state_changed();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void mouse_at(std::optional<QPoint> at);

    Tdemo_gl& window_;
    ViewSurface* view_;            ///< the window's view, this object's parent
    std::optional<QPoint> mouse_;  ///< over the view, in the window's logical pixels
    std::unique_ptr<core::TElement> aimed_;
};

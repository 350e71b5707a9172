// The one owner of what the window shows: the scene with its selection, the camera, the viewport
// with the projection set on it, and the distance the perspective was set from. Every change goes
// through a setter that compares and says what changed; the view surface, the readouts, the status
// line and the element commands listen. Knows no widget.
#pragma once

#include "core/projection.h"
#include "core/scene.h"
#include "io/scene_file.h"

#include <QObject>

#include <cstdint>
#include <functional>

class ViewSurface;

/// What a change of the scene touched, the least first: a listener that redraws need not compile
/// for the first two.
enum class SceneChange : std::uint8_t {
    none,       ///< nothing
    selection,  ///< which elements are selected: their colours alone
    colours,    ///< the colours of elements, their geometry and the list of them as they were
    geometry,   ///< elements added, removed or reshaped (colours and the selection may have changed too)
};

class SceneState : public QObject {
    Q_OBJECT
public:
    explicit SceneState(QObject* parent = nullptr) : QObject(parent) {}

    const core::Scene& scene() const { return doc_.scene; }
    const core::Camera& camera() const { return doc_.camera; }
    const core::Viewport& viewport() const { return vp_; }
    /// The projection on the viewport, from the distance perspective_z.
    const core::Projection& projection() const { return projection_; }
    /// The distance the projection was last set from (at a resize or when a scene came).
    float perspective_z() const { return doc_.perspective_z; }
    /// The scene, camera and perspective distance as a file holds them.
    const io::SceneDocument& document() const { return doc_; }
    /// Viewport, projection and camera: where a frame is drawn, in the window's logical pixels
    /// (the surface adds its own size and pixel ratio).
    core::FrameView view() const { return {vp_, projection_, doc_.camera}; }

    /// Moves the camera; camera_changed when it differs.
    void set_camera(const core::Camera& camera);
    /// A step command ran and left the camera at camera (set as set_camera does): stepped follows
    /// even when nothing moved, for the readouts that show the view after every step.
    void step(const core::Camera& camera, bool zoom);
    /// The view's new place in the window; the perspective is set again from the camera's distance
    /// now, as at every resize. view_changed when either differs.
    void set_viewport(const core::Viewport& vp);

    /// Selects the element at index alone (-1 or outside the list: none); scene_changed(selection)
    /// when that is another selection than the one there was.
    void select(std::int32_t index);
    /// Runs edit on the scene, which returns what it changed; a selection is checked against the
    /// one before. scene_changed with what it was, unless nothing. Returns that.
    SceneChange edit_scene(const std::function<SceneChange(core::Scene&)>& edit);
    /// Another scene with its camera and perspective distance (a new or an opened one): replaced.
    /// Returns the one it replaces, whose lists the surface deletes at its next compilation.
    io::SceneDocument replace(io::SceneDocument&& doc);

signals:
    void camera_changed();
    /// A step command ran (see step); zoom: it was one of the distance's.
    void stepped(bool zoom);
    void view_changed();
    void scene_changed(SceneChange what);
    /// Everything may differ: another scene, camera and projection.
    void replaced();

private:
    friend class ViewSurface;
    /// The scene with what its compilations keep in it (lists, surface points): for the surface
    /// that draws it, which changes nothing of the model.
    core::Scene& drawn_scene() { return doc_.scene; }

    io::SceneDocument doc_;
    core::Viewport vp_;
    core::Projection projection_;
};

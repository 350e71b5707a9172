/*
 * Changes the shown document and signals real differences, so listeners need not compare. The
 * state is updated before its signal goes out, so a slot already reads the new values.
 */
#include "gui/scene_state.h"

#include <utility>
#include <vector>

namespace {

// The selected elements' indices, in list order: what a selection change is checked against.
std::vector<std::size_t> selection_of(const core::Scene& scene)
{
    std::vector<std::size_t> selected;
    for (std::size_t i = 0; i < scene.size(); ++i)
        if (scene[i].active)
            selected.push_back(i);
    return selected;
}

}  // namespace

void SceneState::set_camera(const core::Camera& camera)
{
    if (camera == doc_.camera)
        return;
    doc_.camera = camera;
    emit camera_changed();
}

void SceneState::step(const core::Camera& camera, bool zoom)
{
    set_camera(camera);
    emit stepped(zoom);
}

void SceneState::set_viewport(const core::Viewport& vp)
{
    // The distance counts too: set_camera leaves perspective_z alone, so once shift_z has gone
    // from 5 to 8 even the same viewport needs a new projection.
    if (vp == vp_ && doc_.perspective_z == doc_.camera.shift_z)
        return;
    vp_ = vp;
    doc_.perspective_z = doc_.camera.shift_z;
    projection_ = core::make_projection(vp_, doc_.perspective_z);
    emit view_changed();
}

void SceneState::select(std::int32_t index)
{
    edit_scene([index](core::Scene& scene) {
        scene.select_only(index);
        return SceneChange::selection;
    });
}

SceneChange SceneState::edit_scene(const std::function<SceneChange(core::Scene&)>& edit)
{
    const std::vector<std::size_t> before = selection_of(doc_.scene);
    SceneChange what = edit(doc_.scene);
    // A claim of colours or geometry is taken as given; a claimed selection change that leaves the
    // same indices becomes none and sends no signal.
    if (what == SceneChange::selection && selection_of(doc_.scene) == before)
        what = SceneChange::none;
    if (what != SceneChange::none)
        emit scene_changed(what);
    return what;
}

io::SceneDocument SceneState::replace(io::SceneDocument&& doc)
{
    io::SceneDocument before = std::exchange(doc_, std::move(doc));
    projection_ = core::make_projection(vp_, doc_.perspective_z);
    emit replaced();
    return before;
}

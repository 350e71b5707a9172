// The scene state on its own, without a window shown: each setter says what it changed, once, and
// nothing when it changed nothing; the document's edits say how much of the scene they touched.
#include "gui/document.h"
#include "gui/scene_state.h"
#include "gui/view_surface.h"
#include "scene_builder.h"

#include <QWidget>

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace {

// Turns a change into the word the expected lists use, so a failed comparison prints readable text
// instead of numbers.
const char* name_of(SceneChange what)
{
    switch (what) {
        case SceneChange::none: return "none";
        case SceneChange::selection: return "selection";
        case SceneChange::colours: return "colours";
        case SceneChange::geometry: return "geometry";
    }
    // Reached only by a value outside the enumerators above. No expected list holds "?", so such a
    // signal fails its case.
    return "?";
}

// Everything one state says, in the order it says it.
class Heard {
public:
    // Signals sent before this constructor runs are not recorded, so build it after the setup. The
    // lambdas keep a pointer to this object, which therefore has to stay where it is while the
    // state can still signal.
    explicit Heard(SceneState& state)
    {
        QObject::connect(&state, &SceneState::camera_changed, &context_, [this] { said.push_back("camera"); });
        QObject::connect(&state, &SceneState::stepped, &context_,
                         [this](bool zoom) { said.push_back(zoom ? "stepped zoom" : "stepped"); });
        QObject::connect(&state, &SceneState::view_changed, &context_, [this] { said.push_back("view"); });
        QObject::connect(&state, &SceneState::scene_changed, &context_,
                         [this](SceneChange what) { said.push_back(std::string("scene ") + name_of(what)); });
        QObject::connect(&state, &SceneState::replaced, &context_, [this] { said.push_back("replaced"); });
    }
    std::vector<std::string> said;

private:
    // Declared after said and so destroyed before it: the connections end with their context while
    // the vector they write to still exists.
    QObject context_;
};

// The default scene at the window's first view, element 4 selected, as a state that has said it all.
void start(SceneState& state)
{
    io::SceneDocument doc;
    // One number serves as both the camera's distance and the perspective's, so the document
    // starts with the two in step.
    doc.camera.shift_z = doc.perspective_z = core::create_list(doc.scene);
    doc.scene[4].active = true;
    state.replace(std::move(doc));
    state.set_viewport(support::kFirstView);
}

// Works on its own copy, so the state's camera changes only through the setter under test. The
// shift is along z, the distance the perspective is taken from at the next resize.
core::Camera moved(core::Camera c, float by = 1)
{
    c.shift_z += by;
    return c;
}

}  // namespace

TEST(SceneState, EachChangeIsSaidOnceAndWhatChangesNothingSaysNothing)
{
    using Said = std::vector<std::string>;
    // The said list is compared whole: a missing signal, an extra one or another order fails the
    // case.
    struct Case {
        const char* what;
        std::function<void(SceneState&)> act;
        Said said;
    };
    const Case cases[] = {
        {"the camera where it is", [](SceneState& s) { s.set_camera(s.camera()); }, {}},
        {"another camera", [](SceneState& s) { s.set_camera(moved(s.camera())); }, {"camera"}},
        {"a step that moves nothing", [](SceneState& s) { s.step(s.camera(), false); }, {"stepped"}},
        {"a zoom step", [](SceneState& s) { s.step(moved(s.camera()), true); }, {"camera", "stepped zoom"}},
        {"the viewport where it is", [](SceneState& s) { s.set_viewport(s.viewport()); }, {}},
        {"another viewport",
         [](SceneState& s) {
             s.set_viewport({0, 30, 445, 315});
         },
         {"view"}},
        {"the same viewport after a zoom: the perspective follows the distance",
         [](SceneState& s) { s.set_camera(moved(s.camera())), s.set_viewport(s.viewport()); },
         {"camera", "view"}},
        {"the element selected already", [](SceneState& s) { s.select(4); }, {}},
        {"another element", [](SceneState& s) { s.select(9); }, {"scene selection"}},
        {"the selection cleared", [](SceneState& s) { s.select(-1); }, {"scene selection"}},
        {"an index past the list clears it too", [](SceneState& s) { s.select(13); }, {"scene selection"}},
        {"an edit that selects what was selected",
         [](SceneState& s) {
             // The selection goes from 4 to none and back to 4, and the edit still reports a
             // selection change. Silence is expected, so the outcome counts here and not the
             // edit's word.
             s.edit_scene([](core::Scene& scene) {
                 scene.select_only(-1), scene.select_only(4);
                 return SceneChange::selection;
             });
         },
         {}},
        {"an edit that says it changed nothing",
         [](SceneState& s) { s.edit_scene([](core::Scene&) { return SceneChange::none; }); },
         {}},
        {"an element added",
         [](SceneState& s) {
             s.edit_scene([](core::Scene& scene) {
                 scene.add(support::element(core::kind_cone, {0, 0, 82}, {0, 0, 90}, 3, 2));
                 return SceneChange::geometry;
             });
         },
         {"scene geometry"}},
        {"another scene, camera and perspective",
         [](SceneState& s) {
             // The scene in this document stays empty; the 13 elements expected below can only
             // come from the one replaced.
             io::SceneDocument other;
             other.camera.shift_z = other.perspective_z = -100;
             EXPECT_EQ(s.replace(std::move(other)).scene.size(), 13u) << "the scene replaced comes back";
         },
         {"replaced"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A fresh state for each case, so no case depends on what an earlier one left behind. The
        // listener comes after start(), which keeps the setup's own signals out of the list.
        SceneState state;
        start(state);
        Heard heard(state);
        c.act(state);
        EXPECT_EQ(heard.said, c.said);
    }
}

TEST(SceneState, TheProjectionIsSetOnTheViewportFromTheDistanceOfTheLastResizeOrScene)
{
    SceneState state;
    start(state);
    const float first = state.camera().shift_z;
    EXPECT_EQ(state.projection(), core::make_projection(support::kFirstView, first));
    // The camera is now 100 further along z than the perspective. The resize below takes the new
    // distance over, giving first + 100.
    state.set_camera(moved(state.camera(), 100));
    EXPECT_EQ(state.perspective_z(), first) << "a camera move leaves the perspective";
    state.set_viewport({0, 30, 300, 200});
    EXPECT_EQ(state.perspective_z(), first + 100);
    EXPECT_EQ(state.projection(), core::make_projection({0, 30, 300, 200}, first + 100));
    io::SceneDocument doc;
    // The camera is left at its default, so -42 can reach the projection only through the
    // document's own perspective, on the viewport kept from before.
    doc.perspective_z = -42;
    state.replace(std::move(doc));
    EXPECT_EQ(state.projection(), core::make_projection({0, 30, 300, 200}, -42)) << "a new scene's own distance";
    EXPECT_EQ(state.view(), (core::FrameView{state.viewport(), state.projection(), state.camera()}));
}

TEST(SceneState, TheDocumentsStepsSayHowMuchOfTheSceneTheyChanged)
{
    // A window that is never shown: the surface gets no context, the document no dialog.
    QWidget window;
    SceneState state(&window);
    auto* surface = new ViewSurface(&window, state);
    auto* document = new Document(state, *surface, window);
    start(state);
    Heard heard(state);
    // A copy to edit: the element stays as it is until change_element() is given the model.
    core::ElementModel model = state.scene()[7].model();
    model.red = core::Real48::from(0.25);
    ASSERT_TRUE(document->change_element(7, model));
    // The colour set before is still in the model, so this second step differs from the element by
    // its radius alone and counts as geometry.
    model.r1 += 1;
    ASSERT_TRUE(document->change_element(7, model));
    EXPECT_FALSE(document->change_element(7, model)) << "the model it has already";
    // Takes back the radius, the last step that changed anything, hence geometry again and not
    // colours.
    document->undo();
    EXPECT_TRUE(document->delete_selected());
    EXPECT_FALSE(document->delete_selected()) << "the selected element went with the first";
    // Four entries for six calls: colour, radius, undo and the first deletion. The two calls that
    // returned false add nothing.
    EXPECT_EQ(heard.said,
              (std::vector<std::string>{"scene colours", "scene geometry", "scene geometry", "scene geometry"}));
}

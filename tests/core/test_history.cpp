/*
 * Checks undo and redo by comparing whole scenes before and after each step. models turns a scene
 * into plain values, selection included, while drawn compares what its lists draw. Attaches are
 * made by attach_random, which changes the scene itself and then tells the history about it,
 * whereas deletes go through the history directly. The last tests follow the saved state: whether
 * the present scene counts as modified, and what happens once the step limit drops the way back to
 * the saved one.
 */
#include "core/history.h"

#include "core/compile.h"
#include "core/editing.h"
#include "recorder.h"
#include "scene_builder.h"

#include <gtest/gtest.h>

#include <random>
#include <tuple>

using namespace core;

namespace {

// What an element is as the user made it, and whether it is selected.
using Model = std::tuple<TVec3d, TVec3d, double, double, std::int32_t, bool, bool, bool, Colour>;

// Compiled data such as list numbers is left out on purpose, because an element that is put back
// starts with none and would otherwise never compare equal.
std::vector<Model> models(const Scene& scene)
{
    std::vector<Model> out;
    for (const auto& e : scene)
        out.emplace_back(e.p_start, e.p_end, e.r1, e.r2, e.kind, e.cap_base, e.cap_top, e.active,
                         Colour{e.red, e.green, e.blue});
    return out;
}

// List 1 as it draws, every element's list called in its place.
rec::Stream drawn(Scene& scene, rec::RecordingSink& sink)
{
    // Building first compiles whatever has no list yet. Flattening then replaces the calls by
    // their contents, so two scenes compare equal even when an element was compiled into a
    // different list.
    build_scene(sink, scene);
    return sink.flatten(kSceneList);
}

// Attaches a random element at a random surface point, as a click with the add dialog pending
// would, and notes it. Surface points come from the grown scene and from what was attached since.
void attach_random(Scene& scene, History& history, std::mt19937& rng)
{
    support::NullSink sink;
    // The selection has to be read before select_only(-1) below clears it, since undo gives this
    // value back.
    const std::int32_t before = scene.selected();
    for (;;) {
        // The scene must not be empty, because size() - 1 would wrap round to a huge index. At
        // least one element also needs surface points, or the loop would never end.
        const TElement& host = scene[std::uniform_int_distribution<std::size_t>(0, scene.size() - 1)(rng)];
        const SurfacePoints points = surface_points(host);
        if (points.empty())
            continue;
        const auto& at = points[std::uniform_int_distribution<std::size_t>(0, points.size() - 1)(rng)];
        // A random request can describe an element without any surface, which a click would
        // refuse; such a request is thrown away and a new host and point are drawn.
        auto e = make_attached(at, support::random_request(rng));
        if (lacks_surface(*e) != NoSurface::none)
            continue;
        scene.select_only(-1);  // the click clears the selection before it attaches
        // Drawing the new element gives it surface points, so a later call can choose it as a
        // host. The history is told only once the element is in the scene.
        draw_element(sink, scene.add(std::move(e)));
        history.attached(scene, before);
        return;
    }
}

class HistoryOnGrownScene : public ::testing::Test {
protected:
    void SetUp() override { support::grown_scene(scene, 40, 7); }
    Scene scene;
    History history;
    rec::RecordingSink sink;
};

}  // namespace

TEST_F(HistoryOnGrownScene, UndoOfADeletePutsTheElementBackInItsPlaceSelectedAndDrawsTheSameList)
{
    // First, middle and last place: putting an element back must work at both ends of the list as
    // well as inside it.
    for (const std::int32_t at : {0, 17, 39}) {
        SCOPED_TRACE(at);
        scene.select_only(at);
        const auto before = models(scene);
        const rec::Stream frame_before = drawn(scene, sink);

        ASSERT_TRUE(history.delete_active(scene));
        const auto after = models(scene);
        EXPECT_EQ(after.size(), before.size() - 1);

        ASSERT_TRUE(history.undo(scene));
        EXPECT_TRUE(models(scene) == before);
        EXPECT_TRUE(drawn(scene, sink) == frame_before);

        ASSERT_TRUE(history.redo(scene));
        EXPECT_TRUE(models(scene) == after);
        // This second undo also restores all 40 elements for the next round; without it index 39
        // would no longer exist.
        ASSERT_TRUE(history.undo(scene));
        EXPECT_TRUE(models(scene) == before);
    }
}

TEST_F(HistoryOnGrownScene, UndoOfAnAttachTakesItAwayAndGivesBackTheSelectionBeforeTheClick)
{
    std::mt19937 rng(3);
    // The click clears this selection, so undo must bring back both the old list and the selection
    // of element 5.
    scene.select_only(5);
    const auto before = models(scene);
    attach_random(scene, history, rng);
    const auto after = models(scene);

    ASSERT_TRUE(history.undo(scene));
    EXPECT_TRUE(models(scene) == before);
    EXPECT_FALSE(history.can_undo());
    ASSERT_TRUE(history.redo(scene));
    EXPECT_TRUE(models(scene) == after);
    EXPECT_FALSE(history.can_redo());
}

TEST_F(HistoryOnGrownScene, UndoTakesBackAnyRunOfStepsExactlyAndRedoMakesThemAgain)
{
    std::mt19937 rng(11);
    // The list just before each step and just after it; selections between steps are no steps.
    std::vector<std::vector<Model>> before, after;
    for (int step = 0; step < 60; ++step) {
        // About one step in three is a delete. The random selection is made before the scene is
        // noted, because the selection is part of what undo must restore.
        if (rng() % 3 == 0) {
            scene.select_only(
                std::uniform_int_distribution<std::int32_t>(0, static_cast<std::int32_t>(scene.size()) - 1)(rng));
            before.push_back(models(scene));
            ASSERT_TRUE(history.delete_active(scene));
        } else {
            before.push_back(models(scene));
            attach_random(scene, history, rng);
        }
        after.push_back(models(scene));
    }
    // The selection is changed after the last step without making a step; the comparisons below
    // show that undo still restores the selection each step began with.
    scene.select_only(3);
    // The index is unsigned, so it is tested and then lowered: the body sees size - 1 down to 0
    // and the loop ends without wrapping.
    for (std::size_t i = before.size(); i-- > 0;) {
        ASSERT_TRUE(history.undo(scene));
        ASSERT_TRUE(models(scene) == before[i]) << "after undoing step " << i;
    }
    // All 60 steps have been undone by now, so the default limit must hold at least that many.
    EXPECT_FALSE(history.undo(scene));
    for (std::size_t i = 0; i < after.size(); ++i) {
        ASSERT_TRUE(history.redo(scene));
        ASSERT_TRUE(models(scene) == after[i]) << "after redoing step " << i;
    }
    EXPECT_FALSE(history.redo(scene));
}

TEST_F(HistoryOnGrownScene, AnElementPutBackIsCompiledAfreshAndStepsDeleteNoList)
{
    build_scene(sink, scene);
    scene.select_only(8);
    const ElementModel model = scene[8].model();
    // Without a compiled list at the start, finding 0 after the undo would prove nothing.
    ASSERT_NE(scene[8].cache.list, 0u);
    ASSERT_TRUE(history.delete_active(scene));
    ASSERT_TRUE(history.undo(scene));
    EXPECT_EQ(scene[8].model(), model);
    EXPECT_EQ(scene[8].cache.list, 0u) << "put back as its model, nothing compiled";
    // A negative bound radius means that no bounds have been worked out yet; the next build fills
    // it in together with the list.
    EXPECT_LT(scene[8].cache.bound_radius, 0);
    build_scene(sink, scene);
    EXPECT_NE(scene[8].cache.list, 0u);
    EXPECT_GE(scene[8].cache.bound_radius, 0);
    ASSERT_TRUE(history.redo(scene));
    EXPECT_TRUE(sink.deleted.empty()) << "the renderer frees the lists of elements taken out";
}

TEST(History, ModifiedFollowsTheSavedStepThroughUndoAndRedo)
{
    Scene scene;
    support::grown_scene(scene, 20, 1);
    History history;
    support::NullSink sink;
    std::mt19937 rng(5);
    // A new history takes the scene it starts with as the saved one.
    EXPECT_FALSE(history.modified());

    attach_random(scene, history, rng);
    EXPECT_TRUE(history.modified());
    history.undo(scene);
    EXPECT_FALSE(history.modified()) << "back at the scene as it started";

    attach_random(scene, history, rng);
    attach_random(scene, history, rng);
    // The saved scene now lies two steps on, so undoing in either direction from it counts as a
    // change until both steps are redone.
    history.mark_saved();
    EXPECT_FALSE(history.modified());
    history.undo(scene);
    EXPECT_TRUE(history.modified());
    history.undo(scene);
    EXPECT_TRUE(history.modified());
    history.redo(scene);
    history.redo(scene);
    EXPECT_FALSE(history.modified()) << "redone to the saved scene";

    // A new step after an undo replaces the saved scene's step: nothing leads back to it.
    history.undo(scene);
    attach_random(scene, history, rng);
    EXPECT_TRUE(history.modified());
    // This leads back to the scene after one step, which was never the saved one.
    history.undo(scene);
    EXPECT_TRUE(history.modified());
    EXPECT_FALSE(history.take_saved_dropped()) << "the user chose to leave it, no limit dropped it";

    history.reset();
    EXPECT_FALSE(history.modified());
    EXPECT_FALSE(history.can_undo());
}

TEST(History, ALimitThatDropsTheWayBackToTheSavedSceneSaysSoOnceAndTheSceneStaysModified)
{
    struct Case {
        const char* name;
        int saved_after;  // steps made before the save
        int notes;        // how often the limit said it dropped the way back
        bool reachable;   // whether undo meets the saved scene afterwards
    };
    // A scene as it starts (new or opened) counts as saved until it is saved anew.
    const Case cases[] = {
        {"saved at the start, four steps on a limit of three", 0, 1, false},
        {"saved after the first step", 1, 0, true},
        {"the start dropped, then saved after the last step", 4, 1, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Scene scene;
        support::grown_scene(scene, 20, 2);
        // With a limit of three the fourth attach drops the first step, so the oldest scene that
        // undo can reach is the one after step one.
        History history(3);
        support::NullSink sink;
        std::mt19937 rng(9);
        int dropped_notes = 0;
        for (int i = 0; i < 4; ++i) {
            // The save falls before step i, when exactly i steps have been made; a save after all
            // four is handled below the loop.
            if (i == c.saved_after)
                history.mark_saved();
            attach_random(scene, history, rng);
            // Taking the note also clears it, so adding the result as 0 or 1 counts how often it
            // was raised.
            dropped_notes += history.take_saved_dropped();
        }
        if (c.saved_after == 4)
            history.mark_saved();
        EXPECT_EQ(dropped_notes, c.notes);
        // The present scene is looked at before any undo, since in the last case it is itself the
        // saved one.
        bool met_saved = !history.modified();
        while (history.undo(scene)) met_saved |= !history.modified();
        EXPECT_EQ(met_saved, c.reachable);
        EXPECT_EQ(history.modified(), c.saved_after != 1) << "at the oldest step kept";
    }
}

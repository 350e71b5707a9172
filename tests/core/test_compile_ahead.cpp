// Element lists compiled from recordings made on another thread: the same lists, call for call,
// and the same bounds as lists compiled directly.
#include "core/compile.h"
#include "core/compile_ahead.h"
#include "recorder.h"
#include "scene_builder.h"

#include <gtest/gtest.h>

#include <memory>

using namespace core;

namespace {

// A copy of the scene's elements without anything compiled.
Scene fresh_copy(const Scene& scene)
{
    Scene copy;
    copy.bounds = scene.bounds;
    for (const TElement& e : scene) copy.add(std::make_unique<TElement>(e.model()));
    return copy;
}

}  // namespace

TEST(DrawRecording, PlaysEveryCallWithTheArgumentsItWasGiven)
{
    // List 1 brings colours, ids, stipples and list calls; the elements every primitive and matrix
    // call their geometry makes; the release, deletions.
    Scene scene;
    support::grown_scene(scene, 40, 11);
    rec::RecordingSink direct, played;
    DrawRecording recording;
    for (DrawSink* sink : {static_cast<DrawSink*>(&direct), static_cast<DrawSink*>(&recording)}) {
        Scene copy = fresh_copy(scene);
        for (TElement& e : copy) e.cache.list = 7;  // named as the recording cannot name them
        build_scene_list(*sink, copy);
        std::vector<TSurfacePoint> points;
        sink->new_list(2);
        for (const TElement& e : copy) emit_element(*sink, e, points, kLightGrid);
        sink->end_list();
        release_lists(*sink, copy);
    }
    recording.play(played);
    EXPECT_EQ(played.lists, direct.lists);
    EXPECT_EQ(played.deleted, direct.deleted);
    EXPECT_EQ(played.immediate, direct.immediate);

    recording.clear();
    EXPECT_TRUE(recording.empty());
}

TEST(ElementsAhead, ListsAndBoundsAreThoseCompiledDirectly)
{
    // A window far smaller than the scene, so that each slot is recorded again many times while
    // the lists before it are compiled; some elements compiled already, to be taken past.
    Scene scene;
    support::grown_scene(scene, 80, 5);
    Scene direct = fresh_copy(scene), ahead_copy = fresh_copy(scene);
    rec::RecordingSink direct_gl, ahead_gl;
    for (std::size_t i = 0; i < scene.size(); i += 9) {
        compile_element(direct_gl, direct[i]);
        compile_element(ahead_gl, ahead_copy[i]);
    }
    for (TElement& e : direct) compile_element(direct_gl, e);
    {
        ElementsAhead ahead(ahead_copy, 3);
        for (std::size_t i = 0; i < ahead_copy.size(); ++i) compile_element(ahead_gl, ahead_copy[i], ahead.take(i));
    }
    ASSERT_EQ(ahead_gl.lists.size(), direct_gl.lists.size());
    for (std::size_t i = 0; i < scene.size(); ++i) {
        SCOPED_TRACE(testing::Message() << "element " << i);
        EXPECT_EQ(ahead_copy[i].cache.list, direct[i].cache.list);
        EXPECT_TRUE(ahead_gl.lists.at(ahead_copy[i].cache.list) == direct_gl.lists.at(direct[i].cache.list));
        EXPECT_EQ(ahead_gl.compilations.at(ahead_copy[i].cache.list), 1);
        EXPECT_EQ(ahead_copy[i].cache.bound_centre, direct[i].cache.bound_centre);
        EXPECT_EQ(ahead_copy[i].cache.bound_radius, direct[i].cache.bound_radius);
    }
}

TEST(ElementsAhead, TakesElementsPastOnesLeftOutAndStopsInTheMiddle)
{
    Scene scene;
    support::grown_scene(scene, 60, 3);
    Scene expected = fresh_copy(scene);
    std::vector<TSurfacePoint> points;
    // Taken with gaps wider than the window, then let go with most of the scene not taken: it
    // stops (a cancelled open) rather than wait for the rest to be taken.
    ElementsAhead ahead(scene, 4);
    for (std::size_t i : {std::size_t{0}, std::size_t{1}, std::size_t{9}, std::size_t{10}, std::size_t{25}}) {
        SCOPED_TRACE(testing::Message() << "element " << i);
        rec::RecordingSink from_recording, from_element;
        ahead.take(i).stream.play(from_recording);
        emit_element(from_element, expected[i], points);
        EXPECT_TRUE(from_recording.immediate == from_element.immediate);
    }
}

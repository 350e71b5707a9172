/*
 * Covers editing an element that is already in the scene. Its model is read back as a request, a
 * changed request gives a new model on the same start and axis, and the history puts that model in
 * as one step that can be undone and redone.
 */
#include "core/editing.h"
#include "core/history.h"
#include "values.h"

#include <gtest/gtest.h>

using namespace core;

namespace {

ElementModel tilted()
{
    ElementModel e;
    e.kind = kind_cone;
    e.p_start = {10, -4, 7};
    // The offset (3, 6, 6) has length 9, a whole number, so the request read back from this
    // element loses nothing to rounding.
    e.p_end = {10 + 3, -4 + 6, 7 + 6};  // length 9 along (1, 2, 2) / 3
    e.r1 = 5;
    e.r2 = 2;
    e.cap_base = e.cap_top = true;
    e.red = Real48::from(0.3L);
    return e;
}

}  // namespace

TEST(ChangedElement, KeepsTheStartAndTheAxisAndMovesTheEndToTheNewHeight)
{
    const ElementModel e = tilted();
    const AddRequest now = request_of(e);
    EXPECT_EQ(now, (AddRequest{kind_cone, 5, 2, 9, 30, 0, 0}));

    const ElementModel c = changed_element(e, {kind_hemisphere, 8, 0, 30, 10, 20, 90});
    EXPECT_EQ(c.p_start, e.p_start);
    // The new height of 30 along (1, 2, 2) / 3 adds (10, 20, 20) to the start. The thirds are
    // inexact in binary, hence the tolerance.
    EXPECT_NEAR(c.p_end.x, 10 + 10, 1e-12);
    EXPECT_NEAR(c.p_end.y, -4 + 20, 1e-12);
    EXPECT_NEAR(c.p_end.z, 7 + 20, 1e-12);
    EXPECT_EQ(c.kind, kind_hemisphere);
    EXPECT_EQ(c.r1, 8);
    EXPECT_EQ(c.blue, Real48::from(0.9L));
    // The request carries no caps, so they must come from the old element.
    EXPECT_TRUE(c.cap_base && c.cap_top);

    // A negative height turns the element back along its axis, as it would grow from a point.
    const ElementModel back = changed_element(e, {kind_cone, 5, 2, -9, 30, 0, 0});
    EXPECT_NEAR(back.p_end.z, 7 - 6, 1e-12);
    // Its own request changes nothing but what rounding to whole numbers takes.
    EXPECT_EQ(changed_element(e, now), e);
}

TEST(HistoryChange, IsOneStepUndoneAndRedoneWithTheSelectionKept)
{
    Scene scene;
    scene.add(std::make_unique<TElement>(tilted()));
    scene.add(std::make_unique<TElement>(tilted()));
    scene.select_only(1);
    History history;
    const ElementModel changed = changed_element(scene[1], {kind_cone, 1, 1, 4, 0, 100, 0});
    // A refused change must also leave the history unmodified, or undo would gain an empty step.
    EXPECT_FALSE(history.change(scene, 1, scene[1].model())) << "no change, no step";
    EXPECT_FALSE(history.change(scene, 2, changed)) << "no such element";
    EXPECT_FALSE(history.modified());

    ASSERT_TRUE(history.change(scene, 1, changed));
    EXPECT_EQ(scene[1].model(), changed);
    EXPECT_EQ(scene.selected(), 1);
    EXPECT_LT(scene[1].cache.bound_radius, 0) << "what was derived from the old model is gone";
    EXPECT_TRUE(history.modified());

    ASSERT_TRUE(history.undo(scene));
    EXPECT_EQ(scene[1].model(), tilted());
    EXPECT_EQ(scene.selected(), 1);
    // Undoing the only step returns the scene to its starting state, so it no longer counts as
    // modified.
    EXPECT_FALSE(history.modified());
    ASSERT_TRUE(history.redo(scene));
    EXPECT_EQ(scene[1].model(), changed);
    EXPECT_EQ(scene[0].model(), tilted()) << "the others stay";
}

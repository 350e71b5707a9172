// The pick takes shortcuts (a bounding sphere per element, the view transform as a matrix); it
// must choose exactly what the plain search chooses: every point projected in polar form, radius
// after radius.
#include "core/picking.h"
#include "core/projection.h"
#include "plain_pick.h"
#include "rounds.h"
#include "scene_builder.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>

using namespace core;

TEST(PickEquivalence, ChoosesWhatThePlainSearchChoosesOnRandomScenesAndCameras)
{
    const Viewport views[] = {support::kFirstView, {0, 30, 900, 600}, {0, 30, 120, 40}};
    std::mt19937 rng(20261215);
    int clicks = 0, hits = 0;
    const int rounds = support::rounds(25);
    for (int round = 0; round < rounds; ++round) {
        Scene scene;
        const float distance = support::grown_scene(scene, 13 + rng() % 120, rng());
        for (int cam_no = 0; cam_no < 8; ++cam_no) {
            const Camera cam = support::random_camera(rng, distance);
            const Viewport& vp = views[rng() % std::size(views)];
            const support::ProjectedScene seen(scene, cam, vp);
            for (int k = 0; k < 50; ++k, ++clicks) {
                const auto click = support::random_click(rng, k % 2 == 0, scene, cam, vp, vp.vp_y + vp.vp_h, 3);
                if (!click)
                    continue;
                const auto X = static_cast<std::int32_t>(click->X), Y = static_cast<std::int32_t>(click->Y);
                SCOPED_TRACE(testing::Message()
                             << "round " << round << " camera " << cam_no << " click " << X << "," << Y);
                const PickResult fast = find_point(scene, cam, vp, X, Y, Sight::see_through());
                const PickResult plain = support::plain_pick(seen, vp, X, Y);
                ASSERT_EQ(fast.element, plain.element);
                ASSERT_EQ(fast.best, plain.best);
                ASSERT_EQ(fast.depth, plain.depth);
                hits += plain.hit();
            }
        }
    }
    EXPECT_GE(clicks, 400 * rounds);
    EXPECT_GT(hits, clicks / 4);  // the comparison is about choices, so most clicks must choose something
}

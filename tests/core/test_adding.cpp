/*
 * Follows the add dialog from typed text to attached element. Texts are read as whole numbers, the
 * numbers make up a request, and the request is either refused or attached at the scene point met
 * under a pixel. The last test runs the aim and the real click over a grid of pixels with one
 * shared scene, camera and sight, so both must start from the same scene at each pixel.
 */
#include "core/adding.h"
#include "core/editing.h"
#include "core/visibility.h"
#include "scene_builder.h"

#include <gtest/gtest.h>

#include <set>
#include <tuple>

using namespace core;

TEST(WholeNumber, ReadsWhatTheFieldsTakeAndSaysWhyElse)
{
    struct Case {
        const char* text;
        WholeNumber expected;
    };
    // Spelling is judged before size: 99999999999x is not_whole although its digits alone would
    // overflow. The accepted range is that of a signed 32-bit integer. Its lowest value is written
    // as a subtraction because the literal 2147483648 does not fit a 32-bit int.
    const Case cases[] = {
        {"12", {12}},
        {" -7 ", {-7}},
        {"+4", {4}},
        {"007", {7}},
        {"-0", {0}},
        {"2147483647", {2147483647}},
        {"-2147483648", {-2147483647 - 1}},
        {"2147483648", {0, TextFault::above_range}},
        {"99999999999999999999999", {0, TextFault::above_range}},
        {"-2147483649", {0, TextFault::below_range}},
        {"2.5", {0, TextFault::not_whole}},
        {"2,5", {0, TextFault::not_whole}},
        {"1e3", {0, TextFault::not_whole}},
        {"--2", {0, TextFault::not_whole}},
        {"-", {0, TextFault::not_whole}},
        {"99999999999x", {0, TextFault::not_whole}},
        {"", {0, TextFault::empty}},
        {"  ", {0, TextFault::empty}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const WholeNumber got = whole_number(c.text);
        // Rows with a fault expect the value 0, so a reading that overflows must not leave a
        // partial number behind.
        EXPECT_EQ(got.value, c.expected.value);
        EXPECT_EQ(got.fault, c.expected.fault);
    }
}

TEST(AddForm, IsRefusedForAFieldWithoutANumberFirstThenForWhatAnyClickWouldRefuse)
{
    struct Case {
        const char* name;
        AddForm form;
        Refusal refusal;  // what any click would refuse, when no field is at fault
        TextFault fault = TextFault::none;
        FormField field = FormField::r1;
    };
    // Fields are examined in the order r1, r2, h, and a field fault hides any refusal: height 2.5
    // reads as 0 but reports not_whole, not height_zero. When both the height and a hemisphere's
    // radius are 0, the height is named.
    const Case cases[] = {
        {"a cone", {kind_cone, "5", "0", "-20", 10, 20, 30}, Refusal::none},
        {"a cone to a point from a point", {kind_cone, "0", "0", "5"}, Refusal::none},
        {"height 0", {kind_cone, "5", "3", "0"}, Refusal::height_zero},
        {"a hemisphere of radius 0", {kind_hemisphere, "0", "5", "10"}, Refusal::hemisphere_radius_zero},
        {"the dialog as it opens", {kind_hemisphere, "0", "0", "0"}, Refusal::height_zero},
        {"a height that reads as 0", {kind_cone, "5", "3", "2.5"}, Refusal::none, TextFault::not_whole, FormField::h},
        {"the first field at fault", {kind_cone, "5", "", "3e9"}, Refusal::none, TextFault::empty, FormField::r2},
        {"a hemisphere's second radius counts too",
         {kind_hemisphere, "5", "x", "10"},
         Refusal::none,
         TextFault::not_whole,
         FormField::r2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const FormReading r = read_form(c.form);
        EXPECT_EQ(r.fault, c.fault);
        // The field and text of a reading are compared only when there is a fault; the text must
        // be the one typed into that field.
        if (c.fault != TextFault::none) {
            EXPECT_EQ(r.field, c.field);
            EXPECT_EQ(r.text, c.field == FormField::r1 ? c.form.r1 : c.field == FormField::r2 ? c.form.r2 : c.form.h);
        }
        EXPECT_EQ(r.refusal, c.refusal);
        EXPECT_EQ(r.accepted(), c.fault == TextFault::none && c.refusal == Refusal::none);
    }
    // The request is what the fields read as, a text without a number as 0.
    EXPECT_EQ(read_form({kind_cone, " 5", "+3", "1e3", 10, 20, 30}).request,
              (AddRequest{kind_cone, 5, 3, 0, 10, 20, 30}));
}

TEST(AttachPoint, IsNamedByItsSceneCoordinates)
{
    // Coordinates are rounded, trailing zeros dropped and the decimal mark is a comma. A value
    // that rounds to zero loses its sign, so -0.001 reads 0 and not -0.
    EXPECT_EQ(attach_point_words({12.5, -3, 40.004}), "Точка прикрепления: x 12,5; y -3; z 40");
    EXPECT_EQ(attach_point_words({-0.001, 0, 1e-9}), "Точка прикрепления: x 0; y 0; z 0");
}

TEST(AimAttach, IsWhatTheClickAtTheSamePixelAttachesEverywhereOverTheView)
{
    Scene scene;
    Camera cam;
    // The shift has to be set before the frame is built, because the projection below is made from
    // it.
    cam.shift_z = create_list(scene);
    support::NullSink sink;
    build_scene(sink, scene);
    const Viewport vp = support::kFirstView;
    const FrameView frame{
        .vp = vp, .proj = make_projection(vp, cam.shift_z), .cam = cam, .surface_w = 577, .surface_h = 376};
    const Sight sight(scene, frame);
    const AddRequest add{kind_cone, 4, 2, 15, 0, 100, 0};

    std::set<std::tuple<double, double, double>> starts;
    int hits = 0, misses = 0;
    std::pair<int, int> first_hit{-1, -1};
    for (int Y = 40; Y < 340; Y += 9) {
        for (int X = 100; X < 350; X += 7) {
            // The aim is taken before the click, since a successful click appends an element to
            // the scene.
            const Attachment aim = aim_attach(scene, cam, vp, X, Y, add, sight);
            const ClickResult click = set_active(scene, cam, vp, X, Y, &add, sight);
            ASSERT_EQ(click.outcome == PickOutcome::Attached, aim.element != nullptr) << X << ", " << Y;
            if (!aim.element) {
                ++misses;
                continue;
            }
            if (hits++ == 0)
                first_hit = {X, Y};
            ASSERT_EQ(scene.back().model(), aim.element->model()) << X << ", " << Y;
            scene.elements.pop_back();  // the scene as it was, for the next pixel
            starts.insert({aim.element->p_start.x, aim.element->p_start.y, aim.element->p_start.z});
        }
    }
    EXPECT_GT(hits, 150);
    EXPECT_GT(misses, 500);
    EXPECT_GT(starts.size(), 100u) << "the pixels met few points: an aim beside the click could pass";

    // A request the click refuses shows nothing, for the same reason.
    const Attachment refused =
        aim_attach(scene, cam, vp, first_hit.first, first_hit.second, {kind_cone, 4, 2, 0}, sight);
    // This pixel attached an element in the sweep, so the missing element here comes from the
    // height of 0 and not from a miss.
    EXPECT_EQ(refused.element, nullptr);
    EXPECT_EQ(refused.refusal, Refusal::height_zero);
}

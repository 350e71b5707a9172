// The recording sink checks every stream it records: each misuse of the drawing interface fails
// the running test once, with a message that names it.
#include "recorder.h"

#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include <functional>
#include <limits>

using core::Primitive;

TEST(RecordingSink, FailsTheTestOnceForEachMisuseOfTheStream)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    struct Case {
        // Matched as a substring of the failure text, so it need not be the whole message.
        const char* message;
        std::function<void(rec::RecordingSink&)> misuse;
    };
    // Exactly one failure is accepted per case, so a misuse is followed by the calls that close
    // whatever the sink still counts as open. Otherwise the check at the end of the stream would
    // add a second failure.
    const Case cases[] = {
        {"end without begin", [](auto& gl) { gl.end(); }},
        {"begin inside begin/end",
         [](auto& gl) {
             gl.begin(Primitive::Quads);
             gl.begin(Primitive::Quads);
             // One end closes both begins: the second begin is reported but does not nest.
             gl.end();
         }},
        {"vertex outside begin/end", [](auto& gl) { gl.vertex(1, 2, 3); }},
        {"push inside begin/end",
         [](auto& gl) {
             gl.begin(Primitive::Lines);
             gl.push_matrix();
             gl.end();
             // The push was reported yet still counted, so it needs this pop; without it the
             // stream would end at matrix depth 1.
             gl.pop_matrix();
         }},
        {"translate inside begin/end",
         [](auto& gl) {
             gl.begin(Primitive::Lines);
             gl.translate(0, 0, 1);
             gl.end();
         }},
        {"new_list inside begin/end",
         [](auto& gl) {
             gl.begin(Primitive::Lines);
             gl.new_list(2);
             gl.end();
             // The misplaced new_list still opens list 2, which has to be closed here.
             gl.end_list();
         }},
        {"pop without push", [](auto& gl) { gl.pop_matrix(); }},
        {"pop without push, in list 2",
         [](auto& gl) {
             gl.push_matrix();  // pushed outside the list: not the list's to pop
             gl.new_list(2);
             gl.pop_matrix();
             gl.end_list();
             // Pairs with the push made before the list. The failed pop inside the list must leave
             // that outer depth untouched, or this call would be reported too.
             gl.pop_matrix();
         }},
        {"the list ends with matrices pushed",
         [](auto& gl) {
             gl.new_list(2);
             gl.push_matrix();
             gl.end_list();
         }},
        {"new_list 3 inside a list",
         [](auto& gl) {
             gl.new_list(2);
             gl.new_list(3);
             // A single end_list is enough, because the inner new_list opens no second level.
             gl.end_list();
         }},
        {"new_list 0", [](auto& gl) { gl.new_list(0); }},
        {"end_list without new_list", [](auto& gl) { gl.end_list(); }},
        {"non-finite argument: vertex nan",
         [nan](auto& gl) {
             gl.begin(Primitive::Polygon);
             gl.vertex(nan, 0, 0);
             gl.end();
         }},
        {"non-finite argument: normal 0 inf", [inf](auto& gl) { gl.normal(0, inf, 0); }},
        {"non-finite argument: colour", [inf](auto& gl) { gl.color(0, 0, -inf); }},
        {"non-finite argument: translate", [inf](auto& gl) { gl.translate(inf, 0, 0); }},
        {"non-finite argument: rotate", [nan](auto& gl) { gl.rotate(static_cast<float>(nan), 0, 0, 1); }},
        {"non-finite argument: scale", [nan](auto& gl) { gl.scale(1, 1, nan); }},
        {"the stream ends open, inside begin/end", [](auto& gl) { gl.begin(Primitive::Quads); }},
        {"the stream ends open, in list 2", [](auto& gl) { gl.new_list(2); }},
        {"the stream ends open, immediate at call 1, matrix depth 1", [](auto& gl) { gl.push_matrix(); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        // The sink is created inside the statement so that it is also destroyed there. The cases
        // about a stream that ends open make no further call, so their failure comes from the
        // destructor and has to fall within the checked block.
        EXPECT_NONFATAL_FAILURE(
            {
                rec::RecordingSink gl;
                c.misuse(gl);
            },
            c.message);
    }
}

TEST(RecordingSink, RecordsAWellFormedStreamWithoutComplaint)
{
    rec::RecordingSink gl;
    gl.push_matrix();
    gl.translate(1, 2, 3);
    const unsigned list = gl.gen_list();
    gl.new_list(list);
    // Matrices are balanced per list: this push is popped before end_list, while the push made
    // before the list stays open across it.
    gl.push_matrix();
    gl.color(0.5f, 0, 1);
    gl.begin(Primitive::Quads);
    gl.normal(0, 0, 1);
    gl.vertex(0, 0, 0);
    gl.end();
    gl.pop_matrix();
    gl.end_list();
    gl.call_list(list);
    gl.pop_matrix();
    // Flattening the list yields just what was recorded between new_list and end_list; the outer
    // push and translate do not appear.
    EXPECT_EQ(gl.flatten(list),
              (rec::Stream{rec::call(rec::Op::PushMatrix), rec::colour(0.5f, 0, 1), rec::begin(Primitive::Quads),
                           rec::normal(0, 0, 1), rec::vertex(0, 0, 0), rec::end(), rec::call(rec::Op::PopMatrix)}));
}

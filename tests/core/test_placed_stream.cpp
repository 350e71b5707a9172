// The placed stream lights each primitive's normals under the matrix current when it ends, however
// the matrix got there.
#include "core/placed_stream.h"
#include "values.h"

#include <gtest/gtest.h>

#include <functional>
#include <vector>

using namespace core;

namespace {

// Keeps the lit normal of each primitive's first corner.
class LitNormals final : public PlacedStream {
public:
    LitNormals() : PlacedStream(true) {}
    std::vector<TVec3d> lit;

private:
    void primitive(Primitive, const std::vector<TVec3f>&, const std::vector<TVec3f>& normals) override
    {
        lit.push_back(lit_normal(normals.front()));
    }
};

}  // namespace

TEST(PlacedStream, EachPrimitiveIsLitUnderTheMatrixItEndsWith)
{
    // One after another on the same stream: each step changes the matrix, then a quad is drawn.
    struct Step {
        const char* name;
        std::function<void(DrawSink&)> change;
        TVec3f normal;
        TVec3d lit;
    };
    const Step steps[] = {
        {"identity", [](DrawSink&) {}, {1, 0, 0}, {1, 0, 0}},
        {"quarter turn about z",
         [](DrawSink& gl) {
             gl.push_matrix();
             gl.rotate(90, 0, 0, 1);
         },
         {1, 0, 0},
         {0, 1, 0}},
        {"z mirrored", [](DrawSink& gl) { gl.scale(1, 1, -1); }, {0, 0, 1}, {0, 0, -1}},
        {"stretched along x",
         [](DrawSink& gl) { gl.scale(4, 1, 1); },
         {1, 1, 0},
         {-0.9701425001453319, 0.24253562503633297, 0}},
        {"moved",
         [](DrawSink& gl) { gl.translate(5, 0, 0); },
         {1, 1, 0},
         {-0.9701425001453319, 0.24253562503633297, 0}},
        {"popped", [](DrawSink& gl) { gl.pop_matrix(); }, {0, 0, 1}, {0, 0, 1}},
    };
    LitNormals stream;
    for (const Step& s : steps) {
        SCOPED_TRACE(s.name);
        s.change(stream);
        stream.normal(s.normal.x, s.normal.y, s.normal.z);
        stream.begin(Primitive::Quads);
        for (int k = 0; k < 4; ++k) stream.vertex(k & 1, k >> 1, 0);
        stream.end();
        ASSERT_FALSE(stream.lit.empty());
        EXPECT_VEC_NEAR(stream.lit.back(), s.lit, 1e-7);
    }
}

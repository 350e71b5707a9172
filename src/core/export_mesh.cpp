#include "core/export_mesh.h"

#include "core/compile.h"
#include "core/placed_stream.h"
#include "core/tessellation.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

namespace core {

namespace {

// A triangle is flat when its height over the longest edge is within the rounding of its corners
// to single precision: a cone's apex, a dome's pole, a disc's centre, the closing corner of a fan.
bool flat(const TVec3d& a, const TVec3d& b, const TVec3d& c)
{
    const double twice_area = length(cross(b - a, c - a));
    const double longest = std::sqrt(std::max({dot(b - a, b - a), dot(c - b, c - b), dot(a - c, a - c)}));
    double largest = 0;
    for (const TVec3d& p : {a, b, c}) largest = std::max({largest, std::fabs(p.x), std::fabs(p.y), std::fabs(p.z)});
    const double rounding = 4 * std::numeric_limits<float>::epsilon() * largest;
    return !(twice_area > rounding * longest) || !std::isfinite(twice_area);
}

// Corners share one lit normal only when theirs agree bit for bit: -0 may turn otherwise than 0.
bool same_bits(const TVec3f& a, const TVec3f& b)
{
    return std::memcmp(&a, &b, sizeof a) == 0;
}

class TriangleSink final : public PlacedStream {
public:
    explicit TriangleSink(ExportMesh& mesh) : PlacedStream(true), mesh_(mesh) {}

private:
    void primitive(Primitive mode, const std::vector<TVec3f>& corners, const std::vector<TVec3f>& normals) override
    {
        const std::size_t n = corners.size();
        if (mode != Primitive::Quads && mode != Primitive::Polygon)
            return;
        // Each corner's lit normal once: a quad's two triangles share two corners, and a facet's
        // corners mostly share one normal.
        lit_.resize(n);
        for (std::size_t k = 0; k < n; ++k)
            lit_[k] = k > 0 && same_bits(normals[k], normals[k - 1]) ? lit_[k - 1] : lit_normal(normals[k]);
        if (mode == Primitive::Quads) {
            for (std::size_t k = 0; k + 4 <= n; k += 4) {
                triangle(corners, k, k + 1, k + 2);
                triangle(corners, k, k + 2, k + 3);
            }
        } else {
            for (std::size_t k = 1; k + 1 < n; ++k) triangle(corners, 0, k, k + 1);
        }
    }

    void triangle(const std::vector<TVec3f>& corners, std::size_t i, std::size_t j, std::size_t k)
    {
        const TVec3d a = widen(corners[i]), b = widen(corners[j]), c = widen(corners[k]);
        if (flat(a, b, c))
            return;
        for (std::size_t v : {i, j, k}) {
            mesh_.positions.push_back(corners[v]);
            // A normal with no direction would light nothing; the facet's own stands in for it.
            mesh_.normals.push_back(narrow(lit_[v] == TVec3d{} ? normalised(cross(b - a, c - a)) : lit_[v]));
        }
    }

    ExportMesh& mesh_;
    std::vector<TVec3d> lit_;
};

}  // namespace

ExportMesh export_mesh(const TElement& e, std::size_t place)
{
    ExportMesh mesh;
    mesh.place = place;
    mesh.colour = {static_cast<float>(e.red.value()), static_cast<float>(e.green.value()),
                   static_cast<float>(e.blue.value())};
    // Sized for the shapes' grids: a cone with both caps draws 3 rows of kGrid x kGrid quads.
    mesh.positions.reserve(6 * 3 * kGrid * kGrid);
    mesh.normals.reserve(6 * 3 * kGrid * kGrid);
    TriangleSink sink(mesh);
    // The stream records surface points as it goes; the export drops them, in one buffer reused.
    thread_local std::vector<TSurfacePoint> points;
    emit_element(sink, e, points);
    return mesh;
}

std::string export_mesh_name(std::size_t place)
{
    return "element_" + std::to_string(place);
}

double triangle_area(const TVec3f& a, const TVec3f& b, const TVec3f& c)
{
    return length(cross(widen(b) - widen(a), widen(c) - widen(a))) / 2;
}

}  // namespace core

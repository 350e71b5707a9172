// The window draws every face clockwise seen from outside and repeats the grid's coinciding
// points (the seam's last sector, a collapsed ring's every sector, a cap's rim beside the side's
// ring), which leaves a file of loose triangles wound inward. Here each element's grid is laid out
// once as topology: which corner of which quad is which point of the solid. The positions then
// come from the draw stream, quad by quad in the order it sends them, so that the mesh lies where
// the window draws it; every triangle is turned round, and the normals are worked out from the
// welded faces, since the stream's caps all carry (0, 0, 1).
#include "core/export_mesh.h"

#include "core/compile.h"
#include "core/placed_stream.h"
#include "core/tessellation.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace core {

namespace {

// The full grid with the top cap clockwise too: then every face of the stream runs one way round.
constexpr Grid kSolidGrid{kGrid, kGrid, kGrid, kGrid, true};

using Quad = std::array<std::uint32_t, 4>;

// The solid's points and, in stream order, each quad's corners as points of it.
class Topology {
public:
    explicit Topology(const TElement& e);

    const std::vector<Quad>& quads() const { return quads_; }
    std::uint32_t points() const { return points_; }
    /// Whether each end is capped or meets the axis.
    bool closed() const { return closed_; }

private:
    using Ring = std::vector<std::uint32_t>;  // a ring's points by sector, n_j + 1 of them (the last the first)

    Ring ring(bool collapsed)
    {
        Ring r(static_cast<std::size_t>(kGrid) + 1);
        for (std::int32_t j = 0; j < kGrid; ++j) r[static_cast<std::size_t>(j)] = collapsed && j > 0 ? r[0] : points_++;
        r.back() = r.front();
        return r;
    }
    void grid(const std::vector<Ring>& rings)
    {
        for (std::size_t i = 0; i + 1 < rings.size(); ++i)
            for (std::size_t j = 0; j < static_cast<std::size_t>(kGrid); ++j)
                quads_.push_back({rings[i][j], rings[i + 1][j], rings[i + 1][j + 1], rings[i][j + 1]});
    }
    // A cap of kSolidGrid.rings rings inside rim; clockwise reverses each quad's corners as draw_cap does.
    void disc(double r, const Ring& rim, bool clockwise)
    {
        std::vector<Ring> rings;
        for (std::int32_t i = 0; i < kSolidGrid.rings; ++i)
            rings.push_back(ring(collapsed(disk_point(i, 0, kGrid, kSolidGrid.rings, r), r)));
        rings.push_back(rim);
        const std::size_t first = quads_.size();
        grid(rings);
        if (clockwise)
            for (std::size_t q = first; q < quads_.size(); ++q) std::reverse(quads_[q].begin(), quads_[q].end());
    }
    // A ring whose radius is nothing beside the shape's is one point: an apex, a pole, a centre.
    static bool collapsed(const TVec3d& p, double radius)
    {
        return !(std::hypot(p.x, p.y) > 1e-12 * std::fabs(radius));
    }

    std::vector<Quad> quads_;
    std::uint32_t points_ = 0;
    bool closed_ = false;
};

Topology::Topology(const TElement& e)
{
    const AxisRotation rot = axis_rotation(e.p_end - e.p_start);
    if (!(rot.length > 0) || !std::isfinite(rot.length) || !std::isfinite(rot.angle))
        return;
    std::vector<Ring> side;
    if (e.kind == kind_cone) {
        const double widest = std::max(std::fabs(e.r1), std::fabs(e.r2));
        for (std::int32_t i = 0; i <= kSolidGrid.rows; ++i)
            side.push_back(ring(collapsed(cone_point(i, 0, kGrid, kSolidGrid.rows, e.r1, e.r2, rot.length), widest)));
        grid(side);
        if (e.cap_base)
            disc(e.r1, side.front(), false);
        if (e.cap_top)
            disc(e.r2, side.back(), kSolidGrid.clockwise_top);
        const auto point = [](const Ring& r) { return r.front() == r[1]; };
        closed_ = (e.cap_base || point(side.front())) && (e.cap_top || point(side.back())) &&
                  !(point(side.front()) && point(side.back()));
    } else if (e.kind == kind_hemisphere && e.r1 != 0) {
        for (std::int32_t i = 0; i <= kSolidGrid.dome_rows; ++i)
            side.push_back(ring(collapsed(sphere_point(i, 0, kGrid, kSolidGrid.dome_rows, e.r1), e.r1)));
        grid(side);
        if (e.cap_base)
            disc(e.r1, side.front(), false);
        closed_ = e.cap_base;
    }
}

// A quad of the stream, clockwise seen from outside, as two triangles the other way round; those
// with a repeated point have no area and are left out.
template <typename Take>
void triangles_of(const Quad& q, Take take)
{
    for (const std::array<std::uint32_t, 3> t : {std::array{q[0], q[2], q[1]}, std::array{q[0], q[3], q[2]}})
        if (t[0] != t[1] && t[1] != t[2] && t[2] != t[0])
            take(t);
}

// Takes the stream's quads in order and gives each point of the topology the first corner that is it.
class CornerSink final : public PlacedStream {
public:
    CornerSink(const Topology& topology, std::vector<TVec3f>& positions)
        : topology_(topology), positions_(positions), taken_(topology.points(), false)
    {
        positions_.assign(topology.points(), TVec3f{});
    }
    bool complete() const { return next_ == topology_.quads().size(); }

private:
    void primitive(Primitive mode, const std::vector<TVec3f>& corners, const std::vector<TVec3f>&) override
    {
        // The hemisphere's inner disc (a polygon) is hidden inside the solid: no part of it.
        if (mode != Primitive::Quads)
            return;
        for (std::size_t k = 0; k + 4 <= corners.size() && next_ < topology_.quads().size(); k += 4, ++next_) {
            const Quad& q = topology_.quads()[next_];
            for (std::size_t c = 0; c < 4; ++c)
                if (!taken_[q[c]]) {
                    taken_[q[c]] = true;
                    positions_[q[c]] = corners[k + c];
                }
        }
    }

    const Topology& topology_;
    std::vector<TVec3f>& positions_;
    std::vector<bool> taken_;
    std::size_t next_ = 0;
};

// Each corner's normal: the mean of its faces' unit normals. Weighing by area would let a side's
// long quads outvote a cap's thin rim triangles at a flaring rim, and turn the normal off them.
std::vector<TVec3f> corner_normals(const std::vector<TVec3f>& positions, const std::vector<std::uint32_t>& indices)
{
    std::vector<TVec3d> sum(positions.size());
    for (std::size_t t = 0; t + 3 <= indices.size(); t += 3) {
        const TVec3d a = widen(positions[indices[t]]), b = widen(positions[indices[t + 1]]),
                     c = widen(positions[indices[t + 2]]);
        const TVec3d face = normalised(cross(b - a, c - a));
        for (std::size_t k = 0; k < 3; ++k) sum[indices[t + k]] = sum[indices[t + k]] + face;
    }
    std::vector<TVec3f> normals;
    normals.reserve(sum.size());
    for (const TVec3d& n : sum) normals.push_back(narrow(length(n) > 0 ? normalised(n) : TVec3d{0, 0, 1}));
    return normals;
}

const char* kind_name(const TElement& e)
{
    switch (e.kind) {
        case kind_cone: return e.r1 == 0 || e.r2 == 0 ? "конус" : "усечённый конус";
        case kind_hemisphere: return "полусфера";
        case kind_segment: return "отрезок";
        default: return "элемент";
    }
}

}  // namespace

ExportMesh export_mesh(const TElement& e, std::size_t place)
{
    ExportMesh mesh;
    mesh.place = place;
    mesh.kind = e.kind;
    mesh.colour = {static_cast<float>(e.red.value()), static_cast<float>(e.green.value()),
                   static_cast<float>(e.blue.value())};
    const Topology topology(e);
    if (topology.quads().empty())
        return mesh;
    mesh.closed = topology.closed();
    std::vector<TVec3f> points;
    CornerSink sink(topology, points);
    // The stream records surface points as it goes; the export drops them, in one buffer reused.
    thread_local std::vector<TSurfacePoint> surface;
    emit_element(sink, e, surface, kSolidGrid);
    if (!sink.complete())
        return mesh;

    // Only the points some triangle uses, in the order they are first used.
    std::vector<std::uint32_t> index(points.size(), UINT32_MAX);
    mesh.indices.reserve(6 * topology.quads().size());
    for (const Quad& q : topology.quads())
        triangles_of(q, [&](const std::array<std::uint32_t, 3>& t) {
            for (std::uint32_t p : t) {
                if (index[p] == UINT32_MAX) {
                    index[p] = static_cast<std::uint32_t>(mesh.positions.size());
                    mesh.positions.push_back(points[p]);
                }
                mesh.indices.push_back(index[p]);
            }
        });
    mesh.normals = corner_normals(mesh.positions, mesh.indices);
    return mesh;
}

ExportMeshSize export_mesh_size(const TElement& e)
{
    const Topology topology(e);
    std::vector<bool> used(topology.points(), false);
    ExportMeshSize size;
    for (const Quad& q : topology.quads())
        triangles_of(q, [&](const std::array<std::uint32_t, 3>& t) {
            ++size.triangles;
            for (std::uint32_t p : t)
                if (!used[p]) {
                    used[p] = true;
                    ++size.vertices;
                }
        });
    return size;
}

std::string export_mesh_name(const TElement& e, std::size_t place)
{
    return "Элемент " + std::to_string(place) + " — " + kind_name(e);
}

std::string export_material_name(std::size_t place)
{
    return "element_" + std::to_string(place);
}

double triangle_area(const TVec3f& a, const TVec3f& b, const TVec3f& c)
{
    return length(cross(widen(b) - widen(a), widen(c) - widen(a))) / 2;
}

double signed_volume(const ExportMesh& m)
{
    // Tetrahedra from the first corner rather than the origin: far from it, fewer digits cancel.
    if (m.positions.empty())
        return 0;
    const TVec3d o = widen(m.positions.front());
    double six = 0;
    for (std::size_t t = 0; t + 3 <= m.indices.size(); t += 3) {
        const TVec3d a = widen(m.positions[m.indices[t]]) - o, b = widen(m.positions[m.indices[t + 1]]) - o,
                     c = widen(m.positions[m.indices[t + 2]]) - o;
        six += dot(a, cross(b, c));
    }
    return six / 6;
}

}  // namespace core

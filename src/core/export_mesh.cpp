// The window draws every face clockwise seen from outside and repeats the grid's coinciding
// points (the seam's last sector, a collapsed ring's every sector, a cap's rim beside the side's
// ring), which leaves a file of loose triangles wound inward. Here each element's grid is laid out
// once as topology: which corner of which quad is which point of the solid. Each point takes its
// position from the first corner of the draw stream that is it, so that the mesh lies where the
// window draws it; every triangle is turned round, and the normals are worked out from the welded
// faces, since the stream's caps all carry (0, 0, 1).
//
// The topology, and with it which grid point of which part each mesh vertex comes from, depends
// only on the element's kind, caps and which of its rings are one point: it is worked out once for
// every shape and kept. An element then costs its grids' points (the same arithmetic the stream
// does), the matrix each part is drawn with (learnt by drawing the element at the coarsest grid)
// and its normals.
#include "core/export_mesh.h"

#include "core/compile.h"
#include "core/placed_stream.h"
#include "core/tessellation.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <map>
#include <memory>
#include <mutex>

namespace core {

namespace {

// The full grid with the top cap clockwise too: then every face of the stream runs one way round.
constexpr Grid kSolidGrid{kGrid, kGrid, kGrid, kGrid, true};
// The dome's cap is drawn with the dome's rows for rings, the cone's with the grid's rings.
static_assert(kSolidGrid.dome_rows == kSolidGrid.rings);

// The coarsest grid that draws every part (each of a cone's, three quads): drawn to learn the
// matrix the stream places each part with. Three sectors, since the dome's inner polygon takes four points.
constexpr Grid kPartGrid{1, 1, 3, 1, true};
constexpr std::size_t kPartQuads = 3;

// The columns of every grid: kGrid sectors and the seam's repeated one.
constexpr std::uint32_t kColumns = kGrid + 1;

// Where a corner of the stream comes from: a part of the element (its side or dome, then each cap
// in the stream's order) and the point (i, j) of that part's grid, at i kColumns + j.
struct Source {
    std::uint16_t part = 0;
    std::uint16_t at = 0;
};

struct Corner {
    std::uint32_t point;
    Source source;
};
using Quad = std::array<Corner, 4>;

// What decides an element's topology: its kind, caps, and which rings of each part are one point
// (bit i for ring i); kind 0 for an element that draws no surface.
struct ShapeKey {
    std::int32_t kind = 0;
    bool cap_base = false, cap_top = false;
    std::uint32_t side = 0, base = 0, top = 0;
    auto operator<=>(const ShapeKey&) const = default;
};

// A ring whose radius is nothing beside the shape's is one point: an apex, a pole, a centre.
bool collapsed(const TVec3d& p, double radius)
{
    return !(std::hypot(p.x, p.y) > 1e-12 * std::fabs(radius));
}

// The rings 0 to rings - 1 that collapse, from the point each has in sector 0.
template <typename PointOf>
std::uint32_t collapsed_rings(std::int32_t rings, double radius, PointOf point_of)
{
    std::uint32_t mask = 0;
    for (std::int32_t i = 0; i < rings; ++i)
        if (collapsed(point_of(i), radius))
            mask |= 1u << i;
    return mask;
}

// The key of an element with a surface, its rings' points in sector 0 from side_at(i), base_at(i)
// and top_at(i), or kind 0.
template <typename SideAt, typename BaseAt, typename TopAt>
ShapeKey shape_key(const TElement& e, SideAt side_at, BaseAt base_at, TopAt top_at)
{
    ShapeKey key;
    if (e.kind == kind_cone) {
        const double widest = std::max(std::fabs(e.r1), std::fabs(e.r2));
        key.side = collapsed_rings(kSolidGrid.rows + 1, widest, side_at);
        key.top = e.cap_top ? collapsed_rings(kSolidGrid.rings, e.r2, top_at) : 0;
    } else if (e.kind == kind_hemisphere && e.r1 != 0) {
        key.side = collapsed_rings(kSolidGrid.dome_rows + 1, e.r1, side_at);
    } else {
        return key;
    }
    key.kind = e.kind;
    key.cap_base = e.cap_base;
    key.cap_top = e.kind == kind_cone && e.cap_top;
    key.base = e.cap_base ? collapsed_rings(kSolidGrid.rings, e.r1, base_at) : 0;
    return key;
}

// The solid's points and, in stream order, each quad's corners as points of it and where the
// stream takes them from.
class Topology {
public:
    explicit Topology(const ShapeKey& key);

    const std::vector<Quad>& quads() const { return quads_; }
    std::uint32_t points() const { return points_; }
    std::uint16_t parts() const { return parts_; }
    /// Whether each end is capped or meets the axis.
    bool closed() const { return closed_; }

private:
    using Ring = std::vector<std::uint32_t>;  // a ring's points by sector, n_j + 1 of them (the last the first)

    Ring ring(bool collapsed)
    {
        Ring r(kColumns);
        for (std::uint32_t j = 0; j < kGrid; ++j) r[j] = collapsed && j > 0 ? r[0] : points_++;
        r.back() = r.front();
        return r;
    }
    // The quads of one part of the stream, ring i of the grid its rings[i].
    void grid(const std::vector<Ring>& rings)
    {
        const std::uint16_t part = parts_++;
        auto corner = [&](std::size_t i, std::size_t j) {
            return Corner{rings[i][j], {part, static_cast<std::uint16_t>(i * kColumns + j)}};
        };
        for (std::size_t i = 0; i + 1 < rings.size(); ++i)
            for (std::size_t j = 0; j < kGrid; ++j)
                quads_.push_back({corner(i, j), corner(i + 1, j), corner(i + 1, j + 1), corner(i, j + 1)});
    }
    // A cap of kSolidGrid.rings rings inside rim; clockwise reverses each quad's corners as draw_cap does.
    void disc(std::uint32_t collapsed_rings, const Ring& rim, bool clockwise)
    {
        std::vector<Ring> rings;
        for (std::int32_t i = 0; i < kSolidGrid.rings; ++i) rings.push_back(ring((collapsed_rings >> i) & 1u));
        rings.push_back(rim);
        const std::size_t first = quads_.size();
        grid(rings);
        if (clockwise)
            for (std::size_t q = first; q < quads_.size(); ++q) std::reverse(quads_[q].begin(), quads_[q].end());
    }

    std::vector<Quad> quads_;
    std::uint32_t points_ = 0;
    std::uint16_t parts_ = 0;
    bool closed_ = false;
};

Topology::Topology(const ShapeKey& key)
{
    std::vector<Ring> side;
    const auto side_rings = key.kind == kind_cone ? kSolidGrid.rows : kSolidGrid.dome_rows;
    for (std::int32_t i = 0; i <= side_rings; ++i) side.push_back(ring((key.side >> i) & 1u));
    if (key.kind == kind_cone) {
        grid(side);
        if (key.cap_base)
            disc(key.base, side.front(), false);
        if (key.cap_top)
            disc(key.top, side.back(), kSolidGrid.clockwise_top);
        const auto point = [](const Ring& r) { return r.front() == r[1]; };
        closed_ = (key.cap_base || point(side.front())) && (key.cap_top || point(side.back())) &&
                  !(point(side.front()) && point(side.back()));
    } else if (key.kind == kind_hemisphere) {
        grid(side);
        if (key.cap_base)
            disc(key.base, side.front(), false);
        closed_ = key.cap_base;
    }
}

// A quad of the stream, clockwise seen from outside, as two triangles the other way round; those
// with a repeated point have no area and are left out.
template <typename Take>
void triangles_of(const Quad& quad, Take take)
{
    const std::array<std::uint32_t, 4> q = {quad[0].point, quad[1].point, quad[2].point, quad[3].point};
    for (const std::array<std::uint32_t, 3> t : {std::array{q[0], q[2], q[1]}, std::array{q[0], q[3], q[2]}})
        if (t[0] != t[1] && t[1] != t[2] && t[2] != t[0])
            take(t);
}

// What every element of one shape shares: its mesh's vertices as corners of the stream, and its triangles.
struct Shape {
    bool closed = false;
    std::uint16_t parts = 0;
    std::vector<Source> sources;  ///< each vertex of the mesh, in order
    std::vector<std::uint32_t> indices;
};

Shape make_shape(const ShapeKey& key)
{
    const Topology topology(key);
    Shape shape;
    shape.closed = topology.closed();
    shape.parts = topology.parts();
    // Each point takes the first corner of the stream that is it.
    std::vector<Source> first(topology.points());
    std::vector<bool> taken(topology.points(), false);
    for (const Quad& q : topology.quads())
        for (const Corner& c : q)
            if (!taken[c.point]) {
                taken[c.point] = true;
                first[c.point] = c.source;
            }
    // Only the points some triangle uses, in the order they are first used.
    std::vector<std::uint32_t> index(topology.points(), UINT32_MAX);
    shape.indices.reserve(6 * topology.quads().size());
    for (const Quad& q : topology.quads())
        triangles_of(q, [&](const std::array<std::uint32_t, 3>& t) {
            for (std::uint32_t p : t) {
                if (index[p] == UINT32_MAX) {
                    index[p] = static_cast<std::uint32_t>(shape.sources.size());
                    shape.sources.push_back(first[p]);
                }
                shape.indices.push_back(index[p]);
            }
        });
    return shape;
}

// The shapes met so far, kept for the program's life: a scene has few (its kinds, caps, apexes).
// Past a few hundred, odd ones are worked out each time rather than kept.
const Shape& shape_for(const ShapeKey& key)
{
    static std::mutex mutex;
    static std::map<ShapeKey, std::unique_ptr<const Shape>> known;
    constexpr std::size_t kKept = 256;
    {
        const std::lock_guard lock(mutex);
        if (const auto at = known.find(key); at != known.end())
            return *at->second;
    }
    auto shape = std::make_unique<const Shape>(make_shape(key));
    const std::lock_guard lock(mutex);
    if (known.size() < kKept)
        return *known.try_emplace(key, std::move(shape)).first->second;
    thread_local std::unique_ptr<const Shape> odd;
    odd = std::move(shape);
    return *odd;
}

// The stream's matrix at each quad it draws.
class MatrixSink final : public PlacedStream {
public:
    explicit MatrixSink(std::vector<Affine3d>& matrices) : matrices_(matrices) { matrices_.clear(); }

private:
    void primitive(Primitive mode, const std::vector<TVec3f>&, const std::vector<TVec3f>&) override
    {
        if (mode == Primitive::Quads)
            matrices_.push_back(matrix());
    }
    std::vector<Affine3d>& matrices_;
};

// Each corner's normal: the mean of its faces' unit normals. Weighing by area would let a side's
// long quads outvote a cap's thin rim triangles at a flaring rim, and turn the normal off them.
void corner_normals(const std::vector<TVec3f>& positions, const std::vector<std::uint32_t>& indices,
                    std::vector<TVec3f>& normals)
{
    thread_local std::vector<TVec3d> sum;
    sum.assign(positions.size(), TVec3d{});
    for (std::size_t t = 0; t + 3 <= indices.size(); t += 3) {
        const TVec3d a = widen(positions[indices[t]]), b = widen(positions[indices[t + 1]]),
                     c = widen(positions[indices[t + 2]]);
        const TVec3d face = normalised(cross(b - a, c - a));
        for (std::size_t k = 0; k < 3; ++k) sum[indices[t + k]] = sum[indices[t + k]] + face;
    }
    normals.clear();
    normals.reserve(sum.size());
    for (const TVec3d& n : sum) normals.push_back(narrow(length(n) > 0 ? normalised(n) : TVec3d{0, 0, 1}));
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

void export_mesh(const TElement& e, std::size_t place, ExportMesh& mesh)
{
    mesh.place = place;
    mesh.kind = e.kind;
    mesh.closed = false;
    mesh.colour = {static_cast<float>(e.red.value()), static_cast<float>(e.green.value()),
                   static_cast<float>(e.blue.value())};
    mesh.positions.clear();
    mesh.normals.clear();
    mesh.indices.clear();
    const AxisRotation rot = axis_rotation(e.p_end - e.p_start);
    if (!(rot.length > 0) || !std::isfinite(rot.length) || !std::isfinite(rot.angle))
        return;

    // Each part's grid, as the stream computes it: the side or dome, then the caps.
    thread_local std::array<std::vector<TVec3d>, 3> grids;
    std::size_t parts = 0;
    if (e.kind == kind_cone) {
        cone_grid(kSolidGrid.rows, kGrid, e.r1, e.r2, rot.length, grids[parts++]);
        if (e.cap_base)
            disk_grid(kSolidGrid.rings, kGrid, e.r1, grids[parts++]);
        if (e.cap_top)
            disk_grid(kSolidGrid.rings, kGrid, e.r2, grids[parts++]);
    } else if (e.kind == kind_hemisphere && e.r1 != 0) {
        sphere_grid(kSolidGrid.dome_rows, kGrid, e.r1, grids[parts++]);
        if (e.cap_base)
            disk_grid(kSolidGrid.dome_rows, kGrid, e.r1, grids[parts++]);
    } else {
        return;
    }
    const auto ring_of = [](const std::vector<TVec3d>& grid) {
        return [&grid](std::int32_t i) { return grid[static_cast<std::size_t>(i) * kColumns]; };
    };
    const std::vector<TVec3d>& top = grids[e.cap_base ? 2 : 1];
    const Shape& shape = shape_for(shape_key(e, ring_of(grids[0]), ring_of(grids[1]), ring_of(top)));
    if (shape.parts != parts)
        return;

    thread_local std::vector<Affine3d> matrices;
    thread_local std::vector<TSurfacePoint> surface;
    MatrixSink sink(matrices);
    emit_element(sink, e, surface, kPartGrid);
    if (matrices.size() != kPartQuads * parts)
        return;

    mesh.closed = shape.closed;
    mesh.positions.reserve(shape.sources.size());
    for (const Source& s : shape.sources)
        mesh.positions.push_back(PlacedStream::placed(matrices[kPartQuads * s.part], grids[s.part][s.at]));
    mesh.indices = shape.indices;
    corner_normals(mesh.positions, mesh.indices, mesh.normals);
}

ExportMesh export_mesh(const TElement& e, std::size_t place)
{
    ExportMesh mesh;
    export_mesh(e, place, mesh);
    return mesh;
}

ExportMeshSize export_mesh_size(const TElement& e)
{
    const AxisRotation rot = axis_rotation(e.p_end - e.p_start);
    if (!(rot.length > 0) || !std::isfinite(rot.length) || !std::isfinite(rot.angle))
        return {};
    const ShapeKey key = shape_key(
        e,
        [&](std::int32_t i) {
            return e.kind == kind_cone ? cone_point(i, 0, kGrid, kSolidGrid.rows, e.r1, e.r2, rot.length)
                                       : sphere_point(i, 0, kGrid, kSolidGrid.dome_rows, e.r1);
        },
        [&](std::int32_t i) { return disk_point(i, 0, kGrid, kSolidGrid.rings, e.r1); },
        [&](std::int32_t i) { return disk_point(i, 0, kGrid, kSolidGrid.rings, e.r2); });
    if (key.kind == 0)
        return {};
    const Shape& shape = shape_for(key);
    return {shape.sources.size(), shape.indices.size() / 3};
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

#include "core/visibility.h"

#include "core/compile.h"
#include "core/kept_set.h"
#include "core/placed_stream.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace core {

namespace {

// Keeps the quads and polygons of an element's draw stream, placed as OpenGL places them.
class MeshSink final : public PlacedStream {
public:
    explicit MeshSink(std::vector<ElementMesh::Quad>& quads) : quads_(quads) {}

private:
    void primitive(Primitive mode, const std::vector<TVec3f>& corners, const std::vector<TVec3f>&) override
    {
        const std::size_t n = corners.size();
        if (mode == Primitive::Quads) {
            for (std::size_t k = 0; k + 4 <= n; k += 4)
                quads_.push_back({{corners[k], corners[k + 1], corners[k + 2], corners[k + 3]}});
        } else if (mode == Primitive::Polygon) {
            // A convex polygon as a fan from its first corner, two triangles to a quad.
            for (std::size_t k = 1; k + 1 < n; k += 2) {
                const TVec3f& last = corners[std::min(k + 2, n - 1)];
                quads_.push_back({{corners[0], corners[k], corners[k + 1], last}});
            }
        }
    }

    std::vector<ElementMesh::Quad>& quads_;
};

double largest_coordinate(const TVec3d& v)
{
    return std::max({std::fabs(v.x), std::fabs(v.y), std::fabs(v.z)});
}

// Quads in drawing order run along a ring of the grid; this many neighbours share a sphere.
constexpr std::uint32_t kRunLength = 4;

void gather_runs(ElementMesh& mesh)
{
    for (std::uint32_t first = 0; first < mesh.quads.size(); first += kRunLength) {
        const std::uint32_t count = std::min<std::uint32_t>(kRunLength, mesh.quads.size() - first);
        const Sphere s = bounding_sphere([&](const auto& f) {
            for (std::uint32_t q = first; q < first + count; ++q)
                for (const TVec3f& v : mesh.quads[q].v) f(widen(v));
        });
        mesh.runs.push_back({s.centre, s.radius, first, count});
    }
}

// Whether the segment origin + t dir, t_lo <= t <= t_hi, comes within radius of centre.
bool segment_meets_sphere(const TVec3d& origin, const TVec3d& dir, double t_lo, double t_hi, const TVec3d& centre,
                          double radius)
{
    const TVec3d oc = centre - origin;
    const double dd = dot(dir, dir);
    const double t = dd > 0 ? std::clamp(dot(oc, dir) / dd, t_lo, t_hi) : t_lo;
    const TVec3d gap = oc - t * dir;
    return dot(gap, gap) <= radius * radius;
}

// Where origin + t dir crosses triangle (a, b, c), both faces, edges included; false when it does
// not, or runs parallel to its plane.
bool crosses_triangle(const TVec3d& origin, const TVec3d& dir, const TVec3d& a, const TVec3d& b, const TVec3d& c,
                      double& t)
{
    const TVec3d e1 = b - a, e2 = c - a;
    const TVec3d p = cross(dir, e2);
    const double det = dot(e1, p);
    if (det == 0 || !std::isfinite(det))
        return false;
    const double inv = 1 / det;
    const TVec3d s = origin - a;
    const double u = dot(s, p) * inv;
    if (!(u >= 0 && u <= 1))
        return false;
    const TVec3d q = cross(s, e1);
    const double v = dot(dir, q) * inv;
    if (!(v >= 0 && u + v <= 1))
        return false;
    t = dot(e2, q) * inv;
    return std::isfinite(t);
}

}  // namespace

bool surface_bound(const TElement& e, TVec3d& centre, double& radius)
{
    if (e.kind != kind_cone && e.kind != kind_hemisphere)
        return false;
    const TVec3d v = e.p_end - e.p_start;
    const double length = core::length(v);
    // Cone and caps lie within the cylinder of the larger radius along the axis; a dome within its own.
    const double across = e.kind == kind_cone ? std::max(std::fabs(e.r1), std::fabs(e.r2)) : std::fabs(e.r1);
    if (!(length > 0) || !std::isfinite(length) || !std::isfinite(across) || (e.kind == kind_hemisphere && across == 0))
        return false;
    centre = e.p_start + v / 2;
    // Room for the single-precision placement of every vertex.
    const double r = std::hypot(length / 2, across);
    radius = r * (1 + 1e-5) + 1e-5 * (largest_coordinate(e.p_start) + largest_coordinate(e.p_end)) + 1e-6;
    return std::isfinite(radius) && std::isfinite(centre.x) && std::isfinite(centre.y) && std::isfinite(centre.z);
}

namespace {

// The meshes the elements hold weakly.
KeptSet<ElementMesh>& mesh_cache()
{
    static KeptSet<ElementMesh> cache(kMeshCacheBytes);
    return cache;
}

std::size_t mesh_bytes(const ElementMesh& m)
{
    return sizeof m + m.quads.capacity() * sizeof(ElementMesh::Quad) + m.runs.capacity() * sizeof(ElementMesh::Run);
}

}  // namespace

const ElementMesh& element_mesh(const TElement& e)
{
    KeptSet<ElementMesh>& cache = mesh_cache();
    const ElementKey geometry = element_key(e);
    if (const auto held = e.cache.mesh.lock(); held && held->geometry == geometry) {
        cache.touch(*held);
        return *held;
    }
    auto mesh = std::make_shared<ElementMesh>();
    mesh->geometry = geometry;
    MeshSink sink(mesh->quads);
    std::vector<TSurfacePoint> points;
    emit_element(sink, e, points);
    gather_runs(*mesh);
    e.cache.mesh = mesh;
    cache.keep(mesh, mesh_bytes(*mesh));
    return *mesh;
}

std::size_t kept_mesh_bytes()
{
    return mesh_cache().bytes();
}

void drop_kept_meshes()
{
    mesh_cache().clear();
}

Sight::Sight(const Scene& scene, const FrameView& frame)
    : scene_(&scene), frame_(frame), view_(frame.cam), eye_(view_.eye())
{
    tan_half_ = frame.proj.tan_half();
    bounds_.resize(scene.size());
    for (std::size_t i = 0; i < scene.size(); ++i) {
        Bound& b = bounds_[i];
        if (!surface_bound(scene[i], b.centre, b.radius))
            b.radius = -1;
    }
}

Sight::Hit Sight::cast(const TVec3d& origin, const TVec3d& dir, double t_lo, double t_hi, bool first_only) const
{
    Hit hit;
    for (std::size_t i = 0; i < bounds_.size(); ++i) {
        const Bound& b = bounds_[i];
        if (b.radius < 0 || !segment_meets_sphere(origin, dir, t_lo, t_hi, b.centre, b.radius))
            continue;
        const ElementMesh& mesh = element_mesh((*scene_)[i]);
        for (const ElementMesh::Run& run : mesh.runs) {
            if (!segment_meets_sphere(origin, dir, t_lo, t_hi, run.centre, run.radius))
                continue;
            for (std::uint32_t q = run.first; q < run.first + run.count; ++q) {
                const auto& v = mesh.quads[q].v;
                const TVec3d a = widen(v[0]), c = widen(v[2]);
                double t = 0;
                for (const TVec3d& other : {widen(v[1]), widen(v[3])}) {
                    // Strictly inside the range: on an equal depth the element drawn first keeps the pixel.
                    if (crosses_triangle(origin, dir, a, other, c, t) && t > t_lo && t < t_hi) {
                        hit = {static_cast<std::int32_t>(i), t};
                        if (first_only)
                            return hit;
                        t_hi = t;
                    }
                }
            }
        }
    }
    return hit;
}

bool Sight::visible(const TVec3d& p) const
{
    if (!scene_)
        return true;
    const Projection& proj = frame_.proj;
    if (!proj.valid)
        return false;
    const TVec3d v = view_.apply(p);
    const double depth = -v.z;
    if (!(depth >= proj.z_near && depth <= proj.z_far))
        return false;  // clipped by the near or far plane (or not a number)
    const double half_h = depth * tan_half_, half_w = half_h * proj.aspect;
    if (!(std::fabs(v.y) <= half_h && std::fabs(v.x) <= half_w))
        return false;  // outside the viewport

    const TVec3d dir = p - eye_;
    const double length = core::length(dir);
    if (!(length > 0) || !std::isfinite(length))
        return false;
    // Only what lies nearer than p by more than the rounding of single-precision placement hides it;
    // in front of the near plane nothing is drawn.
    const double tolerance = 1e-5 * (length + largest_coordinate(p) + largest_coordinate(eye_)) + 1e-6;
    const double t_lo = proj.z_near / depth, t_hi = 1 - tolerance / length;
    return t_lo >= t_hi || cast(eye_, dir, t_lo, t_hi, true).element < 0;
}

std::int32_t Sight::element_at(std::int32_t X, std::int32_t Y) const
{
    if (!scene_ || !frame_.proj.valid || frame_.vp.empty())
        return -1;
    const Viewport& vp = frame_.vp;
    // The pixel's centre in window coordinates from the bottom-left, then in the viewport's [-1, 1].
    const double gx = X + 0.5, gy = static_cast<double>(frame_.surface_h) - Y - 0.5;
    const double nx = 2 * (gx - vp.vp_x) / vp.vp_w - 1, ny = 2 * (gy - vp.vp_y) / vp.vp_h - 1;
    if (!(std::fabs(nx) <= 1 && std::fabs(ny) <= 1))
        return -1;
    // One unit of depth along the ray per unit of t.
    const TVec3d dir = view_.turn_back({nx * tan_half_ * frame_.proj.aspect, ny * tan_half_, -1});
    return cast(eye_, dir, frame_.proj.z_near, frame_.proj.z_far, false).element;
}

}  // namespace core

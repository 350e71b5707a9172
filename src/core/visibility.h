// What a frame shows: the surfaces each element is drawn with, and ray casts against them that tell
// whether a scene point shows at its own pixel and which element a pixel shows.
// Standard C++ only. The surfaces come from the draw stream the display lists are compiled from,
// placed by the same matrix operations, so the casts see what the frame draws.
#pragma once

#include "core/Geometry.h"
#include "core/camera.h"
#include "core/projection.h"
#include "core/scene.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace core {

/// The surface an element is drawn with, in scene coordinates and single precision as drawn, kept
/// in short runs of neighbouring quads, each run with a sphere that holds it.
struct ElementMesh {
    struct Quad {
        TVec3f v[4];  ///< two triangles: (v0, v1, v2) and (v0, v2, v3)
    };
    struct Run {
        TVec3d centre;
        double radius = 0;
        std::uint32_t first = 0, count = 0;
    };
    ElementKey geometry;             ///< what it was built from
    mutable std::uint64_t used = 0;  ///< the cache's count of uses when it was last taken
    std::vector<Quad> quads;
    std::vector<Run> runs;
};

/// Bytes the kept meshes may take together; the least recently used go first past it.
constexpr std::size_t kMeshCacheBytes = std::size_t{64} << 20;

/// The element's drawn surface, built on first need and kept, while its geometry stays the same,
/// among the meshes last used; valid until the next call builds another.
const ElementMesh& element_mesh(const TElement& e);

/// Bytes the kept meshes take now.
std::size_t kept_mesh_bytes();

/// Lets every kept mesh go (they are built again on the next need).
void drop_kept_meshes();

/// A sphere that holds everything the element draws, from its parameters alone; false when it draws
/// no surface (a segment, no direction, a hemisphere of radius 0, or values that are not finite).
bool surface_bound(const TElement& e, TVec3d& centre, double& radius);

/// Ray casts against the scene as a frame in this view draws it. Holds the scene by
/// reference: build it afresh after the scene or its compilation changes.
class Sight {
public:
    /// Sees every point and no element under any pixel: a pick as if no surface hid another.
    static Sight see_through() { return Sight(); }

    Sight(const Scene& scene, const FrameView& frame);

    /// Whether scene point p shows at its own pixel: it lies inside the view volume, and no drawn
    /// surface lies between the eye and it. A surface through p itself (its own facet, or a cap
    /// another element stands on) does not hide it.
    bool visible(const TVec3d& p) const;

    /// Index of the element drawn at the centre of the surface pixel (X, Y) (logical pixels from the
    /// top-left corner), -1 where the background shows. Equal depths go to the element drawn first.
    std::int32_t element_at(std::int32_t X, std::int32_t Y) const;

private:
    Sight() = default;
    struct Hit {
        std::int32_t element = -1;
        double t = 0;
    };
    // The nearest drawn surface along origin + t dir for t_lo < t < t_hi; with first_only, any one.
    Hit cast(const TVec3d& origin, const TVec3d& dir, double t_lo, double t_hi, bool first_only) const;

    struct Bound {
        TVec3d centre;
        double radius = -1;  // < 0: draws no surface
    };
    const Scene* scene_ = nullptr;
    FrameView frame_;
    ViewMatrix view_{Camera{}};
    TVec3d eye_;
    double tan_half_ = 0;  // tangent of half the vertical field of view
    std::vector<Bound> bounds_;
};

}  // namespace core

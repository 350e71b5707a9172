// The scene as solids for a file another program reads: each element's drawn surface welded into
// an indexed mesh, every triangle counter-clockwise seen from outside, normals pointing out, and
// the element's own colour. Standard C++ only; the file formats live in src/io.
#pragma once

#include "core/Geometry.h"
#include "core/scene.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace core {

/// One element's surface as a welded, indexed mesh in scene coordinates and single precision.
struct ExportMesh {
    std::size_t place = 0;               ///< the element's place in the list, from 1
    std::int32_t kind = 0;               ///< the element's kind
    bool closed = false;                 ///< every end capped or meeting the axis: each edge shared by two triangles
    TVec3f colour;                       ///< its own colour as drawn (never the selection's), sRGB 0 to 1
    std::vector<TVec3f> positions;       ///< each corner once: the grid's coinciding points welded
    std::vector<TVec3f> normals;         ///< one a corner, length 1, pointing out of the solid
    std::vector<std::uint32_t> indices;  ///< three a triangle, counter-clockwise seen from outside

    std::size_t vertices() const { return positions.size(); }
    std::size_t triangles() const { return indices.size() / 3; }
};

/// How large an element's mesh is, known from its kind, caps and radii without building it.
struct ExportMeshSize {
    std::size_t vertices = 0, triangles = 0;
    friend bool operator==(const ExportMeshSize&, const ExportMeshSize&) = default;
};

/// The element's drawn surface as a solid: the corners of the stream its display list is compiled
/// from, welded where the grid makes them one point (seam, pole, apex, disc centre, cap rim); the
/// hemisphere's hidden inner disc and the triangles that collapse left out; an end whose cap flag
/// is false left open. Lines draw no surface: a segment, or an element with none, gives no triangles.
ExportMesh export_mesh(const TElement& e, std::size_t place);
/// The same into mesh, whose room is used again.
void export_mesh(const TElement& e, std::size_t place, ExportMesh& mesh);

/// The counts export_mesh gives for e, from its topology alone (cheap: no positions).
ExportMeshSize export_mesh_size(const TElement& e);

/// The name an element carries in a file, as the user reads it: "Элемент 1 — полусфера".
std::string export_mesh_name(const TElement& e, std::size_t place);

/// The name of its material, in one word of ASCII letters for formats that split names at blanks.
std::string export_material_name(std::size_t place);

/// Surface area of a triangle, computed in double from its single-precision corners.
double triangle_area(const TVec3f& a, const TVec3f& b, const TVec3f& c);

/// The volume the mesh's triangles enclose, positive when they face outward (exact for closed ones).
double signed_volume(const ExportMesh& m);

}  // namespace core

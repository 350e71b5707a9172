// The scene as triangles for a file another program reads: each element's surface as its frame
// draws it, with the normals the lighting uses and the element's own colour. Standard C++ only;
// the file formats live in src/io.
#pragma once

#include "core/Geometry.h"
#include "core/scene.h"

#include <cstddef>
#include <string>
#include <vector>

namespace core {

/// One element's drawn surface as separate triangles, in scene coordinates and single precision.
struct ExportMesh {
    std::size_t place = 0;          ///< the element's place in the list, from 1
    TVec3f colour;                  ///< its own colour as drawn (never the selection's), sRGB 0 to 1
    std::vector<TVec3f> positions;  ///< three corners a triangle, in drawing order
    std::vector<TVec3f> normals;    ///< one a corner, length 1

    std::size_t triangles() const { return positions.size() / 3; }
};

/// The triangles the element's frame draws, from the stream its display list is compiled from:
/// each quad as two, a polygon as a fan from its first corner, triangles of zero area (within single
/// precision) left out. Lines draw no surface: a segment, or an element with none, gives no triangles.
ExportMesh export_mesh(const TElement& e, std::size_t place);

/// The name a mesh and its material carry in a file: "element_" and the place in the list.
std::string export_mesh_name(std::size_t place);

/// Surface area of a triangle, computed in double from its single-precision corners.
double triangle_area(const TVec3f& a, const TVec3f& b, const TVec3f& c);

}  // namespace core

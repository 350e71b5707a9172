// Compilation of the scene into display list 1: coordinate axes sized from the bounds, then every
// element placed along its axis in its colour. Each element keeps a list of its own, rebuilt only
// when its geometry or colour changed; list 1 calls them in scene order.
#pragma once

#include "draw_sink.h"
#include "scene.h"

#include <vector>

namespace core {

/// The display list every frame calls.
constexpr unsigned kSceneList = 1;

struct AxisRotation {
    TVec3d axis;        ///< parallel to z x v; not normalised
    double angle = 0;   ///< degrees, 0 to 180: the angle between +z and v
    double length = 0;  ///< |v|
};

/// The turn that carries local +z onto v.
AxisRotation axis_rotation(TVec3d v);

/// A line from the local origin to (0, 0, length) in the given colour; records no surface points.
void draw_segment(DrawSink& gl, double length, Colour colour);

/// Emits the coordinate axes: stippled negative halves, solid positive halves, length 3 d from the
/// point the scene's origin was shifted to.
void draw_axes(DrawSink& gl, const Bounds& bounds);

/// Emits one element (push, place, draw in colour, pop) and writes the surface points it yields
/// into points, which is emptied first. An element with no direction emits nothing.
void emit_element(DrawSink& gl, const TElement& e, Colour colour, std::vector<TSurfacePoint>& points);

/// Emits one element (push, place, draw in colour, pop) and refills its surface points.
/// An element of length 0 or with a non-finite placement has no direction: it draws and records nothing.
void draw_element(DrawSink& gl, TElement& cur_element, Colour colour);

/// Compiles list 1 from the scene. Elements whose compiled key is unchanged keep their list and
/// surface points; the others are recompiled. The result draws exactly as build_scene_flat.
void build_scene(DrawSink& gl, Scene& scene);

/// The same picture compiled straight into list 1 with no per-element lists (all points refilled).
void build_scene_flat(DrawSink& gl, Scene& scene);

/// Deletes the element lists the scene holds (before the context goes away).
void release_lists(DrawSink& gl, Scene& scene);

/// What an element's compiled form depends on, colour included.
ElementKey element_key(const TElement& e);

}  // namespace core

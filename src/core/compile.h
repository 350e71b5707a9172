// Compilation of the scene into display list 1: coordinate axes sized from the bounds, then every
// element placed along its axis in its colour. Each element keeps a list of its own with its
// geometry alone, rebuilt only when that changed; list 1 sets each element's id and colour and
// calls its list, in scene order. A recolouring thus recompiles list 1 and nothing else.
#pragma once

#include "core/draw_recording.h"
#include "core/draw_sink.h"
#include "core/scene.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace core {

/// The display list every frame calls.
constexpr unsigned kSceneList = 1;

/// How many element ids a frame keeps per pixel; the ids repeat beyond. 0 stands for the
/// background and the axes.
constexpr std::uint32_t kFrameIds = 127;

/// The id element index is drawn with: 1 to kFrameIds, in turn.
constexpr std::uint32_t frame_id(std::size_t index)
{
    return static_cast<std::uint32_t>(index % kFrameIds) + 1;
}

struct AxisRotation {
    TVec3d axis;        ///< parallel to z x v; not normalised
    double angle = 0;   ///< degrees, 0 to 180: the angle between +z and v
    double length = 0;  ///< |v|
};

/// The turn that carries local +z onto v.
AxisRotation axis_rotation(TVec3d v);

/// A line from the local origin to (0, 0, length) in the current colour; records no surface points.
void draw_segment(DrawSink& gl, double length);

/// The colour call an element is drawn with: its 6-byte reals narrowed to single precision.
void emit_colour(DrawSink& gl, const Colour& colour);

/// Emits the coordinate axes: stippled negative halves, solid positive halves, length 3 d from the
/// point the scene's origin was shifted to.
void draw_axes(DrawSink& gl, const Bounds& bounds);

/// The grid an element is tessellated with: cone rows, dome rows, sectors, cap rings; and whether
/// a cone's top cap runs clockwise seen from outside, as every other face does.
struct Grid {
    std::int32_t rows = 18, dome_rows = 18, sectors = 18, rings = 18;
    bool clockwise_top = false;
};

/// The grid of every still frame.
constexpr Grid kFullGrid{};

/// The lighter forms a frame may draw while the view moves. Every vertex of each is one of the full
/// grid's, so a lighter solid lies within the full one, and every face runs clockwise seen from
/// outside, so that the faces a closed solid turns away can be culled.
/// The full surface with each cap in one ring: a cap is flat and drawn with one normal, so only the
/// lighting taken at fewer vertices differs.
constexpr Grid kPlainCapsGrid{18, 18, 18, 1, true};
/// A cone side in one row and each cap in one ring (the same surfaces, lit at fewer vertices), a
/// dome in half its rows.
constexpr Grid kLightGrid{1, 9, 18, 1, true};
/// The light form in every third sector (sector k is the full grid's 3 k + 1), a dome in a third
/// of its rows: for what shows on a few pixels at most.
constexpr Grid kCoarseGrid{1, 3, 6, 1, true};

/// Emits one element's geometry (push, place, draw, pop) in the current colour and writes the
/// surface points it yields into points, which is emptied first. An element with no direction
/// emits nothing.
void emit_element(DrawSink& gl, const TElement& e, std::vector<TSurfacePoint>& points, const Grid& grid = kFullGrid);

/// Whether the element is a closed convex solid whose faces all run one way round: a cone with
/// radii not below 0, each end closed or meeting the axis, or a dome on its base cap.
bool closed_solid(const TElement& e);

/// The vertices one element's geometry sends down in this grid (0 for what draws no surface).
std::size_t vertex_count(const TElement& e, const Grid& grid);

/// Emits one element's geometry (push, place, draw, pop) and bounds the surface points it records.
/// An element of length 0 or with a non-finite placement has no direction: it draws and records nothing.
void draw_element(DrawSink& gl, TElement& cur_element);

/// Compiles the element's own list when it has none yet or its geometry changed since; returns
/// whether it did.
bool compile_element(DrawSink& gl, TElement& e);

/// An element's geometry as draw_element emits it, kept to be compiled later (on another thread
/// than the one that made it), and the bound of the surface points it yields.
struct RecordedElement {
    DrawRecording stream;
    Sphere bound;
};

/// Records e's geometry into r, as draw_element would emit it; needs no context. What r held
/// goes, its room stays.
void record_element(RecordedElement& r, const TElement& e);

/// As compile_element, with the geometry played from r, a recording of e as it is now.
bool compile_element(DrawSink& gl, TElement& e, const RecordedElement& r);

/// Compiles list 1 from the scene: the axes, then for each element its id (frame_id of its
/// index), its colour (draw_colour) and a call of its own list. Elements whose compiled key is
/// unchanged keep their list and bound; the others are recompiled. The result draws
/// exactly as the tests' build_scene_flat, the same picture with no element lists.
void build_scene(DrawSink& gl, Scene& scene);

/// Compiles list 1 alone from elements whose own lists are compiled and current: what a change of
/// colours alone (a selection) needs.
void build_scene_list(DrawSink& gl, const Scene& scene);

/// What list 1 sets before each element's geometry: the id the frame keeps for its pixels
/// (frame_id of index) and its colour (draw_colour).
void element_state(DrawSink& gl, std::size_t index, const TElement& e);

/// Deletes the element lists the scene holds (before the context goes away).
void release_lists(DrawSink& gl, Scene& scene);

/// What an element's own list depends on: its geometry, not its colour.
ElementKey element_key(const TElement& e);

}  // namespace core

// The one path by which a frame reaches the screen: the window's surface, the benchmarks and the
// GUI tests all compile, paint and release through a Renderer. Needs a current context for every
// call; knows nothing of the window toolkit.
#pragma once

#include "core/motion.h"
#include "core/projection.h"
#include "core/redraw.h"
#include "core/scene.h"
#include "gl/array_form.h"
#include "gl/gl_view.h"

#include <cstdint>
#include <optional>
#include <unordered_map>
#include <vector>

namespace core {
class ElementsAhead;
}

namespace gl {

class GlSink;

/// Owns what one context holds for a scene: display list 1 and the element lists, the lighter
/// forms drawn while the view moves and their planner, the pixel ratio list 1 was compiled for,
/// and the redraw planner that knows what the framebuffer keeps. An element taken out of the
/// scene leaves its list here, to be deleted at the next compilation: editing needs no context.
class Renderer {
public:
    /// In a new context: fixed lighting and material, list 1 reserved, the scene compiled for
    /// pixel_ratio. The next frame is drawn afresh.
    void initialize(core::Scene& scene, double pixel_ratio);

    /// Compiles list 1, and the element lists whose geometry changed, for pixel_ratio; deletes the
    /// element lists no element of the scene holds any more and drops the lighter forms of
    /// elements that are gone or changed.
    void compile(core::Scene& scene, double pixel_ratio);

    /// Since the last compilation only element colours changed (a selection): list 1 alone is
    /// compiled again, and the next frame's plan compares the colours alone.
    void recolour(const core::Scene& scene, double pixel_ratio);

    /// Compiles the own lists of elements [from, to) of a scene not shown yet (one being opened),
    /// a piece at a time; their lists are deleted at the next compilation unless that scene is
    /// the one compiled. With ahead recording that scene, the geometry is played from its
    /// recordings.
    void compile_elements(core::Scene& scene, std::size_t from, std::size_t to, double pixel_ratio,
                          core::ElementsAhead* ahead = nullptr);

    /// Draws one frame of the scene in this view into the bound framebuffer: list 1 compiled again
    /// first when the view's pixel ratio is not the one it was compiled for. When only the camera
    /// moved since the last frame, it is a moving frame (paint_moving); otherwise either the whole
    /// frame afresh or only the recoloured elements over the kept one, as the planner says.
    /// Returns what it drew.
    const core::RedrawPlan& paint(core::Scene& scene, const core::FrameView& frame);

    /// Draws one frame as while the view moves: where the full frame would be over the budget,
    /// as core::plan_motion says (exact unless it draws lighter forms); otherwise as a still frame.
    const core::RedrawPlan& paint_moving(core::Scene& scene, const core::FrameView& frame,
                                         const core::MotionBudget& budget = {});

    /// One frame drawn afresh whatever the plan, and not noted as drawn: for a picture in another
    /// framebuffer. keep_ids leaves each pixel's element id in the stencil buffer, as paint does.
    void paint_full(const core::FrameView& frame, bool keep_ids = true) const;

    /// A picture's frame in another framebuffer, as paint_full without ids; transparent: the
    /// background's alpha 0.
    void paint_picture(const core::FrameView& frame, bool transparent) const;

    /// Deletes the element lists, their lighter forms and list 1 (before the context goes); the
    /// next frame is drawn afresh.
    void release(core::Scene& scene);

    /// The framebuffer no longer holds the last frame (a new one, or resized): the next is full and still.
    void forget()
    {
        planner_.forget();
        shown_ = false;
    }

    /// What the last paint drew: the whole scene, or some elements over the frame before it.
    const core::RedrawPlan& last_frame() const { return last_frame_; }

    /// Whether the last frame is the still frame of its view, byte for byte; false after a frame
    /// with lighter forms, which a still frame has to follow.
    bool exact() const { return exact_; }

    /// The plan of the last frame the occlusion planned: a moving one (lighter false when it was
    /// drawn as a still one), or a still one drawn afresh (no lighter forms).
    const core::MotionPlan& last_motion() const { return motion_.plan_of_last(); }

    /// The elements the last still frame drawn afresh left out, as hidden at every pixel.
    std::size_t left_out() const { return left_out_; }

    /// The lighter element forms kept (each one display list or one set of arrays).
    std::size_t light_lists() const;

    /// Bytes the moving frames' planning keeps between frames (the lists not counted).
    std::size_t planning_bytes() const { return motion_.bytes(); }

    /// The device pixel ratio list 1 was last compiled for.
    double compiled_ratio() const { return compiled_ratio_; }

private:
    // The lighter forms of one element, each recorded as arrays, or as a display list where its
    // stream does not record (0: not compiled).
    struct Forms {
        core::ElementKey key;                ///< the geometry they were made from
        unsigned list[3] = {};               ///< coarse, light, plain caps
        std::optional<ArrayForm> arrays[3];  ///< the same, as arrays
        std::uint64_t used = 0;              ///< the moving frame that last drew one of them
    };
    // A still frame: afresh, or the recoloured elements over the kept one.
    const core::RedrawPlan& paint_still(core::Scene& scene, const core::FrameView& frame);
    // A still frame drawn afresh, without the elements that cannot show.
    void draw_shown(core::Scene& scene, const core::FrameView& frame);
    // The frame planned for a moving view, when it is to be drawn element by element.
    bool draw_moving(core::Scene& scene, const core::FrameView& frame, const core::MotionBudget& budget);
    // The call of e's form d, made on first need while this frame's recordings and compilations
    // stay within their budgets (made counts the vertices of each); no list nor arrays when it is
    // not there.
    struct Made {
        double recorded = 0, compiled = 0;
    };
    ElementCall form_call(const core::TElement& e, core::Detail d, Made& made);
    static void delete_forms(GlSink& sink, const Forms& f);
    // Deletes the element lists compiled before that no element of scene or lighter form holds now.
    void delete_unheld_lists(GlSink& sink, const core::Scene& scene);
    // Forgets the list names elements hold that are not theirs here (deleted while their element
    // was out of the scene, or copied with it): those elements are compiled afresh.
    void drop_foreign_lists(core::Scene& scene, std::size_t from, std::size_t to) const;
    // Deletes the lists of the forms no moving frame drew for a while.
    void drop_unused_forms();

    core::RedrawPlanner planner_;
    core::RedrawPlan last_frame_;
    core::MotionPlanner motion_;
    std::unordered_map<const core::TElement*, Forms> forms_;
    /// Every element list compiled here and not deleted yet, and the element it was compiled for.
    std::unordered_map<unsigned, const core::TElement*> element_lists_;
    /// Per element, those the frame kept leaves out as showing at no pixel (empty: none).
    std::vector<char> hidden_;
    std::uint64_t moving_frames_ = 0;
    core::FrameView shown_view_;
    bool shown_ = false;
    bool exact_ = true;
    std::size_t left_out_ = 0;
    double compiled_ratio_ = 1;
};

}  // namespace gl

// The random-use run's invariants, each checked on the window as the last action left it.
#include "checks.h"

#include "recorder.h"
#include "scene_builder.h"

#include "core/checked.h"
#include "core/compile.h"
#include "core/describe.h"
#include "gui/add_preview.h"
#include "gui/document.h"
#include "gui/platform/panel.h"
#include "io/scene_file.h"

#include <GL/gl.h>

#include <QOpenGLFramebufferObject>

#include <cmath>
#include <sstream>

namespace monkey {

namespace {

// Formats a vector for problem messages at the stream's default six significant digits, so two
// points that differ further down can print alike.
std::string vec(const core::TVec3d& v)
{
    std::ostringstream o;
    o << "(" << v.x << ", " << v.y << ", " << v.z << ")";
    return o.str();
}

// Codes without a case here share the default text, and the number itself is not printed.
const char* gl_error_name(GLenum e)
{
    switch (e) {
        case GL_INVALID_ENUM: return "GL_INVALID_ENUM";
        case GL_INVALID_VALUE: return "GL_INVALID_VALUE";
        case GL_INVALID_OPERATION: return "GL_INVALID_OPERATION";
        case GL_STACK_OVERFLOW: return "GL_STACK_OVERFLOW";
        case GL_STACK_UNDERFLOW: return "GL_STACK_UNDERFLOW";
        case GL_OUT_OF_MEMORY: return "GL_OUT_OF_MEMORY";
        default: return "GL error";
    }
}

void report_gl_errors(Driver& u, const std::string& when)
{
    // One glGetError call returns and clears one recorded flag, so several may be waiting. The cap
    // of eight also ends the loop where the call keeps returning an error, as it can without a
    // current context.
    for (int n = 0; n < 8; ++n) {
        const GLenum e = glGetError();
        if (e == GL_NO_ERROR)
            break;
        u.problem("OpenGL error " + when + ": " + gl_error_name(e));
    }
}

}  // namespace

// Matches the opening words, so the reason that follows them can vary. Both add_state_is_shown and
// run_fresh's count of refusals rest on this prefix, which has to stay in step with the message
// the window shows.
bool is_refusal(const QString& shown)
{
    return shown.startsWith(QStringLiteral("Элемент не добавлен"));
}

void only_overflows_reported(Driver& u)
{
    // take_reports empties the driver's list, so the second call in check_whole sees just what was
    // reported since the first one. The overflow text must match as a whole; a longer message that
    // contains it counts as a problem.
    for (const QString& text : u.take_reports()) {
        if (text == kOverflowText)
            u.count_overflow();
        else
            u.problem("error reported: " + gui_test::str(text));
    }
}

void camera_is_finite(Driver& u)
{
    const core::Camera& c = u.w().state().camera();
    // One test covers all five values, since the message below prints them together and shows
    // which one went wrong.
    if (std::isfinite(c.angle_x) && std::isfinite(c.angle_y) && std::isfinite(c.shift_x) && std::isfinite(c.shift_y) &&
        std::isfinite(c.shift_z))
        return;
    std::ostringstream o;
    o << "camera not finite: angles " << c.angle_x << ", " << c.angle_y << " shifts " << c.shift_x << ", " << c.shift_y
      << ", " << c.shift_z;
    u.problem(o.str());
}

void surface_points_are_finite(Driver& u)
{
    const core::Scene& scene = u.w().state().scene();
    for (std::size_t i = 0; i < scene.size(); ++i) {
        const core::TElement& e = scene[i];
        const core::SurfacePoints points = core::surface_points(e);
        for (std::size_t k = 0; k < points.size(); ++k) {
            const core::TSurfacePoint& p = points[k];
            if (rec::finite(p.pos) && rec::finite(p.normal) && rec::finite(p.base))
                continue;
            u.problem("element " + std::to_string(i) + " point " + std::to_string(k) + " not finite: pos " +
                      vec(p.pos) + " normal " + vec(p.normal) + " base " + vec(p.base) + " (element from " +
                      vec(e.p_start) + " to " + vec(e.p_end) + ", r1 " + std::to_string(e.r1) + ", r2 " +
                      std::to_string(e.r2) + ", kind " + std::to_string(e.kind) + ")");
            // Leaves the loop over points but not the one over elements: each bad element is
            // reported once, by its first bad point, so one element cannot use up the eight
            // problems the driver keeps.
            break;
        }
    }
}

void at_most_one_selected(Driver& u)
{
    const int active = gui_test::active_count(u.w());
    if (active > 1)
        u.problem(std::to_string(active) + " elements selected at once");
}

void add_state_is_shown(Driver& u)
{
    const QString shown = u.w().Panel_status->shown_text();
    // The text and the cursor are judged together. When the text is right but the cursor is wrong,
    // the message still quotes the text, and its last clause tells what failed.
    const bool cross = u.w().DC->cursor().shape() == Qt::CrossCursor;
    // While it waits, the line names the point the preview stands on, or prompts.
    if (add_pending && (shown != u.w().add_preview->waiting_text() || !cross))
        u.problem("an add waits, but the status line says " + quoted(gui_test::str(shown)) +
                  (cross ? "" : " and the cursor is no cross"));
    // Without an add the line names the selection (nothing when none), or a message that came since.
    const QString selection = QString::fromStdString(core::selection_words(u.w().state().scene()));
    // The cross alone fails this, whatever the text. With the usual cursor the line may hold one
    // of four things: the selection's words, a refusal, or the texts of a cancelled or a missed
    // add. A new status message that can stand here without an add has to join this list.
    if (!add_pending && (cross || !(shown == selection || is_refusal(shown) || shown == add_cancelled_text() ||
                                    shown == add_missed_text())))
        u.problem("no add waits, but the status line says " + quoted(gui_test::str(shown)) +
                  (cross ? " and the cursor is a cross" : ""));
}

void scene_compiles_into_the_points_it_holds(Driver& u)
{
    const core::Scene& held = u.w().state().scene();
    core::Scene copy;
    copy.bounds = held.bounds;
    // The scene owns its elements through unique_ptr, so each one is copy-constructed, in the same
    // order. The build below works on these copies rather than on the window's scene, and index i
    // means the same element in both.
    for (const auto& e : held.elements) copy.elements.push_back(std::make_unique<core::TElement>(*e));
    {
        // What the sink finds goes straight to the driver through the callback, with a prefix
        // naming this check. The sink's scope ends before the points are compared, and that stage
        // draws into a sink of its own.
        rec::RecordingSink sink([&u](const std::string& p) { u.problem("compiling the scene: " + p); },
                                rec::RecordingSink::Keep::Nothing);
        support::build_scene_flat(sink, copy);
    }
    for (std::size_t i = 0; i < copy.size(); ++i) {
        std::vector<core::TSurfacePoint> fresh;
        support::NullSink drawn;
        // Draws the copied element again for the points it yields in fresh; these are then held
        // against the points the window's element already has.
        core::emit_element(drawn, copy[i], fresh);
        const core::SurfacePoints kept = core::surface_points(held[i]);
        // The sizes are compared first, and a mismatch keeps the loop from running, so kept[k] is
        // not read past its end. The values are compared with == and no tolerance, because the
        // same element should yield the same points.
        bool same = fresh.size() == kept.size();
        for (std::size_t k = 0; same && k < fresh.size(); ++k)
            same = fresh[k].pos == kept[k].pos && fresh[k].normal == kept[k].normal && fresh[k].base == kept[k].base;
        if (!same) {
            u.problem("element " + std::to_string(i) + " holds " + std::to_string(kept.size()) +
                      " surface points that differ from the " + std::to_string(fresh.size()) + " it draws");
            // Ends the whole check at the first differing element, unlike
            // surface_points_are_finite, which goes on to the next.
            break;
        }
    }
}

void lists_compile_and_replay(Driver& u)
{
    Tdemo_gl& win = u.w();
    if (!gui_test::has_context(win)) {
        u.problem("no OpenGL context");
        return;
    }
    // Runs before the context is taken for the checks, and through guarded: an overflow is counted
    // and any other standard exception becomes a problem, and in both cases the list checks below
    // still run.
    u.guarded("build_scene", [&win] { win.build_scene(); });
    gui_test::with_context(win, [&](gl::GlSink&) {
        // Reads the flags left by the action and by build_scene together. It also clears them, so
        // that the later read after the replay reports the replay's own errors.
        report_gl_errors(u, "after the action");
        if (!glIsList(core::kSceneList))
            u.problem("display list 1 does not exist");
        for (std::size_t i = 0; i < win.state().scene().size(); ++i) {
            const core::TElement& e = win.state().scene()[i];
            // Zero is never the name of a display list in OpenGL, so it marks an element without
            // one; glIsList then catches a name whose list does not exist.
            if (e.cache.list == 0 || !glIsList(e.cache.list)) {
                u.problem("element " + std::to_string(i) + " has no display list");
                break;
            }
            // The key stored at compile time is compared with one computed from the element now.
            // They differ when a value changed and the list was not compiled again, which would
            // leave the old shape on the screen.
            if (!(e.cache.compiled_key == core::element_key(e))) {
                u.problem("element " + std::to_string(i) + " was compiled from other values than it holds");
                break;
            }
        }
        {
            // Into a framebuffer of its own: the window's keeps its last frame for the next.
            QOpenGLFramebufferObject scratch(QSize(4, 4), QOpenGLFramebufferObject::CombinedDepthStencil);
            // The size of 4 by 4 is enough, as no pixel is read back and only the errors count.
            // The framebuffer object is destroyed at the end of this block, still inside
            // with_context, because freeing it needs the context.
            scratch.bind();
            glMatrixMode(GL_MODELVIEW);
            // Restores the modelview matrix after the list, so a transformation left by it does
            // not reach the window's next drawing.
            glPushMatrix();
            glCallList(core::kSceneList);
            glPopMatrix();
            scratch.release();
        }
        report_gl_errors(u, "replaying list 1");
    });
}

void pick_answers(Driver& u, QPoint at)
{
    const Tdemo_gl& win = u.w();
    try {
        const core::PickResult r = core::find_point(win.state().scene(), win.state().camera(), win.state().viewport(),
                                                    at.x(), at.y(), core::Sight::see_through());
        if (r.hit()) {
            bool inside = false;
            if (r.element < std::int32_t(win.state().scene().size())) {
                const core::SurfacePoints owner = core::surface_points(win.state().scene()[std::size_t(r.element)]);
                // Compares addresses, not values: best has to point into the chosen element's own
                // array, in the half-open range from data() to data() + size(). With four points,
                // data() + 3 passes and data() + 4 does not. A point with equal coordinates in
                // another element fails.
                inside = r.best && !owner.empty() && r.best >= owner.data() && r.best < owner.data() + owner.size();
            }
            if (!inside)
                u.problem("a pick at (" + std::to_string(at.x()) + ", " + std::to_string(at.y()) + ") chose element " +
                          std::to_string(r.element) + " but not one of its points");
            else if (!std::isfinite(r.depth))
                u.problem("a pick chose a point at a non-finite depth");
        } else if (r.element != core::PickResult::kNoElement) {
            // Without a hit, the element must be the kNoElement value, so that callers testing
            // either one reach the same answer.
            u.problem("a pick answered " + std::to_string(r.element));
        }
    } catch (const core::IntegerOverflow&) {
        // Overflow is an accepted outcome of a pick at extreme camera values, so it is counted as
        // in Driver::guarded and is no problem.
        u.count_overflow();
    } catch (const std::exception& e) {
        u.problem(std::string("a pick threw ") + e.what());
    }
}

void undo_takes_back_exactly(Driver& u)
{
    Driver::Journal& j = u.journal;
    // The list as the scene file writes it: every element's model, the selection, the bounds.
    const std::string now = io::write_scene(u.w().state().scene(), core::Camera{}, 0);
    const std::size_t p = u.w().document->history().position();
    using Last = Driver::Journal::Last;
    // The first check, or a reset of the history, leaves no known steps to compare with; the state
    // stored at the end becomes the new starting point.
    if (!j.started || j.last == Last::reset) {
        j.before.clear(), j.after.clear();
    } else if (j.last == Last::undo && p + 1 == j.position) {
        // p is the position after the undo and also the index of the step taken back. Going from 3
        // to 2, the list must equal before[2], the one noted ahead of step 3. An empty entry means
        // that step was not seen, and it is skipped.
        if (p < j.before.size() && !j.before[p].empty() && now != j.before[p])
            u.problem("undo of step " + std::to_string(p + 1) + " did not give back the element list before it");
    } else if (j.last == Last::redo && p == j.position + 1) {
        // Going from 2 to 3, the list must equal after[2], the one step 3 left when it was first
        // made.
        if (p - 1 < j.after.size() && now != j.after[p - 1])
            u.problem("redo of step " + std::to_string(p) + " did not give the element list it left");
    } else if (j.last == Last::other && p == j.position + 1) {
        // A new step drops whatever could have been redone. With five steps known and three in
        // force, p becomes 4, the resize to 3 cuts the entries of steps 4 and 5, and the push puts
        // the new step at index 3. Where fewer entries exist, resize fills in empty strings.
        j.before.resize(p - 1), j.after.resize(p - 1);
        j.before.push_back(j.state), j.after.push_back(now);
    } else if (p != j.position) {
        // An undo or redo with nothing to do leaves p unchanged and passes. What arrives here is a
        // jump, or a move in a direction the noted kind of action does not explain.
        u.problem("the history moved from step " + std::to_string(j.position) + " to " + std::to_string(p) +
                  " by one action");
    }
    j.started = true;
    j.state = now;
    j.position = p;
    // Back to the default, so that an undo noted for this action does not decide how the next one
    // is judged.
    j.last = Last::other;
}

void check_whole(Driver& u, QPoint pick)
{
    // The checks below reach the window through w(), so a closed one has to end the check here;
    // run_fresh then stops the run as well.
    if (!u.has_window()) {
        u.problem("the main window is gone");
        return;
    }
    only_overflows_reported(u);
    camera_is_finite(u);
    surface_points_are_finite(u);
    at_most_one_selected(u);
    add_state_is_shown(u);
    scene_compiles_into_the_points_it_holds(u);
    lists_compile_and_replay(u);
    pick_answers(u, pick);
    undo_takes_back_exactly(u);
    only_overflows_reported(u);
}

bool frame_matches_full_redraw(Driver& u, bool* previewed)
{
    Tdemo_gl& win = u.w();
    // Nothing can be compared without a context or on an empty view. The caller gets false, the
    // same answer as after a full frame.
    if (!gui_test::has_context(win) || win.DC->size().isEmpty())
        return false;
    // Copied by value, because fetching the frame may run a pending paint that replaces the plan.
    const core::RedrawPlan before = gui_test::last_frame(win);
    QImage shown = gui_test::window_frame(win);
    const core::RedrawPlan& now = gui_test::last_frame(win);
    // If the latest paint drew nothing, the picture on screen still comes from the plan before it,
    // so that one decides between partial and full.
    const core::RedrawPlan last = now.drew() ? now : before;
    const bool partial = !last.full && last.drew();
    // A preview over the frame only while an add waits with the mouse on a point, and under it the
    // frame exactly as drawn.
    if (win.DC->preview_shown()) {
        // Set to true here and left untouched otherwise, so the caller has to initialise it.
        if (previewed)
            *previewed = true;
        if (!add_pending || !win.add_preview->aimed())
            u.problem("a preview is drawn while no add waits with the mouse on a point");
        if (!win.Panel_status->shown_text().startsWith(QStringLiteral("Точка прикрепления: ")))
            u.problem("a preview is drawn, but the status line says " +
                      quoted(gui_test::str(win.Panel_status->shown_text())));
        // Replaces the window's picture by the scene without the preview, since the full redraw
        // below is compared with the scene alone.
        shown = win.DC->grab_scene().convertToFormat(QImage::Format_RGB32);
    }
    const QImage fresh = gui_test::full_redraw(win);
    const gui_test::PictureDifference d = gui_test::difference(shown, fresh);
    // No tolerance: one differing pixel is a problem, and the first position helps to find the
    // region a partial redraw missed.
    if (d.pixels > 0)
        u.problem("the window's frame (" + std::string(partial ? "partial" : "full") +
                  ") differs from a full redraw in " + std::to_string(d.pixels) + " pixels, the first at (" +
                  std::to_string(d.first.x()) + ", " + std::to_string(d.first.y()) + ")");
    return partial;
}

}  // namespace monkey

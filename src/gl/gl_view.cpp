// Fixed state, the frame drawn afresh, and the partial frame. A partial frame paints the plan's
// elements again, in its order and within its clip, over the frame the bound framebuffer keeps
// from draw_afresh and earlier partial frames, with the same view: each in its present colour
// (draw_colour), only where the kept id is its own, only at the depth kept there, and at each
// pixel only with the first fragment of an element of that id to get there, as the full frame's
// depth test lets the first fragment at the nearest depth win. The ids and depths stay as they
// were. The lists must be those list 1 calls; the plan is core::RedrawPlanner's.
#include "gl/gl_view.h"

#include "core/compile.h"
#include "gl/array_form.h"
#include "gl/gl_sink.h"

#include <GL/gl.h>
#include <GL/glu.h>

#include <algorithm>
#include <cmath>
#include <numbers>

namespace gl {

void init_lighting()
{
    glEnable(GL_DEPTH_TEST);
    glMaterialf(GL_FRONT_AND_BACK, GL_SHININESS, 127.0f);
    glLightModelf(GL_LIGHT_MODEL_TWO_SIDE, 0.0f);
    const GLfloat material[] = {0.2f, 0.4f, 0.1f, 1.0f};
    glMaterialfv(GL_FRONT, GL_AMBIENT_AND_DIFFUSE, material);
    glColorMaterial(GL_FRONT_AND_BACK, GL_AMBIENT_AND_DIFFUSE);
    glEnable(GL_COLOR_MATERIAL);

    const GLfloat ambient[] = {0.4f, 0.4f, 0.4f, 1.0f};
    const GLfloat diffuse[] = {0.5f, 0.5f, 0.5f, 1.0f};
    const GLfloat specular[] = {0.4f, 0.4f, 0.4f, 1.0f};
    const GLfloat position[] = {20.0f, 20.0f, 20.0f, 1.0f};
    const GLfloat direction[] = {1.0f, 1.0f, 1.0f};
    glLightfv(GL_LIGHT0, GL_AMBIENT, ambient);
    glLightfv(GL_LIGHT0, GL_DIFFUSE, diffuse);
    glLightfv(GL_LIGHT0, GL_SPECULAR, specular);
    glLightfv(GL_LIGHT0, GL_POSITION, position);  // modelview is the identity: fixed to the viewer
    glLightfv(GL_LIGHT0, GL_SPOT_DIRECTION, direction);
    glEnable(GL_LIGHT0);
    glEnable(GL_LIGHTING);
    glEnable(GL_NORMALIZE);

    // The widget's framebuffer keeps alpha: a transparent clear would let the window show through.
    glClearColor(0.0f, 0.0f, 0.0f, 1.0f);
}

void reserve_scene_list()
{
    glNewList(core::kSceneList, GL_COMPILE);
    glEndList();
}

namespace {

// The stencil bits: the low seven hold an element's id, the top one marks, during a redraw, the
// pixels an element has already painted.
constexpr GLuint kIdBits = 0x7F;
constexpr GLuint kPaintedBit = 0x80;
static_assert(core::kFrameIds <= kIdBits);

}  // namespace

// Set the same way for every frame so that a redraw meets the depths the full frame left.
bool set_view(const core::FrameView& frame)
{
    const core::Projection& proj = frame.proj;
    const core::Camera& cam = frame.cam;
    const core::Viewport device = core::device_viewport(frame.vp, frame.pixel_ratio);
    if (device.empty() || !proj.valid)
        return false;

    // The widget resets the viewport before every frame: the one the resize computed is set here.
    glViewport(device.vp_x, device.vp_y, device.vp_w, device.vp_h);
    // Lines as wide on the screen as at ratio 1; the stipple is scaled where list 1 is compiled.
    glLineWidth(static_cast<GLfloat>(frame.pixel_ratio));
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    gluPerspective(proj.fovy, proj.aspect, proj.z_near, proj.z_far);

    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    glTranslatef(cam.shift_x, cam.shift_y, cam.shift_z);
    glRotatef(cam.angle_x, 1, 0, 0);
    // The axis the first turn carries onto the viewer's y axis.
    const long double a = std::numbers::pi_v<long double> * cam.angle_x * (1.0L / 180);
    glRotatef(cam.angle_y, 0, static_cast<float>(std::cos(a)), static_cast<float>(-std::sin(a)));
    return true;
}

namespace {

// Clears the buffers and sets the view and the id keeping for a frame drawn afresh; false for an
// empty view (then only cleared).
bool begin_frame(const core::FrameView& frame, bool keep_ids)
{
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    glDepthMask(GL_TRUE);
    glStencilMask(0xFF);
    glDisable(GL_SCISSOR_TEST);
    glClearStencil(0);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | (keep_ids ? GL_STENCIL_BUFFER_BIT : 0));
    if (!set_view(frame))
        return false;
    // Nothing outside the viewport: a software rasteriser may leave fragments of huge triangles
    // beyond it, which a partial frame, clipped to the view, would not paint again.
    const core::Viewport device = core::device_viewport(frame.vp, frame.pixel_ratio);
    glEnable(GL_SCISSOR_TEST);
    glScissor(device.vp_x, device.vp_y, device.vp_w, device.vp_h);

    glDepthFunc(GL_LESS);
    if (keep_ids) {
        // Every fragment that passes the depth test leaves its element's id: the last to pass, the
        // one that shows, has its id kept. The axes come first, as id 0.
        glEnable(GL_STENCIL_TEST);
        glStencilFunc(GL_ALWAYS, 0, 0xFF);
        glStencilOp(GL_KEEP, GL_KEEP, GL_REPLACE);
    } else {
        glDisable(GL_STENCIL_TEST);
    }
    return true;
}

}  // namespace

void draw_afresh(const core::FrameView& frame, bool keep_ids)
{
    if (!begin_frame(frame, keep_ids))
        return;
    glPushMatrix();
    glCallList(core::kSceneList);
    glPopMatrix();
    glDisable(GL_SCISSOR_TEST);
}

void draw_picture(const core::FrameView& frame, bool transparent)
{
    if (transparent)
        glClearColor(0.0f, 0.0f, 0.0f, 0.0f);
    draw_afresh(frame, false);
    glClearColor(0.0f, 0.0f, 0.0f, 1.0f);
}

void draw_elements(const core::FrameView& frame, const core::Scene& scene, const std::vector<ElementCall>& calls)
{
    if (!begin_frame(frame, true))
        return;
    // The calls list 1 holds, made one by one.
    GlSink sink(frame.pixel_ratio);
    glPushMatrix();
    core::draw_axes(sink, scene.bounds);
    glFrontFace(GL_CW);
    glCullFace(GL_BACK);
    bool culling = false;
    for (std::size_t i = 0; i < scene.size() && i < calls.size(); ++i) {
        const ElementCall& call = calls[i];
        if (call.list == 0 && call.arrays == nullptr)
            continue;
        if (call.cull != culling) {
            culling = call.cull;
            if (culling)
                glEnable(GL_CULL_FACE);
            else
                glDisable(GL_CULL_FACE);
        }
        sink.element_id(core::frame_id(i));
        core::emit_colour(sink, core::draw_colour(scene[i]));
        if (call.arrays != nullptr)
            call.arrays->draw();
        else
            glCallList(call.list);
    }
    // A still frame culls nothing.
    glDisable(GL_CULL_FACE);
    glFrontFace(GL_CCW);
    glPopMatrix();
    glDisable(GL_SCISSOR_TEST);
}

void redraw_elements(const core::FrameView& frame, const core::Scene& scene, const core::RedrawPlan& plan)
{
    if (plan.elements.empty() || plan.clip.empty() || !set_view(frame))
        return;

    // The full frame keeps at each pixel the first fragment at the nearest depth. Here a fragment
    // passes only at its element's id and at exactly the kept depth (the same vertices through the
    // same transforms give the same depths), and the first to pass marks the pixel painted so that
    // no later one of the same id paints it again. The marks are cleared at the end, leaving the ids
    // as the full frame left them.
    glEnable(GL_DEPTH_TEST);
    glDepthFunc(GL_EQUAL);
    glDepthMask(GL_FALSE);
    glEnable(GL_STENCIL_TEST);
    glStencilMask(kPaintedBit);
    glStencilOp(GL_KEEP, GL_KEEP, GL_INVERT);

    glEnable(GL_SCISSOR_TEST);
    glScissor(plan.clip.vp_x, plan.clip.vp_y, plan.clip.vp_w, plan.clip.vp_h);

    GlSink sink(frame.pixel_ratio);
    glPushMatrix();
    for (std::size_t i : plan.elements) {
        const core::TElement& e = scene[i];
        glStencilFunc(GL_EQUAL, static_cast<GLint>(core::frame_id(i)), 0xFF);
        core::emit_colour(sink, core::draw_colour(e));
        glCallList(e.cache.list);
    }
    glPopMatrix();

    // Outside a redraw no pixel is marked: clearing the mark bit alone, all over the clip, takes
    // back exactly the marks just made.
    glClearStencil(0);
    glClear(GL_STENCIL_BUFFER_BIT);
    glDisable(GL_SCISSOR_TEST);

    glDepthMask(GL_TRUE);
    glDepthFunc(GL_LESS);
    glStencilMask(0xFF);
}

void draw_edit(const core::FrameView& frame, const core::Scene& scene, const core::EditPlan& plan)
{
    if (!set_view(frame))
        return;
    const core::Viewport device = core::device_viewport(frame.vp, frame.pixel_ratio);
    auto scissor = [](const core::Viewport& c) { glScissor(c.vp_x, c.vp_y, c.vp_w, c.vp_h); };
    glEnable(GL_SCISSOR_TEST);
    scissor(device);
    glEnable(GL_STENCIL_TEST);

    // The ids first; colours and depths stay. The elements before the edit mark, at their kept
    // depth, the pixels of their id they reach.
    glColorMask(GL_FALSE, GL_FALSE, GL_FALSE, GL_FALSE);
    glDepthMask(GL_FALSE);
    glEnable(GL_DEPTH_TEST);
    glDepthFunc(GL_EQUAL);
    glStencilMask(kPaintedBit);
    glStencilOp(GL_KEEP, GL_KEEP, GL_INVERT);
    glPushMatrix();
    for (std::size_t i : plan.keep) {
        glStencilFunc(GL_EQUAL, static_cast<GLint>(core::frame_id(i)), 0xFF);
        glCallList(scene[i].cache.list);
    }
    glPopMatrix();

    // Then each change over its clip, on unmarked pixels of its old id: flipping the bits in which
    // the old id and the new one with the mark differ turns the one into the other.
    glDisable(GL_DEPTH_TEST);
    glMatrixMode(GL_PROJECTION);
    glPushMatrix();
    glLoadIdentity();
    glMatrixMode(GL_MODELVIEW);
    glPushMatrix();
    glLoadIdentity();
    for (const core::EditPlan::Renumber& r : plan.renumber) {
        scissor(r.clip);
        glStencilFunc(GL_EQUAL, static_cast<GLint>(r.from), 0xFF);
        glStencilMask(r.from ^ (r.to | kPaintedBit));
        glBegin(GL_QUADS);
        glVertex2f(-1, -1);
        glVertex2f(1, -1);
        glVertex2f(1, 1);
        glVertex2f(-1, 1);
        glEnd();
    }
    glPopMatrix();
    glMatrixMode(GL_PROJECTION);
    glPopMatrix();
    glMatrixMode(GL_MODELVIEW);
    // No pixel was marked before: clearing the mark all over the view takes back exactly these marks.
    scissor(device);
    glStencilMask(kPaintedBit);
    glClearStencil(0);
    glClear(GL_STENCIL_BUFFER_BIT);

    // Each box drawn afresh, as a frame drawn afresh draws it: cleared, the axes, then the elements.
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    glDepthMask(GL_TRUE);
    glStencilMask(0xFF);
    glEnable(GL_DEPTH_TEST);
    glDepthFunc(GL_LESS);
    glStencilOp(GL_KEEP, GL_KEEP, GL_REPLACE);
    GlSink sink(frame.pixel_ratio);
    for (const core::EditPlan::Region& region : plan.regions) {
        scissor(region.clip);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
        glStencilFunc(GL_ALWAYS, 0, 0xFF);
        glPushMatrix();
        core::draw_axes(sink, scene.bounds);
        for (std::size_t i : region.elements) {
            sink.element_id(core::frame_id(i));
            core::emit_colour(sink, core::draw_colour(scene[i]));
            glCallList(scene[i].cache.list);
        }
        glPopMatrix();
    }
    glDisable(GL_SCISSOR_TEST);
}

bool keeps_ids()
{
    GLint bits = 0;
    glGetIntegerv(GL_STENCIL_BITS, &bits);
    return bits >= 8;
}

unsigned pending_error()
{
    return glGetError();
}

}  // namespace gl

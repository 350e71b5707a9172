#include "gl/preview_layer.h"

#include "core/compile.h"
#include "gl/gl_sink.h"
#include "gl/gl_view.h"

#include <GL/gl.h>

namespace gl {

namespace {

// The matrices and every attribute as they were, around what the preview does to them.
struct StateKept {
    StateKept()
    {
        glPushAttrib(GL_ALL_ATTRIB_BITS);
        glPushClientAttrib(GL_CLIENT_ALL_ATTRIB_BITS);
        glMatrixMode(GL_PROJECTION);
        glPushMatrix();
        glMatrixMode(GL_MODELVIEW);
        glPushMatrix();
    }
    ~StateKept()
    {
        glMatrixMode(GL_PROJECTION);
        glPopMatrix();
        glMatrixMode(GL_MODELVIEW);
        glPopMatrix();
        glPopClientAttrib();
        glPopAttrib();
    }
    StateKept(const StateKept&) = delete;
    StateKept& operator=(const StateKept&) = delete;
};

}  // namespace

void PreviewLayer::take_back()
{
    if (!shown_)
        return;
    shown_ = false;
    if (!held_)
        return;
    const StateKept kept;
    // The pixel rectangle lands with its lower left corner on the saved rectangle's: with identity
    // matrices over that viewport, (-1, -1) is that corner exactly. Only colours are written.
    glViewport(saved_.vp_x, saved_.vp_y, saved_.vp_w, saved_.vp_h);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_STENCIL_TEST);
    glDisable(GL_BLEND);
    glDisable(GL_SCISSOR_TEST);
    glDisable(GL_LIGHTING);
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glRasterPos2f(-1, -1);
    glDrawPixels(saved_.vp_w, saved_.vp_h, GL_RGBA, GL_UNSIGNED_BYTE, pixels_.data());
}

void PreviewLayer::after_frame(const core::FrameView& frame, const core::TElement* element, bool frame_changed)
{
    held_ = held_ && !frame_changed;
    const core::Viewport device = core::device_viewport(frame.vp, frame.pixel_ratio);
    if (!element || device.empty())
        return;
    const StateKept kept;
    if (!held_ || !(saved_ == device)) {
        saved_ = device;
        pixels_.resize(static_cast<std::size_t>(device.vp_w) * static_cast<std::size_t>(device.vp_h) * 4);
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
        glReadPixels(device.vp_x, device.vp_y, device.vp_w, device.vp_h, GL_RGBA, GL_UNSIGNED_BYTE, pixels_.data());
        held_ = true;
    }
    if (!set_view(frame))
        return;
    shown_ = true;
    glEnable(GL_SCISSOR_TEST);
    glScissor(device.vp_x, device.vp_y, device.vp_w, device.vp_h);
    glDisable(GL_STENCIL_TEST);
    glEnable(GL_DEPTH_TEST);
    glDepthFunc(GL_LESS);
    glDepthMask(GL_FALSE);
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    // The framebuffer's alpha is what the window is composited with: it stays opaque.
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_FALSE);
    // Without depth writes a closed solid's far side would show through its near side: the faces
    // it turns away are culled, drawn with the caps that run clockwise as all its other faces do.
    const bool closed = core::closed_solid(*element);
    glFrontFace(GL_CW);
    glCullFace(GL_BACK);
    if (closed)
        glEnable(GL_CULL_FACE);
    const core::Colour c = core::draw_colour(*element);
    glColor4f(static_cast<float>(c.red.value()), static_cast<float>(c.green.value()),
              static_cast<float>(c.blue.value()), kPreviewAlpha);
    GlSink sink(frame.pixel_ratio);
    std::vector<core::TSurfacePoint> unused;
    core::emit_element(sink, *element, unused, closed ? core::kPlainCapsGrid : core::kFullGrid);
}

void PreviewLayer::forget()
{
    held_ = false;
    shown_ = false;
    pixels_.clear();
    pixels_.shrink_to_fit();
}

}  // namespace gl

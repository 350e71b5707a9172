// The preview of an add, drawn over a finished frame: the element a click would attach, see-through,
// and the frame under it given back before the next frame is drawn, so that the renderer always
// finds the framebuffer holding what it drew. Needs a current context; knows nothing of the window
// toolkit.
#pragma once

#include "core/projection.h"
#include "core/scene.h"

#include <cstddef>
#include <vector>

namespace gl {

/// How opaque the preview is drawn: the scene shows through it.
inline constexpr float kPreviewAlpha = 0.5f;

class PreviewLayer {
public:
    /// Before a frame: where a preview was drawn, the colours under it come back as the frame left
    /// them (its depths and element ids were never written).
    void take_back();

    /// After every frame, frame_changed when it drew anything: with an element, draws it over the
    /// frame in this view, see-through and without writing depth, ids or alpha, as the frame's depth
    /// test lets it show; the colours under it are saved first unless the ones saved are still
    /// those. Without one the frame stays as it was drawn.
    void after_frame(const core::FrameView& frame, const core::TElement* element, bool frame_changed);

    /// The framebuffer went or was replaced: nothing is kept to give back.
    void forget();

    /// Whether the bound framebuffer holds a preview now.
    bool shown() const { return shown_; }

    /// Bytes kept for the colours under the preview.
    std::size_t bytes() const { return pixels_.capacity(); }

private:
    core::Viewport saved_;  ///< the device pixels saved (OpenGL window coordinates)
    std::vector<unsigned char> pixels_;
    bool held_ = false;   ///< pixels_ holds the colours of saved_ as the last frame left them
    bool shown_ = false;  ///< the framebuffer holds a preview over them
};

}  // namespace gl

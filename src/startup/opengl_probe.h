// Whether the platform gives an OpenGL context that can be made current, asked before the view's
// first frame would crash without one.
#pragma once

namespace startup {

/// The view draws through a QOpenGLWidget; a platform without OpenGL (offscreen, minimal, vnc)
/// gives no context that can be made current, and the toolkit then crashes composing the first frame.
bool opengl_available();

}  // namespace startup

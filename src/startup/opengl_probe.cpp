/*
 * Finds out by trial whether OpenGL works, making a throwaway context current on an offscreen
 * surface and then releasing it.
 */
#include "startup/opengl_probe.h"

#include <QOffscreenSurface>
#include <QOpenGLContext>

namespace startup {

bool opengl_available()
{
    QOffscreenSurface surface;
    surface.create();
    QOpenGLContext context;
    if (!surface.isValid() || !context.create() || !context.makeCurrent(&surface))
        return false;
    context.doneCurrent();
    return true;
}

}  // namespace startup

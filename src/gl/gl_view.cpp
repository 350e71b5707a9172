#include "gl_view.h"

#include "compile.h"

#include <GL/gl.h>
#include <GL/glu.h>

#include <algorithm>
#include <cmath>
#include <numbers>

namespace gl {

core::Viewport device_viewport(const core::Viewport& vp, double pixel_ratio)
{
    auto device = [pixel_ratio](std::int32_t v) {
        return static_cast<std::int32_t>(std::lround(std::clamp(v * pixel_ratio, -1e9, 1e9)));
    };
    return {device(vp.vp_x), device(vp.vp_y), device(vp.vp_w), device(vp.vp_h)};
}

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

void draw_scene(const core::Viewport& vp, const core::Projection& proj, const core::Camera& cam, double pixel_ratio)
{
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    const core::Viewport device = device_viewport(vp, pixel_ratio);
    if (device.empty() || !proj.valid)
        return;

    // The widget resets the viewport before every frame: the one the resize computed is set here.
    glViewport(device.vp_x, device.vp_y, device.vp_w, device.vp_h);
    // Lines as wide on the screen as at ratio 1; the stipple is scaled where list 1 is compiled.
    glLineWidth(static_cast<GLfloat>(pixel_ratio));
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
    glPushMatrix();
    glCallList(core::kSceneList);
    glPopMatrix();
}

unsigned pending_error()
{
    return glGetError();
}

}  // namespace gl

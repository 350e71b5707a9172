/*
 * Each call of the draw stream becomes one OpenGL call on the current context, so OpenGL's own
 * order holds: vertices go between begin and end, pushes pair with pops, and drawing calls between
 * new_list and end_list are recorded, not shown.
 */
#include "gl/gl_sink.h"

#include <GL/gl.h>

#include <algorithm>
#include <cmath>

namespace gl {

namespace {

GLenum to_gl(core::Primitive mode)
{
    switch (mode) {
        case core::Primitive::Lines: return GL_LINES;
        case core::Primitive::Quads: return GL_QUADS;
        case core::Primitive::Polygon: return GL_POLYGON;
    }
    // A mode none of the cases names ends here, so glBegin still gets a valid one.
    return GL_POINTS;
}

}  // namespace

void GlSink::begin(core::Primitive mode)
{
    glBegin(to_gl(mode));
}
void GlSink::end()
{
    glEnd();
}
void GlSink::vertex(double x, double y, double z)
{
    glVertex3d(x, y, z);
}
void GlSink::normal(float x, float y, float z)
{
    glNormal3f(x, y, z);
}
void GlSink::color(float r, float g, float b)
{
    glColor3f(r, g, b);
}
void GlSink::element_id(unsigned id)
{
    // The test passes everywhere; the id is the reference value that a GL_REPLACE stencil
    // operation writes.
    glStencilFunc(GL_ALWAYS, static_cast<GLint>(id), 0xFF);
}
void GlSink::push_matrix()
{
    glPushMatrix();
}
void GlSink::pop_matrix()
{
    glPopMatrix();
}
void GlSink::translate(float x, float y, float z)
{
    glTranslatef(x, y, z);
}
void GlSink::rotate(float angle, float x, float y, float z)
{
    glRotatef(angle, x, y, z);
}
void GlSink::scale(double x, double y, double z)
{
    glScaled(x, y, z);
}
void GlSink::line_stipple(int factor, unsigned short pattern)
{
    // The pattern keeps its length on the screen whatever the device pixel ratio.
    const long scaled = std::lround(factor * pixel_ratio_);
    // OpenGL's factor runs from 1 to 256: 1 at ratio 1.5 rounds to 2, and at 0.25 the 0 becomes 1.
    glLineStipple(static_cast<GLint>(std::clamp(scaled, 1L, 256L)), pattern);
}

void GlSink::enable_line_stipple(bool on)
{
    if (on)
        glEnable(GL_LINE_STIPPLE);
    else
        glDisable(GL_LINE_STIPPLE);
}

unsigned GlSink::gen_list()
{
    // 0 means failure, as no list has that name.
    return glGenLists(1);
}
void GlSink::delete_list(unsigned list)
{
    glDeleteLists(list, 1);
}
void GlSink::new_list(unsigned list)
{
    glNewList(list, GL_COMPILE);
}
void GlSink::end_list()
{
    glEndList();
}
void GlSink::call_list(unsigned list)
{
    glCallList(list);
}

}  // namespace gl

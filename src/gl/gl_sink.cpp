/*
 * Plays the draw stream into GL, gathering quads while a list is recorded so that a run of them
 * becomes one array draw. Begin, vertex and normal fill two parallel arrays, and end draws
 * nothing, so the next quads join the same run. Every call that changes other GL state or starts
 * another primitive flushes first, which keeps the stream's order.
 */
#include "gl/gl_sink.h"

#include "gl/float_arrays.h"

#include <GL/gl.h>

#include <algorithm>
#include <cmath>

namespace gl {

unsigned gl_mode(core::Primitive mode)
{
    switch (mode) {
        case core::Primitive::Lines: return GL_LINES;
        case core::Primitive::Quads: return GL_QUADS;
        case core::Primitive::Polygon: return GL_POLYGON;
    }
    return GL_POINTS;
}

GlSink::~GlSink()
{
    flush();
}

void GlSink::flush()
{
    if (vertices_.empty())
        return;
    {
        // Two quads are 24 floats: 8 vertices to draw, with the last normal at index 21. The inner
        // block ends before the clears because the destructor still reads that normal.
        const FloatArrays arrays(vertices_.data(), normals_.data(), normals_.data() + normals_.size() - 3);
        glDrawArrays(GL_QUADS, 0, static_cast<GLsizei>(vertices_.size() / 3));
    }
    vertices_.clear();
    normals_.clear();
}

void GlSink::begin(core::Primitive mode)
{
    if (recording_ && !per_call_ && mode == core::Primitive::Quads) {
        in_quads_ = true;
        return;
    }
    flush();
    glBegin(gl_mode(mode));
}
void GlSink::end()
{
    if (in_quads_) {
        in_quads_ = false;
        return;
    }
    glEnd();
}
void GlSink::vertex(double x, double y, double z)
{
    if (!in_quads_) {
        glVertex3d(x, y, z);
        return;
    }
    vertices_.insert(vertices_.end(), {static_cast<float>(x), static_cast<float>(y), static_cast<float>(z)});
    normals_.insert(normals_.end(), normal_, normal_ + 3);
}
void GlSink::normal(float x, float y, float z)
{
    // Between gathered quads a normal ends the run; inside one it is only stored, and each later
    // vertex copies it.
    if (!in_quads_) {
        flush();
        glNormal3f(x, y, z);
    }
    normal_[0] = x, normal_[1] = y, normal_[2] = z;
}
void GlSink::color(float r, float g, float b)
{
    flush();
    glColor3f(r, g, b);
}
void GlSink::element_id(unsigned id)
{
    flush();
    glStencilFunc(GL_ALWAYS, static_cast<GLint>(id), 0xFF);
}
void GlSink::push_matrix()
{
    flush();
    glPushMatrix();
}
void GlSink::pop_matrix()
{
    flush();
    glPopMatrix();
}
void GlSink::translate(float x, float y, float z)
{
    flush();
    glTranslatef(x, y, z);
}
void GlSink::rotate(float angle, float x, float y, float z)
{
    flush();
    glRotatef(angle, x, y, z);
}
void GlSink::scale(double x, double y, double z)
{
    flush();
    glScaled(x, y, z);
}
void GlSink::line_stipple(int factor, unsigned short pattern)
{
    flush();
    // The pattern keeps its length on the screen whatever the device pixel ratio.
    const long scaled = std::lround(factor * pixel_ratio_);
    // GL takes factors from 1 to 256: factor 1 at ratio 1.5 rounds to 2, and at 0.4 the rounded 0
    // is raised to 1.
    glLineStipple(static_cast<GLint>(std::clamp(scaled, 1L, 256L)), pattern);
}

void GlSink::enable_line_stipple(bool on)
{
    flush();
    if (on)
        glEnable(GL_LINE_STIPPLE);
    else
        glDisable(GL_LINE_STIPPLE);
}

unsigned GlSink::gen_list()
{
    return glGenLists(1);
}
void GlSink::delete_list(unsigned list)
{
    glDeleteLists(list, 1);
}
void GlSink::new_list(unsigned list)
{
    flush();
    glNewList(list, GL_COMPILE);
    recording_ = true;
}
void GlSink::end_list()
{
    // The last run must be drawn before the list closes, or it would be missing from it.
    flush();
    glEndList();
    recording_ = false;
}
void GlSink::call_list(unsigned list)
{
    flush();
    glCallList(list);
}

}  // namespace gl

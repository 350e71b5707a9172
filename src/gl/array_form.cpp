#include "gl/array_form.h"

#include "gl/float_arrays.h"
#include "gl/gl_sink.h"

#include <GL/gl.h>

namespace gl {

namespace {

// The triangles Mesa draws a display list's quads as: quad k's corners 4 k .. 4 k + 3 give
// (0, 1, 3) and (1, 2, 3). Drawing quads from arrays splits them the other way, and pixels along
// the diagonals would differ from the list's: the arrays' quads go down as these triangles.
const std::vector<GLuint>& quad_triangles(std::uint32_t quads)
{
    thread_local std::vector<GLuint> indices;
    for (auto q = static_cast<GLuint>(indices.size() / 6); q < quads; ++q) {
        const GLuint v = 4 * q;
        indices.insert(indices.end(), {v, v + 1, v + 3, v + 1, v + 2, v + 3});
    }
    return indices;
}

}  // namespace

void ArrayForm::draw_run(const Step& s) const
{
    if (s.mode != GL_QUADS) {
        glDrawArrays(static_cast<GLenum>(s.mode), static_cast<GLint>(s.first), static_cast<GLsizei>(s.count));
        return;
    }
    // The indices count from the run's first vertex.
    const std::uint32_t quads = s.count / 4;
    const std::vector<GLuint>& indices = quad_triangles(quads);
    const std::size_t first = 3 * static_cast<std::size_t>(s.first);
    FloatArrays::point_at(vertices_.data() + first, normals_.data() + first);
    glDrawElements(GL_TRIANGLES, static_cast<GLsizei>(6 * quads), GL_UNSIGNED_INT, indices.data());
    glVertexPointer(3, GL_FLOAT, 0, vertices_.data());
    glNormalPointer(GL_FLOAT, 0, normals_.data());
}

void ArrayForm::draw() const
{
    if (steps_.empty())
        return;
    const FloatArrays arrays(vertices_.data(), normals_.data(), normal_set_ ? last_normal_ : nullptr);
    for (const Step& s : steps_) {
        switch (s.op) {
            case Op::push: glPushMatrix(); break;
            case Op::pop: glPopMatrix(); break;
            case Op::translate: glTranslatef(s.f[0], s.f[1], s.f[2]); break;
            case Op::rotate: glRotatef(s.f[0], s.f[1], s.f[2], s.f[3]); break;
            case Op::scale: glScaled(s.d[0], s.d[1], s.d[2]); break;
            case Op::draw: draw_run(s); break;
        }
    }
}

void ArrayRecorder::step(const ArrayForm::Step& s)
{
    if (in_primitive_)
        failed_ = true;  // GL takes no matrix calls between begin and end
    form_.steps_.push_back(s);
}

void ArrayRecorder::begin(core::Primitive mode)
{
    if (in_primitive_)
        failed_ = true;
    in_primitive_ = true;
    mode_ = gl_mode(mode);
    const auto at = static_cast<std::uint32_t>(form_.vertices_.size() / 3);
    // Quads or lines right after a run of the same: each stands alone, so one draw takes both.
    if (!form_.steps_.empty()) {
        const ArrayForm::Step& last = form_.steps_.back();
        if (last.op == ArrayForm::Op::draw && last.mode == mode_ && mode_ != GL_POLYGON &&
            last.first + last.count == at)
            return;
    }
    ArrayForm::Step s{ArrayForm::Op::draw};
    s.mode = mode_;
    s.first = at;
    form_.steps_.push_back(s);
}

void ArrayRecorder::end()
{
    if (!in_primitive_)
        failed_ = true;
    in_primitive_ = false;
}

void ArrayRecorder::vertex(double x, double y, double z)
{
    if (!in_primitive_ || !form_.normal_set_) {
        failed_ = true;
        return;
    }
    form_.vertices_.insert(form_.vertices_.end(),
                           {static_cast<float>(x), static_cast<float>(y), static_cast<float>(z)});
    form_.normals_.insert(form_.normals_.end(), form_.last_normal_, form_.last_normal_ + 3);
    ++form_.steps_.back().count;
}

void ArrayRecorder::normal(float x, float y, float z)
{
    form_.last_normal_[0] = x, form_.last_normal_[1] = y, form_.last_normal_[2] = z;
    form_.normal_set_ = true;
}

void ArrayRecorder::push_matrix()
{
    step({ArrayForm::Op::push});
}

void ArrayRecorder::pop_matrix()
{
    step({ArrayForm::Op::pop});
}

void ArrayRecorder::translate(float x, float y, float z)
{
    ArrayForm::Step s{ArrayForm::Op::translate};
    s.f[0] = x, s.f[1] = y, s.f[2] = z;
    step(s);
}

void ArrayRecorder::rotate(float angle, float x, float y, float z)
{
    ArrayForm::Step s{ArrayForm::Op::rotate};
    s.f[0] = angle, s.f[1] = x, s.f[2] = y, s.f[3] = z;
    step(s);
}

void ArrayRecorder::scale(double x, double y, double z)
{
    ArrayForm::Step s{ArrayForm::Op::scale};
    s.d[0] = x, s.d[1] = y, s.d[2] = z;
    step(s);
}

}  // namespace gl

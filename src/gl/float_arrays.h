#pragma once

#include <GL/gl.h>

namespace gl {

/// Vertex and normal arrays of single floats (x, y, z each) switched on for as long as the
/// object lives. A normal array leaves GL's current normal undefined, and what is drawn after it
/// may light with that normal: when the arrays go, `normal_after` (if given) becomes current.
class FloatArrays {
public:
    FloatArrays(const float* vertices, const float* normals, const float* normal_after) : normal_after_(normal_after)
    {
        glEnableClientState(GL_VERTEX_ARRAY);
        glEnableClientState(GL_NORMAL_ARRAY);
        point_at(vertices, normals);
    }
    ~FloatArrays()
    {
        glDisableClientState(GL_NORMAL_ARRAY);
        glDisableClientState(GL_VERTEX_ARRAY);
        if (normal_after_)
            glNormal3fv(normal_after_);
    }
    FloatArrays(const FloatArrays&) = delete;
    FloatArrays& operator=(const FloatArrays&) = delete;

    static void point_at(const float* vertices, const float* normals)
    {
        glVertexPointer(3, GL_FLOAT, 0, vertices);
        glNormalPointer(GL_FLOAT, 0, normals);
    }

private:
    const float* normal_after_;
};

}  // namespace gl

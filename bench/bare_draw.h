// The floor of a frame, for the benchmarks to print beside it: the same quads, placed and lit as the
// element lists draw them, uploaded into one vertex buffer and drawn by one call. Needs a current
// context and a bound framebuffer.
#pragma once

#include "core/compile.h"
#include "core/placed_stream.h"
#include "core/projection.h"
#include "core/scene.h"
#include "gl/gl_view.h"

#define GL_GLEXT_PROTOTYPES
#include <GL/gl.h>
#include <GL/glext.h>

#include <chrono>
#include <vector>

namespace bench {

/// Every quad of the elements in scene coordinates with its lit normals, as one array.
class Gather final : public core::PlacedStream {
public:
    Gather() : core::PlacedStream(true) {}
    std::vector<float> vertices, normals;

    /// Every element of the scene, in the full grid.
    void add(const core::Scene& scene)
    {
        std::vector<core::TSurfacePoint> points;
        for (const auto& e : scene) core::emit_element(*this, e, points);
    }

private:
    void primitive(core::Primitive mode, const std::vector<core::TVec3f>& corners,
                   const std::vector<core::TVec3f>& normals_given) override
    {
        if (mode != core::Primitive::Quads)
            return;
        for (std::size_t k = 0; k < corners.size(); ++k) {
            const core::TVec3d n = lit_normal(normals_given[k]);
            vertices.insert(vertices.end(), {corners[k].x, corners[k].y, corners[k].z});
            normals.insert(normals.end(), {static_cast<float>(n.x), static_cast<float>(n.y), static_cast<float>(n.z)});
        }
    }
};

/// Milliseconds since t, and t moved on to now.
inline double ms_since(std::chrono::steady_clock::time_point& t)
{
    const auto now = std::chrono::steady_clock::now();
    const double ms = std::chrono::duration<double, std::milli>(now - t).count();
    t = now;
    return ms;
}

/// The gathered quads in one vertex buffer, drawn in the view; deleted with it.
class BareDraw {
public:
    /// Uploads the quads, finished.
    explicit BareDraw(const Gather& g) : count_(static_cast<GLsizei>(g.vertices.size() / 3))
    {
        glGenBuffers(2, buffers_);
        glBindBuffer(GL_ARRAY_BUFFER, buffers_[0]);
        glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(g.vertices.size() * sizeof(float)), g.vertices.data(),
                     GL_STATIC_DRAW);
        glBindBuffer(GL_ARRAY_BUFFER, buffers_[1]);
        glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(g.normals.size() * sizeof(float)), g.normals.data(),
                     GL_STATIC_DRAW);
        glBindBuffer(GL_ARRAY_BUFFER, 0);
        glFinish();
    }
    ~BareDraw() { glDeleteBuffers(2, buffers_); }
    BareDraw(const BareDraw&) = delete;
    BareDraw& operator=(const BareDraw&) = delete;

    /// One frame: the view set up and cleared as for the scene, then every quad in one call, finished.
    void frame(const core::FrameView& view, const core::Scene& scene) const
    {
        gl::draw_elements(view, scene, {});
        glEnableClientState(GL_VERTEX_ARRAY);
        glEnableClientState(GL_NORMAL_ARRAY);
        glBindBuffer(GL_ARRAY_BUFFER, buffers_[0]);
        glVertexPointer(3, GL_FLOAT, 0, nullptr);
        glBindBuffer(GL_ARRAY_BUFFER, buffers_[1]);
        glNormalPointer(GL_FLOAT, 0, nullptr);
        glDrawArrays(GL_QUADS, 0, count_);
        glFinish();
        glDisableClientState(GL_NORMAL_ARRAY);
        glDisableClientState(GL_VERTEX_ARRAY);
        glBindBuffer(GL_ARRAY_BUFFER, 0);
    }

private:
    GLuint buffers_[2] = {};
    GLsizei count_;
};

/// The floor of the scene's still frame in this view: the fastest of three bare draws of its quads.
inline double bare_frame_ms(const core::Scene& scene, const core::FrameView& view)
{
    Gather g;
    g.add(scene);
    const BareDraw bare(g);
    double best = 1e300;
    for (int k = 0; k < 3; ++k) {
        auto t = std::chrono::steady_clock::now();
        bare.frame(view, scene);
        best = std::min(best, ms_since(t));
    }
    return best;
}

}  // namespace bench

// The core's draw stream played into OpenGL 1.1 immediate mode and display lists.
// The only place, with gl_view, that calls gl* functions; needs a current context.
#pragma once

#include "core/draw_sink.h"

#include <vector>

namespace gl {

/// The GL primitive a core one is drawn as.
unsigned gl_mode(core::Primitive mode);

class GlSink final : public core::DrawSink {
public:
    /// pixel_ratio: device pixels per logical pixel of the surface the lists will be drawn on.
    /// While a list is recorded, runs of quads go to GL as vertex arrays, one draw a run: the
    /// same vertices, normals, primitives and order as a call each. per_call keeps a call each.
    explicit GlSink(double pixel_ratio = 1, bool per_call = false) : pixel_ratio_(pixel_ratio), per_call_(per_call) {}
    ~GlSink() override;
    GlSink(const GlSink&) = delete;
    GlSink& operator=(const GlSink&) = delete;
    double pixel_ratio() const { return pixel_ratio_; }

    void begin(core::Primitive mode) override;
    void end() override;
    void vertex(double x, double y, double z) override;
    void normal(float x, float y, float z) override;
    void color(float r, float g, float b) override;
    /// Kept in the stencil buffer wherever a fragment passes the depth test, while a frame draws
    /// list 1 with the ids switched on (gl::draw_afresh).
    void element_id(unsigned id) override;
    void push_matrix() override;
    void pop_matrix() override;
    void translate(float x, float y, float z) override;
    void rotate(float angle, float x, float y, float z) override;
    void scale(double x, double y, double z) override;
    void line_stipple(int factor, unsigned short pattern) override;
    void enable_line_stipple(bool on) override;
    unsigned gen_list() override;
    void delete_list(unsigned list) override;
    void new_list(unsigned list) override;
    void end_list() override;
    void call_list(unsigned list) override;

private:
    // Draws the quads gathered so far, and leaves the current normal as their last call would.
    void flush();

    double pixel_ratio_;
    bool per_call_;
    bool recording_ = false;  ///< between new_list and end_list
    bool in_quads_ = false;   ///< inside a begin(Quads) being gathered
    float normal_[3] = {0, 0, 1};
    // In single precision, as the list keeps them: GL would narrow each double the same way.
    std::vector<float> vertices_;
    std::vector<float> normals_;
};

}  // namespace gl

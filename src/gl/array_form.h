// An element's lighter form kept as vertex arrays in the program's own memory instead of in a
// display list. Mesa builds a list at about 0.15 µs a vertex, so the first frame of a turn, which
// needs the lighter forms of every element that shows, spent most of its time compiling them;
// recorded into arrays they are ready in a few milliseconds and draw about as fast.
// Needs a current context to draw; recording needs none.
#pragma once

#include "core/draw_sink.h"

#include <cstdint>
#include <vector>

namespace gl {

/// The draw stream of one element form: its matrix operations and its primitives, each primitive
/// a run of vertices with the normal current at each. Runs of quads with nothing between them are
/// one draw. Drawn, it gives the pixels and depths the same stream compiled into a list gives.
class ArrayForm {
public:
    /// Plays the form as its stream would play into GL, and leaves the current normal as the
    /// stream's last normal call would.
    void draw() const;

    bool empty() const { return steps_.empty(); }

private:
    friend class ArrayRecorder;
    enum class Op : std::uint8_t { push, pop, translate, rotate, scale, draw };
    struct Step {
        Op op;
        unsigned mode = 0;        // the primitive of a draw
        std::uint32_t first = 0;  // a draw's first vertex
        std::uint32_t count = 0;  // and how many
        float f[4] = {};          // translate, rotate
        double d[3] = {};         // scale
    };
    // One draw step: quads as the triangles a list draws them as.
    void draw_run(const Step& s) const;
    std::vector<Step> steps_;
    std::vector<float> vertices_;  // x, y, z a vertex
    std::vector<float> normals_;   // the normal current at each vertex
    float last_normal_[3] = {0, 0, 1};
    bool normal_set_ = false;
};

/// Records an element's draw stream into an ArrayForm. Only what an element's own geometry uses
/// is taken (matrices, primitives, vertices, normals); anything else, or a vertex before any normal
/// (it would take the normal current in GL), leaves the recording failed: then the form is
/// compiled into a list as before.
class ArrayRecorder final : public core::DiscardingSink {
public:
    void begin(core::Primitive mode) override;
    void end() override;
    void vertex(double x, double y, double z) override;
    void normal(float x, float y, float z) override;
    void color(float, float, float) override { failed_ = true; }
    void element_id(unsigned) override { failed_ = true; }
    void push_matrix() override;
    void pop_matrix() override;
    void translate(float x, float y, float z) override;
    void rotate(float angle, float x, float y, float z) override;
    void scale(double x, double y, double z) override;
    void line_stipple(int, unsigned short) override { failed_ = true; }
    void enable_line_stipple(bool) override { failed_ = true; }
    void new_list(unsigned) override { failed_ = true; }
    void call_list(unsigned) override { failed_ = true; }

    bool failed() const { return failed_ || in_primitive_; }
    /// The form recorded (moved out).
    ArrayForm take() { return std::move(form_); }

private:
    void step(const ArrayForm::Step& s);
    ArrayForm form_;
    bool failed_ = false;
    bool in_primitive_ = false;
    unsigned mode_ = 0;
};

}  // namespace gl

// A draw stream kept in memory and played later into another sink, call for call: what one thread
// tessellates, the thread that holds the GL context plays into its lists.
#pragma once

#include "core/draw_sink.h"

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <vector>

namespace core {

/// Keeps every call made to it, with its arguments as given, until play or clear. Makes no list
/// names (gen_list gives 0); the list calls are kept like the others.
class DrawRecording final : public DrawSink {
public:
    void begin(Primitive mode) override { put(Op::begin, {static_cast<double>(mode)}); }
    void end() override { put(Op::end, {}); }
    void vertex(double x, double y, double z) override { put(Op::vertex, {x, y, z}); }
    void normal(float x, float y, float z) override { put(Op::normal, {x, y, z}); }
    void color(float r, float g, float b) override { put(Op::color, {r, g, b}); }
    void element_id(unsigned id) override { put(Op::element_id, {static_cast<double>(id)}); }
    void push_matrix() override { put(Op::push_matrix, {}); }
    void pop_matrix() override { put(Op::pop_matrix, {}); }
    void translate(float x, float y, float z) override { put(Op::translate, {x, y, z}); }
    void rotate(float angle, float x, float y, float z) override { put(Op::rotate, {angle, x, y, z}); }
    void scale(double x, double y, double z) override { put(Op::scale, {x, y, z}); }
    void line_stipple(int factor, unsigned short pattern) override
    {
        put(Op::line_stipple, {static_cast<double>(factor), static_cast<double>(pattern)});
    }
    void enable_line_stipple(bool on) override { put(Op::enable_line_stipple, {on ? 1.0 : 0.0}); }
    unsigned gen_list() override { return 0; }
    void delete_list(unsigned list) override { put(Op::delete_list, {static_cast<double>(list)}); }
    void new_list(unsigned list) override { put(Op::new_list, {static_cast<double>(list)}); }
    void end_list() override { put(Op::end_list, {}); }
    void call_list(unsigned list) override { put(Op::call_list, {static_cast<double>(list)}); }

    /// Makes every kept call on to, in order, with the same arguments.
    void play(DrawSink& to) const;

    /// Forgets the calls and keeps the room they took, for the next stream.
    void clear()
    {
        ops_.clear();
        args_.clear();
    }

    bool empty() const { return ops_.empty(); }

private:
    enum class Op : std::uint8_t {
        begin,
        end,
        vertex,
        normal,
        color,
        element_id,
        push_matrix,
        pop_matrix,
        translate,
        rotate,
        scale,
        line_stipple,
        enable_line_stipple,
        delete_list,
        new_list,
        end_list,
        call_list,
    };
    // Every argument fits a double exactly: floats, list names, ids, a stipple's factor and pattern.
    void put(Op op, std::initializer_list<double> args)
    {
        ops_.push_back(op);
        args_.insert(args_.end(), args);
    }
    std::vector<Op> ops_;
    std::vector<double> args_;
};

}  // namespace core

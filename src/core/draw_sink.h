// The narrow drawing interface the core compiles through: immediate-mode primitives, matrix and
// display-list operations. The OpenGL back end implements it; tests implement it with a recorder.
#pragma once

namespace core {

enum class Primitive { Lines, Quads, Polygon };

class DrawSink {
public:
    virtual ~DrawSink() = default;

    virtual void begin(Primitive mode) = 0;
    virtual void end() = 0;
    virtual void vertex(double x, double y, double z) = 0;
    virtual void normal(float x, float y, float z) = 0;
    /// Sets the current colour. Spelt as glColor is; everywhere else our names spell colour.
    virtual void color(float r, float g, float b) = 0;
    /// What follows is drawn for the element with this id (0: no element): the frame keeps, for
    /// every pixel, the id of what shows there, so that an element can later be painted again alone.
    virtual void element_id(unsigned id) = 0;

    virtual void push_matrix() = 0;
    virtual void pop_matrix() = 0;
    virtual void translate(float x, float y, float z) = 0;
    /// Right-handed turn by angle degrees about (x, y, z).
    virtual void rotate(float angle, float x, float y, float z) = 0;
    virtual void scale(double x, double y, double z) = 0;

    /// Line stipple with a repeat factor and a 16-bit pattern, and its switch.
    virtual void line_stipple(int factor, unsigned short pattern) = 0;
    virtual void enable_line_stipple(bool on) = 0;

    /// A fresh display-list name, never 0 or 1 (list 1 is the scene's).
    virtual unsigned gen_list() = 0;
    virtual void delete_list(unsigned list) = 0;
    /// Starts recording (not executing) list; calls up to end_list go into it.
    virtual void new_list(unsigned list) = 0;
    virtual void end_list() = 0;
    virtual void call_list(unsigned list) = 0;
};

/// Takes the draw stream and drops it; a base for sinks that want only part of it. Makes no lists.
class DiscardingSink : public DrawSink {
public:
    void begin(Primitive) override {}
    void end() override {}
    void vertex(double, double, double) override {}
    void normal(float, float, float) override {}
    void color(float, float, float) override {}
    void element_id(unsigned) override {}
    void push_matrix() override {}
    void pop_matrix() override {}
    void translate(float, float, float) override {}
    void rotate(float, float, float, float) override {}
    void scale(double, double, double) override {}
    void line_stipple(int, unsigned short) override {}
    void enable_line_stipple(bool) override {}
    unsigned gen_list() override { return 0; }
    void delete_list(unsigned) override {}
    void new_list(unsigned) override {}
    void end_list() override {}
    void call_list(unsigned) override {}
};

}  // namespace core

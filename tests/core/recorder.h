// A DrawSink that records the draw stream of every display list instead of drawing, so tests can
// read what the core compiles. Standard C++ only.
#pragma once

#include "draw_sink.h"
#include "scene.h"

#include <cstddef>
#include <map>
#include <ostream>
#include <string>
#include <vector>

namespace rec {

enum class Op {
    Begin, End, Vertex, Normal, Color,
    PushMatrix, PopMatrix, LoadIdentity, Translate, Rotate, Scale,
    LineStipple, EnableLineStipple, CallList, ElementId,
};

/// One recorded call; a holds its numeric arguments in call order (unused ones stay 0).
struct Call {
    Op op = Op::End;
    core::Primitive prim = core::Primitive::Lines;  ///< Begin only
    double a[4] = {0, 0, 0, 0};
    unsigned list = 0;  ///< CallList only
    friend bool operator==(const Call&, const Call&) = default;
};
using Stream = std::vector<Call>;

/// Compact text of a call, e.g. "vertex 1 2 3" or "begin quads".
std::string to_string(const Call& c);
void PrintTo(const Call& c, std::ostream* os);

// Builders for expected streams.
Call begin(core::Primitive p);
Call end();
Call vertex(double x, double y, double z);
Call normal(float x, float y, float z);
Call color(float r, float g, float b);
Call call_list(unsigned list);
Call element_id(unsigned id);

/// A begin/end pair and the calls between them.
struct Prim {
    core::Primitive mode;
    Stream body;
    std::vector<core::TVec3d> vertices() const;
    std::vector<Call> of(Op op) const;
};
/// The begin/end pairs of a stream, in order; calls outside any pair are left out.
std::vector<Prim> primitives(const Stream& s);
std::size_t count(const Stream& s, Op op);
/// The calls of one kind, in order.
Stream only(const Stream& s, Op op);
/// Every numeric argument of every call is finite.
bool all_finite(const Stream& s);

bool finite(const core::TVec3d& v);
/// Every pos, normal and base of the points is finite.
bool all_finite(const std::vector<core::TSurfacePoint>& points);

class RecordingSink : public core::DrawSink {
public:
    /// Calls made while no list is being recorded.
    Stream immediate;
    /// Contents of each list as last compiled.
    std::map<unsigned, Stream> lists;
    /// How many times each list has been compiled.
    std::map<unsigned, int> compilations;
    std::vector<unsigned> generated, deleted;
    /// Misuse seen: a list opened inside another, closed when none was open.
    int errors = 0;

    bool recording() const { return current_ != 0; }
    /// The list's calls with every call_list replaced by the called list's calls; throws
    /// std::out_of_range for a call to a list that does not exist.
    Stream flatten(unsigned list) const;
    /// Total element-list compilations so far (every list but 1).
    int element_compilations() const;

    void begin(core::Primitive mode) override;
    void end() override;
    void vertex(double x, double y, double z) override;
    void normal(float x, float y, float z) override;
    void color(float r, float g, float b) override;
    void element_id(unsigned id) override;
    void push_matrix() override;
    void pop_matrix() override;
    void load_identity() override;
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
    void put(const Call& c);
    void flatten_into(unsigned list, Stream& out, int depth) const;
    unsigned current_ = 0;
    unsigned next_name_ = 2;
};

}  // namespace rec

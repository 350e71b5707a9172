// A DrawSink that records the draw stream of every display list instead of drawing, so tests can
// read what the core compiles. It checks the stream as it comes: a begin/end pair left open or
// nested, a vertex outside one, matrix and list operations inside one, unbalanced push/pop within
// a list or in immediate mode, nested or stray list brackets, and non-finite arguments fail the
// running test (ADD_FAILURE), as does a stream still open when the sink goes away; or each goes
// to a handler of the caller's.
// Standard C++ and GoogleTest only.
#pragma once

#include "core/draw_sink.h"
#include "core/scene.h"

#include <cstddef>
#include <functional>
#include <map>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

namespace rec {

enum class Op {
    Begin,
    End,
    Vertex,
    Normal,
    Colour,
    PushMatrix,
    PopMatrix,
    Translate,
    Rotate,
    Scale,
    LineStipple,
    EnableLineStipple,
    CallList,
    ElementId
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
/// Any call by its numeric arguments.
Call call(Op op, double a0 = 0, double a1 = 0, double a2 = 0, double a3 = 0);
Call begin(core::Primitive p);
Call end();
Call vertex(double x, double y, double z);
Call normal(float x, float y, float z);
Call colour(float r, float g, float b);
/// The colour call an element colour becomes: each component narrowed to single precision.
/// Inline here, apart from the definition of colour(float, float, float): GCC 12 at -O2 drops a
/// double-to-float-to-double round trip that it sees whole (in its SLP vectorizer).
inline Call colour(const core::Colour& c)
{
    return colour(static_cast<float>(c.red.value()), static_cast<float>(c.green.value()),
                  static_cast<float>(c.blue.value()));
}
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

bool finite(const core::TVec3d& v);
/// Every pos, normal and base of the points is finite.
bool all_finite(const std::vector<core::TSurfacePoint>& points);

class RecordingSink : public core::DrawSink {
public:
    /// What the sink does with a fault in the stream (the text says what and where).
    using FaultHandler = std::function<void(const std::string&)>;

    /// What the sink keeps of the stream besides checking it.
    enum class Keep { Calls, Nothing };

    /// Faults fail the running test.
    RecordingSink() = default;
    /// Faults go to on_fault instead, the first eight of them and a count of the rest. A sink that
    /// keeps nothing only checks: its lists and immediate calls stay empty.
    explicit RecordingSink(FaultHandler on_fault, Keep keep = Keep::Calls) : on_fault_(std::move(on_fault)), keep_(keep)
    {
    }
    RecordingSink(const RecordingSink&) = delete;
    RecordingSink& operator=(const RecordingSink&) = delete;
    /// Fails the running test when the stream is left open: inside begin/end, inside a list, or
    /// with matrices pushed and not popped.
    ~RecordingSink() override;

    /// Calls made while no list is being recorded.
    Stream immediate;
    /// Contents of each list as last compiled.
    std::map<unsigned, Stream> lists;
    /// How many times each list has been compiled.
    std::map<unsigned, int> compilations;
    std::vector<unsigned> generated, deleted;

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
    // Records c where the calls go now, after checking it against the state of the stream.
    void put(const Call& c);
    // Checks a call that has no place in the stream (list names and brackets).
    void outside_begin(const char* what);
    void fail(const std::string& what);
    void report(const std::string& what) const;
    std::string where() const;
    void flatten_into(unsigned list, Stream& out, int depth) const;

    unsigned current_ = 0;
    unsigned next_name_ = 2;
    bool in_begin_ = false;
    int depth_ = 0;            // matrices pushed in the stream being recorded
    int immediate_depth_ = 0;  // kept while a list is recorded
    int failures_ = 0;
    FaultHandler on_fault_;
    Keep keep_ = Keep::Calls;
    std::size_t immediate_calls_ = 0, list_calls_ = 0;  // where the stream is, for the messages
};

}  // namespace rec

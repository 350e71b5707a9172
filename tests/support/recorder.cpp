/*
 * Turns drawing calls into a recorded, checked stream. Each drawing override builds a Call and
 * passes it to put(), which checks it against the begin/end and matrix state and then files it
 * under the open list or as immediate. The list operations leave no Call behind; new_list and
 * end_list switch where put() files things and which matrix depth it counts. A fault is reported
 * but does not stop recording, so one mistake doesn't hide the calls after it. The free functions
 * build the same Calls for expected streams and pick recorded ones apart.
 */
#include "recorder.h"

#include "core/compile.h"

#include <gtest/gtest.h>

#include <cmath>
#include <sstream>
#include <stdexcept>

namespace rec {

namespace {

// Problems one sink reports one by one; the rest are counted.
constexpr int kMaxFailures = 8;

// There is no default case, so a compiler that checks enum switches can point out an Op without a
// name.
const char* name(Op op)
{
    switch (op) {
        case Op::Begin: return "begin";
        case Op::End: return "end";
        case Op::Vertex: return "vertex";
        case Op::Normal: return "normal";
        case Op::Colour: return "colour";
        case Op::PushMatrix: return "push";
        case Op::PopMatrix: return "pop";
        case Op::Translate: return "translate";
        case Op::Rotate: return "rotate";
        case Op::Scale: return "scale";
        case Op::LineStipple: return "stipple";
        case Op::EnableLineStipple: return "stipple_on";
        case Op::CallList: return "call_list";
        case Op::ElementId: return "element_id";
    }
    return "?";
}

// This count decides both what to_string prints and what put() checks for being finite. A new Op
// with arguments must be added here, or they are neither shown nor checked. CallList has 0 because
// its number is kept in list, not in a.
int arity(Op op)
{
    switch (op) {
        case Op::Vertex:
        case Op::Normal:
        case Op::Colour:
        case Op::Translate:
        case Op::Scale: return 3;
        case Op::Rotate: return 4;
        case Op::LineStipple: return 2;
        case Op::EnableLineStipple:
        case Op::ElementId: return 1;
        default: return 0;
    }
}

}  // namespace

std::string to_string(const Call& c)
{
    std::ostringstream os;
    // Seventeen significant digits tell any two doubles apart, so calls that compare unequal by a
    // last bit also print differently: 0.1 appears as 0.10000000000000001.
    os.precision(17);
    os << name(c.op);
    if (c.op == Op::Begin)
        os << (c.prim == core::Primitive::Lines ? " lines" : c.prim == core::Primitive::Quads ? " quads" : " polygon");
    if (c.op == Op::CallList)
        os << ' ' << c.list;
    for (int i = 0; i < arity(c.op); ++i) os << ' ' << c.a[i];
    return os.str();
}

// GoogleTest finds this by its name and namespace, and so prints calls as text in failed
// comparisons.
void PrintTo(const Call& c, std::ostream* os)
{
    *os << to_string(c);
}

Call call(Op op, double a0, double a1, double a2, double a3)
{
    // Starting from a default Call matters, because equality compares every field, including prim
    // and list where the op has no use for them.
    Call c;
    c.op = op;
    c.a[0] = a0, c.a[1] = a1, c.a[2] = a2, c.a[3] = a3;
    return c;
}
Call begin(core::Primitive p)
{
    Call c = call(Op::Begin);
    c.prim = p;
    return c;
}
Call end()
{
    return call(Op::End);
}
Call vertex(double x, double y, double z)
{
    return call(Op::Vertex, x, y, z);
}
Call normal(float x, float y, float z)
{
    return call(Op::Normal, x, y, z);
}
// Widening float to double is exact, so expected and recorded colours agree when their floats do.
Call colour(float r, float g, float b)
{
    return call(Op::Colour, r, g, b);
}
Call call_list(unsigned list)
{
    Call c = call(Op::CallList);
    c.list = list;
    return c;
}

Call element_id(unsigned id)
{
    return call(Op::ElementId, id);
}

std::vector<core::TVec3d> Prim::vertices() const
{
    std::vector<core::TVec3d> v;
    for (const Call& c : body)
        if (c.op == Op::Vertex)
            v.push_back({c.a[0], c.a[1], c.a[2]});
    return v;
}

std::vector<Call> Prim::of(Op op) const
{
    return only(body, op);
}

std::vector<Prim> primitives(const Stream& s)
{
    // A Begin starts a new entry even when the last pair is still open, and a pair without an End
    // is returned with what it has. The back() below is reached only after a Begin, so out isn't
    // empty there.
    std::vector<Prim> out;
    bool inside = false;
    for (const Call& c : s) {
        if (c.op == Op::Begin) {
            out.push_back({c.prim, {}});
            inside = true;
        } else if (c.op == Op::End) {
            inside = false;
        } else if (inside) {
            out.back().body.push_back(c);
        }
    }
    return out;
}

std::size_t count(const Stream& s, Op op)
{
    std::size_t n = 0;
    for (const Call& c : s) n += c.op == op;
    return n;
}

Stream only(const Stream& s, Op op)
{
    Stream out;
    for (const Call& c : s)
        if (c.op == op)
            out.push_back(c);
    return out;
}

bool finite(const core::TVec3d& v)
{
    return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z);
}

bool all_finite(const std::vector<core::TSurfacePoint>& points)
{
    for (const auto& p : points)
        if (!finite(p.pos) || !finite(p.normal) || !finite(p.base))
            return false;
    return true;
}

Stream RecordingSink::flatten(unsigned list) const
{
    Stream out;
    flatten_into(list, out, 0);
    return out;
}

void RecordingSink::flatten_into(unsigned list, Stream& out, int depth) const
{
    // A cycle would otherwise recurse without end. The limit also stops an honest chain of calls
    // more than 64 deep.
    if (depth > 64)
        throw std::runtime_error("display lists call each other in a cycle");
    const Stream& s = lists.at(list);
    for (const Call& c : s) {
        if (c.op == Op::CallList)
            flatten_into(c.list, out, depth + 1);
        else
            out.push_back(c);
    }
}

int RecordingSink::element_compilations() const
{
    // Compilations are counted even by a sink that keeps no calls, and deleting a list doesn't
    // take its count away.
    int n = 0;
    for (const auto& [list, times] : compilations)
        if (list != core::kSceneList)
            n += times;
    return n;
}

RecordingSink::~RecordingSink()
{
    // An open stream is itself a failure, so it is counted before the summary. The summary goes
    // straight to report(), since fail() would count and swallow it: after 11 failures, eight are
    // shown and the last line says 3 more.
    if (in_begin_ || current_ != 0 || depth_ != 0)
        fail(std::string("the stream ends open") + (in_begin_ ? ", inside begin/end" : "") + where());
    if (failures_ > kMaxFailures)
        report(std::to_string(failures_ - kMaxFailures) + " more problems not shown");
}

void RecordingSink::fail(const std::string& what)
{
    if (++failures_ <= kMaxFailures)
        report(what);
}

void RecordingSink::report(const std::string& what) const
{
    if (on_fault_)
        on_fault_(what);
    else
        ADD_FAILURE() << "draw stream: " << what;
}

std::string RecordingSink::where() const
{
    // The counters advance only after put() has made its checks, so the position is the number of
    // calls before the faulty one, and the first call is 0.
    std::ostringstream os;
    if (current_ != 0)
        os << ", in list " << current_ << " at call " << list_calls_;
    else
        os << ", immediate at call " << immediate_calls_;
    if (depth_ != 0)
        os << ", matrix depth " << depth_;
    return os.str();
}

void RecordingSink::outside_begin(const char* what)
{
    if (in_begin_)
        fail(std::string(what) + " inside begin/end" + where());
}

void RecordingSink::put(const Call& c)
{
    // One bad argument is enough, so a call with several is reported once.
    for (int i = 0; i < arity(c.op); ++i)
        if (!std::isfinite(c.a[i])) {
            fail("non-finite argument: " + to_string(c) + where());
            break;
        }
    switch (c.op) {
        case Op::Begin:
            if (in_begin_)
                fail("begin inside begin/end" + where());
            // The state is a single flag, not a depth. After a nested begin, the first end closes
            // everything and a second one is reported as stray.
            in_begin_ = true;
            break;
        case Op::End:
            if (!in_begin_)
                fail("end without begin" + where());
            in_begin_ = false;
            break;
        case Op::Vertex:
            if (!in_begin_)
                fail("vertex outside begin/end" + where());
            break;
        // Normals and colours may stand on either side of begin, since OpenGL takes them as
        // current state.
        case Op::Normal:
        case Op::Colour: break;
        case Op::PopMatrix:
            outside_begin("pop");
            // The depth stays at 0 after a stray pop, so a balanced pair that follows is not
            // blamed for it.
            if (depth_ == 0)
                fail("pop without push" + where());
            else
                --depth_;
            break;
        case Op::PushMatrix:
            outside_begin("push");
            ++depth_;
            break;
        default: outside_begin(name(c.op)); break;
    }
    // Counting comes before the early return, so messages give the same positions whether or not
    // calls are kept.
    ++(current_ != 0 ? list_calls_ : immediate_calls_);
    if (keep_ == Keep::Nothing)
        return;
    if (current_ != 0)
        lists[current_].push_back(c);
    else
        immediate.push_back(c);
}

void RecordingSink::begin(core::Primitive mode)
{
    put(rec::begin(mode));
}
void RecordingSink::end()
{
    put(rec::end());
}
void RecordingSink::vertex(double x, double y, double z)
{
    put(rec::vertex(x, y, z));
}
void RecordingSink::normal(float x, float y, float z)
{
    put(rec::normal(x, y, z));
}
void RecordingSink::color(float r, float g, float b)
{
    put(rec::colour(r, g, b));
}
void RecordingSink::element_id(unsigned id)
{
    put(rec::element_id(id));
}
void RecordingSink::push_matrix()
{
    put(call(Op::PushMatrix));
}
void RecordingSink::pop_matrix()
{
    put(call(Op::PopMatrix));
}
void RecordingSink::translate(float x, float y, float z)
{
    put(call(Op::Translate, x, y, z));
}
void RecordingSink::rotate(float angle, float x, float y, float z)
{
    put(call(Op::Rotate, angle, x, y, z));
}
void RecordingSink::scale(double x, double y, double z)
{
    put(call(Op::Scale, x, y, z));
}
void RecordingSink::line_stipple(int factor, unsigned short pattern)
{
    put(call(Op::LineStipple, factor, pattern));
}
void RecordingSink::enable_line_stipple(bool on)
{
    put(call(Op::EnableLineStipple, on ? 1 : 0));
}
// Nothing checks here that the list exists, as it may be compiled later; flatten() finds out when
// it looks it up.
void RecordingSink::call_list(unsigned list)
{
    put(rec::call_list(list));
}

unsigned RecordingSink::gen_list()
{
    outside_begin("gen_list");
    // Names start at 2, clear of the scene list, and are not handed out again after a deletion.
    generated.push_back(next_name_);
    return next_name_++;
}

void RecordingSink::delete_list(unsigned list)
{
    outside_begin("delete_list");
    deleted.push_back(list);
    lists.erase(list);
}

void RecordingSink::new_list(unsigned list)
{
    outside_begin("new_list");
    // Zero is what current_ holds when no list is open, so opening list 0 would look like
    // immediate mode.
    if (list == 0) {
        fail("new_list 0" + where());  // OpenGL opens no list for it
        return;
    }
    // Only an outermost list saves the immediate depth. A nested one would overwrite it with the
    // depth inside the first list, and end_list would then restore the wrong value.
    if (current_ != 0)
        fail("new_list " + std::to_string(list) + " inside a list" + where());
    else
        immediate_depth_ = depth_;
    current_ = list;
    depth_ = 0;
    list_calls_ = 0;
    // Indexing also creates the entry, so a list compiled with no calls still exists for
    // flatten().
    if (keep_ == Keep::Calls)
        lists[list].clear();  // each compilation replaces the list
    ++compilations[list];
}

void RecordingSink::end_list()
{
    outside_begin("end_list");
    if (current_ == 0) {
        fail("end_list without new_list" + where());
        return;
    }
    // Matrices left pushed are reported and then dropped: immediate mode resumes at the depth it
    // had before new_list.
    if (depth_ != 0)
        fail("the list ends with matrices pushed" + where());
    current_ = 0;
    depth_ = immediate_depth_;
}

}  // namespace rec

/*
 * Replays a kept stream by walking two arrays in step: the operations, and one flat run of doubles
 * with their arguments. No argument counts are stored, so each case must take exactly as many
 * values as its recording method put; a mismatch would shift the arguments of every later call.
 * Playing only reads the arrays, so the same recording can be played again.
 */
#include "core/draw_recording.h"

namespace core {

void DrawRecording::play(DrawSink& to) const
{
    const double* at = args_.data();
    // The arguments of the next call, n of them.
    const auto next = [&at](int n) {
        const double* a = at;
        // For a begin followed by a vertex, begin reads value 0 and the vertex values 1 to 3.
        at += n;
        return a;
    };
    // The values were floats before they were widened for keeping, so narrowing them back loses
    // nothing.
    const auto floats = [&](void (DrawSink::*call)(float, float, float)) {
        const double* a = next(3);
        (to.*call)(static_cast<float>(a[0]), static_cast<float>(a[1]), static_cast<float>(a[2]));
    };
    const auto doubles = [&](void (DrawSink::*call)(double, double, double)) {
        const double* a = next(3);
        (to.*call)(a[0], a[1], a[2]);
    };
    const auto name = [&](void (DrawSink::*call)(unsigned)) { (to.*call)(static_cast<unsigned>(*next(1))); };
    for (const Op op : ops_) {
        switch (op) {
            case Op::begin: to.begin(static_cast<Primitive>(*next(1))); break;
            case Op::end: to.end(); break;
            case Op::vertex: doubles(&DrawSink::vertex); break;
            case Op::normal: floats(&DrawSink::normal); break;
            case Op::color: floats(&DrawSink::color); break;
            case Op::element_id: name(&DrawSink::element_id); break;
            case Op::push_matrix: to.push_matrix(); break;
            case Op::pop_matrix: to.pop_matrix(); break;
            case Op::translate: floats(&DrawSink::translate); break;
            case Op::rotate: {
                const double* a = next(4);
                to.rotate(static_cast<float>(a[0]), static_cast<float>(a[1]), static_cast<float>(a[2]),
                          static_cast<float>(a[3]));
                break;
            }
            case Op::scale: doubles(&DrawSink::scale); break;
            case Op::line_stipple: {
                const double* a = next(2);
                to.line_stipple(static_cast<int>(a[0]), static_cast<unsigned short>(a[1]));
                break;
            }
            // The switch was kept as 1.0 or 0.0, which the comparison turns back into a bool.
            case Op::enable_line_stipple: to.enable_line_stipple(*next(1) != 0); break;
            case Op::delete_list: name(&DrawSink::delete_list); break;
            case Op::new_list: name(&DrawSink::new_list); break;
            case Op::end_list: to.end_list(); break;
            case Op::call_list: name(&DrawSink::call_list); break;
        }
    }
}

}  // namespace core

/*
 * Turns a stream of matrix and vertex calls into placed primitives. Matrix calls change the top of
 * the stack, and each vertex is placed at once with that matrix, so later matrix calls leave
 * earlier corners alone. Normals are gathered unturned, and end() hands the batch to primitive().
 * Turning them is separate: lit_normal() works from a cofactor matrix cached until the top
 * changes.
 */
#include "core/placed_stream.h"

#include <cmath>
#include <numbers>

namespace core {

void PlacedStream::begin(Primitive mode)
{
    mode_ = mode;
    corners_.clear();
    normals_.clear();
}

void PlacedStream::end()
{
    primitive(mode_, corners_, normals_);
    corners_.clear();
    normals_.clear();
}

void PlacedStream::vertex(double x, double y, double z)
{
    // OpenGL keeps vertices in single precision.
    corners_.push_back(placed(stack_.back(), {x, y, z}));
    // Kept normals pair with corners_ by index; otherwise normals_ stays empty.
    if (keep_normals_)
        normals_.push_back(normal_);
}

void PlacedStream::pop_matrix()
{
    // The bottom matrix stays, since stack_.back() needs one.
    if (stack_.size() > 1)
        stack_.pop_back();
    turn_current_ = false;
}

void PlacedStream::translate(float x, float y, float z)
{
    Affine3d shift;
    shift.t = {x, y, z};
    // Multiplied on the right, so the newest transform acts on a vertex first.
    stack_.back() = stack_.back() * shift;
    turn_current_ = false;
}

void PlacedStream::rotate(float angle, float x, float y, float z)
{
    Affine3d turn;
    // The matrix is unchanged here, so a cached turn still holds.
    if (!gl_rotation(angle, x, y, z, turn))
        return;
    stack_.back() = stack_.back() * turn;
    turn_current_ = false;
}

void PlacedStream::scale(double x, double y, double z)
{
    const Affine3d stretch{{{x, 0, 0}, {0, y, 0}, {0, 0, z}}, {}};
    stack_.back() = stack_.back() * stretch;
    turn_current_ = false;
}

const PlacedStream::NormalTurn& PlacedStream::normal_turn() const
{
    if (turn_current_)
        return turn_;
    // The inverse transpose is the cofactor matrix over the determinant; only the determinant's sign
    // survives the normalisation (GL_NORMALIZE).
    const auto& m = stack_.back().l;
    turn_.c0 = {m[1][1] * m[2][2] - m[1][2] * m[2][1], m[1][2] * m[2][0] - m[1][0] * m[2][2],
                m[1][0] * m[2][1] - m[1][1] * m[2][0]};
    turn_.c1 = {m[0][2] * m[2][1] - m[0][1] * m[2][2], m[0][0] * m[2][2] - m[0][2] * m[2][0],
                m[0][1] * m[2][0] - m[0][0] * m[2][1]};
    turn_.c2 = {m[0][1] * m[1][2] - m[0][2] * m[1][1], m[0][2] * m[1][0] - m[0][0] * m[1][2],
                m[0][0] * m[1][1] - m[0][1] * m[1][0]};
    turn_.det = m[0][0] * turn_.c0.x + m[0][1] * turn_.c0.y + m[0][2] * turn_.c0.z;
    turn_current_ = true;
    return turn_;
}

TVec3d PlacedStream::lit_normal(const TVec3f& n) const
{
    const NormalTurn& t = normal_turn();
    // Row i of the cofactor matrix is ci; the normal turns as cofactor * n.
    const TVec3d local = widen(n);
    const TVec3d turned{dot(t.c0, local), dot(t.c1, local), dot(t.c2, local)};
    const double len = length(turned);
    if (!(len > 0) || !std::isfinite(len) || !(t.det != 0))
        return {};
    // Under scale(1, 1, -1) the determinant is -1 and the cofactors leave (0, 0, 1) as it is;
    // dividing by -1 gives (0, 0, -1).
    return turned / (t.det < 0 ? -len : len);
}

}  // namespace core

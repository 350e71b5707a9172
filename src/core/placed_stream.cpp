/*
 * Turns a stream of drawing calls into finished primitives in scene coordinates. Matrix calls
 * multiply the top of the stack in place, a vertex is carried through that top as it arrives, and
 * end() hands the stored corners to the derived class. Normals are stored in their local frame, so
 * lit_normal() has to be called while the matrix they were given under is still on top. The
 * cofactors it uses are cached, and whatever changes the top matrix must clear turn_current_.
 */
#include "core/placed_stream.h"

#include <cmath>
#include <numbers>

namespace core {

// Builds the product in r because the old entries are still being read. B acts on the point first:
// after translate(1, 0, 0) and scale(2, 2, 2), the point (1, 0, 0) lands at (3, 0, 0).
void PlacedStream::Affine::multiply(const double b[3][3], const double u[3])
{
    Affine r;
    for (int i = 0; i < 3; ++i) {
        for (int j = 0; j < 3; ++j) r.m[i][j] = m[i][0] * b[0][j] + m[i][1] * b[1][j] + m[i][2] * b[2][j];
        r.m[i][3] = m[i][0] * u[0] + m[i][1] * u[1] + m[i][2] * u[2] + m[i][3];
    }
    *this = r;
}

TVec3f PlacedStream::Affine::apply(float x, float y, float z) const
{
    auto row = [&](int i) { return static_cast<float>(m[i][0] * x + m[i][1] * y + m[i][2] * z + m[i][3]); };
    return {row(0), row(1), row(2)};
}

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
    corners_.push_back(stack_.back().apply(static_cast<float>(x), static_cast<float>(y), static_cast<float>(z)));
    if (keep_normals_)
        normals_.push_back(normal_);
}

void PlacedStream::pop_matrix()
{
    // The last matrix is never popped, so stack_.back() stays valid however many pops arrive.
    if (stack_.size() > 1)
        stack_.pop_back();
    turn_current_ = false;
}

void PlacedStream::translate(float x, float y, float z)
{
    static constexpr double I[3][3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
    const double u[3] = {x, y, z};
    stack_.back().multiply(I, u);
    turn_current_ = false;
}

void PlacedStream::rotate(float angle, float x, float y, float z)
{
    // The turn glRotate makes: right-handed about the normalised axis.
    const double len = std::sqrt(double{x} * x + double{y} * y + double{z} * z);
    // An axis of zero or NaN length leaves the matrix, and so the cached cofactors, as they were.
    if (!(len > 0))
        return;
    const double ax = x / len, ay = y / len, az = z / len;
    const double a = angle * (std::numbers::pi / 180), c = std::cos(a), s = std::sin(a), k = 1 - c;
    const double R[3][3] = {{ax * ax * k + c, ax * ay * k - az * s, ax * az * k + ay * s},
                            {ay * ax * k + az * s, ay * ay * k + c, ay * az * k - ax * s},
                            {az * ax * k - ay * s, az * ay * k + ax * s, az * az * k + c}};
    static constexpr double zero[3] = {0, 0, 0};
    stack_.back().multiply(R, zero);
    turn_current_ = false;
}

void PlacedStream::scale(double x, double y, double z)
{
    const double S[3][3] = {{x, 0, 0}, {0, y, 0}, {0, 0, z}};
    static constexpr double zero[3] = {0, 0, 0};
    stack_.back().multiply(S, zero);
    turn_current_ = false;
}

const PlacedStream::NormalTurn& PlacedStream::normal_turn() const
{
    if (turn_current_)
        return turn_;
    // The inverse transpose is the cofactor matrix over the determinant; only the determinant's sign
    // survives the normalisation (GL_NORMALIZE).
    const auto& m = stack_.back().m;
    turn_.c0 = {m[1][1] * m[2][2] - m[1][2] * m[2][1], m[1][2] * m[2][0] - m[1][0] * m[2][2],
                m[1][0] * m[2][1] - m[1][1] * m[2][0]};
    turn_.c1 = {m[0][2] * m[2][1] - m[0][1] * m[2][2], m[0][0] * m[2][2] - m[0][2] * m[2][0],
                m[0][1] * m[2][0] - m[0][0] * m[2][1]};
    turn_.c2 = {m[0][1] * m[1][2] - m[0][2] * m[1][1], m[0][2] * m[1][0] - m[0][0] * m[1][2],
                m[0][0] * m[1][1] - m[0][1] * m[1][0]};
    // Expansion along the first row, reusing its cofactors.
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
    // A flattening scale such as (1, 1, 0) gives determinant 0 and so no normal.
    if (!(len > 0) || !std::isfinite(len) || !(t.det != 0))
        return {};
    // The sign matters for mirrored frames: under scale(1, 1, -1) the cofactors leave (0, 0, 1)
    // alone, and dividing by the negative length turns it to (0, 0, -1).
    return turned / (t.det < 0 ? -len : len);
}

}  // namespace core

// A draw sink that places what it is given as OpenGL would: it keeps the matrix stack and hands
// each finished primitive over in scene coordinates. Standard C++ only. The ray casts and the
// export both read an element's surface this way, from the stream its display list is compiled from.
#pragma once

#include "core/Geometry.h"
#include "core/draw_sink.h"

#include <vector>

namespace core {

class PlacedStream : public DiscardingSink {
public:
    /// keep_normals: also hand over, for each corner, the normal current when it was given.
    explicit PlacedStream(bool keep_normals = false) : keep_normals_(keep_normals) {}

    /// Where the stream puts vertex p under matrix m: p in single precision as OpenGL keeps it,
    /// placed in double and rounded to single again.
    static TVec3f placed(const Affine3d& m, const TVec3d& p) { return narrow(m(widen(narrow(p)))); }

    void begin(Primitive mode) override;
    void end() override;
    void vertex(double x, double y, double z) override;
    void normal(float x, float y, float z) override { normal_ = {x, y, z}; }

    void push_matrix() override { stack_.push_back(stack_.back()); }
    void pop_matrix() override;
    void translate(float x, float y, float z) override;
    void rotate(float angle, float x, float y, float z) override;
    void scale(double x, double y, double z) override;

protected:
    /// One primitive ended: its corners in scene coordinates, rounded to single precision as OpenGL
    /// keeps them, and (when kept) each corner's normal as the stream gave it, in the local frame.
    virtual void primitive(Primitive mode, const std::vector<TVec3f>& corners, const std::vector<TVec3f>& normals) = 0;

    /// The matrix the stream places vertices with now.
    const Affine3d& matrix() const { return stack_.back(); }

    /// The normal the lighting uses for local normal n under the current matrix: turned by the
    /// inverse transpose and scaled to length 1, in scene coordinates; zero when it has no direction.
    TVec3d lit_normal(const TVec3f& n) const;

private:
    // What turns normals under the top matrix: its cofactor rows and determinant, worked out at the
    // first normal after the matrix changed, since thousands of normals share one matrix.
    struct NormalTurn {
        TVec3d c0, c1, c2;
        double det = 0;
    };
    const NormalTurn& normal_turn() const;

    bool keep_normals_;
    std::vector<Affine3d> stack_{Affine3d{}};  ///< the affine part of each matrix on the stack
    mutable NormalTurn turn_;
    mutable bool turn_current_ = false;
    Primitive mode_ = Primitive::Lines;
    TVec3f normal_{0, 0, 1};  // OpenGL's initial normal
    std::vector<TVec3f> corners_, normals_;
};

}  // namespace core

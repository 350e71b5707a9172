// The surface points picks search: made on demand from an element's geometry, exactly as its
// compilation records them, and kept for the elements last used within a bounded budget.
// Standard C++ only.
#pragma once

#include "core/scene.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

namespace core {

/// An element's surface points and the geometry they were made from.
struct ElementPoints {
    ElementKey geometry;
    mutable std::uint64_t used = 0;  ///< the cache's count of uses when it was last taken
    std::vector<TSurfacePoint> points;
};

/// Bytes the kept point sets may take together; the least recently used go first past it.
constexpr std::size_t kPointCacheBytes = std::size_t{16} << 20;

/// One element's surface points, in recording order; holds them alive however the cache changes.
class SurfacePoints {
public:
    SurfacePoints() = default;
    explicit SurfacePoints(std::shared_ptr<const ElementPoints> set) : set_(std::move(set)) {}

    const std::vector<TSurfacePoint>& list() const { return set_ ? set_->points : none(); }
    std::vector<TSurfacePoint>::const_iterator begin() const { return list().begin(); }
    std::vector<TSurfacePoint>::const_iterator end() const { return list().end(); }
    std::size_t size() const { return list().size(); }
    bool empty() const { return list().empty(); }
    const TSurfacePoint& operator[](std::size_t k) const { return list()[k]; }
    const TSurfacePoint& back() const { return list().back(); }
    const TSurfacePoint* data() const { return list().data(); }

private:
    static const std::vector<TSurfacePoint>& none();
    std::shared_ptr<const ElementPoints> set_;
};

/// The points emit_element records for the element in the full grid, bit for bit: taken from the
/// cache while the element's geometry is what they were made from, else made afresh and kept.
SurfacePoints surface_points(const TElement& e);

/// Keeps points given by hand as the element's, for its present geometry, until the cache lets them
/// go or the geometry changes (fixtures that pick among points of their own).
void keep_points(const TElement& e, std::vector<TSurfacePoint> points);

/// Bytes the kept point sets take now.
std::size_t kept_point_bytes();

/// Lets every kept point set go (they are made again on the next need).
void drop_kept_points();

}  // namespace core

/*
 * Hands out an element's surface points from a size-bounded cache, recording them anew when none
 * are held or the geometry has changed. The element keeps only a weak pointer to its set; the
 * returned SurfacePoints shares ownership of it.
 */
#include "core/surface_points.h"

#include "core/compile.h"
#include "core/kept_set.h"

namespace core {

namespace {

KeptSet<ElementPoints>& point_cache()
{
    static KeptSet<ElementPoints> cache(kPointCacheBytes);
    return cache;
}

SurfacePoints kept(const TElement& e, std::shared_ptr<ElementPoints> set)
{
    e.cache.points = set;
    // Charged by capacity, the memory the vector holds, rather than by the number of points.
    point_cache().keep(set, sizeof(ElementPoints) + set->points.capacity() * sizeof(TSurfacePoint));
    return SurfacePoints(std::move(set));
}

}  // namespace

const std::vector<TSurfacePoint>& SurfacePoints::none()
{
    static const std::vector<TSurfacePoint> empty;
    return empty;
}

SurfacePoints surface_points(const TElement& e)
{
    const ElementKey geometry = element_key(e);
    // lock takes a share of ownership, so the set outlives a later eviction; comparing keys turns
    // down points made for an earlier geometry.
    if (auto held = e.cache.points.lock(); held && held->geometry == geometry) {
        point_cache().touch(*held);
        return SurfacePoints(std::move(held));
    }
    auto set = std::make_shared<ElementPoints>();
    set->geometry = geometry;
    DiscardingSink sink;  // only the points are wanted
    emit_element(sink, e, set->points);
    return kept(e, std::move(set));
}

void keep_points(const TElement& e, std::vector<TSurfacePoint> points)
{
    auto set = std::make_shared<ElementPoints>();
    set->geometry = element_key(e);
    set->points = std::move(points);
    kept(e, std::move(set));
}

std::size_t kept_point_bytes()
{
    return point_cache().bytes();
}

void drop_kept_points()
{
    point_cache().clear();
}

}  // namespace core

// The scene model: elements placed along axes, their surface points, the scene list and its bounds.
// Standard C++ only; knows neither Qt nor OpenGL.
#pragma once

#include "core/Geometry.h"
#include "core/real48.h"

#include <cstddef>
#include <cstdint>
#include <iterator>
#include <memory>
#include <vector>

namespace core {

struct ElementMesh;
struct ElementPoints;

/// One pick and attach point, in scene coordinates.
struct TSurfacePoint {
    TVec3d pos;     ///< position; picking projects it
    TVec3d normal;  ///< outward normal, length 1
    TVec3d base;    ///< where an element attached here starts: pos for a facet, the centre for a cap
};
using PSurfacePoint = const TSurfacePoint*;

/// What an element is (TElement::kind, AddRequest::kind).
enum ElementKind : std::int32_t { kind_cone = 1, kind_hemisphere = 2, kind_segment = 3 };

/// Colour of an element as the compilation hands it on.
struct Colour {
    Real48 red, green, blue;
    friend bool operator==(const Colour&, const Colour&) = default;
};

/// What the compiled form of an element depends on, its geometry; a change of any of it needs a
/// recompilation. The colour is set outside the element's own list.
struct ElementKey {
    TVec3d p_start;
    TVec3d p_end;
    double r1 = 0;  ///< radius at p_start (cone), radius (hemisphere)
    double r2 = 0;  ///< radius at p_end (cone)
    ElementKind kind{};
    bool cap_base = false;
    bool cap_top = false;
    friend bool operator==(const ElementKey&, const ElementKey&) = default;
};

/// What the user made of an element and a scene file holds: its geometry and its colour, nothing
/// derived. A new element field is added here alone.
struct ElementModel : ElementKey {
    Real48 red, green, blue;
    Colour colour() const { return {red, green, blue}; }
    friend bool operator==(const ElementModel&, const ElementModel&) = default;
};

/// What the program keeps of an element between uses, derived from its fields and rebuilt when
/// they change; none of it is part of the scene (a scene file holds none of it).
struct ElementCache {
    /// The element's own display list (0: none yet) and the geometry it was compiled from; filled by
    /// compile_element, emptied by release_lists and by deleting the element.
    unsigned list = 0;
    ElementKey compiled_key;

    /// A sphere holding every point the last compilation recorded (radius < 0: not known), filled
    /// by the compilation from the points it makes and lets go: lets a pick pass the element by
    /// when its points cannot come near the mouse.
    TVec3d bound_centre;
    double bound_radius = -1;

    /// The drawn surface in scene coordinates, for ray casts; built by element_mesh on first need,
    /// which checks it against the element's geometry before each use. Held by a cache of bounded
    /// size: it may go at any later element_mesh call and is then built again.
    mutable std::weak_ptr<const ElementMesh> mesh;

    /// The surface points picks search, made by surface_points on first need and held, like the
    /// mesh, by a cache of bounded size.
    mutable std::weak_ptr<const ElementPoints> points;
};

/// One scene element: a truncated cone, a hemisphere or a segment from p_start towards p_end; its
/// model, the selection and what compilations derived from the model.
struct TElement : ElementModel {
    TElement() = default;
    explicit TElement(const ElementModel& model) : ElementModel(model) {}
    /// The model alone, without selection or anything derived.
    const ElementModel& model() const { return *this; }

    bool active = false;  ///< selected: drawn in the selection colour, removed by delete
    ElementCache cache;   ///< what compilations and picks keep between uses
};
using PElement = TElement*;

/// The scene bounds as create_list (or the opened file) gave them; fixed until another scene comes.
struct Bounds {
    double max_x = 0, min_x = 0, max_y = 0, min_y = 0, max_z = 0, min_z = 0;
    double hx() const { return (max_x - min_x) * 0.5; }
    double hy() const { return (max_y - min_y) * 0.5; }
    double hz() const { return (max_z - min_z) * 0.5; }
    friend bool operator==(const Bounds&, const Bounds&) = default;
};

/// Walks a list of owning pointers as the elements they point to.
template <class Base, class T>
class ElementIterator {
public:
    using iterator_category = std::random_access_iterator_tag;
    using value_type = TElement;
    using difference_type = std::ptrdiff_t;
    using pointer = T*;
    using reference = T&;

    ElementIterator() = default;
    explicit ElementIterator(Base it) : it_(it) {}
    T& operator*() const { return **it_; }
    T* operator->() const { return it_->get(); }
    ElementIterator& operator++() { return ++it_, *this; }
    ElementIterator operator++(int) { return ElementIterator(it_++); }
    ElementIterator& operator--() { return --it_, *this; }
    difference_type operator-(const ElementIterator& o) const { return it_ - o.it_; }
    friend bool operator==(const ElementIterator&, const ElementIterator&) = default;

private:
    Base it_{};
};

/// The scene: ordered elements (drawing and search order) and the bounds. It reads as a list of
/// elements: scene[i], for (TElement& e : scene); `elements` owns them, for inserting and erasing.
struct Scene {
    std::vector<std::unique_ptr<TElement>> elements;
    Bounds bounds;

    using iterator = ElementIterator<std::vector<std::unique_ptr<TElement>>::iterator, TElement>;
    using const_iterator = ElementIterator<std::vector<std::unique_ptr<TElement>>::const_iterator, const TElement>;

    TElement& add(std::unique_ptr<TElement> e) { return *elements.emplace_back(std::move(e)); }
    std::size_t size() const { return elements.size(); }
    bool empty() const { return elements.empty(); }
    TElement& operator[](std::size_t i) { return *elements[i]; }
    const TElement& operator[](std::size_t i) const { return *elements[i]; }
    TElement& back() { return *elements.back(); }
    const TElement& back() const { return *elements.back(); }
    iterator begin() { return iterator(elements.begin()); }
    iterator end() { return iterator(elements.end()); }
    const_iterator begin() const { return const_iterator(elements.begin()); }
    const_iterator end() const { return const_iterator(elements.end()); }

    /// Index of the last selected element (the one delete takes), -1 when none is.
    std::int32_t selected() const;
    /// Selects the element at index alone; -1, or any index outside the list, clears the selection.
    void select_only(std::int32_t index);
};

/// Selection colour: (0.8, 0, 0).
Colour selection_colour();
/// Colour an element is drawn in: the selection colour when active, else its own.
Colour draw_colour(const TElement& e);

/// Appends the thirteen-element default scene, then places it as centre_scene does and returns
/// the viewing distance shift_z (negative, single precision).
float create_list(Scene& scene);

/// Measures the bounds, shifts every element by (-hx, -hy, -hz) and returns the viewing distance
/// for those bounds: what the program does with the scene it starts with, and with a file that
/// holds elements alone.
float centre_scene(Scene& scene);

/// The viewing distance shift_z a scene with these bounds starts at (negative, single precision).
float start_distance(const Bounds& b);

/// Bounds over the start points, then the end points, of the elements in list order.
Bounds measure_bounds(const Scene& scene);

}  // namespace core

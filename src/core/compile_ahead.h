// A scene's elements recorded ahead of their compilation: while the thread that holds the GL
// context compiles one element's list, a thread of this object's own tessellates the next ones.
// The list compiler is the slower of the two, so the context's thread then only plays streams.
#pragma once

#include "core/compile.h"
#include "core/scene.h"

#include <condition_variable>
#include <cstddef>
#include <exception>
#include <mutex>
#include <thread>
#include <vector>

namespace core {

/// Records the elements of a scene in order, at most a window of them ahead of the one last
/// taken. The scene must keep its elements and their geometry while this lives (their caches
/// may change: the thread reads only the geometry).
class ElementsAhead {
public:
    explicit ElementsAhead(const Scene& scene, std::size_t window = 32);
    /// Stops the thread, in the middle of the scene too.
    ~ElementsAhead();
    ElementsAhead(const ElementsAhead&) = delete;
    ElementsAhead& operator=(const ElementsAhead&) = delete;

    const Scene& scene() const { return scene_; }

    /// Element i's recording, once it is made; valid until the next take. Elements are taken in
    /// order, one or more at a time: i is never below the one taken before. Throws what the
    /// recording threw (std::bad_alloc).
    const RecordedElement& take(std::size_t i);

private:
    void run();

    const Scene& scene_;
    std::vector<RecordedElement> slots_;  ///< element i in slot i % window
    std::mutex mutex_;
    // Each side waits on its own, and is woken only when it can go on: a wake-up costs the
    // waking thread a few microseconds, about what a list of a few elements takes to compile.
    std::condition_variable room_, made_cv_;
    std::size_t made_ = 0;   ///< elements recorded so far
    std::size_t taken_ = 0;  ///< the element taken last: its slot and those after are in use
    /// While the recording thread waits for room: the element taken that gives it half a window.
    std::size_t wake_at_ = 0;
    bool recorder_waits_ = false;
    /// While the taking thread waits: the element it waits for.
    std::size_t wanted_ = 0;
    bool taker_waits_ = false;
    bool stop_ = false;
    std::exception_ptr failure_;
    std::thread thread_;  ///< last: started once the rest is there
};

}  // namespace core

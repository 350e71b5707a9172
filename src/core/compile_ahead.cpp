/*
 * Runs a bounded producer and consumer over a ring of recordings: a thread fills the slots in
 * element order and take hands them out in that order. Counters under one mutex tell each side how
 * far the other is, so recording itself can run unlocked.
 */
#include "core/compile_ahead.h"

#include <algorithm>

namespace core {

// Two slots at least: with one, wake_at_ would be i + 1 while the taker waits for i, and neither
// would go on.
ElementsAhead::ElementsAhead(const Scene& scene, std::size_t window)
    : scene_(scene), slots_(std::max<std::size_t>(window, 2)), thread_([this] { run(); })
{
}

ElementsAhead::~ElementsAhead()
{
    {
        const std::lock_guard lock(mutex_);
        stop_ = true;
    }
    room_.notify_one();
    thread_.join();
}

void ElementsAhead::run()
{
    const std::size_t n = scene_.size(), window = slots_.size();
    for (std::size_t i = 0; i < n; ++i) {
        {
            std::unique_lock lock(mutex_);
            if (i >= taken_ + window) {
                // Woken again with half the window free, not at every element taken.
                recorder_waits_ = true;
                // With a window of 32 and nothing taken past element 0, the recorder stops at i =
                // 32 and resumes at taken_ = 17.
                wake_at_ = i + 1 - window / 2;
                room_.wait(lock, [&] { return stop_ || taken_ >= wake_at_; });
                recorder_waits_ = false;
            }
            if (stop_)
                return;
        }
        try {
            record_element(slots_[i % window], scene_[i]);
        } catch (...) {
            const std::lock_guard lock(mutex_);
            failure_ = std::current_exception();
            made_cv_.notify_one();
            return;
        }
        const std::lock_guard lock(mutex_);
        made_ = i + 1;
        if (taker_waits_ && made_ > wanted_)
            made_cv_.notify_one();
    }
}

const RecordedElement& ElementsAhead::take(std::size_t i)
{
    std::unique_lock lock(mutex_);
    taken_ = std::max(taken_, i);
    if (recorder_waits_ && taken_ >= wake_at_)
        room_.notify_one();
    if (made_ <= i && !failure_) {
        taker_waits_ = true;
        wanted_ = i;
        made_cv_.wait(lock, [&] { return made_ > i || failure_; });
        taker_waits_ = false;
    }
    // A failure surfaces only at an element that was not made; earlier recordings are still handed
    // out.
    if (made_ <= i)
        std::rethrow_exception(failure_);
    return slots_[i % slots_.size()];
}

}  // namespace core

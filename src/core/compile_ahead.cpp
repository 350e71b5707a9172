#include "core/compile_ahead.h"

#include <algorithm>

namespace core {

ElementsAhead::ElementsAhead(const Scene& scene, std::size_t window)
    : scene_(scene), slots_(std::max<std::size_t>(window, 1)), thread_([this] { run(); })
{
}

ElementsAhead::~ElementsAhead()
{
    {
        const std::lock_guard lock(mutex_);
        stop_ = true;
    }
    changed_.notify_all();
    thread_.join();
}

void ElementsAhead::run()
{
    const std::size_t n = scene_.size(), window = slots_.size();
    for (std::size_t i = 0; i < n; ++i) {
        {
            std::unique_lock lock(mutex_);
            changed_.wait(lock, [&] { return stop_ || i < taken_ + window; });
            if (stop_)
                return;
        }
        try {
            record_element(slots_[i % window], scene_[i]);
        } catch (...) {
            const std::lock_guard lock(mutex_);
            failure_ = std::current_exception();
            changed_.notify_all();
            return;
        }
        {
            const std::lock_guard lock(mutex_);
            made_ = i + 1;
        }
        changed_.notify_all();
    }
}

const RecordedElement& ElementsAhead::take(std::size_t i)
{
    std::unique_lock lock(mutex_);
    taken_ = std::max(taken_, i);
    changed_.notify_all();
    changed_.wait(lock, [&] { return made_ > i || failure_; });
    if (made_ <= i)
        std::rethrow_exception(failure_);
    return slots_[i % slots_.size()];
}

}  // namespace core

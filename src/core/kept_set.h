// A set of shared values kept within a byte budget, the least recently used let go first past it.
// Standard C++ only; not for use from more than one thread.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

namespace core {

/// Holds values of T (which has a `mutable std::uint64_t used`) for as long as the budget allows;
/// whoever else holds one keeps it alive after the set lets it go.
template <class T>
class KeptSet {
public:
    explicit KeptSet(std::size_t budget) : budget_(budget) {}

    /// Marks v as just used.
    void touch(const T& v) { v.used = ++uses_; }

    /// Takes v in at the given size, as just used; past the budget the least recently used go, never v.
    void keep(std::shared_ptr<const T> v, std::size_t bytes)
    {
        bytes_ += bytes;
        while (bytes_ > budget_ && !kept_.empty()) {
            const auto oldest = std::min_element(kept_.begin(), kept_.end(), [](const Entry& a, const Entry& b) {
                return a.value->used < b.value->used;
            });
            bytes_ -= oldest->bytes;
            *oldest = std::move(kept_.back());
            kept_.pop_back();
        }
        touch(*v);
        kept_.push_back({std::move(v), bytes});
    }

    /// Lets every value go.
    void clear()
    {
        kept_.clear();
        bytes_ = 0;
    }

    /// Bytes the kept values take, as given to keep.
    std::size_t bytes() const { return bytes_; }

private:
    struct Entry {
        std::shared_ptr<const T> value;
        std::size_t bytes;
    };
    std::size_t budget_;
    std::vector<Entry> kept_;
    std::size_t bytes_ = 0;
    std::uint64_t uses_ = 0;
};

}  // namespace core

// Shrinking a failing list of anything: chunks are dropped while the list still fails the same way.
#pragma once

#include <chrono>
#include <cstddef>
#include <iterator>
#include <optional>
#include <vector>

namespace monkey {

/// Drops chunks of `failing` (halving the chunk whenever none can go) while `fails` still says the
/// rest fails the same way, until the deadline. fails(list) gives the length of the list's failing
/// prefix, or nothing when it does not fail so; a trial that fails keeps only that prefix.
template <typename T, typename Fails>
std::vector<T> shrink(std::vector<T> failing, Fails fails, std::chrono::steady_clock::time_point deadline)
{
    const auto diff = [](std::size_t n) { return static_cast<typename std::vector<T>::difference_type>(n); };
    std::size_t chunk = failing.size() / 2;
    while (chunk >= 1 && std::chrono::steady_clock::now() < deadline) {
        bool removed = false;
        for (std::size_t start = 0; start + chunk <= failing.size() && failing.size() > 1;) {
            if (std::chrono::steady_clock::now() >= deadline)
                break;
            std::vector<T> trial(failing.begin(), failing.begin() + diff(start));
            trial.insert(trial.end(), failing.begin() + diff(start + chunk), failing.end());
            if (const std::optional<std::size_t> prefix = fails(trial)) {
                trial.resize(*prefix);
                failing = std::move(trial);
                removed = true;
            } else {
                start += chunk;
            }
        }
        if (!removed)
            chunk /= 2;
    }
    return failing;
}

}  // namespace monkey

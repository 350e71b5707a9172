/*
 * Filters names in one pass from the front; adding a path is an insertion followed by that same
 * pass.
 */
#include "core/recent.h"

#include <algorithm>

namespace core {

std::vector<std::string> recent_list(std::vector<std::string> list)
{
    std::vector<std::string> kept;
    for (std::string& name : list) {
        if (kept.size() == kRecentFiles)
            break;
        if (!name.empty() && std::find(kept.begin(), kept.end(), name) == kept.end())
            kept.push_back(std::move(name));
    }
    return kept;
}

std::vector<std::string> with_recent(std::vector<std::string> list, const std::string& path)
{
    // An older copy of path now comes later, so it is dropped as the repeat.
    list.insert(list.begin(), path);
    return recent_list(std::move(list));
}

}  // namespace core

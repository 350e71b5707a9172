// The rule of the recent-file list: the newest first, each file once, at most eight. The window
// keeps the list in the user's settings; this is the list alone. Standard C++ only.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace core {

/// How many files the list keeps.
inline constexpr std::size_t kRecentFiles = 8;

/// list as the program keeps it: empty names and repeats after the first dropped, the first
/// kRecentFiles kept, their order unchanged. A list read back from settings may have been edited.
std::vector<std::string> recent_list(std::vector<std::string> list);

/// list after path was opened or saved: path first, wherever it stood before, the oldest falling off.
std::vector<std::string> with_recent(std::vector<std::string> list, const std::string& path);

}  // namespace core

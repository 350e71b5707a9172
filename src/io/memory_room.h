// Whether a scene fits in the memory this process can still get, asked before the work that
// would need it. Standard C++ and POSIX only.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace io {

/// Memory an element costs once opened and compiled (surface points, display list, the driver's
/// copy), measured at 10,000 and 20,000 elements; and what the program holds besides.
inline constexpr std::uint64_t kElementBytes = 165u << 10;
inline constexpr std::uint64_t kBaseBytes = 64u << 20;

/// The bytes this process can still allocate and what bounds them.
struct MemoryRoom {
    std::uint64_t bytes = UINT64_MAX;
    const char* bound = "";  ///< what bounds them, in Russian: the system's memory or a limit of the process
};

/// The least of: the system's available memory and swap, and the process's address-space and
/// data limits less what it uses now.
MemoryRoom memory_room();

/// Why a scene of this many elements cannot be opened in room (Russian), or empty when it fits.
std::string scene_does_not_fit(std::size_t elements, const MemoryRoom& room);

}  // namespace io

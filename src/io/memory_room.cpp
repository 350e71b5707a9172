// The system's room comes from /proc/meminfo (MemAvailable counts the cache the kernel can give
// back, which sysconf's free pages do not), falling back to sysconf; the process's use from
// /proc/self/statm.
#include "io/memory_room.h"

#include "io/scene_file.h"

#include <cstdio>
#include <fstream>
#include <string>

#include <sys/resource.h>
#include <unistd.h>

namespace io {

namespace {

std::uint64_t meminfo_kb(const std::string& key)
{
    std::ifstream in("/proc/meminfo");
    std::string name;
    std::uint64_t kb = 0;
    std::string unit;
    while (in >> name >> kb >> unit)
        if (name == key + ":")
            return kb;
    return 0;
}

// Pages of the address space and of data (with the stack) in use now.
void used_pages(std::uint64_t& address_space, std::uint64_t& data)
{
    std::ifstream in("/proc/self/statm");
    std::uint64_t size = 0, resident = 0, shared = 0, text = 0, lib = 0, data_pages = 0;
    in >> size >> resident >> shared >> text >> lib >> data_pages;
    address_space = size;
    data = data_pages;
}

// A number of bytes as the messages write it: "3,3 ГБ", "420 МБ".
std::string in_units(std::uint64_t bytes)
{
    char buf[32];
    if (bytes >= (std::uint64_t{1} << 30))
        std::snprintf(buf, sizeof buf, "%.1f ГБ", static_cast<double>(bytes) / (1u << 30));
    else
        std::snprintf(buf, sizeof buf, "%llu МБ", static_cast<unsigned long long>(bytes >> 20));
    std::string s = buf;
    for (char& c : s)
        if (c == '.')
            c = ',';
    return s;
}

}  // namespace

MemoryRoom memory_room()
{
    const auto page = static_cast<std::uint64_t>(::sysconf(_SC_PAGESIZE));
    MemoryRoom room;
    std::uint64_t system = meminfo_kb("MemAvailable") << 10;
    if (system == 0)
        system = static_cast<std::uint64_t>(::sysconf(_SC_AVPHYS_PAGES)) * page;
    system += meminfo_kb("SwapFree") << 10;
    if (system > 0)
        room = {system, "память системы"};
    std::uint64_t address_space = 0, data = 0;
    used_pages(address_space, data);
    auto bound_by = [&room](int resource, std::uint64_t used, const char* what) {
        rlimit r{};
        if (::getrlimit(resource, &r) != 0 || r.rlim_cur == RLIM_INFINITY)
            return;
        const std::uint64_t left = r.rlim_cur > used ? r.rlim_cur - used : 0;
        if (left < room.bytes)
            room = {left, what};
    };
    bound_by(RLIMIT_AS, address_space * page, "ограничение адресного пространства процесса, ulimit -v");
    bound_by(RLIMIT_DATA, data * page, "ограничение памяти данных процесса, ulimit -d");
    return room;
}

std::string scene_does_not_fit(std::size_t elements, const MemoryRoom& room)
{
    const std::uint64_t need = kBaseBytes + elements * kElementBytes;
    if (need <= room.bytes)
        return {};
    return "сцене из " + grouped(elements) + " элементов нужно около " + in_units(need) + " памяти, а доступно " +
           in_units(room.bytes) + " (" + room.bound + ")";
}

}  // namespace io

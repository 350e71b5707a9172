// A zip archive written front to back onto a device, entry by entry: each entry's data goes out
// as it comes (deflated by zlib, or stored), its CRC and sizes follow it in a data descriptor, and
// the central directory closes the archive; ZIP64 records where a size or an offset passes 4 GiB.
// Nothing of an entry is held but the output not yet written.
#pragma once

#include "io/gathered_write.h"

#include <zlib.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

class QIODevice;

namespace io {

class ZipStream {
public:
    /// level: zlib's deflate level 1 to 9, or 0 to store the entries as they are.
    ZipStream(QIODevice& out, int level);
    ~ZipStream();
    ZipStream(const ZipStream&) = delete;
    ZipStream& operator=(const ZipStream&) = delete;

    /// Starts the entry name (UTF-8, '/' between folders), ending the one before.
    bool begin(std::string_view name);
    /// More of the current entry's bytes.
    bool write(std::string_view bytes);
    /// The same, kept by reference until the next flush(), their CRC-32 (crc() of them) worked out
    /// by the caller, on another thread perhaps.
    bool write_view(std::string_view bytes, std::uint32_t crc);
    /// Writes what is held; bytes given by view may then change.
    bool flush();
    /// The CRC-32 of bytes, as write() would work it out.
    static std::uint32_t crc(std::string_view bytes);
    /// Ends the last entry and writes the central directory; the device then holds the whole archive.
    bool finish();

private:
    struct Entry {
        std::string name;
        std::uint64_t offset = 0, compressed = 0, size = 0;
        std::uint32_t crc = 0;
    };

    bool end_entry();
    bool deflate_into(int flush);
    bool append(const void* data, std::size_t n);
    bool put(std::string_view bytes, bool view);

    QIODevice& out_;
    int level_;
    z_stream z_{};
    bool z_ready_ = false;
    bool open_ = false;
    std::uint16_t dos_time_ = 0, dos_date_ = 0;
    std::uint64_t at_ = 0;  // bytes of the archive so far, buffered ones included
    std::vector<Entry> entries_;
    GatheredWrite out_bytes_;
    std::vector<unsigned char> deflated_;
};

}  // namespace io

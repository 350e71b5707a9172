// Record layouts as the zip format's application note gives them, little-endian throughout. Every
// entry sets general-purpose bit 3 (CRC and sizes in a descriptor after the data) and bit 11 (UTF-8
// names); its local header announces ZIP64 sizes so that the descriptor's may be 8 bytes whatever
// the entry grows to.
#include "io/zip_stream.h"

#include <QIODevice>

#include <libdeflate.h>

#include <ctime>
#include <limits>

namespace io {

namespace {

constexpr std::uint32_t kLocalHeader = 0x04034b50, kDescriptor = 0x08074b50, kCentralHeader = 0x02014b50,
                        kEnd = 0x06054b50, kZip64End = 0x06064b50, kZip64Locator = 0x07064b50;
constexpr std::uint16_t kFlags = (1u << 3) | (1u << 11), kZip64Version = 45, kZip64Tag = 1;
constexpr std::uint32_t kMax32 = std::numeric_limits<std::uint32_t>::max();
constexpr std::size_t kBufferBytes = 4 << 20;

// Little-endian fields appended to a record.
class Record {
public:
    Record& u16(std::uint64_t v) { return le(v, 2); }
    Record& u32(std::uint64_t v) { return le(v, 4); }
    Record& u64(std::uint64_t v) { return le(v, 8); }
    Record& text(std::string_view s)
    {
        bytes_.append(s);
        return *this;
    }
    const std::string& bytes() const { return bytes_; }

private:
    Record& le(std::uint64_t v, int n)
    {
        for (int i = 0; i < n; ++i) bytes_ += static_cast<char>((v >> (8 * i)) & 0xff);
        return *this;
    }
    std::string bytes_;
};

std::uint64_t clipped(std::uint64_t v)
{
    return v >= kMax32 ? kMax32 : v;
}

}  // namespace

ZipStream::ZipStream(QIODevice& out, int level) : out_(out), level_(level), out_bytes_(out, out.pos())
{
    const std::time_t now = std::time(nullptr);
    std::tm t{};
    localtime_r(&now, &t);
    dos_time_ = static_cast<std::uint16_t>((t.tm_hour << 11) | (t.tm_min << 5) | (t.tm_sec / 2));
    dos_date_ = static_cast<std::uint16_t>(((t.tm_year - 80) << 9) | ((t.tm_mon + 1) << 5) | t.tm_mday);
    if (level_ > 0) {
        // Raw deflate: the zip entry is the bare stream, no zlib header or trailer.
        z_ready_ = deflateInit2(&z_, level_, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY) == Z_OK;
        deflated_.resize(256 * 1024);
    }
}

ZipStream::~ZipStream()
{
    if (z_ready_)
        deflateEnd(&z_);
}

bool ZipStream::append(const void* data, std::size_t n)
{
    at_ += n;
    out_bytes_.copy({static_cast<const char*>(data), n});
    return out_bytes_.pending() < kBufferBytes || flush();
}

bool ZipStream::flush()
{
    return out_bytes_.flush();
}

bool ZipStream::begin(std::string_view name)
{
    if ((open_ && !end_entry()) || (level_ > 0 && !z_ready_))
        return false;
    entries_.push_back({std::string(name), at_, 0, 0, 0});
    Record r;
    r.u32(kLocalHeader).u16(kZip64Version).u16(kFlags).u16(level_ > 0 ? Z_DEFLATED : 0).u16(dos_time_).u16(dos_date_);
    // CRC and sizes follow the data; the ZIP64 extra field says the descriptor's sizes are 8 bytes.
    r.u32(0).u32(kMax32).u32(kMax32).u16(name.size()).u16(4 + 16).text(name);
    r.u16(kZip64Tag).u16(16).u64(0).u64(0);
    open_ = true;
    return (level_ == 0 || deflateReset(&z_) == Z_OK) && append(r.bytes().data(), r.bytes().size());
}

bool ZipStream::deflate_into(int flush_mode)
{
    Entry& e = entries_.back();
    do {
        z_.next_out = deflated_.data();
        z_.avail_out = static_cast<uInt>(deflated_.size());
        const int status = deflate(&z_, flush_mode);
        if (status == Z_STREAM_ERROR)
            return false;
        const std::size_t n = deflated_.size() - z_.avail_out;
        e.compressed += n;
        if (!append(deflated_.data(), n))
            return false;
        if (status == Z_STREAM_END)
            return true;
    } while (z_.avail_out == 0 || flush_mode == Z_FINISH);
    return true;
}

std::uint32_t ZipStream::crc(std::string_view bytes)
{
    // zlib's CRC takes a quarter of the time a stored 3MF element costs; libdeflate's, carry-less
    // multiplication where the processor has it, a fraction of that.
    return libdeflate_crc32(0, bytes.data(), bytes.size());
}

bool ZipStream::write(std::string_view bytes)
{
    if (!open_)
        return false;
    Entry& e = entries_.back();
    e.crc = static_cast<std::uint32_t>(crc32_combine(e.crc, crc(bytes), static_cast<z_off_t>(bytes.size())));
    e.size += bytes.size();
    return put(bytes, false);
}

bool ZipStream::write_view(std::string_view bytes, std::uint32_t crc)
{
    if (!open_)
        return false;
    Entry& e = entries_.back();
    e.crc = static_cast<std::uint32_t>(crc32_combine(e.crc, crc, static_cast<z_off_t>(bytes.size())));
    e.size += bytes.size();
    return put(bytes, true);
}

bool ZipStream::put(std::string_view bytes, bool view)
{
    Entry& e = entries_.back();
    // zlib takes an unsigned length: fed in pieces below 4 GiB.
    for (std::size_t done = 0; done < bytes.size();) {
        const std::size_t n = std::min<std::size_t>(bytes.size() - done, 1u << 30);
        if (level_ > 0) {
            z_.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(bytes.data() + done));
            z_.avail_in = static_cast<uInt>(n);
            if (!deflate_into(Z_NO_FLUSH))
                return false;
        } else if (view) {
            // Stored and kept: it goes out with the next write of what is gathered.
            e.compressed += n;
            at_ += n;
            out_bytes_.view(bytes.substr(done, n));
            if (out_bytes_.pending() >= kBufferBytes && !flush())
                return false;
        } else {
            e.compressed += n;
            if (!append(bytes.data() + done, n))
                return false;
        }
        done += n;
    }
    return true;
}

bool ZipStream::end_entry()
{
    open_ = false;
    if (level_ > 0) {
        z_.next_in = nullptr;
        z_.avail_in = 0;
        if (!deflate_into(Z_FINISH))
            return false;
    }
    const Entry& e = entries_.back();
    Record r;
    r.u32(kDescriptor).u32(e.crc).u64(e.compressed).u64(e.size);
    return append(r.bytes().data(), r.bytes().size());
}

bool ZipStream::finish()
{
    if (open_ && !end_entry())
        return false;
    const std::uint64_t directory_at = at_;
    for (const Entry& e : entries_) {
        // Whatever does not fit in 32 bits goes to the ZIP64 field, in this order.
        Record extra;
        if (e.size >= kMax32)
            extra.u64(e.size);
        if (e.compressed >= kMax32)
            extra.u64(e.compressed);
        if (e.offset >= kMax32)
            extra.u64(e.offset);
        const std::size_t extra_bytes = extra.bytes().empty() ? 0 : 4 + extra.bytes().size();
        Record r;
        r.u32(kCentralHeader).u16((3u << 8) | kZip64Version).u16(kZip64Version).u16(kFlags);
        r.u16(level_ > 0 ? Z_DEFLATED : 0).u16(dos_time_).u16(dos_date_).u32(e.crc);
        r.u32(clipped(e.compressed)).u32(clipped(e.size)).u16(e.name.size()).u16(extra_bytes).u16(0);
        // Disk 0, no internal attributes, a regular file readable by all (Unix mode in the high half).
        r.u16(0).u16(0).u32(0100644u << 16).u32(clipped(e.offset)).text(e.name);
        if (extra_bytes)
            r.u16(kZip64Tag).u16(extra.bytes().size()).text(extra.bytes());
        if (!append(r.bytes().data(), r.bytes().size()))
            return false;
    }
    const std::uint64_t directory_bytes = at_ - directory_at;
    const std::uint64_t count = entries_.size();
    Record r;
    if (directory_at >= kMax32 || directory_bytes >= kMax32 || count >= 0xffff) {
        const std::uint64_t zip64_end_at = at_;
        r.u32(kZip64End).u64(44).u16((3u << 8) | kZip64Version).u16(kZip64Version).u32(0).u32(0);
        r.u64(count).u64(count).u64(directory_bytes).u64(directory_at);
        r.u32(kZip64Locator).u32(0).u64(zip64_end_at).u32(1);
    }
    r.u32(kEnd).u16(0).u16(0).u16(std::min<std::uint64_t>(count, 0xffff)).u16(std::min<std::uint64_t>(count, 0xffff));
    r.u32(clipped(directory_bytes)).u32(clipped(directory_at)).u16(0);
    return append(r.bytes().data(), r.bytes().size()) && flush();
}

}  // namespace io

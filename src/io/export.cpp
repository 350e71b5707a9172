// Every format is written in one pass over the elements: each element's mesh is built and its
// bytes formatted on a few threads, up to a couple of hundred elements ahead of the writer, which
// writes the finished blocks in order a few megabytes at a time and drops them. What a format's
// header says of the whole file (counts, sizes, offsets) comes from the meshes' sizes, which the
// topology gives without building them; what only the built meshes know (glTF's bounds) is
// written at its place once they are done, the file being seekable.
//
// Per format: glTF is +Y up and in metres, with linear colour factors and no vertex colours (COLOR_0
// would multiply the material's colour); OBJ is +Y up too, as its readers take it, each element an
// `o` object with its material; STL, PLY and 3MF keep the scene's +Z up, PLY with 8-bit colours by
// vertex, 3MF with a base material an object, in a zip written as it goes.
#include "io/export.h"

#include "core/export_mesh.h"
#include "io/gathered_write.h"
#include "io/safe_write.h"
#include "io/zip_stream.h"

#include <QDir>
#include <QFile>
#include <QFileDevice>
#include <QFileInfo>
#include <QIODevice>

#include <sched.h>

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <exception>
#include <memory>
#include <mutex>
#include <new>
#include <string>
#include <thread>
#include <vector>

namespace io {

namespace {

using core::TVec3d;
using core::TVec3f;

ExportResult failure(QString reason)
{
    return {false, false, std::move(reason)};
}

// Colours as OpenGL draws them: clamped to 0 to 1.
float clamped(double c)
{
    return std::clamp(static_cast<float>(c), 0.0f, 1.0f);
}

float srgb_to_linear(float c)
{
    return c <= 0.04045f ? c / 12.92f : static_cast<float>(std::pow((c + 0.055) / 1.055, 2.4));
}

TVec3f element_colour(const core::TElement& e)
{
    return {clamped(e.red.value()), clamped(e.green.value()), clamped(e.blue.value())};
}

// A colour channel in 8 bits, as PLY and 3MF carry it.
std::uint8_t byte(float c)
{
    return static_cast<std::uint8_t>(std::lround(c * 255.0f));
}

// Bytes of one element gathered before they go to the device: one write an element (two in PLY).
class Bytes {
public:
    void clear() { size_ = 0; }
    std::string_view str() const { return {room_.data(), size_}; }
    template <typename T>
    void raw(const T& value)
    {
        std::memcpy(grow(sizeof value), &value, sizeof value);
    }
    void text(std::string_view s) { std::memcpy(grow(s.size()), s.data(), s.size()); }
    /// n more bytes for the caller to fill.
    char* grow(std::size_t n)
    {
        reserve(n);
        char* at = room_.data() + size_;
        size_ += n;
        return at;
    }
    // Numbers are written straight into the room: a text format is millions of them.
    void number(float v)
    {
        reserve(kNumberBytes);
        char* at = room_.data() + size_;
        size_ = static_cast<std::size_t>(std::to_chars(at, at + kNumberBytes, v + 0.0f).ptr - room_.data());
    }
    void number(std::uint64_t v)
    {
        reserve(kNumberBytes);
        char* at = room_.data() + size_;
        size_ = static_cast<std::size_t>(std::to_chars(at, at + kNumberBytes, v).ptr - room_.data());
    }

    // Three numbers among four pieces of text: an OBJ line, a 3MF vertex or triangle.
    template <typename T>
    void three(const std::array<std::string_view, 4>& text, T a, T b, T c)
    {
        this->text(text[0]);
        number(a);
        this->text(text[1]);
        number(b);
        this->text(text[2]);
        number(c);
        this->text(text[3]);
    }

private:
    static constexpr std::size_t kNumberBytes = 32;

    // Room for n more bytes; the room only grows, so that a block reused keeps it.
    void reserve(std::size_t n)
    {
        if (size_ + n > room_.size())
            room_.resize(std::max(2 * room_.size(), size_ + n + 4096));
    }

    std::string room_;  // the bytes are its first size_
    std::size_t size_ = 0;
};

bool put(QIODevice& out, std::string_view bytes)
{
    return out.write(bytes.data(), static_cast<qint64>(bytes.size())) == static_cast<qint64>(bytes.size());
}

// An element that has a surface, with what its mesh will hold.
struct Item {
    std::size_t index;
    core::ExportMeshSize size;
};

// The threads an export builds meshes on: one a core it may run on but the writer's, at most four.
unsigned mesh_threads()
{
    cpu_set_t cores;
    CPU_ZERO(&cores);
    const int usable = sched_getaffinity(0, sizeof cores, &cores) == 0
                           ? CPU_COUNT(&cores)
                           : static_cast<int>(std::thread::hardware_concurrency());
    return static_cast<unsigned>(std::clamp(usable - 1, 1, 4));
}

std::vector<Item> surfaces_of(const core::Scene& scene)
{
    // Thousands of elements are sized on the mesh threads too: the header waits for all of them.
    std::vector<core::ExportMeshSize> sizes(scene.size());
    const std::size_t threads = scene.size() < 2000 ? 1 : mesh_threads();
    const std::size_t share = (scene.size() + threads - 1) / threads;
    auto size_from = [&](std::size_t first) {
        for (std::size_t i = first; i < std::min(first + share, scene.size()); ++i)
            sizes[i] = core::export_mesh_size(scene[i]);
    };
    std::vector<std::thread> helpers;
    for (std::size_t t = 1; t < threads; ++t) helpers.emplace_back(size_from, t * share);
    size_from(0);
    for (std::thread& t : helpers) t.join();
    std::vector<Item> items;
    for (std::size_t i = 0; i < scene.size(); ++i)
        if (sizes[i].triangles > 0)
            items.push_back({i, sizes[i]});
    return items;
}

// One element's mesh in the file's axes and lengths.
struct FileMesh {
    std::vector<TVec3f> positions, normals;
    std::vector<std::uint32_t> indices;
};

// The scene's axes and units as a format wants them: +Y up turns the scene's +Z onto +Y and its +Y
// onto -Z; scale is in the format's length per scene unit.
struct Frame {
    bool y_up = false;
    double scale = 1;

    TVec3d axes(const TVec3f& v) const { return y_up ? TVec3d{v.x, v.z, -double{v.y}} : TVec3d{v.x, v.y, v.z}; }
    void place(core::ExportMesh& m, FileMesh& out) const
    {
        std::swap(out.indices, m.indices);
        // The scene's own axes in its own unit: each number as it is (times 1, in double, exactly).
        if (!y_up && scale == 1) {
            std::swap(out.positions, m.positions);
            std::swap(out.normals, m.normals);
            return;
        }
        out.positions.clear();
        out.normals.clear();
        for (const TVec3f& p : m.positions) out.positions.push_back(core::narrow(axes(p) * scale));
        for (const TVec3f& n : m.normals) out.normals.push_back(core::narrow(axes(n)));
    }
};

// One element's part of the file, formatted on a mesh thread: the writer only puts it out.
struct Block {
    Bytes bytes;                                                                   ///< its bytes (PLY: its vertices)
    Bytes faces;                                                                   ///< PLY: its faces, further on
    TVec3f lo{INFINITY, INFINITY, INFINITY}, hi{-INFINITY, -INFINITY, -INFINITY};  ///< glTF: its positions' bounds
    std::uint32_t crc = 0;                                                         ///< 3MF: the CRC-32 of bytes
};

// A format's writer: told every element's size first; then each element is formatted into its
// block (on any thread, in any order) and the blocks taken in order by the writing thread, which
// holds on to them and writes them several at a time when asked to settle.
class Writer {
public:
    virtual ~Writer() = default;
    virtual bool begin(QIODevice& out, const std::vector<Item>& items) = 0;
    /// Item k's bytes into block, which may hold an earlier element's; called from several threads at once.
    virtual void format(std::size_t k, const core::TElement& e, std::size_t place, const FileMesh& m,
                        Block& block) const = 0;
    /// The next block, kept by reference until settle().
    virtual bool take(const Block& block) = 0;
    /// Bytes taken and not yet written.
    virtual std::size_t held() const = 0;
    /// Writes what it holds.
    virtual bool settle() = 0;
    virtual bool finish(QIODevice& out) = 0;
};

// The writer of a format whose elements follow one another: its blocks gathered into large writes.
class SequentialWriter : public Writer {
public:
    std::size_t held() const override { return gathered_ ? gathered_->pending() : 0; }
    bool settle() override { return !gathered_ || gathered_->flush(); }

protected:
    /// The elements' bytes start where out is now (after the header).
    void gather_from_here(QIODevice& out) { gathered_.emplace(out, out.pos()); }
    void gather(const Bytes& bytes) { gathered_->view(bytes.str()); }

private:
    std::optional<GatheredWrite> gathered_;
};

// The elements' blocks, each mesh built and formatted on one of up to four threads, or on the
// writing thread while its next block is not ready, at most kAhead ahead of the writer: building
// and formatting are most of an export's time, and the writing thread otherwise only writes. A
// thread's failure (memory) reaches the writer at its next block.
class BlocksAhead {
public:
    BlocksAhead(const core::Scene& scene, const std::vector<Item>& items, const Frame& frame, const Writer& writer)
        : scene_(scene),
          items_(items),
          frame_(frame),
          writer_(writer),
          blocks_(std::min(kAhead, items.size())),
          done_(blocks_.size(), 0)
    {
        for (unsigned t = 0, n = mesh_threads(); t < n; ++t) threads_.emplace_back([this] { work(); });
    }
    ~BlocksAhead()
    {
        {
            const std::lock_guard lock(mutex_);
            stop_ = true;
        }
        room_.notify_all();
        for (std::thread& t : threads_) t.join();
    }
    BlocksAhead(const BlocksAhead&) = delete;
    BlocksAhead& operator=(const BlocksAhead&) = delete;

    /// Item k's block, once formatted; k counts up from 0 by one. While it is not ready, the
    /// writing thread builds one further on itself rather than wait.
    const Block& at(std::size_t k)
    {
        std::unique_lock lock(mutex_);
        while (!failed_ && done_[k % blocks_.size()] != k + 1) {
            if (next_ < items_.size() && next_ < written_ + blocks_.size()) {
                const std::size_t j = next_++;
                lock.unlock();
                build(j, mesh_, placed_);
                lock.lock();
                done_[j % blocks_.size()] = j + 1;
            } else {
                writer_waits_ = true;
                ready_.wait(lock);
                writer_waits_ = false;
            }
        }
        if (failed_)
            std::rethrow_exception(failed_);
        return blocks_[k % blocks_.size()];
    }

    /// The blocks of the items before k are written: their room may take later ones.
    void release(std::size_t k)
    {
        bool wake = false;
        {
            const std::lock_guard lock(mutex_);
            written_ = k;
            wake = idle_ > 0;
        }
        if (wake)
            room_.notify_all();
    }

private:
    static constexpr std::size_t kAhead = 192;

    void build(std::size_t k, core::ExportMesh& mesh, FileMesh& placed)
    {
        const Item& item = items_[k];
        const core::TElement& e = scene_[item.index];
        core::export_mesh(e, item.index + 1, mesh);
        frame_.place(mesh, placed);
        writer_.format(k, e, item.index + 1, placed, blocks_[k % blocks_.size()]);
    }

    void work()
    {
        core::ExportMesh mesh;
        FileMesh placed;
        for (;;) {
            std::size_t k = 0;
            {
                std::unique_lock lock(mutex_);
                ++idle_;
                room_.wait(lock, [&] { return stop_ || next_ >= items_.size() || next_ < written_ + blocks_.size(); });
                --idle_;
                if (stop_ || next_ >= items_.size())
                    return;
                k = next_++;
            }
            try {
                build(k, mesh, placed);
            } catch (...) {
                const std::lock_guard lock(mutex_);
                if (!failed_)
                    failed_ = std::current_exception();
                stop_ = true;
                ready_.notify_one();
                room_.notify_all();
                return;
            }
            bool wake = false;
            {
                const std::lock_guard lock(mutex_);
                done_[k % blocks_.size()] = k + 1;
                wake = writer_waits_;
            }
            if (wake)
                ready_.notify_one();
        }
    }

    const core::Scene& scene_;
    const std::vector<Item>& items_;
    const Frame& frame_;
    const Writer& writer_;
    std::vector<Block> blocks_;
    std::vector<std::size_t> done_;  // in each block's place: the item it holds plus 1, once formatted
    std::mutex mutex_;
    std::condition_variable ready_, room_;
    std::size_t next_ = 0, written_ = 0;
    unsigned idle_ = 0;          // threads waiting for a free block
    bool writer_waits_ = false;  // the writer waiting for its next block
    bool stop_ = false;
    std::exception_ptr failed_;
    core::ExportMesh mesh_;  // the writing thread's own
    FileMesh placed_;
    std::vector<std::thread> threads_;
};

// Binary STL: an 80-byte header that must not start with "solid", the count, then 50 bytes a facet.
class StlWriter final : public SequentialWriter {
public:
    bool begin(QIODevice& out, const std::vector<Item>& items) override
    {
        std::uint32_t count = 0;
        for (const Item& item : items) count += static_cast<std::uint32_t>(item.size.triangles);
        char header[80] = {};
        std::snprintf(header, sizeof header, "binary STL, millimetres, +Z up");
        bytes_.clear();
        bytes_.text({header, sizeof header});
        bytes_.raw(count);
        const bool ok = put(out, bytes_.str());
        gather_from_here(out);
        return ok;
    }
    void format(std::size_t, const core::TElement&, std::size_t, const FileMesh& m, Block& block) const override
    {
        Bytes& bytes = block.bytes;
        bytes.clear();
        const std::vector<std::uint32_t>& idx = m.indices;
        for (std::size_t t = 0; t + 3 <= idx.size(); t += 3) {
            const TVec3f& a = m.positions[idx[t]];
            const TVec3f& b = m.positions[idx[t + 1]];
            const TVec3f& c = m.positions[idx[t + 2]];
            const TVec3d n = core::cross(core::widen(b) - core::widen(a), core::widen(c) - core::widen(a));
            const double len = core::length(n);
            bytes.raw(core::narrow(len > 0 ? n / len : TVec3d{}));
            bytes.raw(a);
            bytes.raw(b);
            bytes.raw(c);
            bytes.raw(std::uint16_t{0});
        }
    }
    bool take(const Block& block) override
    {
        gather(block.bytes);
        return true;
    }
    bool finish(QIODevice&) override { return true; }

private:
    Bytes bytes_;
};

// Binary PLY: every vertex before every face, so the vertices and the faces go to two places of
// the file whose offsets the counts give; each element's two blocks are gathered with the others'
// for each place.
class PlyWriter final : public Writer {
public:
    bool begin(QIODevice& out, const std::vector<Item>& items) override
    {
        std::uint64_t vertices = 0, faces = 0;
        first_.clear();
        for (const Item& item : items) {
            first_.push_back(vertices);
            vertices += item.size.vertices, faces += item.size.triangles;
        }
        Bytes header;
        header.text("ply\nformat binary_little_endian 1.0\ncomment millimetres, +Z up\nelement vertex ");
        header.number(vertices);
        header.text(
            "\nproperty float x\nproperty float y\nproperty float z\nproperty float nx\nproperty float ny\n"
            "property float nz\nproperty uchar red\nproperty uchar green\nproperty uchar blue\nelement face ");
        header.number(faces);
        header.text("\nproperty list uchar uint vertex_indices\nend_header\n");
        const auto vertices_at = static_cast<qint64>(header.str().size());
        vertices_.emplace(out, vertices_at);
        faces_.emplace(out, vertices_at + static_cast<qint64>(vertices * kVertexBytes));
        return put(out, header.str());
    }
    void format(std::size_t k, const core::TElement& e, std::size_t, const FileMesh& m, Block& block) const override
    {
        const TVec3f c = element_colour(e);
        const std::array<std::uint8_t, 3> rgb = {byte(c.x), byte(c.y), byte(c.z)};
        block.bytes.clear();
        char* v = block.bytes.grow(m.positions.size() * kVertexBytes);
        for (std::size_t i = 0; i < m.positions.size(); ++i, v += kVertexBytes) {
            std::memcpy(v, &m.positions[i], 12);
            std::memcpy(v + 12, &m.normals[i], 12);
            std::memcpy(v + 24, rgb.data(), 3);
        }
        const std::vector<std::uint32_t>& idx = m.indices;
        const std::uint64_t first = first_[k];
        block.faces.clear();
        char* f = block.faces.grow(idx.size() / 3 * kFaceBytes);
        for (std::size_t t = 0; t + 3 <= idx.size(); t += 3, f += kFaceBytes) {
            const std::array<std::uint32_t, 3> face = {static_cast<std::uint32_t>(idx[t] + first),
                                                       static_cast<std::uint32_t>(idx[t + 1] + first),
                                                       static_cast<std::uint32_t>(idx[t + 2] + first)};
            *f = 3;
            std::memcpy(f + 1, face.data(), 12);
        }
    }
    bool take(const Block& block) override
    {
        vertices_->view(block.bytes.str());
        faces_->view(block.faces.str());
        return true;
    }
    std::size_t held() const override { return vertices_->pending() + faces_->pending(); }
    bool settle() override { return vertices_->flush() && faces_->flush(); }
    bool finish(QIODevice&) override { return true; }

private:
    static constexpr std::size_t kVertexBytes = 6 * 4 + 3, kFaceBytes = 1 + 3 * 4;

    std::vector<std::uint64_t> first_;  // each element's first vertex in the file
    std::optional<GatheredWrite> vertices_, faces_;
};

// Wavefront OBJ: an object an element with its material, then its points, normals and faces; the
// indices count from 1 over the whole file.
class ObjWriter final : public SequentialWriter {
public:
    explicit ObjWriter(QString materials_name) : materials_name_(std::move(materials_name)) {}
    bool begin(QIODevice& out, const std::vector<Item>& items) override
    {
        std::uint64_t first = 1;
        first_.clear();
        for (const Item& item : items) {
            first_.push_back(first);
            first += item.size.vertices;
        }
        Bytes bytes;
        bytes.text("# millimetres, +Y up\nmtllib ");
        bytes.text(materials_name_.toStdString());
        bytes.text("\n");
        const bool ok = put(out, bytes.str());
        gather_from_here(out);
        return ok;
    }
    void format(std::size_t k, const core::TElement& e, std::size_t place, const FileMesh& m,
                Block& block) const override
    {
        Bytes& bytes = block.bytes;
        bytes.clear();
        bytes.text("o ");
        bytes.text(core::export_mesh_name(e, place));
        bytes.text("\nusemtl ");
        bytes.text(core::export_material_name(place));
        bytes.text("\n");
        auto lines = [&bytes](std::string_view key, const std::vector<TVec3f>& values) {
            for (const TVec3f& p : values) bytes.three({key, " ", " ", "\n"}, p.x, p.y, p.z);
        };
        lines("v ", m.positions);
        lines("vn ", m.normals);
        const std::vector<std::uint32_t>& idx = m.indices;
        const std::uint64_t first = first_[k];
        for (std::size_t t = 0; t + 3 <= idx.size(); t += 3) {
            bytes.text("f");
            for (std::size_t c = 0; c < 3; ++c) {
                const std::uint64_t i = idx[t + c] + first;
                bytes.text(" ");
                bytes.number(i);
                bytes.text("//");
                bytes.number(i);
            }
            bytes.text("\n");
        }
    }
    bool take(const Block& block) override
    {
        gather(block.bytes);
        return true;
    }
    bool finish(QIODevice&) override { return true; }

private:
    QString materials_name_;
    std::vector<std::uint64_t> first_;  // each element's first vertex, counting from 1
};

// glTF 2.0 binary: the JSON chunk first, then the binary chunk with each element's positions,
// normals and indices in turn. The JSON's every number but the bounds is known ahead; the bounds
// are written in a fixed width, so that the JSON keeps its length when they are filled in at the end.
class GlbWriter final : public SequentialWriter {
public:
    explicit GlbWriter(const core::Scene& scene) : scene_(scene) {}

    bool begin(QIODevice& out, const std::vector<Item>& items) override
    {
        std::uint64_t offset = 0;
        for (const Item& item : items) {
            Part p;
            p.index = item.index;
            p.size = item.size;
            p.offset = offset;
            offset += 24 * p.size.vertices + 12 * p.size.triangles;
            parts_.push_back(p);
        }
        bin_bytes_ = offset;
        json_ = json();
        json_.resize((json_.size() + 3) / 4 * 4, ' ');
        const std::uint64_t total = 12 + 8 + json_.size() + 8 + bin_bytes_;
        if (total > UINT32_MAX)
            return false;
        Bytes head;
        head.text("glTF");
        head.raw(std::uint32_t{2});
        head.raw(static_cast<std::uint32_t>(total));
        head.raw(static_cast<std::uint32_t>(json_.size()));
        head.text("JSON");
        head.text(json_);
        head.raw(static_cast<std::uint32_t>(bin_bytes_));
        head.text(std::string_view("BIN\0", 4));
        const bool ok = put(out, head.str());
        gather_from_here(out);
        return ok;
    }
    void format(std::size_t, const core::TElement&, std::size_t, const FileMesh& m, Block& block) const override
    {
        TVec3f lo{INFINITY, INFINITY, INFINITY}, hi{-INFINITY, -INFINITY, -INFINITY};
        for (const TVec3f& v : m.positions) {
            lo = {std::min(lo.x, v.x), std::min(lo.y, v.y), std::min(lo.z, v.z)};
            hi = {std::max(hi.x, v.x), std::max(hi.y, v.y), std::max(hi.z, v.z)};
        }
        block.lo = lo;
        block.hi = hi;
        // The three arrays are the binary chunk's layout as they are.
        block.bytes.clear();
        append(block.bytes, m.positions);
        append(block.bytes, m.normals);
        append(block.bytes, m.indices);
    }
    bool take(const Block& block) override
    {
        Part& p = parts_[next_++];
        p.lo = block.lo;
        p.hi = block.hi;
        gather(block.bytes);
        return true;
    }
    bool finish(QIODevice& out) override
    {
        // The bounds take their fixed-width places in the JSON written at the start.
        std::string bounds;
        for (std::size_t k = 0; k < parts_.size(); ++k) {
            for (int end = 0; end < 2; ++end) {
                bounds.clear();
                vec(bounds, end == 0 ? parts_[k].lo : parts_[k].hi);
                json_.replace(bounds_at_[k][end], bounds.size(), bounds);
            }
        }
        const qint64 end = out.pos();
        return out.seek(20) && put(out, json_) && out.seek(end);
    }

private:
    template <typename T>
    static void append(Bytes& bytes, const std::vector<T>& values)
    {
        if (!values.empty())
            std::memcpy(bytes.grow(values.size() * sizeof(T)), values.data(), values.size() * sizeof(T));
    }

    struct Part {
        std::size_t index = 0;
        core::ExportMeshSize size;
        std::uint64_t offset = 0;
        TVec3f lo{INFINITY, INFINITY, INFINITY}, hi{-INFINITY, -INFINITY, -INFINITY};
    };

    // A bound in 24 characters whatever its value, exact: the float's value in 17 digits, as
    // printf's "%24.16e" writes it (to_chars with a precision is printf's style).
    static void bound(std::string& s, float v)
    {
        char buf[32];
        const double d = std::isfinite(v) ? double{v} + 0.0 : 0.0;
        const auto end = std::to_chars(buf, buf + sizeof buf, d, std::chars_format::scientific, 16).ptr;
        const auto n = static_cast<std::size_t>(end - buf);
        s.append(n < 24 ? 24 - n : 0, ' ');
        s.append(buf, n);
    }
    static void vec(std::string& s, const TVec3f& v)
    {
        s += '[';
        bound(s, v.x);
        s += ',';
        bound(s, v.y);
        s += ',';
        bound(s, v.z);
        s += ']';
    }
    static void name(std::string& s, const std::string& text)
    {
        s += '"';
        for (const char c : text) {
            if (c == '"' || c == '\\')
                s += '\\';
            if (static_cast<unsigned char>(c) >= 0x20)
                s += c;
        }
        s += '"';
    }

    // The JSON chunk, each part's bounds as they are now; where they stand is kept in bounds_at_.
    std::string json()
    {
        auto num = [](std::uint64_t v) { return std::to_string(v); };
        bounds_at_.assign(parts_.size(), {});
        std::string s = R"({"asset":{"version":"2.0","generator":"demo_gl"},"scene":0,"scenes":[{"nodes":[)";
        for (std::size_t k = 0; k < parts_.size(); ++k) s += (k ? "," : "") + num(k);
        s += R"(]}],"nodes":[)";
        for (std::size_t k = 0; k < parts_.size(); ++k) {
            s += k ? ",{\"name\":" : "{\"name\":";
            name(s, core::export_mesh_name(scene_[parts_[k].index], parts_[k].index + 1));
            s += ",\"mesh\":" + num(k) + "}";
        }
        s += R"(],"meshes":[)";
        for (std::size_t k = 0; k < parts_.size(); ++k) {
            s += k ? ",{\"name\":" : "{\"name\":";
            name(s, core::export_mesh_name(scene_[parts_[k].index], parts_[k].index + 1));
            s += R"(,"primitives":[{"attributes":{"POSITION":)" + num(3 * k) + ",\"NORMAL\":" + num(3 * k + 1) +
                 "},\"indices\":" + num(3 * k + 2) + ",\"material\":" + num(k) + "}]}";
        }
        s += R"(],"materials":[)";
        for (std::size_t k = 0; k < parts_.size(); ++k) {
            const TVec3f c = element_colour(scene_[parts_[k].index]);
            char colour[96];
            std::snprintf(colour, sizeof colour, "[%.9g,%.9g,%.9g,1]", double{srgb_to_linear(c.x)},
                          double{srgb_to_linear(c.y)}, double{srgb_to_linear(c.z)});
            s += k ? ",{\"name\":" : "{\"name\":";
            name(s, core::export_material_name(parts_[k].index + 1));
            s += R"(,"pbrMetallicRoughness":{"baseColorFactor":)" + std::string(colour) +
                 R"(,"metallicFactor":0,"roughnessFactor":0.5}})";
        }
        s += R"(],"accessors":[)";
        for (std::size_t k = 0; k < parts_.size(); ++k) {
            const Part& p = parts_[k];
            const std::string vertices = num(p.size.vertices);
            s += k ? "," : "";
            s += "{\"bufferView\":" + num(3 * k) + R"(,"componentType":5126,"count":)" + vertices +
                 R"(,"type":"VEC3","min":)";
            bounds_at_[k][0] = s.size();
            vec(s, p.lo);
            s += ",\"max\":";
            bounds_at_[k][1] = s.size();
            vec(s, p.hi);
            s += "},{\"bufferView\":" + num(3 * k + 1) + R"(,"componentType":5126,"count":)" + vertices +
                 R"(,"type":"VEC3"},{"bufferView":)" + num(3 * k + 2) + R"(,"componentType":5125,"count":)" +
                 num(3 * p.size.triangles) + R"(,"type":"SCALAR"})";
        }
        s += R"(],"bufferViews":[)";
        for (std::size_t k = 0; k < parts_.size(); ++k) {
            const Part& p = parts_[k];
            const std::uint64_t block = 12 * p.size.vertices;
            s += k ? "," : "";
            s += R"({"buffer":0,"byteOffset":)" + num(p.offset) + ",\"byteLength\":" + num(block) +
                 R"(,"target":34962},{"buffer":0,"byteOffset":)" + num(p.offset + block) +
                 ",\"byteLength\":" + num(block) + R"(,"target":34962},{"buffer":0,"byteOffset":)" +
                 num(p.offset + 2 * block) + ",\"byteLength\":" + num(12 * p.size.triangles) + R"(,"target":34963})";
        }
        s += R"(],"buffers":[{"byteLength":)" + num(bin_bytes_) + "}]}";
        return s;
    }

    const core::Scene& scene_;
    std::vector<Part> parts_;
    std::size_t next_ = 0;
    std::uint64_t bin_bytes_ = 0;
    std::string json_;
    std::vector<std::array<std::size_t, 2>> bounds_at_;  // where each part's min and max stand in json_
};

// 3MF: an OPC package (content types, the package's relationship, the model) zipped as it is
// written; the model's XML goes out element by element, a base material and a mesh object each,
// in millimetres and +Z up, then the build that places every object once.
class ThreeMfWriter final : public Writer {
public:
    bool begin(QIODevice& out, const std::vector<Item>& items) override
    {
        count_ = items.size();
        zip_.emplace(out, kDeflateLevel);
        return zip_->begin("[Content_Types].xml") && zip_->write(kContentTypes) && zip_->begin("_rels/.rels") &&
               zip_->write(kRelationships) && zip_->begin("3D/3dmodel.model") && zip_->write(kModelStart);
    }
    void format(std::size_t k, const core::TElement& e, std::size_t place, const FileMesh& m,
                Block& block) const override
    {
        const std::uint64_t id = 2 * k + 1;
        const std::string name = core::export_mesh_name(e, place);
        const TVec3f c = element_colour(e);
        char colour[16];
        std::snprintf(colour, sizeof colour, "#%02X%02X%02XFF", unsigned{byte(c.x)}, unsigned{byte(c.y)},
                      unsigned{byte(c.z)});
        Bytes& xml = block.bytes;
        xml.clear();
        xml.text("<basematerials id=\"");
        xml.number(id);
        xml.text("\"><base name=\"");
        escaped(xml, name);
        xml.text("\" displaycolor=\"");
        xml.text(colour);
        xml.text("\"/></basematerials>\n<object id=\"");
        xml.number(id + 1);
        xml.text("\" type=\"model\" pid=\"");
        xml.number(id);
        xml.text("\" pindex=\"0\" name=\"");
        escaped(xml, name);
        xml.text("\"><mesh><vertices>\n");
        for (const TVec3f& p : m.positions) xml.three({"<vertex x=\"", "\" y=\"", "\" z=\"", "\"/>\n"}, p.x, p.y, p.z);
        xml.text("</vertices><triangles>\n");
        const std::vector<std::uint32_t>& idx = m.indices;
        for (std::size_t t = 0; t + 3 <= idx.size(); t += 3)
            xml.three({"<triangle v1=\"", "\" v2=\"", "\" v3=\"", "\"/>\n"}, std::uint64_t{idx[t]},
                      std::uint64_t{idx[t + 1]}, std::uint64_t{idx[t + 2]});
        xml.text("</triangles></mesh></object>\n");
        block.crc = ZipStream::crc(xml.str());
    }
    bool take(const Block& block) override
    {
        held_ += block.bytes.str().size();
        return zip_->write_view(block.bytes.str(), block.crc);
    }
    std::size_t held() const override { return held_; }
    bool settle() override
    {
        held_ = 0;
        return zip_->flush();
    }
    bool finish(QIODevice&) override
    {
        xml_.clear();
        xml_.text("</resources>\n<build>\n");
        for (std::uint64_t k = 0; k < count_; ++k) {
            xml_.text("<item objectid=\"");
            xml_.number(2 * k + 2);
            xml_.text("\"/>\n");
        }
        xml_.text("</build>\n</model>\n");
        return zip_->write(xml_.str()) && zip_->finish();
    }

private:
    // Stored: even deflate's fastest level took 10 times the write of its smaller file (the export benchmark).
    static constexpr int kDeflateLevel = 0;
    static constexpr std::string_view kContentTypes =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
        "<Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\">"
        "<Default Extension=\"rels\" ContentType=\"application/vnd.openxmlformats-package.relationships+xml\"/>"
        "<Default Extension=\"model\" ContentType=\"application/vnd.ms-package.3dmanufacturing-3dmodel+xml\"/>"
        "</Types>\n";
    static constexpr std::string_view kRelationships =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
        "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
        "<Relationship Target=\"/3D/3dmodel.model\" Id=\"rel0\" "
        "Type=\"http://schemas.microsoft.com/3dmanufacturing/2013/01/3dmodel\"/></Relationships>\n";
    static constexpr std::string_view kModelStart =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
        "<model unit=\"millimeter\" xml:lang=\"ru-RU\" "
        "xmlns=\"http://schemas.microsoft.com/3dmanufacturing/core/2015/02\">\n<resources>\n";

    // An attribute's text: markup characters as entities, control characters left out.
    static void escaped(Bytes& xml, const std::string& text)
    {
        for (const char c : text) {
            switch (c) {
                case '&': xml.text("&amp;"); break;
                case '<': xml.text("&lt;"); break;
                case '>': xml.text("&gt;"); break;
                case '"': xml.text("&quot;"); break;
                default:
                    if (static_cast<unsigned char>(c) >= 0x20)
                        xml.text({&c, 1});
            }
        }
    }

    std::optional<ZipStream> zip_;
    std::uint64_t count_ = 0;
    std::size_t held_ = 0;
    Bytes xml_;
};

std::unique_ptr<Writer> writer_for(ExportFormat format, const core::Scene& scene, const QString& materials_name)
{
    switch (format) {
        case ExportFormat::Glb: return std::make_unique<GlbWriter>(scene);
        case ExportFormat::Stl: return std::make_unique<StlWriter>();
        case ExportFormat::Obj: return std::make_unique<ObjWriter>(materials_name);
        case ExportFormat::Ply: return std::make_unique<PlyWriter>();
        case ExportFormat::ThreeMf: return std::make_unique<ThreeMfWriter>();
    }
    return nullptr;
}

Frame frame_for(ExportFormat format, ExportUnit unit)
{
    const bool y_up = format == ExportFormat::Glb || format == ExportFormat::Obj;
    const double metres = format == ExportFormat::Glb ? 1e-3 : 1.0;
    return {y_up, millimetres(unit) * metres};
}

const QString kNoSurface = QStringLiteral("в сцене нет ни одной поверхности");
const QString kExtensions = QStringLiteral("формат файла задаётся расширением: .glb, .stl, .obj, .ply или .3mf");

}  // namespace

std::optional<ExportFormat> export_format(const QString& path)
{
    const QString suffix = QFileInfo(path).suffix().toLower();
    if (suffix == QLatin1String("glb"))
        return ExportFormat::Glb;
    if (suffix == QLatin1String("stl"))
        return ExportFormat::Stl;
    if (suffix == QLatin1String("obj"))
        return ExportFormat::Obj;
    if (suffix == QLatin1String("ply"))
        return ExportFormat::Ply;
    if (suffix == QLatin1String("3mf"))
        return ExportFormat::ThreeMf;
    return std::nullopt;
}

QString unknown_format_reason()
{
    return kExtensions;
}

std::optional<ExportUnit> export_unit(const QString& name)
{
    if (name == QLatin1String("mm"))
        return ExportUnit::Millimetre;
    if (name == QLatin1String("cm"))
        return ExportUnit::Centimetre;
    if (name == QLatin1String("m"))
        return ExportUnit::Metre;
    return std::nullopt;
}

double millimetres(ExportUnit unit)
{
    switch (unit) {
        case ExportUnit::Millimetre: return 1;
        case ExportUnit::Centimetre: return 10;
        case ExportUnit::Metre: return 1000;
    }
    return 1;
}

ExportResult write_scene(const core::Scene& scene, ExportFormat format, ExportUnit unit, QIODevice& out,
                         const QString& materials_name, const ExportProgress& progress)
{
    const std::vector<Item> items = surfaces_of(scene);
    if (items.empty())
        return failure(kNoSurface);
    const std::unique_ptr<Writer> writer = writer_for(format, scene, materials_name);
    const Frame frame = frame_for(format, unit);
    const ExportResult write_failed = failure({});
    if (!writer->begin(out, items))
        return write_failed;
    BlocksAhead blocks(scene, items, frame, *writer);
    // A few megabytes, or a third of the blocks, go out together.
    constexpr std::size_t kWriteBytes = 4 << 20, kWriteBlocks = 64;
    std::size_t held_from = 0;
    for (std::size_t k = 0; k < items.size(); ++k) {
        if (progress && !progress(static_cast<double>(k) / static_cast<double>(items.size())))
            return {false, true, {}};
        if (!writer->take(blocks.at(k)))
            return write_failed;
        if (writer->held() >= kWriteBytes || k + 1 - held_from >= kWriteBlocks || k + 1 == items.size()) {
            if (!writer->settle())
                return write_failed;
            held_from = k + 1;
            blocks.release(held_from);
        }
    }
    if (!writer->finish(out))
        return write_failed;
    return {true, false, {}};
}

QByteArray obj_materials(const core::Scene& scene)
{
    QByteArray mtl("# the colours as the window shows them\n");
    for (const Item& item : surfaces_of(scene)) {
        const TVec3f c = element_colour(scene[item.index]);
        char line[160];
        std::snprintf(line, sizeof line, "\nnewmtl %s\nKa 0 0 0\nKd %.6f %.6f %.6f\nKs 0 0 0\nd 1\nillum 1\n",
                      core::export_material_name(item.index + 1).c_str(), double{c.x}, double{c.y}, double{c.z});
        mtl += line;
    }
    return mtl;
}

QString materials_path(const QString& obj_path)
{
    const QFileInfo obj(obj_path);
    return obj.dir().filePath(obj.completeBaseName() + QStringLiteral(".mtl"));
}

// Memory that runs out anywhere in the export ends it with a message; the files stay as they were.
ExportResult export_scene(const core::Scene& scene, const QString& path, ExportUnit unit,
                          const ExportProgress& progress)
try {
    const std::optional<ExportFormat> format = export_format(path);
    if (!format)
        return failure(kExtensions);

    ExportResult result{true, false, {}};
    auto stream = [&](QFileDevice& file) {
        result = write_scene(scene, *format, unit, file, QFileInfo(materials_path(path)).fileName(), progress);
        if (result && progress && !progress(1.0))
            result = {false, true, {}};
        return result.ok;
    };
    auto finished = [&](const WriteResult& written) {
        if (result.cancelled || (!result.ok && !result.reason.isEmpty()))
            return result;
        return written ? ExportResult{true, false, {}} : failure(written.reason);
    };
    if (*format != ExportFormat::Obj)
        return finished(write_file_safely(path, stream));

    // The material library first: an OBJ file never names one that is not there.
    if (surfaces_of(scene).empty())
        return failure(kNoSurface);
    const QString library = materials_path(path);
    const bool had_library = QFileInfo(library).isFile();
    QByteArray old_bytes;
    if (had_library) {
        QFile old_library(library);
        if (!old_library.open(QIODevice::ReadOnly))
            return failure(QStringLiteral("не удалось прочитать прежний файл «%1»").arg(QFileInfo(library).fileName()));
        old_bytes = old_library.readAll();
    }
    if (const WriteResult written = write_file_safely(library, obj_materials(scene)); !written)
        return failure(written.reason);
    const ExportResult done = finished(write_file_safely(path, stream));
    if (!done) {
        if (had_library)
            write_file_safely(library, old_bytes);
        else
            QFile::remove(library);
    }
    return done;
} catch (const std::bad_alloc&) {
    return failure(QStringLiteral("не хватило памяти"));
}

}  // namespace io

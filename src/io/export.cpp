// Every format is written in one pass over the elements: each element's mesh is built (a batch
// ahead, on a few threads), written and dropped. What a format's header says of the whole file
// (counts, sizes, offsets) comes from the meshes' sizes, which the topology gives without building
// them; what only the built meshes know (glTF's bounds) is written at its place once they are
// done, the file being seekable.
//
// Per format: glTF is +Y up and in metres, with linear colour factors and no vertex colours (COLOR_0
// would multiply the material's colour); OBJ is +Y up too, as its readers take it, each element an
// `o` object with its material; STL, PLY and 3MF keep the scene's +Z up, PLY with 8-bit colours by
// vertex, 3MF with a base material an object, in a zip written as it goes.
#include "io/export.h"

#include "core/export_mesh.h"
#include "io/safe_write.h"
#include "io/zip_stream.h"

#include <QDir>
#include <QFile>
#include <QFileDevice>
#include <QFileInfo>
#include <QIODevice>

#include <algorithm>
#include <array>
#include <atomic>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <future>
#include <memory>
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

// Bytes of one element gathered before they go to the device: one write an element.
class Bytes {
public:
    void clear() { bytes_.clear(); }
    const std::string& str() const { return bytes_; }
    template <typename T>
    void raw(const T& value)
    {
        bytes_.append(reinterpret_cast<const char*>(&value), sizeof value);
    }
    void text(std::string_view s) { bytes_.append(s); }
    void number(float v)
    {
        char buf[32];
        const auto end = std::to_chars(buf, buf + sizeof buf, v + 0.0f).ptr;
        bytes_.append(buf, end);
    }
    void number(std::uint64_t v)
    {
        char buf[24];
        const auto end = std::to_chars(buf, buf + sizeof buf, v).ptr;
        bytes_.append(buf, end);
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
    std::string bytes_;
};

bool put(QIODevice& out, const std::string& bytes)
{
    return out.write(bytes.data(), static_cast<qint64>(bytes.size())) == static_cast<qint64>(bytes.size());
}

template <typename T>
bool put(QIODevice& out, const std::vector<T>& values)
{
    const auto size = static_cast<qint64>(values.size() * sizeof(T));
    return out.write(reinterpret_cast<const char*>(values.data()), size) == size;
}

// An element that has a surface, with what its mesh will hold.
struct Item {
    std::size_t index;
    core::ExportMeshSize size;
};

std::vector<Item> surfaces_of(const core::Scene& scene)
{
    std::vector<Item> items;
    for (std::size_t i = 0; i < scene.size(); ++i)
        if (const core::ExportMeshSize size = core::export_mesh_size(scene[i]); size.triangles > 0)
            items.push_back({i, size});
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
    void place(core::ExportMesh&& m, FileMesh& out) const
    {
        out.positions.clear();
        out.normals.clear();
        for (const TVec3f& p : m.positions) out.positions.push_back(core::narrow(axes(p) * scale));
        for (const TVec3f& n : m.normals) out.normals.push_back(core::narrow(axes(n)));
        out.indices = std::move(m.indices);
    }
};

// The meshes of the next batch are built on a few threads while this one writes the batch before:
// building them is most of an export's time. Two batches at most are held.
class MeshesAhead {
public:
    MeshesAhead(const core::Scene& scene, const std::vector<Item>& items, const Frame& frame)
        : scene_(scene), items_(items), frame_(frame)
    {
        start(0);
    }
    ~MeshesAhead()
    {
        if (pending_.valid())
            pending_.wait();
    }
    MeshesAhead(const MeshesAhead&) = delete;
    MeshesAhead& operator=(const MeshesAhead&) = delete;

    /// Item k's mesh in the file's frame; k counts up from 0 by one.
    const FileMesh& at(std::size_t k)
    {
        if (k % kBatch == 0) {
            pending_.get();
            std::swap(current_, next_);
            if (k + kBatch < items_.size())
                start(k + kBatch);
        }
        return current_[k % kBatch];
    }

private:
    static constexpr std::size_t kBatch = 64;

    void start(std::size_t first)
    {
        pending_ = std::async(std::launch::async, [this, first] { build(first); });
    }
    void build(std::size_t first)
    {
        const std::size_t n = std::min(kBatch, items_.size() - first);
        next_.resize(n);
        std::atomic<std::size_t> taken{0};
        auto work = [&] {
            for (std::size_t i; (i = taken++) < n;) {
                const Item& item = items_[first + i];
                frame_.place(core::export_mesh(scene_[item.index], item.index + 1), next_[i]);
            }
        };
        const unsigned helpers = std::clamp(std::thread::hardware_concurrency(), 1u, 4u) - 1;
        std::vector<std::thread> threads;
        for (unsigned t = 0; t < helpers; ++t) threads.emplace_back(work);
        work();
        for (std::thread& t : threads) t.join();
    }

    const core::Scene& scene_;
    const std::vector<Item>& items_;
    const Frame& frame_;
    std::vector<FileMesh> current_, next_;
    std::future<void> pending_;
};

// A format's writer: told every element's size first, then given the elements in order.
class Writer {
public:
    virtual ~Writer() = default;
    virtual bool begin(QIODevice& out, const std::vector<Item>& items) = 0;
    virtual bool element(QIODevice& out, const core::TElement& e, std::size_t place, const FileMesh& m) = 0;
    virtual bool finish(QIODevice& out) = 0;
};

// Binary STL: an 80-byte header that must not start with "solid", the count, then 50 bytes a facet.
class StlWriter final : public Writer {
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
        return put(out, bytes_.str());
    }
    bool element(QIODevice& out, const core::TElement&, std::size_t, const FileMesh& m) override
    {
        bytes_.clear();
        const std::vector<std::uint32_t>& idx = m.indices;
        for (std::size_t t = 0; t + 3 <= idx.size(); t += 3) {
            const TVec3f& a = m.positions[idx[t]];
            const TVec3f& b = m.positions[idx[t + 1]];
            const TVec3f& c = m.positions[idx[t + 2]];
            const TVec3d n = core::cross(core::widen(b) - core::widen(a), core::widen(c) - core::widen(a));
            const double len = core::length(n);
            bytes_.raw(core::narrow(len > 0 ? n / len : TVec3d{}));
            bytes_.raw(a);
            bytes_.raw(b);
            bytes_.raw(c);
            bytes_.raw(std::uint16_t{0});
        }
        return put(out, bytes_.str());
    }
    bool finish(QIODevice&) override { return true; }

private:
    Bytes bytes_;
};

// Binary PLY: every vertex before every face, so the vertices and the faces go to two places of
// the file whose offsets the counts give. Each part gathers whole elements' blocks in its own
// buffer and goes out in one seek and one write when the buffer is full.
class PlyWriter final : public Writer {
public:
    bool begin(QIODevice& out, const std::vector<Item>& items) override
    {
        std::uint64_t vertices = 0, faces = 0;
        for (const Item& item : items) vertices += item.size.vertices, faces += item.size.triangles;
        Bytes header;
        header.text("ply\nformat binary_little_endian 1.0\ncomment millimetres, +Z up\nelement vertex ");
        header.number(vertices);
        header.text(
            "\nproperty float x\nproperty float y\nproperty float z\nproperty float nx\nproperty float ny\n"
            "property float nz\nproperty uchar red\nproperty uchar green\nproperty uchar blue\nelement face ");
        header.number(faces);
        header.text("\nproperty list uchar uint vertex_indices\nend_header\n");
        vertices_.at = static_cast<qint64>(header.str().size());
        faces_.at = vertices_.at + static_cast<qint64>(vertices * kVertexBytes);
        return put(out, header.str());
    }
    bool element(QIODevice& out, const core::TElement& e, std::size_t, const FileMesh& m) override
    {
        const TVec3f c = element_colour(e);
        const std::array<std::uint8_t, 3> rgb = {byte(c.x), byte(c.y), byte(c.z)};
        char* v = vertices_.grow(m.positions.size() * kVertexBytes);
        for (std::size_t k = 0; k < m.positions.size(); ++k, v += kVertexBytes) {
            std::memcpy(v, &m.positions[k], 12);
            std::memcpy(v + 12, &m.normals[k], 12);
            std::memcpy(v + 24, rgb.data(), 3);
        }
        const std::vector<std::uint32_t>& idx = m.indices;
        char* f = faces_.grow(idx.size() / 3 * kFaceBytes);
        for (std::size_t t = 0; t + 3 <= idx.size(); t += 3, f += kFaceBytes) {
            const std::array<std::uint32_t, 3> face = {static_cast<std::uint32_t>(idx[t] + first_),
                                                       static_cast<std::uint32_t>(idx[t + 1] + first_),
                                                       static_cast<std::uint32_t>(idx[t + 2] + first_)};
            *f = 3;
            std::memcpy(f + 1, face.data(), 12);
        }
        first_ += m.positions.size();
        return (vertices_.bytes.size() < kFlushBytes || vertices_.flush(out)) &&
               (faces_.bytes.size() < kFlushBytes || faces_.flush(out));
    }
    bool finish(QIODevice& out) override { return vertices_.flush(out) && faces_.flush(out); }

private:
    static constexpr std::size_t kVertexBytes = 6 * 4 + 3, kFaceBytes = 1 + 3 * 4, kFlushBytes = 8 << 20;

    // One part of the file: its bytes not yet written and where they go.
    struct Part {
        std::string bytes;
        qint64 at = 0;

        char* grow(std::size_t n)
        {
            const std::size_t old = bytes.size();
            bytes.resize(old + n);
            return bytes.data() + old;
        }
        bool flush(QIODevice& out)
        {
            if (bytes.empty())
                return true;
            const bool ok = out.seek(at) && put(out, bytes);
            at += static_cast<qint64>(bytes.size());
            bytes.clear();
            return ok;
        }
    };

    Part vertices_, faces_;
    std::uint64_t first_ = 0;
};

// Wavefront OBJ: an object an element with its material, then its points, normals and faces; the
// indices count from 1 over the whole file.
class ObjWriter final : public Writer {
public:
    explicit ObjWriter(QString materials_name) : materials_name_(std::move(materials_name)) {}
    bool begin(QIODevice& out, const std::vector<Item>&) override
    {
        bytes_.clear();
        bytes_.text("# millimetres, +Y up\nmtllib ");
        bytes_.text(materials_name_.toStdString());
        bytes_.text("\n");
        return put(out, bytes_.str());
    }
    bool element(QIODevice& out, const core::TElement& e, std::size_t place, const FileMesh& m) override
    {
        bytes_.clear();
        bytes_.text("o ");
        bytes_.text(core::export_mesh_name(e, place));
        bytes_.text("\nusemtl ");
        bytes_.text(core::export_material_name(place));
        bytes_.text("\n");
        auto lines = [this](std::string_view key, const std::vector<TVec3f>& values) {
            for (const TVec3f& p : values) bytes_.three({key, " ", " ", "\n"}, p.x, p.y, p.z);
        };
        lines("v ", m.positions);
        lines("vn ", m.normals);
        const std::vector<std::uint32_t>& idx = m.indices;
        for (std::size_t t = 0; t + 3 <= idx.size(); t += 3) {
            bytes_.text("f");
            for (std::size_t k = 0; k < 3; ++k) {
                const std::uint64_t i = idx[t + k] + first_;
                bytes_.text(" ");
                bytes_.number(i);
                bytes_.text("//");
                bytes_.number(i);
            }
            bytes_.text("\n");
        }
        first_ += m.positions.size();
        return put(out, bytes_.str());
    }
    bool finish(QIODevice&) override { return true; }

private:
    QString materials_name_;
    Bytes bytes_;
    std::uint64_t first_ = 1;
};

// glTF 2.0 binary: the JSON chunk first, then the binary chunk with each element's positions,
// normals and indices in turn. The JSON's every number but the bounds is known ahead; the bounds
// are written in a fixed width, so that the JSON keeps its length when they are filled in at the end.
class GlbWriter final : public Writer {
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
        return put(out, head.str());
    }
    bool element(QIODevice& out, const core::TElement&, std::size_t, const FileMesh& m) override
    {
        Part& p = parts_[next_++];
        for (const TVec3f& v : m.positions) {
            p.lo = {std::min(p.lo.x, v.x), std::min(p.lo.y, v.y), std::min(p.lo.z, v.z)};
            p.hi = {std::max(p.hi.x, v.x), std::max(p.hi.y, v.y), std::max(p.hi.z, v.z)};
        }
        // The three arrays are the binary chunk's layout as they are.
        return put(out, m.positions) && put(out, m.normals) && put(out, m.indices);
    }
    bool finish(QIODevice& out) override
    {
        std::string filled = json();
        if (filled.size() > json_.size())
            return false;
        filled.resize(json_.size(), ' ');
        const qint64 end = out.pos();
        return out.seek(20) && put(out, filled) && out.seek(end);
    }

private:
    struct Part {
        std::size_t index = 0;
        core::ExportMeshSize size;
        std::uint64_t offset = 0;
        TVec3f lo{INFINITY, INFINITY, INFINITY}, hi{-INFINITY, -INFINITY, -INFINITY};
    };

    // A bound in 24 characters whatever its value, exact: the float's value in 17 digits.
    static void bound(std::string& s, float v)
    {
        char buf[32];
        const double d = std::isfinite(v) ? double{v} + 0.0 : 0.0;
        std::snprintf(buf, sizeof buf, "%24.16e", d);
        s += buf;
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

    std::string json() const
    {
        auto num = [](std::uint64_t v) { return std::to_string(v); };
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
            vec(s, p.lo);
            s += ",\"max\":";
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
    bool element(QIODevice&, const core::TElement& e, std::size_t place, const FileMesh& m) override
    {
        const std::uint64_t id = 2 * next_++ + 1;
        const std::string name = core::export_mesh_name(e, place);
        const TVec3f c = element_colour(e);
        char colour[16];
        std::snprintf(colour, sizeof colour, "#%02X%02X%02XFF", unsigned{byte(c.x)}, unsigned{byte(c.y)},
                      unsigned{byte(c.z)});
        xml_.clear();
        xml_.text("<basematerials id=\"");
        xml_.number(id);
        xml_.text("\"><base name=\"");
        escaped(name);
        xml_.text("\" displaycolor=\"");
        xml_.text(colour);
        xml_.text("\"/></basematerials>\n<object id=\"");
        xml_.number(id + 1);
        xml_.text("\" type=\"model\" pid=\"");
        xml_.number(id);
        xml_.text("\" pindex=\"0\" name=\"");
        escaped(name);
        xml_.text("\"><mesh><vertices>\n");
        for (const TVec3f& p : m.positions) xml_.three({"<vertex x=\"", "\" y=\"", "\" z=\"", "\"/>\n"}, p.x, p.y, p.z);
        xml_.text("</vertices><triangles>\n");
        const std::vector<std::uint32_t>& idx = m.indices;
        for (std::size_t t = 0; t + 3 <= idx.size(); t += 3)
            xml_.three({"<triangle v1=\"", "\" v2=\"", "\" v3=\"", "\"/>\n"}, std::uint64_t{idx[t]},
                       std::uint64_t{idx[t + 1]}, std::uint64_t{idx[t + 2]});
        xml_.text("</triangles></mesh></object>\n");
        return zip_->write(xml_.str());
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
    void escaped(const std::string& text)
    {
        for (const char c : text) {
            switch (c) {
                case '&': xml_.text("&amp;"); break;
                case '<': xml_.text("&lt;"); break;
                case '>': xml_.text("&gt;"); break;
                case '"': xml_.text("&quot;"); break;
                default:
                    if (static_cast<unsigned char>(c) >= 0x20)
                        xml_.text({&c, 1});
            }
        }
    }

    std::optional<ZipStream> zip_;
    std::uint64_t count_ = 0, next_ = 0;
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
    MeshesAhead meshes(scene, items, frame);
    for (std::size_t k = 0; k < items.size(); ++k) {
        if (progress && !progress(static_cast<double>(k) / static_cast<double>(items.size())))
            return {false, true, {}};
        const FileMesh& placed = meshes.at(k);
        if (!writer->element(out, scene[items[k].index], items[k].index + 1, placed))
            return write_failed;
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

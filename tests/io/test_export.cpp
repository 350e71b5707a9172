// Every export read back by Assimp's importers, element by element: a welded, closed, outward solid
// with normals that agree, in its colour where the format carries one; PLY's colour types, OBJ's up
// axis and material library, the unit; the Khronos validator on glTF files; and a failed or
// cancelled write that leaves nothing behind.
#include "core/export_mesh.h"
#include "core/placement.h"
#include "io/export.h"
#include "scene_builder.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>

#include <assimp/material.h>
#include <assimp/scene.h>
#include <assimp/Importer.hpp>

#include <gtest/gtest.h>

#include <Common/NMR_Types.h>
#include <Model/COM/NMR_DLLInterfaces.h>

#include <zlib.h>

#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <csignal>
#include <functional>
#include <limits>
#include <map>
#include <optional>

using namespace core;
using io::ExportFormat;
using io::ExportUnit;

namespace {

// One element as a file holds it, in the scene's axes and units.
struct Solid {
    std::string name;
    std::vector<TVec3d> positions, normals;  // normals: one a point, or one a corner once welded
    // Three to a triangle, counted from this solid's own first point and not from the file's.
    std::vector<std::uint32_t> indices;
    // Tells expect_solid() how to find a normal: by the corner's place in indices when true, by
    // the point's index when false.
    bool corner_normals = false;
    bool manifold = true;       // as the format's own reader judges it, where it does (3MF)
    // Outside the range of a colour, so a solid whose colour was not read fails the comparison
    // instead of passing as black.
    TVec3f colour{-1, -1, -1};  // none read
};

// What the file's numbers are in the scene's: glTF's and OBJ's +Y up turned back, metres to millimetres.
TVec3d scene_axes(const aiVector3D& v, ExportFormat f, double scale)
{
    const bool y_up = f == ExportFormat::Glb || f == ExportFormat::Obj;
    // A quarter turn about x: the file's (1, 5, -2) becomes the scene's (1, 2, 5). Being a
    // rotation and not a mirroring, it leaves the winding as it was.
    const TVec3d p = y_up ? TVec3d{v.x, -double{v.z}, v.y} : TVec3d{v.x, v.y, v.z};
    return p / scale;
}

// How many of the file's units make one scene unit. For centimetres that is 10 in STL and 10 *
// 0.001 = 0.01 in glTF, which counts in metres; scene_axes() divides by it.
double file_scale(ExportFormat f, ExportUnit u)
{
    return io::millimetres(u) * (f == ExportFormat::Glb ? 1e-3 : 1.0);
}

// Corners that are the same point in the file made one, for what Assimp reads as loose triangles
// (STL, OBJ); the normals then go by corner.
void weld(Solid& s)
{
    // Gathered first, while the indices still point at the loose points; the loop further down
    // overwrites them.
    std::vector<TVec3d> by_corner;
    for (std::uint32_t i : s.indices) by_corner.push_back(s.normals[i]);
    s.normals = by_corner;
    s.corner_normals = true;
    // Keys are compared exactly, without a tolerance: corners merge only if the file gave them
    // equal coordinates. A point written with slightly different digits stays separate and shows
    // up as a wrong point count in expect_solid().
    std::map<std::tuple<double, double, double>, std::uint32_t> at;
    std::vector<TVec3d> welded;
    for (std::uint32_t& i : s.indices) {
        const TVec3d p = s.positions[i];
        // The index offered is the place the point would take if new; for a known point it is
        // ignored. Two triangles of a square, six loose corners, thus become 0 1 2 0 2 3 over four
        // points.
        const auto [it, fresh] = at.try_emplace({p.x, p.y, p.z}, static_cast<std::uint32_t>(welded.size()));
        if (fresh)
            welded.push_back(p);
        i = it->second;
    }
    s.positions = welded;
}

// The elements of a file read back: by its meshes where each element has its own (glTF, OBJ), else
// cut from the one mesh by the counts of the scene's elements, in list order (STL, PLY).
std::vector<Solid> solids_of(const aiScene& s, ExportFormat f, double scale, const Scene& scene)
{
    std::vector<Solid> all;
    // Names are taken from the nodes, paired with the meshes each node refers to.
    std::vector<std::pair<std::string, const aiMesh*>> meshes;
    // A std::function because the lambda calls itself. It visits a node's meshes before its
    // children, which gives the order the caller compares with the scene's. Node transforms are
    // not applied: positions are taken as the meshes store them.
    std::function<void(const aiNode&)> walk = [&](const aiNode& node) {
        for (unsigned m = 0; m < node.mNumMeshes; ++m)
            meshes.emplace_back(node.mName.C_Str(), s.mMeshes[node.mMeshes[m]]);
        for (unsigned c = 0; c < node.mNumChildren; ++c)
            if (node.mChildren[c])
                walk(*node.mChildren[c]);
    };
    walk(*s.mRootNode);
    for (const auto& [name, mesh] : meshes) {
        Solid whole;
        whole.name = name;
        for (unsigned v = 0; v < mesh->mNumVertices; ++v) {
            whole.positions.push_back(scene_axes(mesh->mVertices[v], f, scale));
            // Normals are turned like the points but with scale 1, since dividing them by the unit
            // would spoil the length of 1 that expect_solid() checks.
            if (mesh->mNormals)
                whole.normals.push_back(scene_axes(mesh->mNormals[v], f, 1));
        }
        for (unsigned k = 0; k < mesh->mNumFaces; ++k)
            for (unsigned i = 0; i < mesh->mFaces[k].mNumIndices; ++i)
                whole.indices.push_back(mesh->mFaces[k].mIndices[i]);
        aiColor4D c;
        // PLY colours sit on the vertices, so the first one stands for the mesh; glTF and OBJ have
        // them in the material. STL reads none and keeps the -1 marker.
        if (f == ExportFormat::Ply && mesh->HasVertexColors(0))
            whole.colour = {mesh->mColors[0][0].r, mesh->mColors[0][0].g, mesh->mColors[0][0].b};
        else if (f != ExportFormat::Stl &&
                 s.mMaterials[mesh->mMaterialIndex]->Get(AI_MATKEY_COLOR_DIFFUSE, c) == aiReturn_SUCCESS)
            whole.colour = {c.r, c.g, c.b};
        // These formats keep the elements apart, so a mesh is already one solid. OBJ needs welding
        // as well, because its triangles arrive loose.
        if (f == ExportFormat::Glb || f == ExportFormat::Obj) {
            if (f == ExportFormat::Obj)
                weld(whole);
            all.push_back(std::move(whole));
            continue;
        }
        // Cut in list order: the k-th element with a surface holds the next of its counts.
        std::size_t vertex = 0, index = 0;
        // Elements without triangles take nothing from the mesh but still count in e, so a name
        // carries the element's place in the scene and not its place among the solids.
        for (std::size_t e = 0; e < scene.size(); ++e) {
            const ExportMeshSize size = export_mesh_size(scene[e]);
            if (size.triangles == 0)
                continue;
            Solid part;
            part.name = export_mesh_name(scene[e], e + 1);
            // STL repeats the points for each triangle. An element of 12 triangles over 8 points
            // takes 36 vertices there and 8 in PLY.
            const std::size_t vertices = f == ExportFormat::Stl ? 3 * size.triangles : size.vertices;
            // Rebased to the part's own points: after a first element of 8 vertices, index 8 of
            // the mesh becomes 0. The second bound stops at the end of a file that is too short.
            for (std::size_t i = index; i < index + 3 * size.triangles && i < whole.indices.size(); ++i)
                part.indices.push_back(whole.indices[i] - static_cast<std::uint32_t>(vertex));
            // Both ends are clamped to what was read, so a short file yields a short part that
            // fails the count checks instead of a read past the end.
            part.positions.assign(
                whole.positions.begin() + static_cast<std::ptrdiff_t>(std::min(vertex, whole.positions.size())),
                whole.positions.begin() +
                    static_cast<std::ptrdiff_t>(std::min(vertex + vertices, whole.positions.size())));
            if (!whole.normals.empty())
                part.normals.assign(
                    whole.normals.begin() + static_cast<std::ptrdiff_t>(std::min(vertex, whole.normals.size())),
                    whole.normals.begin() +
                        static_cast<std::ptrdiff_t>(std::min(vertex + vertices, whole.normals.size())));
            // Each part looks up its own first vertex; the colour stored in whole is that of the
            // first element alone.
            if (f == ExportFormat::Ply && mesh->HasVertexColors(0) && vertex < mesh->mNumVertices) {
                const aiColor4D& c0 = mesh->mColors[0][vertex];
                part.colour = {c0.r, c0.g, c0.b};
            }
            // Only after the cut: welding the whole mesh first would merge points that different
            // elements share, and the counts would no longer fit.
            if (f == ExportFormat::Stl)
                weld(part);
            vertex += vertices;
            index += 3 * size.triangles;
            all.push_back(std::move(part));
        }
    }
    return all;
}

// A 3MF file through lib3mf, the format's own reader: its mesh objects in order, in millimetres,
// with their colours and lib3mf's own verdict on manifold and oriented. 3MF has no normals: each
// corner gets its triangle's.
std::vector<Solid> solids_of_3mf(const std::string& file, bool& millimetres)
{
    std::vector<Solid> all;
    NMR::PLib3MFModel* model = nullptr;
    NMR::PLib3MFModelReader* reader = nullptr;
    NMR::PLib3MFModelResourceIterator* it = nullptr;
    // The calls depend on one another and stop at the first failure. The empty list returned then
    // fails the caller's comparison of sizes.
    if (NMR::lib3mf_createmodel(&model) != LIB3MF_OK ||
        NMR::lib3mf_model_queryreader(model, "3mf", &reader) != LIB3MF_OK ||
        NMR::lib3mf_reader_readfromfileutf8(reader, file.c_str()) != LIB3MF_OK ||
        NMR::lib3mf_model_getmeshobjects(model, &it) != LIB3MF_OK)
        return all;
    DWORD unit = 0;
    NMR::lib3mf_model_getunit(model, &unit);
    millimetres = unit == NMR::MODELUNIT_MILLIMETER;
    BOOL more = false;
    // The iterator starts before the first object, so it has to move before anything is fetched;
    // more turns false past the last one.
    while (NMR::lib3mf_resourceiterator_movenext(it, &more) == LIB3MF_OK && more) {
        NMR::PLib3MFModelResource* mesh = nullptr;
        NMR::lib3mf_resourceiterator_getcurrent(it, &mesh);
        Solid solid;
        char name[256] = {};
        ULONG needed = 0;
        NMR::lib3mf_object_getnameutf8(mesh, name, sizeof name, &needed);
        solid.name = name;
        DWORD vertices = 0, triangles = 0;
        NMR::lib3mf_meshobject_getvertexcount(mesh, &vertices);
        NMR::lib3mf_meshobject_gettrianglecount(mesh, &triangles);
        // Sized from the counts just read, because the two calls below fill memory the caller
        // provides.
        std::vector<NMR::MODELMESHVERTEX> v(vertices);
        std::vector<NMR::MODELMESHTRIANGLE> t(triangles);
        NMR::lib3mf_meshobject_getvertices(mesh, v.data(), vertices, nullptr);
        NMR::lib3mf_meshobject_gettriangleindices(mesh, t.data(), triangles, nullptr);
        for (const auto& p : v) solid.positions.push_back({p.m_fPosition[0], p.m_fPosition[1], p.m_fPosition[2]});
        for (const auto& tri : t) {
            solid.indices.insert(solid.indices.end(), std::begin(tri.m_nIndices), std::end(tri.m_nIndices));
            const TVec3d a = solid.positions[tri.m_nIndices[0]], b = solid.positions[tri.m_nIndices[1]],
                         c = solid.positions[tri.m_nIndices[2]];
            // The same normal three times, one for each corner. As it is computed from the
            // winding, the direction check in expect_solid() can fail here only for a triangle
            // without area; the orientation is judged by lib3mf and by the volume.
            solid.normals.insert(solid.normals.end(), 3, normalised(cross(b - a, c - a)));
        }
        solid.corner_normals = true;
        BOOL manifold = false;
        NMR::lib3mf_meshobject_ismanifoldandoriented(mesh, &manifold);
        solid.manifold = manifold;
        NMR::PLib3MFDefaultPropertyHandler* properties = nullptr;
        DWORD group = 0, index = 0;
        NMR::PLib3MFModelBaseMaterial* materials = nullptr;
        BYTE r = 0, g = 0, b = 0, a = 0;
        // From the object to its default property, from there to a material group and an index,
        // then to the colour. A break anywhere on this path, or an alpha below 255, leaves the -1
        // marker in place.
        if (NMR::lib3mf_object_createdefaultpropertyhandler(mesh, &properties) == LIB3MF_OK &&
            NMR::lib3mf_defaultpropertyhandler_getbasematerial(properties, &group, &index) == LIB3MF_OK &&
            NMR::lib3mf_model_getbasematerialbyid(model, group, &materials) == LIB3MF_OK &&
            NMR::lib3mf_basematerial_getdisplaycolor(materials, index, &r, &g, &b, &a) == LIB3MF_OK && a == 255)
            solid.colour = {r / 255.0f, g / 255.0f, b / 255.0f};
        // Pointers are still null where the chain above broke off early, hence the test. The model
        // itself is released last, after the loop.
        for (NMR::PLib3MFBase* p : {materials, properties, mesh})
            if (p)
                NMR::lib3mf_release(p);
        all.push_back(std::move(solid));
    }
    for (NMR::PLib3MFBase* p : {it, reader, model})
        if (p)
            NMR::lib3mf_release(p);
    return all;
}

// A zip archive read strictly front to back, as a streaming reader would, and checked against its
// central directory: every entry's local header sets bit 3, its data inflates (or is stored) to
// bytes whose CRC and sizes the data descriptor right after it gives, 8-byte sizes where the local
// header has a ZIP64 field; the directory lists the same entries at their offsets with the same
// CRC and sizes. The entries' bytes by name, or the first thing found wrong.
struct ZipEntry {
    std::string name;
    std::string bytes;
};
struct ZipRead {
    std::vector<ZipEntry> entries;
    std::string fault;  // empty when the archive is sound
};

// Goes through the file twice: first the directory from the end record, then the entries from byte
// 0, each held against its directory record. It stops at the first mismatch, so entries may be
// incomplete whenever fault is set.
ZipRead read_zip(const QByteArray& file)
{
    ZipRead read;
    const auto* z = reinterpret_cast<const unsigned char*>(file.constData());
    const std::size_t n = static_cast<std::size_t>(file.size());
    // Reads a little-endian number, highest byte first: 50 4b 03 04 gives 0x04034b50. Bytes past
    // the end count as 0, so a truncated file ends in a failed comparison and not in a read out of
    // bounds.
    auto le = [&](std::size_t at, int bytes) {
        std::uint64_t v = 0;
        for (int i = bytes - 1; i >= 0; --i) v = v << 8 | (at + i < n ? z[at + i] : 0);
        return v;
    };
    auto text = [&](std::size_t at, std::uint64_t bytes) {
        return file.mid(static_cast<qsizetype>(at), static_cast<qsizetype>(bytes)).toStdString();
    };
    // Returns a copy of the result with the reason set, so a check can report and leave in one
    // statement.
    auto fail = [&](std::string why) {
        read.fault = std::move(why);
        return read;
    };
    // The end record (no comment) and the directory it points at.
    if (n < 22 || le(n - 22, 4) != 0x06054b50)
        return fail("no end of central directory record at the end");
    // What the directory claims about an entry, kept to be compared with what the entry itself
    // turns out to hold.
    struct Central {
        std::string name;
        std::uint64_t crc, compressed, size, offset;
    };
    std::vector<Central> directory;
    const std::uint64_t directory_at = le(n - 22 + 16, 4);
    std::size_t c = directory_at;
    for (std::uint64_t k = 0; k < le(n - 22 + 10, 2); ++k) {
        if (le(c, 4) != 0x02014b50)
            return fail("a central directory record is not where the one before ends");
        // The record has 46 fixed bytes, followed by a name, an extra field and a comment of
        // variable length. The step below adds all three lengths to reach the next record.
        directory.push_back({text(c + 46, le(c + 28, 2)), le(c + 16, 4), le(c + 20, 4), le(c + 24, 4), le(c + 42, 4)});
        c += 46 + le(c + 28, 2) + le(c + 30, 2) + le(c + 32, 2);
    }
    // With the record count used up, the position has to be exactly that of the end record; a
    // wrong count or length shows here.
    if (c != n - 22)
        return fail("the central directory does not end at the end record");

    // Where the next local header has to begin. It moves only past what was verified, so gaps and
    // overlaps between entries are noticed.
    std::size_t at = 0;
    for (const Central& want : directory) {
        ZipEntry entry{want.name, {}};
        if (at != want.offset || le(at, 4) != 0x04034b50)
            return fail(want.name + ": its local header is not where the one before ends");
        const auto flags = le(at + 6, 2), method = le(at + 8, 2);
        const auto name_bytes = le(at + 26, 2), extra_bytes = le(at + 28, 2);
        if (text(at + 30, name_bytes) != want.name)
            return fail(want.name + ": another name in its local header");
        if (!(flags & 8u))
            return fail(want.name + ": general-purpose bit 3 not set");
        bool zip64 = false;
        // Extra fields are a 2-byte id, a 2-byte length and the data, so each step is 4 plus the
        // length. Id 1 is ZIP64, which makes the sizes in the data descriptor 8 bytes wide.
        for (std::size_t e = at + 30 + name_bytes; e + 4 <= at + 30 + name_bytes + extra_bytes; e += 4 + le(e + 2, 2))
            zip64 = zip64 || le(e, 2) == 1;
        const std::size_t data = at + 30 + name_bytes + extra_bytes;
        // A stored entry has no end mark, so its length has to come from the directory; for
        // deflate this is replaced by the length inflate actually used.
        std::uint64_t compressed = want.compressed;
        if (method == 8) {
            // Deflate ends itself: its length owes nothing to the directory.
            z_stream s{};
            // Negative window bits select raw deflate, the form zip entries have, without zlib's
            // header and checksum.
            inflateInit2(&s, -MAX_WBITS);
            // All the rest of the file is offered, and inflate stops by itself at the end of the
            // stream. The clamp keeps the pointer inside the file when the header's lengths lead
            // past it.
            s.next_in = const_cast<Bytef*>(z + std::min(n, data));
            s.avail_in = static_cast<uInt>(n - std::min(n, data));
            int status = Z_OK;
            std::vector<char> chunk(1 << 16);
            // Runs until the status is no longer Z_OK: Z_STREAM_END for complete data, an error
            // for damaged or truncated data. Only the filled part of the chunk is appended.
            while (status == Z_OK) {
                s.next_out = reinterpret_cast<Bytef*>(chunk.data());
                s.avail_out = static_cast<uInt>(chunk.size());
                status = inflate(&s, Z_NO_FLUSH);
                entry.bytes.append(chunk.data(), chunk.size() - s.avail_out);
            }
            compressed = s.total_in;
            inflateEnd(&s);
            if (status != Z_STREAM_END)
                return fail(want.name + ": its deflated data does not end");
        } else if (method == 0) {
            entry.bytes = text(data, want.compressed);
        } else {
            return fail(want.name + ": method " + std::to_string(method));
        }
        const std::uint64_t crc =
            crc32(0, reinterpret_cast<const Bytef*>(entry.bytes.data()), static_cast<uInt>(entry.bytes.size()));
        // The two sizes follow the descriptor's signature and CRC, so they start at d + 8 and d +
        // 8 + size_bytes.
        const int size_bytes = zip64 ? 8 : 4;
        const std::size_t d = data + compressed;
        if (le(d, 4) != 0x08074b50)
            return fail(want.name + ": no data descriptor after its data");
        // Both copies of the CRC, in the descriptor and in the directory, are held against the one
        // computed from the unpacked bytes.
        if (le(d + 4, 4) != crc || want.crc != crc)
            return fail(want.name + ": a CRC that is not the data's");
        if (le(d + 8, size_bytes) != compressed || le(d + 8 + size_bytes, size_bytes) != entry.bytes.size() ||
            want.compressed != compressed || want.size != entry.bytes.size())
            return fail(want.name + ": sizes that are not the data's");
        read.entries.push_back(std::move(entry));
        // Past the descriptor: 8 + 2 * 4 = 16 bytes with short sizes, 8 + 2 * 8 = 24 with ZIP64
        // ones.
        at = d + 8 + 2 * static_cast<std::size_t>(size_bytes);
    }
    // After the last entry the position has to be where the directory starts, so every byte of the
    // archive is accounted for.
    if (at != directory_at)
        return fail("bytes between the last entry and the central directory");
    return read;
}

// A solid as readers need it: welded (each point once, each edge once each way), closed where the
// element is, wound so that it encloses a positive volume, normals out and agreeing with the winding.
void expect_solid(const Solid& s, const ExportMesh& want)
{
    // A failed ASSERT leaves this function only; the calling test goes on to the colours and the
    // next element.
    ASSERT_EQ(s.indices.size(), want.indices.size());
    ASSERT_EQ(s.positions.size(), want.positions.size()) << "points not welded as in the scene";
    // Counts directed edges: triangle 0 1 2 gives (0,1), (1,2) and (2,0). A neighbour wound the
    // same way round runs the shared edge as (1,0), so a repeated direction means a flipped or
    // duplicate triangle.
    std::map<std::pair<std::uint32_t, std::uint32_t>, int> edges;
    for (std::size_t t = 0; t + 3 <= s.indices.size(); t += 3)
        for (std::size_t k = 0; k < 3; ++k) ++edges[{s.indices[t + k], s.indices[t + (k + 1) % 3]}];
    std::size_t twice = 0, open = 0;
    for (const auto& [edge, uses] : edges) {
        twice += uses > 1;
        // An edge without its opposite has a triangle on one side only: a border, which a closed
        // solid has none of.
        open += !edges.contains({edge.second, edge.first});
    }
    EXPECT_EQ(twice, 0u) << "edges that run the same way twice";
    // The flag stays true for formats whose reader gives no verdict, so this can fail for 3MF
    // alone, and there only for elements that are meant to be closed.
    EXPECT_TRUE(s.manifold || !want.closed) << "the format's reader finds it not manifold or not oriented";
    if (want.closed) {
        EXPECT_EQ(open, 0u) << "edges of one triangle in a closed solid";
    }
    double six = 0;
    std::size_t against = 0;
    for (std::size_t t = 0; t + 3 <= s.indices.size(); t += 3) {
        const TVec3d a = s.positions[s.indices[t]], b = s.positions[s.indices[t + 1]],
                     c = s.positions[s.indices[t + 2]];
        // For a closed surface the choice of the point does not alter the sum. One on the solid
        // itself keeps the terms small for an element far from the origin.
        const TVec3d o = s.positions.front();
        // The triple product is six times the signed volume of the tetrahedron from o to the
        // triangle; the division by 6 comes at the comparison.
        six += dot(a - o, cross(b - o, c - o));
        const TVec3d face = cross(b - a, c - a);
        for (std::size_t k = 0; k < 3; ++k) {
            const TVec3d n = s.corner_normals ? s.normals[t + k] : s.normals[s.indices[t + k]];
            // Written as not greater than 0, so a normal that is not a number counts as wrong too.
            against += !(dot(n, face) > 0) || std::fabs(length(n) - 1) > 1e-5;
        }
    }
    EXPECT_EQ(against, 0u) << "normals not of length 1 or against the winding";
    if (want.closed) {
        // The tolerance is relative, one part in ten thousand, to suit large and small elements
        // alike. The sign has its own check, because an inside-out mesh could match an expected
        // volume that is negative as well.
        const double volume = signed_volume(want);
        EXPECT_NEAR(six / 6, volume, 1e-4 * std::fabs(volume));
        EXPECT_GT(six, 0);
    }
}

// The sRGB curve undone, as glTF stores its colour factors linear: 0.5 becomes about 0.214, while
// values up to 0.04045 are on the straight part and are just divided by 12.92.
float linear(float c)
{
    return c <= 0.04045f ? c / 12.92f : static_cast<float>(std::pow((c + 0.055) / 1.055, 2.4));
}

// The grown scene of the tests: random growth, one element selected, one segment and one element
// with no surface among them.
void grown(Scene& scene, std::size_t n)
{
    support::grown_scene(scene, n, 5);
    // Selects the middle element, number 60 for n = 120, so the exports are made from a scene with
    // a selection in it.
    scene[n / 2].active = true;
    // With this and the next element the scene has more elements than a file has solids; writer
    // and test both have to pass over them.
    scene.add(support::element(kind_segment, {0, 0, 0}, {0, 0, 7}, 0, 0));
    scene.add(support::element(kind_hemisphere, {0, 0, 0}, {0, 3, 0}, 0, 0));
}

// The exporter is given the file name alone and picks the format from its extension; the format
// here tells the test how to read the result.
struct FormatCase {
    const char* file;
    ExportFormat format;
};
constexpr FormatCase kFormats[] = {{"scene.glb", ExportFormat::Glb},
                                   {"scene.stl", ExportFormat::Stl},
                                   {"scene.obj", ExportFormat::Obj},
                                   {"scene.ply", ExportFormat::Ply},
                                   {"scene.3mf", ExportFormat::ThreeMf}};

class Export : public ::testing::Test {
protected:
    QString path(const char* name) const { return dir_.filePath(QString::fromUtf8(name)); }
    // Hidden files are listed too, so a temporary file left beside the target is noticed.
    QStringList files() const { return QDir(dir_.path()).entryList(QDir::Files | QDir::Hidden); }
    QByteArray read(const char* name) const
    {
        QFile f(path(name));
        // Text instead of an empty array, so a file that is not there cannot be taken for an empty
        // one.
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("(missing)");
    }

    // A new directory for each test, removed with the fixture, so the checks on which files exist
    // start from nothing.
    QTemporaryDir dir_;
};

}  // namespace

TEST_F(Export, EveryFormatReadsBackAsTheScenesSolidsInTheirColours)
{
    Scene small, large;
    create_list(small);
    grown(large, 120);
    for (const Scene* scene : {&small, &large}) {
        std::vector<ExportMesh> want;
        // Elements without a surface are left out, as in the files. The place stored in each mesh
        // keeps the link to the scene even where the two lists drift apart.
        for (std::size_t i = 0; i < scene->size(); ++i)
            if (ExportMesh m = export_mesh((*scene)[i], i + 1); m.triangles() > 0)
                want.push_back(std::move(m));
        for (const FormatCase& c : kFormats) {
            SCOPED_TRACE(std::string(c.file) + " of " + std::to_string(scene->size()) + " elements");
            const io::ExportResult result = io::export_scene(*scene, path(c.file));
            ASSERT_TRUE(result.ok) << result.reason.toStdString();

            // Assimp 5.2 reads no mesh of a 3MF file that lib3mf wrote; lib3mf reads it back.
            std::vector<Solid> got;
            if (c.format == ExportFormat::ThreeMf) {
                bool millimetres = false;
                EXPECT_EQ(read_zip(read(c.file)).fault, "");
                got = solids_of_3mf(QFile::encodeName(path(c.file)).toStdString(), millimetres);
                EXPECT_TRUE(millimetres);
            } else {
                Assimp::Importer importer;
                // With flags 0 Assimp does no post-processing: it joins no points and makes no
                // normals of its own, so the checks see what the file holds.
                const aiScene* s = importer.ReadFile(path(c.file).toStdString(), 0);
                ASSERT_NE(s, nullptr) << importer.GetErrorString();
                // Copied into solids here, because the importer owns the scene and frees it at the
                // end of this block.
                got = solids_of(*s, c.format, file_scale(c.format, ExportUnit::Millimetre), *scene);
            }
            // An ASSERT, since the loop below indexes got by the length of want.
            ASSERT_EQ(got.size(), want.size());
            for (std::size_t k = 0; k < want.size(); ++k) {
                const ExportMesh& w = want[k];
                // Places count from 1, the scene's elements from 0.
                const TElement& e = (*scene)[w.place - 1];
                SCOPED_TRACE(export_mesh_name(e, w.place));
                // Assimp ends an OBJ object's name at its first blank; the file has it whole.
                if (c.format == ExportFormat::Glb || c.format == ExportFormat::ThreeMf) {
                    EXPECT_EQ(got[k].name, export_mesh_name(e, w.place));
                }
                if (c.format == ExportFormat::Obj) {
                    // The object line and its material line are looked for together, so a name
                    // followed by another element's material fails.
                    EXPECT_TRUE(read(c.file).contains(QByteArray::fromStdString(
                        "\no " + export_mesh_name(e, w.place) + "\nusemtl " + export_material_name(w.place) + "\n")));
                }
                expect_solid(got[k], w);
                if (c.format == ExportFormat::Stl)
                    continue;  // binary STL has no colours
                // The colour as shown: linear in glTF, in 8 bits in PLY.
                const TVec3f shown = w.colour;
                const TVec3f expected =
                    c.format == ExportFormat::Glb ? TVec3f{linear(shown.x), linear(shown.y), linear(shown.z)} : shown;
                const bool bytes = c.format == ExportFormat::Ply || c.format == ExportFormat::ThreeMf;
                // Rounding to 8 bits moves a channel by at most half a step, 0.5 / 255 or about
                // 0.002; the small addition covers float arithmetic. The other formats have to
                // match to a millionth.
                const float tol = bytes ? 0.5f / 255 + 1e-6f : 1e-6f;
                EXPECT_NEAR(got[k].colour.x, expected.x, tol);
                EXPECT_NEAR(got[k].colour.y, expected.y, tol);
                EXPECT_NEAR(got[k].colour.z, expected.z, tol);
            }
        }
    }
}

TEST_F(Export, ThreeMfIsAZipPackageEachEntryFollowedByItsCrcAndSizes)
{
    Scene scene;
    grown(scene, 30);
    ASSERT_TRUE(io::export_scene(scene, path("scene.3mf")).ok);
    const ZipRead zip = read_zip(read("scene.3mf"));
    ASSERT_EQ(zip.fault, "");
    // The number is asserted first because the entries are then taken by index, in the order they
    // stand in the archive.
    ASSERT_EQ(zip.entries.size(), 3u);
    EXPECT_EQ(zip.entries[0].name, "[Content_Types].xml");
    EXPECT_EQ(zip.entries[1].name, "_rels/.rels");
    EXPECT_EQ(zip.entries[2].name, "3D/3dmodel.model");
    EXPECT_NE(zip.entries[1].bytes.find("Target=\"/3D/3dmodel.model\""), std::string::npos);
    const std::string& model = zip.entries[2].bytes;
    // Both searches have to hit the same place: the first model tag opens with the unit as its
    // first attribute.
    EXPECT_EQ(model.find("<model unit=\"millimeter\""), model.find("<model "));
    // One build item for every object, and the name as the user reads it.
    auto count = [&](const std::string& what) {
        // The blank after the tag name in the searched text keeps longer tag names from being
        // counted.
        std::size_t k = 0;
        for (std::size_t at = model.find(what); at != std::string::npos; at = model.find(what, at + 1)) ++k;
        return k;
    };
    EXPECT_EQ(count("<object "), count("<item "));
    EXPECT_NE(model.find("name=\"" + export_mesh_name(scene[0], 1) + "\""), std::string::npos);
}

// The bytes every format writes for the default scene and a grown one of several hundred elements,
// as digests: a change in how the files are made (threads, buffers, the meshes' arithmetic) must
// not change a byte of them. A 3MF file carries the time it was written, so its entries are taken.
TEST_F(Export, EveryFormatWritesTheSameBytesAsBefore)
{
    // One digest for the default scene and one for the grown one. An intended change to a format's
    // output needs its pair here replaced.
    struct Digest {
        const char* file;
        const char* small;
        const char* large;
    };
    const Digest digests[] = {
        {"scene.glb", "290087b58abd18fe728317ee4c7ebabdafcd759740bf1b4b518c7ef33e82cc7b",
         "e29fc1e3289cf2a9f7e2667f0e46219b02133ca0ff7c5da2c45fdd06c2155217"},
        {"scene.stl", "204c58f680d8af0097924f880acf16ad6d87ec5e0882f8ec3f88c3e67d33e4dc",
         "8afe51ee4883364728cb120323d51d48e9f7a45b23898007e5260719b1dc9eb0"},
        {"scene.obj", "380baf5983fec90c4f8e627802abbed2ec3413c7b13cea9b01ca75e5a440fb80",
         "43d0432175a1df90d8dc6d23f1ad71593f29067b7a7bf027ac5767247284af3a"},
        {"scene.ply", "65410104e07031b769733dec50be63eeb32549906beb9cda267c7b0564d74400",
         "940306aab58230a914dad01e69e1d8222bc818d0db657c511ce4b5f807ea1512"},
        {"scene.3mf", "221c55672d379a018c81e35ff5b16694422c97561f39ba50c93b9dd647d318c5",
         "88ae0fc346ccadde69e470e573b5277eba912e606d20b8d18b1e14e07fd73fe5"},
    };
    Scene small, large;
    create_list(small);
    grown(large, 300);
    for (const Digest& d : digests) {
        for (const Scene* scene : {&small, &large}) {
            SCOPED_TRACE(std::string(d.file) + " of " + std::to_string(scene->size()) + " elements");
            ASSERT_TRUE(io::export_scene(*scene, path(d.file)).ok);
            QCryptographicHash hash(QCryptographicHash::Sha256);
            const QByteArray file = read(d.file);
            if (QByteArray(d.file).endsWith(".3mf")) {
                const ZipRead zip = read_zip(file);
                // Checked before hashing, because a faulty archive returns only the entries read
                // up to the fault.
                ASSERT_EQ(zip.fault, "");
                // Names and unpacked bytes go in, the zip headers do not, so neither the time in
                // them nor the compressed form affects the digest.
                for (const ZipEntry& e : zip.entries) hash.addData(QByteArray::fromStdString(e.name + e.bytes));
            } else {
                hash.addData(file);
                // OBJ writes two files; the library is added to the same digest, so a change in
                // either one is caught.
                if (QByteArray(d.file).endsWith(".obj"))
                    hash.addData(read("scene.mtl"));
            }
            EXPECT_EQ(hash.result().toHex().toStdString(), scene == &small ? d.small : d.large);
        }
    }
}

TEST_F(Export, PlyColoursAreBytesAndObjIsYUpWithItsLibraryUnderItsOwnAwkwardName)
{
    Scene scene;
    create_list(scene);
    ASSERT_TRUE(io::export_scene(scene, path("scene.ply")).ok);
    const QByteArray ply = read("scene.ply");
    // Cut before the binary data, so the searches below cannot match bytes of the mesh by chance.
    const QByteArray header = ply.left(ply.indexOf("end_header\n"));
    EXPECT_TRUE(header.contains("property uchar red\nproperty uchar green\nproperty uchar blue\n"))
        << header.toStdString();
    EXPECT_FALSE(header.contains("float red")) << header.toStdString();
    EXPECT_TRUE(header.startsWith("ply\nformat binary_little_endian 1.0\n"));

    // The tower stands along the scene's z: along +Y in the OBJ file.
    const char* obj = "сцена с пробелом.obj";
    ASSERT_TRUE(io::export_scene(scene, path(obj)).ok);
    // The PLY file from above, the OBJ file and its library: a fourth would be something the
    // export left behind.
    EXPECT_EQ(files().size(), 3) << files().join(' ').toStdString();
    EXPECT_TRUE(read(obj).contains("\nmtllib сцена с пробелом.mtl\n"));
    EXPECT_TRUE(QFile::exists(path("сцена с пробелом.mtl")));
    Assimp::Importer importer;
    const aiScene* s = importer.ReadFile(QFile::encodeName(path(obj)).toStdString(), 0);
    ASSERT_NE(s, nullptr) << importer.GetErrorString();
    double lo_y = INFINITY, hi_y = -INFINITY, lo_z = INFINITY, hi_z = -INFINITY;
    for (unsigned m = 0; m < s->mNumMeshes; ++m)
        for (unsigned v = 0; v < s->mMeshes[m]->mNumVertices; ++v) {
            lo_y = std::min(lo_y, double{s->mMeshes[m]->mVertices[v].y});
            hi_y = std::max(hi_y, double{s->mMeshes[m]->mVertices[v].y});
            lo_z = std::min(lo_z, double{s->mMeshes[m]->mVertices[v].z});
            hi_z = std::max(hi_z, double{s->mMeshes[m]->mVertices[v].z});
        }
    double scene_lo = INFINITY, scene_hi = -INFINITY;
    // The expected extent comes from the meshes before export, along the scene's z, and is
    // compared with the file's y.
    for (std::size_t i = 0; i < scene.size(); ++i)
        for (const TVec3f& p : export_mesh(scene[i], i + 1).positions)
            scene_lo = std::min(scene_lo, double{p.z}), scene_hi = std::max(scene_hi, double{p.z});
    EXPECT_NEAR(lo_y, scene_lo, 1e-4);
    EXPECT_NEAR(hi_y, scene_hi, 1e-4);
    // Holds whatever the exact numbers are: the default scene is taller than it is deep, so
    // swapped axes turn the comparison round.
    EXPECT_GT(hi_y - lo_y, hi_z - lo_z) << "the tower lies on its side";
    // Every material found in the library: none left at the reader's default.
    for (unsigned m = 0; m < s->mNumMaterials; ++m) {
        aiString name;
        s->mMaterials[m]->Get(AI_MATKEY_NAME, name);
        // The reader may add its default material to the list, so that one is skipped here and the
        // count below is a lower bound.
        if (std::string(name.C_Str()) == AI_DEFAULT_MATERIAL_NAME)
            continue;
        // Searching backwards from position 0 can match only at the start, which makes this a test
        // for the prefix.
        EXPECT_EQ(std::string(name.C_Str()).rfind("element_", 0), 0u) << name.C_Str();
    }
    EXPECT_GE(s->mNumMaterials, scene.size());
}

TEST_F(Export, OneSceneUnitIsAMillimetreUnlessToldOtherwiseInEveryFormat)
{
    Scene scene;
    create_list(scene);
    double height = 0;  // the scene's extent along its z
    {
        double lo = INFINITY, hi = -INFINITY;
        for (std::size_t i = 0; i < scene.size(); ++i)
            for (const TVec3f& p : export_mesh(scene[i], i + 1).positions)
                lo = std::min(lo, double{p.z}), hi = std::max(hi, double{p.z});
        height = hi - lo;
    }
    struct Case {
        const char* file;
        ExportUnit unit;
        // Worked out from the scene's height, with glTF always in metres: a unit of one centimetre
        // multiplies by 10 in OBJ but divides by 100 in glTF.
        double file_height;  // in the file's own numbers
    };
    const Case cases[] = {
        {"mm.glb", ExportUnit::Millimetre, height / 1000},
        {"cm.glb", ExportUnit::Centimetre, height / 100},
        {"m.glb", ExportUnit::Metre, height},
        {"mm.stl", ExportUnit::Millimetre, height},
        {"cm.obj", ExportUnit::Centimetre, height * 10},
        {"m.ply", ExportUnit::Metre, height * 1000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        ASSERT_TRUE(io::export_scene(scene, path(c.file), c.unit).ok);
        Assimp::Importer importer;
        const aiScene* s = importer.ReadFile(path(c.file).toStdString(), 0);
        ASSERT_NE(s, nullptr) << importer.GetErrorString();
        // The height lies along y in the two formats that are turned and along z in the others.
        const bool y_up = QString::fromUtf8(c.file).endsWith(".glb") || QString::fromUtf8(c.file).endsWith(".obj");
        double lo = INFINITY, hi = -INFINITY;
        for (unsigned m = 0; m < s->mNumMeshes; ++m)
            for (unsigned v = 0; v < s->mMeshes[m]->mNumVertices; ++v) {
                const aiVector3D& p = s->mMeshes[m]->mVertices[v];
                lo = std::min(lo, double{y_up ? p.y : p.z});
                hi = std::max(hi, double{y_up ? p.y : p.z});
            }
        // Relative to the height, as the expected values differ by a factor of a million between
        // the smallest and the largest case.
        EXPECT_NEAR(hi - lo, c.file_height, 1e-5 * c.file_height);
    }
    EXPECT_EQ(io::export_unit(QStringLiteral("cm")), ExportUnit::Centimetre);
    // An unknown unit name gives no value at all, rather than falling back to millimetres.
    EXPECT_FALSE(io::export_unit(QStringLiteral("inch")));
}

TEST_F(Export, TheFormatFollowsTheExtensionAndAnotherOneWritesNothing)
{
    Scene scene;
    create_list(scene);
    // Upper and lower case in the extension make no difference.
    for (const char* name : {"a.GLB", "b.Stl", "c.obj", "d.ply", "e.3MF"})
        EXPECT_TRUE(io::export_format(QString::fromUtf8(name))) << name;
    // Only the last extension counts, so h.obj.txt is refused; so are text glTF and a name with no
    // extension.
    for (const char* name : {"e.fbx", "f.gltf", "g", "h.obj.txt"}) {
        SCOPED_TRACE(name);
        EXPECT_FALSE(io::export_format(QString::fromUtf8(name)));
        const io::ExportResult result = io::export_scene(scene, path(name));
        EXPECT_FALSE(result.ok);
        EXPECT_FALSE(result.reason.isEmpty());
    }
    // A scene of lines alone has no surface to write, in any format.
    Scene lines;
    lines.add(support::element(kind_segment, {0, 0, 0}, {0, 0, 7}, 0, 0));
    for (const FormatCase& c : kFormats) {
        SCOPED_TRACE(c.file);
        const io::ExportResult result = io::export_scene(lines, path(c.file));
        EXPECT_FALSE(result.ok);
        EXPECT_EQ(result.reason.toStdString(), "в сцене нет ни одной поверхности");
    }
    // Checked once at the end for all the refusals above: neither a wrong extension nor a scene
    // without surfaces may leave a file.
    EXPECT_TRUE(files().isEmpty()) << files().join(' ').toStdString();
}

TEST_F(Export, AFailedWriteLeavesTheOldFilesAsTheyWereAndNoOthers)
{
    // A full disk, small enough for the material library and too small for the OBJ file beside it.
    Scene scene;
    create_list(scene);
    const QByteArray old_obj("old obj\n"), old_mtl("old mtl\n");
    auto put = [&](const char* name, const QByteArray& bytes) {
        QFile f(path(name));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    };
    auto read = [&](const char* name) {
        QFile f(path(name));
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("(missing)");
    };
    struct Case {
        const char* name;
        bool old_files;
    };
    for (const Case& c : {Case{"fresh", false}, Case{"over old files", true}}) {
        SCOPED_TRACE(c.name);
        // Clears what the previous round left, so the case without old files really starts empty.
        for (const QString& f : files()) QFile::remove(path(f.toUtf8().constData()));
        if (c.old_files) {
            put("scene.obj", old_obj);
            put("scene.mtl", old_mtl);
        }
        // By default this signal ends the process when a write passes the limit; ignored, the
        // write fails with an error the exporter can report.
        const auto old_handler = std::signal(SIGXFSZ, SIG_IGN);
        rlimit old_limit{};
        getrlimit(RLIMIT_FSIZE, &old_limit);
        // Only the soft limit goes down, to 65536 bytes. The hard limit stays, and that is what
        // lets an ordinary user raise the soft one again below.
        const rlimit limit{64 * 1024, old_limit.rlim_max};
        setrlimit(RLIMIT_FSIZE, &limit);
        const io::ExportResult result = io::export_scene(scene, path("scene.obj"));
        // Limit and handler are put back before any expectation runs, so the rest of the test
        // program writes under its usual conditions.
        setrlimit(RLIMIT_FSIZE, &old_limit);
        std::signal(SIGXFSZ, old_handler);

        EXPECT_FALSE(result.ok);
        EXPECT_FALSE(result.reason.isEmpty());
        if (c.old_files) {
            EXPECT_EQ(read("scene.obj"), old_obj);
            EXPECT_EQ(read("scene.mtl"), old_mtl);
            // Exactly the two old files: their contents are unchanged, and no temporary file
            // stands beside them.
            EXPECT_EQ(files().size(), 2) << files().join(' ').toStdString();
        } else {
            EXPECT_TRUE(files().isEmpty()) << files().join(' ').toStdString();
        }
    }
}

TEST_F(Export, ACancelStopsItAndWritesNothing)
{
    Scene scene;
    support::grown_scene(scene, 40, 3);
    for (const FormatCase& c : kFormats)
        for (const double at : {0.0, 0.25, 0.6, 1.0}) {
            SCOPED_TRACE(std::string(c.file) + " at " + std::to_string(at));
            // Below any progress value, so a first report of 0 still counts as not going
            // backwards.
            double last = -1;
            bool monotonic = true;
            const io::ExportResult result =
                io::export_scene(scene, path(c.file), ExportUnit::Millimetre, [&](double done) {
                    monotonic = monotonic && done >= last && done <= 1;
                    last = done;
                    // Returning false asks for the cancel. With 0.0 that is the first report; with
                    // 1.0 it is the report of completion, so even that one has to come before any
                    // file is in place.
                    return done < at;
                });
            EXPECT_TRUE(result.cancelled);
            EXPECT_FALSE(result.ok);
            EXPECT_TRUE(monotonic);
            EXPECT_TRUE(files().isEmpty());
        }
}

TEST_F(Export, KhronosValidatorFindsNoErrorsAndNoWarningsInGltf)
{
#ifdef DEMO_SANITIZED
    // The validator reads the files; the writing is checked for memory faults by the read-back test.
    GTEST_SKIP() << "the plain build runs the validator";
#endif
    const QString validator = QStringLiteral(GLTF_VALIDATOR_DIR);
    ASSERT_TRUE(QFile::exists(validator + QStringLiteral("/package.json")))
        << "the glTF validator is not installed in " << validator.toStdString() << " (make test-deps installs it)";
    struct Case {
        const char* file;
        std::size_t elements;  // 0: the default scene
    };
    // All files are written first and handed to a single run of node, which reports on them
    // together.
    QStringList written;
    for (const Case& c : {Case{"default.glb", 0}, Case{"grown-60.glb", 60}, Case{"grown-200.glb", 200}}) {
        Scene scene;
        if (c.elements == 0)
            create_list(scene);
        else
            grown(scene, c.elements);
        ASSERT_TRUE(io::export_scene(scene, path(c.file)).ok) << c.file;
        written << path(c.file);
    }
    QProcess node;
    node.start(QStringLiteral("node"),
               QStringList{QStringLiteral(EXPORT_TEST_DIR "/validate_gltf.mjs"), validator} + written);
    // Two minutes, in milliseconds. The wait also returns false when node could not be started.
    ASSERT_TRUE(node.waitForFinished(120000)) << "node did not finish";
    ASSERT_EQ(node.exitCode(), 0) << node.readAllStandardError().toStdString();
    // Output that is not valid JSON gives an empty array, which the comparison of sizes below
    // turns into a failure.
    const QJsonArray reports = QJsonDocument::fromJson(node.readAllStandardOutput()).array();
    ASSERT_EQ(reports.size(), written.size());
    for (const QJsonValue& value : reports) {
        const QJsonObject report = value.toObject();
        const QJsonObject issues = report[QStringLiteral("issues")].toObject();
        SCOPED_TRACE(report[QStringLiteral("file")].toString().toStdString());
        // The default of -1 makes a report without this field fail, where a default of 0 would
        // pass it as free of errors.
        EXPECT_EQ(issues[QStringLiteral("numErrors")].toInt(-1), 0);
        EXPECT_EQ(issues[QStringLiteral("numWarnings")].toInt(-1), 0);
        for (const QJsonValue& m : issues[QStringLiteral("messages")].toArray()) {
            const QJsonObject message = m.toObject();
            // The validator numbers errors 0 and warnings 1; higher numbers are hints and are let
            // through. Printing the message shows what the counts above only number.
            if (message[QStringLiteral("severity")].toInt() <= 1)
                ADD_FAILURE() << QJsonDocument(message).toJson(QJsonDocument::Compact).toStdString();
        }
    }
}

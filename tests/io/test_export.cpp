// Every export read back by Assimp's own importers: the scene's triangles, bounds and surface area,
// each element's colour where the format carries one, glTF's +Y up and linear colours; the Khronos
// validator on glTF files; and a failed write that leaves nothing behind.
#include "core/export_mesh.h"
#include "io/export.h"
#include "scene_builder.h"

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

#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <csignal>
#include <limits>
#include <map>

using namespace core;
using io::ExportFormat;

namespace {

struct Box {
    TVec3d lo{INFINITY, INFINITY, INFINITY}, hi{-INFINITY, -INFINITY, -INFINITY};
    void add(TVec3d p)
    {
        lo = {std::min(lo.x, p.x), std::min(lo.y, p.y), std::min(lo.z, p.z)};
        hi = {std::max(hi.x, p.x), std::max(hi.y, p.y), std::max(hi.z, p.z)};
    }
};

// What a file of the scene must hold, from the scene itself.
struct Expected {
    std::size_t triangles = 0;
    Box box;
    double area = 0;
    std::map<std::string, TVec3f> colours;  // by mesh name
    std::vector<TVec3f> triangle_colours;   // in list order
};

Expected expected_of(const Scene& scene)
{
    Expected x;
    for (std::size_t i = 0; i < scene.size(); ++i) {
        const ExportMesh m = export_mesh(scene[i], i + 1);
        if (m.triangles() == 0)
            continue;
        x.triangles += m.triangles();
        for (std::size_t t = 0; t < m.triangles(); ++t)
            x.area += triangle_area(m.positions[3 * t], m.positions[3 * t + 1], m.positions[3 * t + 2]);
        for (const TVec3f& p : m.positions) x.box.add(widen(p));
        // The element's own colour, selected or not.
        const TElement& e = scene[i];
        const TVec3f own{static_cast<float>(e.red.value()), static_cast<float>(e.green.value()),
                         static_cast<float>(e.blue.value())};
        x.colours[export_material_name(m.place)] = own;
        x.triangle_colours.insert(x.triangle_colours.end(), m.triangles(), own);
    }
    return x;
}

float linear(float c)
{
    return c <= 0.04045f ? c / 12.92f : static_cast<float>(std::pow((c + 0.055) / 1.055, 2.4));
}

// What a file read back holds, in the scene's axes (glTF's +Y up turned back to +Z up).
struct ReadBack {
    std::size_t triangles = 0;
    Box box;
    double area = 0;
    double worst_normal = 0;  // the largest distance of a normal's length from 1
};

TVec3d scene_axes(const aiVector3D& v, ExportFormat f)
{
    return f == ExportFormat::Glb ? TVec3d{v.x, -v.z, v.y} : TVec3d{v.x, v.y, v.z};
}

ReadBack read_back(const aiScene& s, ExportFormat f)
{
    ReadBack r;
    for (unsigned m = 0; m < s.mNumMeshes; ++m) {
        const aiMesh& mesh = *s.mMeshes[m];
        for (unsigned k = 0; k < mesh.mNumFaces; ++k) {
            const aiFace& face = mesh.mFaces[k];
            if (face.mNumIndices != 3)
                continue;
            ++r.triangles;
            const TVec3d a = scene_axes(mesh.mVertices[face.mIndices[0]], f);
            const TVec3d b = scene_axes(mesh.mVertices[face.mIndices[1]], f);
            const TVec3d c = scene_axes(mesh.mVertices[face.mIndices[2]], f);
            r.area += length(cross(b - a, c - a)) / 2;
            r.box.add(a), r.box.add(b), r.box.add(c);
            for (unsigned i = 0; i < 3 && mesh.mNormals; ++i)
                r.worst_normal =
                    std::max(r.worst_normal, std::fabs(length(scene_axes(mesh.mNormals[face.mIndices[i]], f)) - 1));
        }
    }
    return r;
}

void expect_same_box(const Box& got, const Box& want)
{
    // Printed decimals (OBJ) keep about nine digits; single precision about seven.
    const double tol = 1e-6 * std::max({std::fabs(want.lo.x), std::fabs(want.lo.y), std::fabs(want.lo.z),
                                        std::fabs(want.hi.x), std::fabs(want.hi.y), std::fabs(want.hi.z)});
    EXPECT_NEAR(got.lo.x, want.lo.x, tol);
    EXPECT_NEAR(got.lo.y, want.lo.y, tol);
    EXPECT_NEAR(got.lo.z, want.lo.z, tol);
    EXPECT_NEAR(got.hi.x, want.hi.x, tol);
    EXPECT_NEAR(got.hi.y, want.hi.y, tol);
    EXPECT_NEAR(got.hi.z, want.hi.z, tol);
}

void expect_colour(const aiColor4D& got, const TVec3f& want, float tol)
{
    EXPECT_NEAR(got.r, want.x, tol);
    EXPECT_NEAR(got.g, want.y, tol);
    EXPECT_NEAR(got.b, want.z, tol);
}

// The grown scene of the tests: random growth, one element selected, one segment and one element
// with no surface among them.
void grown(Scene& scene, std::size_t n)
{
    support::grown_scene(scene, n, 5);
    scene[n / 2].active = true;
    scene.add(support::element(kind_segment, {0, 0, 0}, {0, 0, 7}, 0, 0));
    scene.add(support::element(kind_hemisphere, {0, 0, 0}, {0, 3, 0}, 0, 0));
}

struct FormatCase {
    const char* file;
    ExportFormat format;
};
constexpr FormatCase kFormats[] = {{"scene.glb", ExportFormat::Glb},
                                   {"scene.stl", ExportFormat::Stl},
                                   {"scene.obj", ExportFormat::Obj},
                                   {"scene.ply", ExportFormat::Ply}};

class Export : public ::testing::Test {
protected:
    QString path(const char* name) const { return dir_.filePath(QString::fromUtf8(name)); }
    QStringList files() const { return QDir(dir_.path()).entryList(QDir::Files | QDir::Hidden); }

    QTemporaryDir dir_;
};

}  // namespace

TEST_F(Export, EveryFormatReadsBackAsTheSceneWithItsColours)
{
    Scene small, large;
    create_list(small);
    grown(large, 120);
    for (const Scene* scene : {&small, &large}) {
        const Expected want = expected_of(*scene);
        for (const FormatCase& c : kFormats) {
            SCOPED_TRACE(std::string(c.file) + " of " + std::to_string(scene->size()) + " elements");
            const io::ExportResult result = io::export_scene(*scene, path(c.file));
            ASSERT_TRUE(result.ok) << result.reason.toStdString();

            Assimp::Importer importer;
            const aiScene* s = importer.ReadFile(path(c.file).toStdString(), 0);
            ASSERT_NE(s, nullptr) << importer.GetErrorString();
            const ReadBack got = read_back(*s, c.format);
            EXPECT_EQ(got.triangles, want.triangles);
            EXPECT_NEAR(got.area, want.area, 1e-5 * want.area);
            expect_same_box(got.box, want.box);
            EXPECT_LT(got.worst_normal, 1e-6);

            switch (c.format) {
                case ExportFormat::Glb:
                case ExportFormat::Obj: {
                    // One mesh an element, named after its place, its material in its colour: linear
                    // in glTF, as shown in OBJ.
                    std::map<std::string, TVec3f> seen;
                    for (unsigned m = 0; m < s->mNumMeshes; ++m) {
                        const aiMesh& mesh = *s->mMeshes[m];
                        aiColor4D colour;
                        ASSERT_EQ(s->mMaterials[mesh.mMaterialIndex]->Get(AI_MATKEY_COLOR_DIFFUSE, colour),
                                  aiReturn_SUCCESS);
                        seen[mesh.mName.C_Str()] = {colour.r, colour.g, colour.b};
                    }
                    ASSERT_EQ(seen.size(), want.colours.size());
                    for (const auto& [name, colour] : want.colours) {
                        SCOPED_TRACE(name);
                        ASSERT_TRUE(seen.count(name));
                        const TVec3f w = c.format == ExportFormat::Glb
                                             ? TVec3f{linear(colour.x), linear(colour.y), linear(colour.z)}
                                             : colour;
                        expect_colour({seen[name].x, seen[name].y, seen[name].z, 1}, w, 1e-6f);
                    }
                    break;
                }
                case ExportFormat::Ply: {
                    // Colours by vertex in 8 bits, the triangles in list order.
                    std::size_t t = 0;
                    for (unsigned m = 0; m < s->mNumMeshes; ++m) {
                        const aiMesh& mesh = *s->mMeshes[m];
                        ASSERT_TRUE(mesh.HasVertexColors(0));
                        for (unsigned k = 0; k < mesh.mNumFaces && t < want.triangle_colours.size(); ++k, ++t)
                            for (unsigned i = 0; i < 3; ++i)
                                expect_colour(mesh.mColors[0][mesh.mFaces[k].mIndices[i]], want.triangle_colours[t],
                                              0.5f / 255 + 1e-6f);
                    }
                    break;
                }
                case ExportFormat::Stl: break;  // binary STL has no colours
            }
        }
    }
}

TEST_F(Export, TheFormatFollowsTheExtensionAndAnotherOneWritesNothing)
{
    Scene scene;
    create_list(scene);
    for (const char* name : {"a.GLB", "b.Stl", "c.obj", "d.ply"})
        EXPECT_TRUE(io::export_format(QString::fromUtf8(name))) << name;
    for (const char* name : {"e.3mf", "f.gltf", "g", "h.obj.txt"}) {
        SCOPED_TRACE(name);
        EXPECT_FALSE(io::export_format(QString::fromUtf8(name)));
        const io::ExportResult result = io::export_scene(scene, path(name));
        EXPECT_FALSE(result.ok);
        EXPECT_FALSE(result.reason.isEmpty());
    }
    EXPECT_TRUE(files().isEmpty()) << files().join(' ').toStdString();
}

TEST_F(Export, ObjNamesItsMaterialLibraryBesideItInOneWord)
{
    Scene scene;
    create_list(scene);
    const QString obj = path("мой файл\tс #знаком.obj");
    ASSERT_TRUE(io::export_scene(scene, obj).ok);
    QFile file(obj);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray text = file.readAll();
    EXPECT_TRUE(text.contains("\nmtllib мой_файл_с__знаком.mtl\n")) << text.left(200).toStdString();
    EXPECT_TRUE(QFile::exists(path("мой_файл_с__знаком.mtl")));
    EXPECT_EQ(files().size(), 2);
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
        for (const QString& f : files()) QFile::remove(path(f.toUtf8().constData()));
        if (c.old_files) {
            put("scene.obj", old_obj);
            put("scene.mtl", old_mtl);
        }
        const auto old_handler = std::signal(SIGXFSZ, SIG_IGN);
        rlimit old_limit{};
        getrlimit(RLIMIT_FSIZE, &old_limit);
        const rlimit limit{64 * 1024, old_limit.rlim_max};
        setrlimit(RLIMIT_FSIZE, &limit);
        const io::ExportResult result = io::export_scene(scene, path("scene.obj"));
        setrlimit(RLIMIT_FSIZE, &old_limit);
        std::signal(SIGXFSZ, old_handler);

        EXPECT_FALSE(result.ok);
        EXPECT_FALSE(result.reason.isEmpty());
        if (c.old_files) {
            EXPECT_EQ(read("scene.obj"), old_obj);
            EXPECT_EQ(read("scene.mtl"), old_mtl);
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
    for (const double at : {0.0, 0.25, 0.6, 1.0}) {
        SCOPED_TRACE(at);
        double last = -1;
        bool monotonic = true;
        const io::ExportResult result = io::export_scene(scene, path("scene.glb"), [&](double done) {
            monotonic = monotonic && done >= last && done <= 1;
            last = done;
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
    ASSERT_TRUE(node.waitForFinished(120000)) << "node did not finish";
    ASSERT_EQ(node.exitCode(), 0) << node.readAllStandardError().toStdString();
    const QJsonArray reports = QJsonDocument::fromJson(node.readAllStandardOutput()).array();
    ASSERT_EQ(reports.size(), written.size());
    for (const QJsonValue& value : reports) {
        const QJsonObject report = value.toObject();
        const QJsonObject issues = report[QStringLiteral("issues")].toObject();
        SCOPED_TRACE(report[QStringLiteral("file")].toString().toStdString());
        EXPECT_EQ(issues[QStringLiteral("numErrors")].toInt(-1), 0);
        EXPECT_EQ(issues[QStringLiteral("numWarnings")].toInt(-1), 0);
        for (const QJsonValue& m : issues[QStringLiteral("messages")].toArray()) {
            const QJsonObject message = m.toObject();
            if (message[QStringLiteral("severity")].toInt() <= 1)
                ADD_FAILURE() << QJsonDocument(message).toJson(QJsonDocument::Compact).toStdString();
        }
    }
}

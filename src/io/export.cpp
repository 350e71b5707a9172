// Assimp wants a scene whose every part comes from new (its destructor frees them), each mesh with
// its primitive types set, at least one material and a root node; Export copies it, so we keep and
// free our own (a mesh's face indices in one block, see release_borrowed_indices). Each element gets a node of its own:
// the glTF writer merges the meshes of one node into one glTF mesh, and the name of an element's mesh would be lost.
//
// Per format: glTF is +Y up with linear colour factors, so its positions and normals turn the
// scene's +Z onto +Y and its colours leave sRGB; COLOR_0 would multiply the material's colour there,
// so glTF gets no vertex colours. PLY carries its colours per vertex; OBJ in the material library;
// binary STL has none.
#include "io/export.h"

#include "core/export_mesh.h"
#include "io/safe_write.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <assimp/material.h>
#include <assimp/scene.h>
#include <assimp/Exporter.hpp>
#include <assimp/ProgressHandler.hpp>

#include <malloc.h>

#include <algorithm>
#include <cmath>

namespace io {

namespace {

// A mesh's face indices sit in one block, which its first face owns; the other faces point into
// it and let go before the mesh is freed, since an aiFace frees its own indices. Separate arrays
// cost an allocation and a heap header for each of a scene's million and more triangles.
void release_borrowed_indices(aiMesh& mesh)
{
    for (unsigned f = 1; f < mesh.mNumFaces; ++f) mesh.mFaces[f].mIndices = nullptr;
}

void delete_mesh(aiMesh* mesh)
{
    release_borrowed_indices(*mesh);
    delete mesh;
}

}  // namespace

struct PreparedExport::Data {
    ExportFormat format = ExportFormat::Glb;
    std::size_t triangles = 0;
    std::unique_ptr<aiScene> scene;

    Data() = default;
    Data(const Data&) = delete;
    Data& operator=(const Data&) = delete;
    ~Data()
    {
        if (scene)
            for (unsigned m = 0; m < scene->mNumMeshes; ++m) release_borrowed_indices(*scene->mMeshes[m]);
    }
};

PreparedExport::PreparedExport(std::unique_ptr<Data> data) : data_(std::move(data)) {}
PreparedExport::~PreparedExport() = default;

ExportFormat PreparedExport::format() const
{
    return data_->format;
}

std::size_t PreparedExport::triangles() const
{
    return data_->triangles;
}

namespace {

const char* assimp_id(ExportFormat format)
{
    switch (format) {
        case ExportFormat::Glb: return "glb2";
        case ExportFormat::Stl: return "stlb";
        case ExportFormat::Obj: return "obj";
        case ExportFormat::Ply: return "plyb";
    }
    return "";
}

// Colours as OpenGL draws them: clamped to 0 to 1.
float clamped(float c)
{
    return std::clamp(c, 0.0f, 1.0f);
}

float srgb_to_linear(float c)
{
    return c <= 0.04045f ? c / 12.92f : static_cast<float>(std::pow((c + 0.055) / 1.055, 2.4));
}

// glTF's +Y up: the scene's z becomes y, its y becomes -z (a right-handed turn about x).
aiVector3D to_file_axes(const core::TVec3f& v, ExportFormat format)
{
    return format == ExportFormat::Glb ? aiVector3D(v.x, v.z, -v.y) : aiVector3D(v.x, v.y, v.z);
}

aiMaterial* make_material(const core::ExportMesh& mesh, ExportFormat format)
{
    auto* material = new aiMaterial;
    const aiString name(core::export_material_name(mesh.place));
    material->AddProperty(&name, AI_MATKEY_NAME);
    aiColor4D c(clamped(mesh.colour.x), clamped(mesh.colour.y), clamped(mesh.colour.z), 1);
    if (format == ExportFormat::Glb)
        c = aiColor4D(srgb_to_linear(c.r), srgb_to_linear(c.g), srgb_to_linear(c.b), 1);
    material->AddProperty(&c, 1, AI_MATKEY_COLOR_DIFFUSE);
    const float metallic = 0;
    material->AddProperty(&metallic, 1, AI_MATKEY_METALLIC_FACTOR);
    return material;
}

aiMesh* make_mesh(const core::ExportMesh& mesh, unsigned material, ExportFormat format)
{
    auto* out = new aiMesh;
    out->mName = aiString(core::export_material_name(mesh.place));
    out->mPrimitiveTypes = aiPrimitiveType_TRIANGLE;
    out->mMaterialIndex = material;
    const auto n = static_cast<unsigned>(mesh.positions.size());
    out->mNumVertices = n;
    out->mVertices = new aiVector3D[n];
    out->mNormals = new aiVector3D[n];
    for (unsigned i = 0; i < n; ++i) {
        out->mVertices[i] = to_file_axes(mesh.positions[i], format);
        out->mNormals[i] = to_file_axes(mesh.normals[i], format);
    }
    if (format == ExportFormat::Ply) {
        const aiColor4D c(clamped(mesh.colour.x), clamped(mesh.colour.y), clamped(mesh.colour.z), 1);
        out->mColors[0] = new aiColor4D[n];
        std::fill_n(out->mColors[0], n, c);
    }
    out->mNumFaces = static_cast<unsigned>(mesh.triangles());
    out->mFaces = new aiFace[out->mNumFaces];
    auto* indices = new unsigned[mesh.indices.size()];
    std::copy(mesh.indices.begin(), mesh.indices.end(), indices);
    for (unsigned f = 0; f < out->mNumFaces; ++f) {
        out->mFaces[f].mNumIndices = 3;
        out->mFaces[f].mIndices = indices + 3 * f;
    }
    return out;
}

// Hands Assimp's steps on as the second half of the progress, and remembers a cancel: Assimp 5.2
// goes on to the end whatever Update returns.
class StepProgress final : public Assimp::ProgressHandler {
public:
    explicit StepProgress(const ExportProgress& progress) : progress_(progress) {}
    bool Update(float done) override
    {
        if (progress_ && !progress_(0.5 + std::clamp(static_cast<double>(done), 0.0, 0.5)))
            cancelled_ = true;
        return !cancelled_;
    }
    bool cancelled() const { return cancelled_; }

private:
    const ExportProgress& progress_;
    bool cancelled_ = false;
};

// Assimp's OBJ writer names its material library after the blob it writes into; ours sits beside
// the file under the name we chose.
bool name_material_library(QByteArray& obj, const QString& materials_name)
{
    static const QByteArray placeholder = QByteArrayLiteral("mtllib $blobfile.mtl\n");
    const qsizetype at = obj.indexOf(placeholder);
    if (at < 0)
        return false;
    obj.replace(at, placeholder.size(), "mtllib " + materials_name.toUtf8() + '\n');
    return true;
}

// Assimp 5.2's binary PLY writer declares its colours uchar and writes them as four floats each, so
// no reader could find the vertices after the first. When the body has the float layout, the
// header is made to say so (the colours stay 0 to 1); a writer that writes uchar is left alone.
bool declare_float_colours(QByteArray& ply, std::size_t triangles)
{
    static const QByteArray uchar_colours =
        QByteArrayLiteral("property uchar red\nproperty uchar green\nproperty uchar blue\nproperty uchar alpha\n");
    static const QByteArray float_colours =
        QByteArrayLiteral("property float red\nproperty float green\nproperty float blue\nproperty float alpha\n");
    static const QByteArray end = QByteArrayLiteral("end_header\n");
    const qsizetype header = ply.indexOf(end);
    const qsizetype colours = ply.indexOf(uchar_colours);
    if (header < 0 || colours < 0 || colours > header)
        return false;
    const auto body = static_cast<std::size_t>(ply.size() - header - end.size());
    const std::size_t vertices = 3 * triangles, faces = triangles, face_size = 1 + 3 * 4, position_normal = 6 * 4;
    if (body == vertices * (position_normal + 4) + faces * face_size)
        return true;  // uchar as declared
    if (body != vertices * (position_normal + 4 * 4) + faces * face_size)
        return false;
    ply.replace(colours, uchar_colours.size(), float_colours);
    return true;
}

// Assimp's glTF writer regrows its buffer to the exact size at every mesh it adds. Above the mmap
// threshold every regrowth maps fresh pages and unmaps the old ones, and a fresh page costs
// microseconds to fault in on some machines: the 1,000-element scene took minutes. Held in the heap
// instead, the freed buffers are reused. Only the main arena can hold them, so this serves a caller
// on the main thread; the setting is glibc's default again afterwards.
class LargeBuffersInHeap {
public:
    LargeBuffersInHeap() { mallopt(M_MMAP_MAX, 0); }
    ~LargeBuffersInHeap() { mallopt(M_MMAP_MAX, kDefaultMmapMax); }
    LargeBuffersInHeap(const LargeBuffersInHeap&) = delete;
    LargeBuffersInHeap& operator=(const LargeBuffersInHeap&) = delete;

private:
    static constexpr int kDefaultMmapMax = 65536;
};

ExportResult failure(QString reason)
{
    return {false, false, std::move(reason)};
}

ExportResult cancelled()
{
    return {false, true, {}};
}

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
    return std::nullopt;
}

std::unique_ptr<PreparedExport> prepare_export(const core::Scene& scene, ExportFormat format,
                                               const ExportProgress& progress, ExportResult& result)
{
    result = {true, false, {}};
    std::vector<aiMesh*> meshes;
    std::vector<aiMaterial*> materials;
    auto data = std::make_unique<PreparedExport::Data>();
    data->format = format;
    data->scene = std::make_unique<aiScene>();
    aiScene& out = *data->scene;
    // The scene owns what it points to from here; parts made before a cancel are freed with it.
    out.mRootNode = new aiNode("scene");

    const std::size_t n = scene.size();
    std::vector<aiNode*> nodes;
    for (std::size_t i = 0; i < n; ++i) {
        if (progress && !progress(0.5 * static_cast<double>(i) / static_cast<double>(n))) {
            for (aiMesh* m : meshes) delete_mesh(m);
            for (aiMaterial* m : materials) delete m;
            for (aiNode* node : nodes) delete node;
            result = cancelled();
            return nullptr;
        }
        const core::ExportMesh mesh = core::export_mesh(scene[i], i + 1);
        if (mesh.positions.empty())
            continue;
        data->triangles += mesh.triangles();
        auto* node = new aiNode(core::export_material_name(mesh.place));
        node->mParent = out.mRootNode;
        node->mNumMeshes = 1;
        node->mMeshes = new unsigned[1]{static_cast<unsigned>(meshes.size())};
        nodes.push_back(node);
        materials.push_back(make_material(mesh, format));
        meshes.push_back(make_mesh(mesh, static_cast<unsigned>(materials.size() - 1), format));
    }
    if (meshes.empty()) {
        result = failure(QStringLiteral("в сцене нет ни одной поверхности"));
        return nullptr;
    }

    out.mNumMeshes = static_cast<unsigned>(meshes.size());
    out.mMeshes = new aiMesh*[meshes.size()];
    std::copy(meshes.begin(), meshes.end(), out.mMeshes);
    out.mNumMaterials = static_cast<unsigned>(materials.size());
    out.mMaterials = new aiMaterial*[materials.size()];
    std::copy(materials.begin(), materials.end(), out.mMaterials);
    out.mRootNode->addChildren(static_cast<unsigned>(nodes.size()), nodes.data());
    return std::make_unique<PreparedExport>(std::move(data));
}

ExportResult encode_export(const PreparedExport& prepared, const QString& materials_name, ExportFiles& files,
                           const ExportProgress& progress)
{
    files = {};
    Assimp::Exporter exporter;
    StepProgress steps(progress);
    exporter.SetProgressHandler(&steps);
    const aiExportDataBlob* blob = exporter.ExportToBlob(prepared.data().scene.get(), assimp_id(prepared.format()));
    exporter.SetProgressHandler(nullptr);
    if (steps.cancelled())
        return cancelled();
    if (!blob)
        return failure(QStringLiteral("библиотека Assimp не смогла записать файл (%1)")
                           .arg(QString::fromUtf8(exporter.GetErrorString())));
    files.main = QByteArray(static_cast<const char*>(blob->data), static_cast<qsizetype>(blob->size));
    if (prepared.format() == ExportFormat::Ply && !declare_float_colours(files.main, prepared.triangles()))
        return failure(QStringLiteral("библиотека Assimp записала файл PLY, который не описывает свои данные"));
    if (prepared.format() == ExportFormat::Obj) {
        if (!blob->next || !name_material_library(files.main, materials_name))
            return failure(QStringLiteral("библиотека Assimp не записала библиотеку материалов"));
        files.materials =
            QByteArray(static_cast<const char*>(blob->next->data), static_cast<qsizetype>(blob->next->size));
    }
    return {true, false, {}};
}

QString materials_path(const QString& obj_path)
{
    const QFileInfo obj(obj_path);
    QString base = obj.completeBaseName();
    for (QChar& c : base)
        if (c.isSpace() || c.category() == QChar::Other_Control || c == u'#')
            c = u'_';
    return obj.dir().filePath(base + QStringLiteral(".mtl"));
}

ExportResult write_export(const QString& path, ExportFormat format, const ExportFiles& files)
{
    if (format != ExportFormat::Obj) {
        const WriteResult written = write_file_safely(path, files.main);
        return written ? ExportResult{true, false, {}} : failure(written.reason);
    }
    // The material library first: an OBJ file never names one that is not there.
    const QString library = materials_path(path);
    QFile old_library(library);
    const bool had_library = QFileInfo(library).isFile();
    QByteArray old_bytes;
    if (had_library) {
        if (!old_library.open(QIODevice::ReadOnly))
            return failure(QStringLiteral("не удалось прочитать прежний файл «%1»").arg(QFileInfo(library).fileName()));
        old_bytes = old_library.readAll();
        old_library.close();
    }
    if (const WriteResult written = write_file_safely(library, files.materials); !written)
        return failure(written.reason);
    if (const WriteResult written = write_file_safely(path, files.main); !written) {
        if (had_library)
            write_file_safely(library, old_bytes);
        else
            QFile::remove(library);
        return failure(written.reason);
    }
    return {true, false, {}};
}

ExportResult export_scene(const core::Scene& scene, const QString& path, const ExportProgress& progress)
{
    const std::optional<ExportFormat> format = export_format(path);
    if (!format)
        return failure(QStringLiteral("формат файла задаётся расширением: .glb, .stl, .obj или .ply"));
    const LargeBuffersInHeap heap;
    ExportResult result;
    const std::unique_ptr<PreparedExport> prepared = prepare_export(scene, *format, progress, result);
    if (!prepared)
        return result;
    ExportFiles files;
    result = encode_export(*prepared, QFileInfo(materials_path(path)).fileName(), files, progress);
    if (!result)
        return result;
    if (progress && !progress(1.0))
        return cancelled();
    return write_export(path, *format, files);
}

}  // namespace io

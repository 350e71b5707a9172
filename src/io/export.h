// Export of the scene into files other 3D programs read, written by Assimp: glTF 2.0 binary (.glb),
// binary STL (.stl), Wavefront OBJ with its material library (.obj and .mtl), binary PLY with
// colours (.ply). Qt Core and Assimp; no GUI. Files are written whole or not at all.
#pragma once

#include "core/scene.h"

#include <QByteArray>
#include <QString>

#include <cstddef>
#include <functional>
#include <memory>
#include <optional>

namespace io {

enum class ExportFormat { Glb, Stl, Obj, Ply };

/// The format a file name asks for by its extension, in any case; none for any other extension.
std::optional<ExportFormat> export_format(const QString& path);

/// Told how far an export has got, 0 to 1; returns false to cancel it.
using ExportProgress = std::function<bool(double done)>;

/// The scene built for one format, ready for Assimp to write: our part of an export.
class PreparedExport {
public:
    struct Data;
    explicit PreparedExport(std::unique_ptr<Data> data);
    ~PreparedExport();
    ExportFormat format() const;
    std::size_t triangles() const;
    const Data& data() const { return *data_; }

private:
    std::unique_ptr<Data> data_;
};

/// The files of one export in memory: the file itself and, for OBJ, its material library.
struct ExportFiles {
    QByteArray main;
    QByteArray materials;
};

/// How an export ended. reason is the user's words (Russian), empty on success or cancel.
struct ExportResult {
    bool ok = false;
    bool cancelled = false;
    QString reason;

    explicit operator bool() const { return ok; }
};

/// Builds every element's drawn triangles into the scene the format wants: glTF turned +Y up with
/// linear colours, the others in the scene's own axes and its sRGB colours. Null when progress
/// cancelled it; reason says why it failed otherwise.
std::unique_ptr<PreparedExport> prepare_export(const core::Scene& scene, ExportFormat format,
                                               const ExportProgress& progress, ExportResult& result);

/// Assimp's part: writes the prepared scene into memory. For OBJ, the file names its material
/// library materials_name (a bare file name). progress sees Assimp's few steps.
ExportResult encode_export(const PreparedExport& prepared, const QString& materials_name, ExportFiles& files,
                           const ExportProgress& progress = {});

/// Where an OBJ file's material library goes: beside it, its base name with blanks, control characters
/// and '#' made '_' (an OBJ line names it, and these would split or end that line).
QString materials_path(const QString& obj_path);

/// Puts the files in place with write_file_safely; for OBJ both or neither: when the second write
/// fails the first file is put back as it was (or removed when there was none).
ExportResult write_export(const QString& path, ExportFormat format, const ExportFiles& files);

/// The whole export of the scene to path, its format from the extension. Meant for the main thread:
/// large buffers stay in the heap meanwhile.
ExportResult export_scene(const core::Scene& scene, const QString& path, const ExportProgress& progress = {});

}  // namespace io

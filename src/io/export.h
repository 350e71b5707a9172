// Export of the scene into files other 3D programs read, each element a closed solid in its own
// colour: glTF 2.0 binary (.glb), binary STL (.stl), Wavefront OBJ with its material library (.obj
// and .mtl), binary PLY with 8-bit colours (.ply), and 3MF for printing (.3mf, a zip package). All
// are written element by element straight into the file, so that time and memory stay
// proportional to one element. Qt Core; no GUI. Files are written whole or not at all.
#pragma once

#include "core/scene.h"

#include <QByteArray>
#include <QString>

#include <cstddef>
#include <functional>
#include <optional>

class QIODevice;

namespace io {

enum class ExportFormat { Glb, Stl, Obj, Ply, ThreeMf };

/// What one scene unit is in the file: by default a millimetre.
enum class ExportUnit { Millimetre, Centimetre, Metre };

/// The format a file name asks for by its extension, in any case; none for any other extension.
std::optional<ExportFormat> export_format(const QString& path);

/// Why a file name asks for no format, in the user's words (Russian).
QString unknown_format_reason();

/// The unit a name asks for: "mm", "cm" or "m"; none for any other.
std::optional<ExportUnit> export_unit(const QString& name);

/// Millimetres in one unit.
double millimetres(ExportUnit unit);

/// Told how far an export has got, 0 to 1; returns false to cancel it.
using ExportProgress = std::function<bool(double done)>;

/// How an export ended. reason is the user's words (Russian), empty on success or cancel.
struct ExportResult {
    bool ok = false;
    bool cancelled = false;
    QString reason;

    explicit operator bool() const { return ok; }
};

/// Writes the scene in format into out (which must be able to seek), element by element, asking
/// progress between them. Axes: glTF and OBJ +Y up, STL, PLY and 3MF the scene's own (+Z up); lengths
/// in metres for glTF, millimetres otherwise. An OBJ file names its material library
/// materials_name (a bare file name) and takes its materials from obj_materials. When out fails,
/// the result has no reason: the caller knows the device.
ExportResult write_scene(const core::Scene& scene, ExportFormat format, ExportUnit unit, QIODevice& out,
                         const QString& materials_name = {}, const ExportProgress& progress = {});

/// The material library of an OBJ file of the scene: each element's colour as the window shows it.
QByteArray obj_materials(const core::Scene& scene);

/// Where an OBJ file's material library goes: beside it, named after it with ".mtl" for its extension.
QString materials_path(const QString& obj_path);

/// The whole export of the scene to path, its format from the extension, progress asked between
/// elements; for OBJ both files or neither. Callable from any thread.
ExportResult export_scene(const core::Scene& scene, const QString& path, ExportUnit unit = ExportUnit::Millimetre,
                          const ExportProgress& progress = {});

}  // namespace io

// The scene file: a user's scene as JSON text in UTF-8 (docs/scene-format.md), written and read
// here. Standard C++, the core and the JSON library only, so that the fuzz target links nothing else.
#pragma once

#include "core/camera.h"
#include "core/scene.h"

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace io {

/// Everything the picture, the readouts and the picks depend on besides the window's size.
struct SceneDocument {
    core::Scene scene;  ///< elements in list order, the selected one marked active; the bounds
    core::Camera camera;
    float perspective_z = 0;  ///< the distance the perspective's far plane was last set from
};

/// The format's name and the version this program writes and the newest it reads.
inline constexpr std::string_view kFormatName = "demo-gl-scene";
inline constexpr std::int64_t kFormatVersion = 1;

/// Limits on what is opened, checked before the work they would cost: the file's size before it
/// is read, the element count before the element past it is taken. Opened and compiled, an element
/// costs about 130 KB (surface points, display list; 10,000 took 1.4 GB at their first frame), so
/// the largest scene takes about 2.7 GB.
inline constexpr std::uintmax_t kMaxFileBytes = std::uintmax_t{64} << 20;
inline constexpr std::size_t kMaxElements = 20000;
/// Largest magnitude of a coordinate, radius or bound.
inline constexpr double kMaxLength = 1e15;

/// The file's text for a scene seen by camera, its perspective set from perspective_z: every double
/// and float reads back exactly, and the same state always gives the same text.
std::string write_scene(const core::Scene& scene, const core::Camera& camera, float perspective_z);

/// The file's text for the document, as above.
inline std::string write_scene(const SceneDocument& doc)
{
    return write_scene(doc.scene, doc.camera, doc.perspective_z);
}

/// Where and why a text is not a scene the program opens.
struct ReadError {
    std::size_t line = 0, column = 0;  ///< 1-based, the column in characters; 0: no place in the text
    std::int64_t element = -1;         ///< 0-based index of the element at fault, -1: none
    std::string field;                 ///< the field at fault, such as "camera.shift_z" or "start[2]"
    std::string reason;                ///< why, in Russian

    /// The message a user reads (Russian): the file's name, where, why.
    std::string message(std::string_view file_name) const;
};

struct ReadResult {
    std::optional<SceneDocument> document;  ///< empty when the text was refused
    ReadError error;
};

/// Reads a document from text. A text that is refused in any part gives no document at all.
ReadResult read_scene(std::string_view text);

/// A count as the messages write it, thousands apart: "20 000".
std::string grouped(std::uintmax_t n);

/// Reads the file at path: only a regular file, opened without blocking; its size is checked
/// before anything is read.
ReadResult read_scene_file(const std::filesystem::path& path);

}  // namespace io

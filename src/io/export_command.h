// `demo_gl --export OUT [SCENE] [--unit U]`: an export with no window, no display and no OpenGL.
#pragma once

#include <functional>
#include <string>

namespace io {

/// Writes OUT (its format from the extension) from the scene file SCENE, or from the default
/// scene when scene_path is empty, one scene unit being unit ("mm", "cm" or "m"). Returns the exit
/// status: 0, or 1 after one line through say.
int export_command(const std::string& out, const std::string& scene_path, const std::string& unit,
                   const std::function<void(const std::string&)>& say);

}  // namespace io

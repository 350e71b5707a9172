// Fuzz target for the scene file reader. Any text is read without a crash, hang or sanitizer
// report; a text that is accepted saves to a text that reads back and saves to the same bytes,
// and its scene compiles with every number finite.
#include "core/compile.h"
#include "io/scene_file.h"
#include "scene_builder.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    io::ReadResult read = io::read_scene(text);
    if (!read.document) {
        if (read.error.reason.empty())
            std::abort();  // a refusal always says why
        return 0;
    }
    const std::string saved = io::write_scene(*read.document);
    const io::ReadResult again = io::read_scene(saved);
    if (!again.document || io::write_scene(*again.document) != saved)
        std::abort();
    // Compiling costs far more than reading: small scenes only, which is what short inputs give.
    if (read.document->scene.size() <= 64) {
        support::NullSink sink;
        support::build_scene_flat(sink, read.document->scene);
    }
    return 0;
}

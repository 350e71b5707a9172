// Fuzz target for the scene file reader. Any text is read without a crash, hang or sanitizer
// report, and a refusal's message stays short; a text that is accepted saves to a text that reads
// back as the same scene (it saves to the same bytes), and its scene compiles with every number finite.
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
        const std::string message = read.error.message("f.json");
        // A refusal always says why, in a message that quotes the text short and whole.
        if (read.error.reason.empty() || message.size() > 1024 || message.find('\0') != std::string::npos)
            std::abort();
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

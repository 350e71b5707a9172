/*
 * Queues Qt's messages until release replays them, while a fatal one prints the prepared line and
 * exits. The state is static because Qt takes a plain function pointer as handler.
 */
#include "startup/startup_watch.h"

#include "startup/report.h"

#include <cstdlib>

namespace startup {

StartupWatch::StartupWatch(std::string fatal_line)
{
    fatal_line_ = std::move(fatal_line);
    qInstallMessageHandler(&StartupWatch::hold);
}

void StartupWatch::release()
{
    // The default handler must be back first, or the replay would re-enter hold and grow held_
    // during the loop.
    qInstallMessageHandler(nullptr);
    for (const Held& m : held_) {
        const QMessageLogContext context(nullptr, 0, nullptr, m.category);
        qt_message_output(m.type, context, m.text);
    }
    held_.clear();
}

void StartupWatch::hold(QtMsgType type, const QMessageLogContext& context, const QString& text)
{
    if (type == QtFatalMsg) {
        say(fatal_line_);
        std::_Exit(kExitFailure);  // the toolkit is half set up; nothing to unwind
    }
    held_.push_back({type, context.category, text});
}

}  // namespace startup

// Holds the toolkit's messages back while the start is uncertain; a fatal one ends the start
// with the program's own line.
#pragma once

#include <QString>
#include <QtGlobal>

#include <string>
#include <vector>

namespace startup {

// While the program finds out whether it can run, the toolkit's messages are held back. If the
// toolkit gives up (a fatal message) or the program does, one line of the program's own says why;
// if all is well, the held messages go out as they came.
class StartupWatch {
public:
    explicit StartupWatch(std::string fatal_line);
    StartupWatch(const StartupWatch&) = delete;
    StartupWatch& operator=(const StartupWatch&) = delete;
    ~StartupWatch() { qInstallMessageHandler(nullptr); }

    // The start went through: pass on what was held, from now on messages go out directly.
    void release();

private:
    struct Held {
        QtMsgType type;
        const char* category;  // category names are static strings
        QString text;
    };

    static void hold(QtMsgType type, const QMessageLogContext& context, const QString& text);

    static inline std::string fatal_line_;
    static inline std::vector<Held> held_;
};

}  // namespace startup

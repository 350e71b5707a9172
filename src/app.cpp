// Program entry: the command line, a display and OpenGL that answer, then the application, the
// main window, the hidden add dialog and the message loop. An export from the command line needs
// none of them.
//
// Whatever stops the start -- a wrong option, no display, a platform without OpenGL -- ends in
// one line on stderr: status 2 for the command line, 1 for the rest. The toolkit would otherwise
// abort with a page of advice or crash on its first frame.
#include "gl/heap_tuning.h"
#include "gui/application.h"
#include "gui/document.h"
#include "gui/main_gl.h"
#include "gui/u_add.h"
#include "io/export_command.h"
#include "startup/command_line.h"
#include "startup/display_probe.h"
#include "startup/opengl_probe.h"
#include "startup/report.h"
#include "startup/startup_watch.h"

#include <QFile>

#include <cstdio>
#include <cstdlib>
#include <string>

using namespace startup;

int main(int argc, char** argv)
{
    gl::keep_freed_heap();

    const CommandLine cl = read_command_line(argc, argv);
    switch (cl.action) {
        case CommandLine::Action::Help: std::fputs(usage_text(), stdout); return 0;
        case CommandLine::Action::Version: std::puts("demo_gl " DEMO_VERSION); return 0;
        case CommandLine::Action::Error: say(cl.error); return kExitUsage;
        case CommandLine::Action::Export: return io::export_command(cl.export_to, cl.export_scene, cl.export_unit, say);
        case CommandLine::Action::Run: break;
    }
    if (const auto problem = display_problem(cl)) {
        say(*problem);
        return kExitFailure;
    }

    StartupWatch watch(platform_failure_line(cl));
    QGuiApplication::setDesktopFileName(QStringLiteral(DEMO_APP_ID));
    QCoreApplication::setApplicationVersion(QStringLiteral(DEMO_VERSION));
    Application app(argc, argv);
    // The toolkit has taken its options out; -geometry and the like stay when the platform is
    // not X11. The file, and the "--" before it, are the program's own.
    for (int i = 1; i < argc; ++i) {
        if (argv[i] == cl.file || std::string(argv[i]) == "--")
            continue;
        say("параметр «" + std::string(argv[i]) + "» не подходит для платформы «" +
            QGuiApplication::platformName().toStdString() + "» (см. demo_gl --help)");
        return kExitUsage;
    }
    const std::string no_opengl = "платформа «" + QGuiApplication::platformName().toStdString() +
                                  "» не даёт окну OpenGL; нужен дисплей X11 или Wayland с OpenGL";
    if (!opengl_available()) {
        say(no_opengl);
        return kExitFailure;
    }

    auto* window = new Tdemo_gl;
    window->setAttribute(Qt::WA_DeleteOnClose);
    Form_add = new TForm_add;
    window->set_add_dialog(Form_add);
    window->show();
    // Showing the view creates its context. Some platforms pass the test above and still give the
    // widget none (offscreen next to an X server); the window would then never show a picture.
    if (!window->DC->size().isEmpty() && !window->DC->isValid()) {
        say(no_opengl);
        delete window;
        delete Form_add;
        Form_add = nullptr;
        return kExitFailure;
    }
    watch.release();
    // A file that cannot be opened leaves the default scene, and a message box says why.
    if (!cl.file.empty())
        window->document->open_at_start(QFile::decodeName(cl.file.c_str()));
    // For start-up timing: leave as soon as the first frame (of the scene opened, if any) is drawn.
    if (std::getenv("DEMO_QUIT_AFTER_FIRST_FRAME"))
        QObject::connect(window->DC, &ViewSurface::frame_drawn, &app, &QApplication::quit, Qt::QueuedConnection);

    const int code = app.exec();
    delete Form_add;
    Form_add = nullptr;
    return code;
}

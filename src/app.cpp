// Program entry: the application, the main window, the hidden add dialog, the message loop.
#include "application.h"
#include "main_gl.h"
#include "u_add.h"

#include <malloc.h>

#include <cstdio>
#include <cstdlib>

namespace {

// Without a display Qt would abort with a backtrace; one clear line serves better.
bool display_available()
{
    const char* platform = std::getenv("QT_QPA_PLATFORM");
    if (platform && *platform)
        return true;
    const char* x = std::getenv("DISPLAY");
    const char* wl = std::getenv("WAYLAND_DISPLAY");
    return (x && *x) || (wl && *wl);
}

}  // namespace

int main(int argc, char** argv)
{
    // Keep freed heap: giving it back after every frame made the renderer fault it in again.
    mallopt(M_TRIM_THRESHOLD, 1 << 30);
    mallopt(M_MMAP_THRESHOLD, 32 << 20);

    if (!display_available()) {
        std::fprintf(stderr, "demo_gl: no display found (DISPLAY is not set); start it from a desktop session.\n");
        return 1;
    }

    Application app(argc, argv);
    auto* window = new Tdemo_gl;
    window->setAttribute(Qt::WA_DeleteOnClose);
    Form_add = new TForm_add;
    // For start-up timing: leave as soon as the first frame is drawn.
    if (std::getenv("DEMO_QUIT_AFTER_FIRST_FRAME"))
        QObject::connect(window->DC, &ViewSurface::frame_drawn, &app, &QApplication::quit, Qt::QueuedConnection);
    window->show();
    const int code = app.exec();
    delete Form_add;
    Form_add = nullptr;
    return code;
}

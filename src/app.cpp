// Program entry: the command line, a display and OpenGL that answer, then the application, the
// main window, the hidden add dialog and the message loop.
//
// Whatever stops the start -- a wrong option, no display, a platform without OpenGL -- ends in
// one line on stderr: status 2 for the command line, 1 for the rest. The toolkit would otherwise
// abort with a page of advice or crash on its first frame.
#include "gui/application.h"
#include "gui/document.h"
#include "gui/main_gl.h"
#include "gui/u_add.h"

#include <QFile>
#include <QOffscreenSurface>
#include <QOpenGLContext>
#include <QString>

#include <malloc.h>
#include <xcb/xcb.h>

#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace {

constexpr int kExitFailure = 1;
constexpr int kExitUsage = 2;

constexpr const char* kUsage = "Демонстрация " DEMO_VERSION R"( — освещённая трёхмерная сцена из полусфер
и усечённых конусов: вид можно вращать, сдвигать и приближать, элементы — выбирать,
удалять и пристраивать новые.

Запуск: demo_gl [параметры] [ФАЙЛ]

  ФАЙЛ                    открыть сцену из файла (.demogl.json); без него — сцена по умолчанию
  -h, --help              эта справка
      --version           версия программы
  --                      дальше только имя файла, даже если оно начинается с дефиса

Параметры Qt (с одним или двумя дефисами):
  -platform ИМЯ           графическая платформа: xcb (X11) или wayland
  -display ДИСПЛЕЙ        X-сервер вместо переменной DISPLAY
  -style СТИЛЬ            стиль виджетов, например Fusion
  -qwindowgeometry ГЕОМ   размер и место окна, например 800x600+0+0
  и другие: -qwindowtitle, -qwindowicon, -platformtheme, -stylesheet, -reverse

Клавиши:
  ← → ↑ ↓                 сдвиг вида
  Delete / Insert         приблизить / отдалить
  Home / Page Up          поворот вокруг оси X
  End / Page Down         поворот вокруг вертикальной оси
Левая кнопка мыши выбирает элемент, перетаскивание правой поворачивает вид.

Команды (и в контекстном меню вида: клавиша Menu, Shift+F10 или щелчок правой кнопкой):
  Ctrl+N                  новая сцена
  Ctrl+O                  открыть…
  Ctrl+S                  сохранить
  Ctrl+Shift+S            сохранить как…
  Ctrl+Z                  отменить
  Ctrl+Shift+Z, Ctrl+Y    повторить
)";

void say(const std::string& line)
{
    std::fprintf(stderr, "demo_gl: %s\n", line.c_str());
}

// ---- the command line ------------------------------------------------------------------------

// Options the toolkit takes out of argv itself (QGuiApplication, QApplication, the X11 plugin).
struct ToolkitOption {
    std::string_view name;
    bool takes_value;
};

// clang-format off
constexpr ToolkitOption kToolkitOptions[] = {
    {"platform", true}, {"platformpluginpath", true}, {"platformtheme", true}, {"plugin", true},
    {"qwindowgeometry", true}, {"qwindowtitle", true}, {"qwindowicon", true}, {"session", true},
    {"style", true}, {"stylesheet", true}, {"reverse", false}, {"widgetcount", false},
    {"testability", false},
    // X11 only
    {"display", true}, {"geometry", true}, {"title", true}, {"icon", true}, {"name", true},
    {"visual", true}, {"nograb", false}, {"dograb", false},
};
// clang-format on

struct CommandLine {
    enum class Action { Run, Help, Version, Error } action = Action::Run;
    std::string error;
    std::string platform;  // -platform NAME, when given
    std::string display;   // -display NAME, when given
    std::string file;      // the scene to open, when given
};

// The first of --help, --version or a wrong argument decides; toolkit options are only checked
// for their value here and stay in argv for the toolkit.
CommandLine read_command_line(int argc, char** argv)
{
    CommandLine cl;
    bool options_end = false;
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        // One file, named anywhere; after "--" even a name that starts with a dash.
        if (options_end || arg.size() < 2 || arg[0] != '-') {
            if (!cl.file.empty()) {
                cl.action = CommandLine::Action::Error;
                cl.error =
                    "лишний аргумент «" + std::string(arg) + "»: программа открывает один файл (см. demo_gl --help)";
                return cl;
            }
            cl.file = arg;
            continue;
        }
        if (arg == "--") {
            options_end = true;
            continue;
        }
        if (arg == "-h" || arg == "--help") {
            cl.action = CommandLine::Action::Help;
            return cl;
        }
        if (arg == "--version") {
            cl.action = CommandLine::Action::Version;
            return cl;
        }
        std::string_view name = arg.substr(arg.starts_with("--") ? 2 : 1);
        // -style=NAME and -stylesheet=FILE carry their value inside.
        if (const auto eq = name.find('='); eq != std::string_view::npos) {
            const std::string_view key = name.substr(0, eq);
            if (key == "style" || key == "stylesheet")
                continue;
            name = {};
        }
        const ToolkitOption* option = nullptr;
        for (const ToolkitOption& o : kToolkitOptions)
            if (o.name == name)
                option = &o;
        if (!option) {
            cl.action = CommandLine::Action::Error;
            cl.error = "неизвестный параметр «" + std::string(arg) + "» (см. demo_gl --help)";
            return cl;
        }
        if (!option->takes_value)
            continue;
        if (i + 1 >= argc) {
            cl.action = CommandLine::Action::Error;
            cl.error = "у параметра «" + std::string(arg) + "» нет значения (см. demo_gl --help)";
            return cl;
        }
        ++i;
        if (name == "platform")
            cl.platform = argv[i];
        else if (name == "display")
            cl.display = argv[i];
    }
    return cl;
}

// ---- the display -----------------------------------------------------------------------------

std::string env(const char* name)
{
    const char* value = std::getenv(name);
    return value ? value : "";
}

// The toolkit takes -platform, else QT_QPA_PLATFORM, else X11 -- or, in a Wayland session,
// Wayland first and X11 after it. Only a plain X11 choice is settled here: the server either
// answers now or the toolkit would abort on it. Anything else is left to the toolkit, watched.
std::optional<std::string> display_problem(const CommandLine& cl)
{
    std::string platform = !cl.platform.empty() ? cl.platform : env("QT_QPA_PLATFORM");
    platform = platform.substr(0, platform.find(':'));  // "xcb:option" names the plugin first
    if (platform.empty() && env("XDG_SESSION_TYPE") == "wayland")
        return std::nullopt;
    if (!platform.empty() && platform != "xcb")
        return std::nullopt;

    const std::string display = !cl.display.empty() ? cl.display : env("DISPLAY");
    if (display.empty()) {
        if (platform.empty() && !env("WAYLAND_DISPLAY").empty())
            return "переменная DISPLAY не задана; для Wayland запустите demo_gl -platform wayland";
        return "нет дисплея (переменная DISPLAY не задана); запустите программу в графическом сеансе";
    }
    xcb_connection_t* connection = xcb_connect(display.c_str(), nullptr);
    const bool answered = xcb_connection_has_error(connection) == 0;
    xcb_disconnect(connection);
    if (!answered)
        return "нет связи с дисплеем «" + display + "»; запустите программу в графическом сеансе";
    return std::nullopt;
}

// While the program finds out whether it can run, the toolkit's messages are held back. If the
// toolkit gives up (a fatal message) or the program does, one line of the program's own says why;
// if all is well, the held messages go out as they came.
class StartupWatch {
public:
    explicit StartupWatch(std::string fatal_line)
    {
        fatal_line_ = std::move(fatal_line);
        qInstallMessageHandler(&StartupWatch::hold);
    }
    StartupWatch(const StartupWatch&) = delete;
    StartupWatch& operator=(const StartupWatch&) = delete;
    ~StartupWatch() { qInstallMessageHandler(nullptr); }

    // The start went through: pass on what was held, from now on messages go out directly.
    void release()
    {
        qInstallMessageHandler(nullptr);
        for (const Held& m : held_) {
            const QMessageLogContext context(nullptr, 0, nullptr, m.category);
            qt_message_output(m.type, context, m.text);
        }
        held_.clear();
    }

private:
    struct Held {
        QtMsgType type;
        const char* category;  // category names are static strings
        QString text;
    };

    static void hold(QtMsgType type, const QMessageLogContext& context, const QString& text)
    {
        if (type == QtFatalMsg) {
            say(fatal_line_);
            std::_Exit(kExitFailure);  // the toolkit is half set up; nothing to unwind
        }
        held_.push_back({type, context.category, text});
    }

    static inline std::string fatal_line_;
    static inline std::vector<Held> held_;
};

std::string platform_failure_line(const CommandLine& cl)
{
    const std::string platform = !cl.platform.empty() ? cl.platform : env("QT_QPA_PLATFORM");
    if (platform.empty())
        return "не удалось подключиться к дисплею; запустите программу в графическом сеансе";
    return "графическая платформа «" + platform + "» не запускается";
}

// The view draws through a QOpenGLWidget; a platform without OpenGL (offscreen, minimal, vnc)
// gives no context that can be made current, and the toolkit then crashes composing the first frame.
bool opengl_available()
{
    QOffscreenSurface surface;
    surface.create();
    QOpenGLContext context;
    if (!surface.isValid() || !context.create() || !context.makeCurrent(&surface))
        return false;
    context.doneCurrent();
    return true;
}

}  // namespace

int main(int argc, char** argv)
{
    // Keep freed heap: giving it back after every frame made the renderer fault it in again.
    mallopt(M_TRIM_THRESHOLD, 1 << 30);
    mallopt(M_MMAP_THRESHOLD, 32 << 20);

    const CommandLine cl = read_command_line(argc, argv);
    switch (cl.action) {
        case CommandLine::Action::Help: std::fputs(kUsage, stdout); return 0;
        case CommandLine::Action::Version: std::puts("demo_gl " DEMO_VERSION); return 0;
        case CommandLine::Action::Error: say(cl.error); return kExitUsage;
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
        if (argv[i] == cl.file || std::string_view(argv[i]) == "--")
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

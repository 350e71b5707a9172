#include "startup/command_line.h"

#include <string_view>

namespace startup {

namespace {

constexpr const char* kUsage = "Демонстрация " DEMO_VERSION R"( — освещённая трёхмерная сцена из полусфер
и усечённых конусов: вид можно вращать, сдвигать и приближать, элементы — выбирать,
удалять и пристраивать новые.

Запуск: demo_gl [параметры]

  -h, --help              эта справка
      --version           версия программы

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
  [ / ]                   выбрать предыдущий / следующий элемент по порядку списка
                          (затем его удаляет кнопка «Удалить выбранный элемент»)
  Escape                  отменить добавление, ждущее щелчка
Левая кнопка мыши выбирает элемент, перетаскивание правой или средней поворачивает
вид, колесо мыши приближает и отдаляет.
)";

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

}  // namespace

const char* usage_text()
{
    return kUsage;
}

// The first of --help, --version or a wrong argument decides; toolkit options are only checked
// for their value here and stay in argv for the toolkit.
CommandLine read_command_line(int argc, char** argv)
{
    CommandLine cl;
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        if (arg == "-h" || arg == "--help") {
            cl.action = CommandLine::Action::Help;
            return cl;
        }
        if (arg == "--version") {
            cl.action = CommandLine::Action::Version;
            return cl;
        }
        if (arg.size() < 2 || arg[0] != '-') {
            cl.action = CommandLine::Action::Error;
            cl.error = "лишний аргумент «" + std::string(arg) + "»: программа не открывает файлов (см. demo_gl --help)";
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

}  // namespace startup

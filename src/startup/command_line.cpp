/*
 * Sorts the program's arguments into one CommandLine and builds the help text. Reading has two
 * separate paths: when the first argument is --export, a strict loop reads that mode to its end,
 * otherwise a general loop takes one scene file and checks the rest against a table of toolkit
 * options. Either path stops at its first mistake, with the action set to Error and a Russian
 * message in the error field. Nothing is opened, printed or removed from argv here, so the caller
 * acts on the returned action, and the display check reads the platform and display names kept in
 * the result.
 */
#include "startup/command_line.h"

#include "core/commands.h"

#include <string>
#include <string_view>

namespace startup {

namespace {

// DEMO_VERSION has to be a string literal, since it is joined to its neighbours at compile time.
// The text stops right after the heading for the keys, because their list is appended at run time.
constexpr const char* kUsage = "Демонстрация " DEMO_VERSION R"( — освещённая трёхмерная сцена из полусфер
и усечённых конусов: вид можно вращать, сдвигать и приближать, элементы — выбирать,
удалять и пристраивать новые.

Запуск: demo_gl [параметры] [ФАЙЛ]

  ФАЙЛ                    открыть сцену из файла (.demogl.json); без него — сцена по умолчанию
  -h, --help              эта справка
      --version           версия программы
      --export ФАЙЛ [СЦЕНА] [--unit mm|cm|m]
                          записать сцену из файла СЦЕНА (без него — начальную) в ФАЙЛ
                          без окна и дисплея; формат по расширению: .glb (glTF 2.0),
                          .stl, .obj (с файлом материалов .mtl рядом), .ply или .3mf;
                          каждый элемент — замкнутое тело своего цвета
      --unit ЕДИНИЦА      чему равна единица сцены в файле: mm (по умолчанию), cm или m;
                          glTF пишется в метрах, STL, OBJ, PLY и 3MF — в миллиметрах
  --                      дальше только имя файла, даже если оно начинается с дефиса

Параметры Qt (с одним или двумя дефисами):
  -platform ИМЯ           графическая платформа: xcb (X11) или wayland
  -display ДИСПЛЕЙ        X-сервер вместо переменной DISPLAY
  -style СТИЛЬ            стиль виджетов, например Fusion
  -qwindowgeometry ГЕОМ   размер и место окна, например 800x600+0+0
  и другие: -qwindowtitle, -qwindowicon, -platformtheme, -stylesheet, -reverse

Клавиши:
)";

// Between the keys and the commands of the view's menu.
constexpr const char* kUsageMouse =
    R"(Левая кнопка мыши выбирает элемент, перетаскивание правой или средней поворачивает
вид, колесо мыши приближает и отдаляет.

Команды (и в контекстном меню вида: клавиша Menu, Shift+F10 или щелчок правой кнопкой):
)";

// Options the toolkit takes out of argv itself (QGuiApplication, QApplication, the X11 plugin).
struct ToolkitOption {
    // Written without leading dashes, as the lookup strips one or two before comparing.
    std::string_view name;
    // True when the next argument belongs to the option, so that it is skipped and not taken for
    // the scene file.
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
    // Joined on the first call and kept for the rest of the run, which keeps the returned pointer
    // valid. The order matters: each fixed part ends with the heading of the command list that
    // follows it.
    static const std::string text = kUsage + core::commands_help(false) + kUsageMouse + core::commands_help(true);
    return text.c_str();
}

// The first of --help, --version or a wrong argument decides; toolkit options are only checked
// for their value here and stay in argv for the toolkit.
CommandLine read_command_line(int argc, char** argv)
{
    // The action starts as Run, and stays so unless a branch below changes it.
    CommandLine cl;
    if (argc > 1 && std::string_view(argv[1]) == "--export") {
        // The file and the scene are taken as they are, whatever they look like; after them only
        // --unit, and any other option is a mistake, not a scene file.
        cl.action = CommandLine::Action::Error;
        // The program's name, --export and the output file make three.
        if (argc < 3) {
            cl.error = "после «--export» нужно имя файла (см. demo_gl --help)";
            return cl;
        }
        cl.export_to = argv[2];
        // "--" before the scene lets its name start with a dash, as everywhere else.
        bool scene_given = false, options_end = false;
        for (int i = 3; i < argc; ++i) {
            const std::string_view arg = argv[i];
            if (!options_end && arg == "--") {
                options_end = true;
            } else if (!options_end && arg == "--unit") {
                // The unit must follow as its own argument. If --unit is repeated, the last one
                // counts, though each must be valid.
                if (i + 1 >= argc) {
                    cl.error = "после «--unit» нужна единица: mm, cm или m (см. demo_gl --help)";
                    return cl;
                }
                cl.export_unit = argv[++i];
                if (cl.export_unit != "mm" && cl.export_unit != "cm" && cl.export_unit != "m") {
                    cl.error = "единица «" + cl.export_unit + "» не из mm, cm, m (см. demo_gl --help)";
                    return cl;
                }
            } else if (!options_end && arg.starts_with('-')) {
                cl.error = "параметр «" + std::string(arg) + "» не сочетается с --export (см. demo_gl --help)";
                return cl;
            } else if (scene_given) {
                cl.error =
                    "лишний аргумент «" + std::string(arg) + "»: --export берёт файл и сцену (см. demo_gl --help)";
                return cl;
            } else {
                // A separate flag records that the scene was given, so even an empty name uses up
                // the single place for it.
                cl.export_scene = arg;
                scene_given = true;
            }
        }
        // A closing "--" promises a name: "--export a.stl --" is refused, while "--export a.stl"
        // alone leaves the scene empty.
        if (options_end && !scene_given) {
            cl.error = "после «--» нужно имя файла сцены (см. demo_gl --help)";
            return cl;
        }
        // Error was set in advance so that the early returns above need only their message; it is
        // replaced once every argument has passed.
        cl.action = CommandLine::Action::Export;
        return cl;
    }
    bool options_end = false;
    for (int i = 1; i < argc; ++i) {
        // A lone dash or an empty argument is too short to be an option and is handled as a file
        // name.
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
        if (arg == "--export") {
            cl.action = CommandLine::Action::Error;
            cl.error = "«--export» идёт первым, без других параметров (см. demo_gl --help)";
            return cl;
        }
        // "-platform" and "--platform" both become "platform". Help and version were matched with
        // their dashes above, so "-help" gets no further than the table and is refused as unknown.
        std::string_view name = arg.substr(arg.starts_with("--") ? 2 : 1);
        // -style=NAME and -stylesheet=FILE carry their value inside.
        if (const auto eq = name.find('='); eq != std::string_view::npos) {
            const std::string_view key = name.substr(0, eq);
            if (key == "style" || key == "stylesheet")
                continue;
            // An empty name matches no table entry, so "-platform=xcb" ends as an unknown option,
            // whereas "-style=Fusion" has already been passed over.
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
        // Only the presence of a value is checked, not its form: in "-title --help" the second
        // word is the title, and no help is shown.
        if (i + 1 >= argc) {
            cl.action = CommandLine::Action::Error;
            cl.error = "у параметра «" + std::string(arg) + "» нет значения (см. demo_gl --help)";
            return cl;
        }
        // Steps over the value, so the loop goes on with the argument after it.
        ++i;
        // These two are kept because the display check needs them before the toolkit starts; a
        // repeated option overwrites the earlier value.
        if (name == "platform")
            cl.platform = argv[i];
        else if (name == "display")
            cl.display = argv[i];
    }
    return cl;
}

}  // namespace startup

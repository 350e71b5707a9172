/*
 * Keeps the commands as rows of one constant table and answers from it: callers get all the rows,
 * or one row by its id or step mode, and the tooltip and help texts are put together anew from a
 * row's fields on each call. Nothing changes the table at run time, so the calls need no set-up
 * and no order among themselves. The order of the rows does matter: the help lists them as they
 * stand, and some rows have their keys shown only on an earlier row's line.
 */
#include "core/commands.h"

#include <cstdlib>

namespace core {

namespace {

using enum CommandKind;

// Adding a command is one row here; its handler is the window's for its id.
constexpr Command kCommands[] = {
    {"pan_left", step, "Сдвиг влево", "Left", PlatformKeys::none, mode_left, false, "сдвиг вида", "← → ↑ ↓",
     "Сдвинуть вид влево на «Шаг»"},
    {"pan_right", step, "Сдвиг вправо", "Right", PlatformKeys::none, mode_right, false, "", "",
     "Сдвинуть вид вправо на «Шаг»"},
    {"pan_up", step, "Сдвиг вверх", "Up", PlatformKeys::none, mode_up, false, "", "", "Сдвинуть вид вверх на «Шаг»"},
    {"pan_down", step, "Сдвиг вниз", "Down", PlatformKeys::none, mode_down, false, "", "",
     "Сдвинуть вид вниз на «Шаг»"},
    {"zoom_in", step, "Приблизить", "Delete", PlatformKeys::none, mode_to, false, "приблизить / отдалить",
     "Delete / Insert", "Приблизить вид на «Шаг»"},
    {"zoom_out", step, "Отдалить", "Insert", PlatformKeys::none, mode_from, false, "", "", "Отдалить вид на «Шаг»"},
    {"turn_x_plus", step, "Поворот вокруг оси X в плюс", "Home", PlatformKeys::none, mode_arxp, false,
     "поворот вокруг оси X", "Home / Page Up", "Повернуть вокруг оси X в плюс на «Угол», до целого градуса"},
    {"turn_x_minus", step, "Поворот вокруг оси X в минус", "Page Up", PlatformKeys::none, mode_arxm, false, "", "",
     "Повернуть вокруг оси X в минус на «Угол»"},
    {"turn_y_plus", step, "Поворот вокруг оси Y в плюс", "End", PlatformKeys::none, mode_aryp, false,
     "поворот вокруг вертикальной оси", "End / Page Down", "Повернуть вокруг вертикальной оси в плюс на «Угол»"},
    {"turn_y_minus", step, "Поворот вокруг оси Y в минус", "Page Down", PlatformKeys::none, mode_arym, false, "", "",
     "Повернуть вокруг вертикальной оси в минус на «Угол»"},
    {"select_previous", view, "Выбрать предыдущий элемент", "[", PlatformKeys::none, mode_none, false,
     "выбрать предыдущий / следующий элемент по порядку списка\n"
     "(затем его удаляет кнопка «Удалить выбранный элемент»)",
     "[ / ]"},
    {"select_next", view, "Выбрать следующий элемент", "]"},
    {"cancel_add", view, "Отменить добавление", "Escape", PlatformKeys::none, mode_none, false,
     "отменить добавление, ждущее щелчка"},
    {"new_scene", document, "Новая сцена", "Ctrl+N", PlatformKeys::new_scene, mode_none, true, "новая сцена"},
    {"open", document, "Открыть…", "Ctrl+O", PlatformKeys::open, mode_none, true, "открыть…"},
    {"save", document, "Сохранить", "Ctrl+S", PlatformKeys::save, mode_none, true, "сохранить"},
    {"save_as", document, "Сохранить как…", "Ctrl+Shift+S", PlatformKeys::save_as, mode_none, true, "сохранить как…"},
    {"undo", document, "Отменить", "Ctrl+Z", PlatformKeys::undo, mode_none, true, "отменить"},
    {"redo", document, "Повторить", "Ctrl+Shift+Z, Ctrl+Y", PlatformKeys::redo, mode_none, true, "повторить"},
    {"export_scene", view, "Экспорт…", "Ctrl+E", PlatformKeys::none, mode_none, true,
     "экспорт… (.glb, .stl, .obj, .ply, .3mf)"},
    {"save_picture", view, "Сохранить изображение…", "Ctrl+Shift+P", PlatformKeys::none, mode_none, true,
     "сохранить изображение…"},
    {"copy_picture", view, "Копировать изображение", "Ctrl+Shift+C", PlatformKeys::none, mode_none, true,
     "копировать изображение"},
    {"delete_selected", document, "Удалить выбранный элемент", "", PlatformKeys::none, mode_none, true},
    {"element_properties", document, "Свойства элемента…", "", PlatformKeys::none, mode_none, true},
    {"fit_all", camera, "Показать всё", "F", PlatformKeys::none, mode_none, false,
     "показать всё / выбранный элемент (углы остаются)", "F / Shift+F"},
    {"fit_selection", camera, "Показать выбранный элемент", "Shift+F"},
    {"view_front", camera, "Вид спереди", "Num+1", PlatformKeys::none, mode_none, false,
     "вид спереди / справа / сверху\n(с Ctrl: сзади / слева / снизу)", "Num 1 / 3 / 7"},
    {"view_back", camera, "Вид сзади", "Ctrl+Num+1"},
    {"view_right", camera, "Вид справа", "Num+3"},
    {"view_left", camera, "Вид слева", "Ctrl+Num+3"},
    {"view_top", camera, "Вид сверху", "Num+7"},
    {"view_bottom", camera, "Вид снизу", "Ctrl+Num+7"},
    {"view_start", camera, "Начальный вид", "Num+0", PlatformKeys::none, mode_none, false,
     "начальный вид (углы 30 и 30, без сдвига)", "Num 0"},
    {"keys_help", help, "Клавиши и команды", "F1", PlatformKeys::help, mode_none, true,
     "окно «Клавиши и команды»: все команды с их клавишами"},
};

// Where --help's text after the keys starts.
constexpr std::size_t kHelpColumn = 26;

}  // namespace

std::span<const Command> commands()
{
    return kCommands;
}

const char* kind_title(CommandKind kind)
{
    // There is no default case, so a compiler that warns of unhandled enumerators points here when
    // a kind is added.
    switch (kind) {
        case step: return "Вид по шагам (клавиша повторяет, пока нажата)";
        case view: return "Выбор, экспорт и изображение";
        case document: return "Сцена: файл и правка";
        case camera: return "Вид";
        case help: return "Справка";
    }
    return "";
}

const Command& command(std::string_view id)
{
    for (const Command& c : kCommands)
        if (id == c.id)
            return c;
    // A reference has no value for "not found", so an id without a row ends the program here.
    std::abort();
}

const Command& step_command(MoveMode mode)
{
    // The test of the kind keeps out rows whose mode is only the default: without it mode_none
    // would match select_previous, the first row that is not a step; with it mode_none ends in the
    // abort below.
    for (const Command& c : kCommands)
        if (c.kind == step && c.mode == mode)
            return c;
    std::abort();
}

std::string key_words(std::string_view key)
{
    struct Words {
        std::string_view key, words;
    };
    static constexpr Words kWords[] = {
        {"Left", "стрелка влево"}, {"Right", "стрелка вправо"}, {"Up", "стрелка вверх"}, {"Down", "стрелка вниз"}};
    for (const Words& w : kWords)
        if (w.key == key)
            return std::string(w.words);
    return std::string(key);
}

std::string step_tip(const Command& c)
{
    // Making tip a std::string first is what lets + join the parts, as two plain C strings cannot
    // be added. The keys are looked up as one name: zoom_in ends in Delete, pan_left in стрелка
    // влево.
    return std::string(c.tip) + ". Клавиша: " + key_words(c.keys);
}

std::string commands_help(bool in_menu)
{
    std::string out;
    for (const Command& c : kCommands) {
        // A row with empty help gets no line. Its keys may stand on an earlier one: pan_left shows
        // ← → ↑ ↓ for all four pans, so pan_right is passed over.
        if (c.in_menu != in_menu || !*c.help)
            continue;
        std::string line = "  ";
        line += *c.help_keys ? c.help_keys : c.keys;
        // The column counts characters, not the bytes of the arrows' UTF-8.
        std::size_t width = 0;
        // UTF-8 continuation bytes have 10 as their top bits and are left out. The indent and ← →
        // ↑ ↓ make 17 bytes but 9 characters, so 17 spaces follow; by bytes it would be 9, and the
        // help would start 8 columns early.
        for (unsigned char ch : line) width += (ch & 0xC0) != 0x80;
        // Keys that reach or pass the column still get one space, and the test keeps the unsigned
        // subtraction from wrapping.
        line.append(width < kHelpColumn ? kHelpColumn - width : 1, ' ');
        // A line break inside the help is followed by the indent, so the continuation starts under
        // the first line's help.
        for (const char* h = c.help; *h; ++h) {
            line += *h;
            if (*h == '\n')
                line.append(kHelpColumn, ' ');
        }
        out += line + '\n';
    }
    return out;
}

}  // namespace core

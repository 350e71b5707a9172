#include "startup/display_probe.h"

#include <xcb/xcb.h>

#include <cstdlib>

namespace startup {

namespace {

std::string env(const char* name)
{
    const char* value = std::getenv(name);
    return value ? value : "";
}

}  // namespace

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

std::string platform_failure_line(const CommandLine& cl)
{
    const std::string platform = !cl.platform.empty() ? cl.platform : env("QT_QPA_PLATFORM");
    if (platform.empty())
        return "не удалось подключиться к дисплею; запустите программу в графическом сеансе";
    return "графическая платформа «" + platform + "» не запускается";
}

}  // namespace startup

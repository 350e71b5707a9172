#include "gui/application.h"

#include "core/checked.h"

#include <QLibraryInfo>
#include <QMessageBox>

namespace {

std::function<void(const QString&)>& reporter()
{
    static std::function<void(const QString&)> r;
    return r;
}

}  // namespace

Application::Application(int& argc, char** argv) : QApplication(argc, argv)
{
    // Every text of the program is Russian; the toolkit's own (a field's context menu, the buttons
    // of a message box) follow it rather than the system's locale. Only the words change: numbers
    // keep the locale's decimal separator, which the fields accept.
    toolkit_in_russian_ =
        toolkit_translation_.load(QStringLiteral("qtbase_ru"), QLibraryInfo::path(QLibraryInfo::TranslationsPath)) &&
        installTranslator(&toolkit_translation_);
}

bool Application::notify(QObject* receiver, QEvent* event)
{
    try {
        return QApplication::notify(receiver, event);
    } catch (const std::exception& e) {
        report(e);
    }
    return false;
}

QString Application::message_for(const std::exception& e)
{
    if (dynamic_cast<const core::IntegerOverflow*>(&e))
        return QStringLiteral("Целочисленное переполнение.");
    return QStringLiteral("Внутренняя ошибка программы.");
}

void Application::report(const std::exception& e)
{
    const QString text = message_for(e);
    if (reporter()) {
        reporter()(text);
        return;
    }
    QMessageBox::critical(QApplication::activeWindow(), QStringLiteral("Демонстрация"), text);
}

void Application::set_reporter(std::function<void(const QString&)> r)
{
    reporter() = std::move(r);
}

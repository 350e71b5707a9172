// The application object: Qt's, speaking Russian in its own texts too, plus the program's default
// error handling. An exception that escapes an event handler (an integer overflow) is reported in a
// message box and the program goes on.
#pragma once

#include <QApplication>
#include <QTranslator>

#include <exception>
#include <functional>

class Application : public QApplication {
public:
    /// Also installs the toolkit's Russian translation (context menus, standard buttons and
    /// dialogs), whatever the system's locale; without it installed they stay in English.
    Application(int& argc, char** argv);

    bool notify(QObject* receiver, QEvent* event) override;

    /// Reports an error the way the program does by default: a message box over the active window.
    static void report(const std::exception& e);

    /// Replaces how errors are reported (tests record them instead of showing a modal box);
    /// an empty function restores the message box.
    static void set_reporter(std::function<void(const QString&)> reporter);

    /// The user-facing text for an error.
    static QString message_for(const std::exception& e);

    /// Whether the toolkit's Russian translation was found and installed.
    bool toolkit_in_russian() const { return toolkit_in_russian_; }

private:
    QTranslator toolkit_translation_;
    bool toolkit_in_russian_ = false;
};

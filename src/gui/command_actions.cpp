#include "gui/command_actions.h"

#include <QAction>
#include <QWidget>

namespace {

QKeySequence::StandardKey standard_key(core::PlatformKeys keys)
{
    switch (keys) {
        case core::PlatformKeys::new_scene: return QKeySequence::New;
        case core::PlatformKeys::open: return QKeySequence::Open;
        case core::PlatformKeys::save: return QKeySequence::Save;
        case core::PlatformKeys::save_as: return QKeySequence::SaveAs;
        case core::PlatformKeys::undo: return QKeySequence::Undo;
        case core::PlatformKeys::redo: return QKeySequence::Redo;
        case core::PlatformKeys::help: return QKeySequence::HelpContents;
        case core::PlatformKeys::none: break;
    }
    return QKeySequence::UnknownKey;
}

}  // namespace

QList<QKeySequence> command_keys(const core::Command& c)
{
    // Without a desktop's theme the toolkit names no key for "save as" and only Ctrl+Shift+Z for
    // redo; the row's keys (Ctrl+Shift+S, Ctrl+Y) are what the desktops here use too.
    QList<QKeySequence> keys = QKeySequence::keyBindings(standard_key(c.platform));
    for (const QString& name : QString::fromUtf8(c.keys).split(QStringLiteral(", "), Qt::SkipEmptyParts)) {
        const QKeySequence key = QKeySequence::fromString(name, QKeySequence::PortableText);
        if (!keys.contains(key))
            keys << key;
    }
    return keys;
}

QAction* add_command(QWidget* owner, const core::Command& c)
{
    auto* action = new QAction(QString::fromUtf8(c.text), owner);
    action->setObjectName(QString::fromUtf8(c.id));
    action->setShortcuts(command_keys(c));
    action->setShortcutContext(Qt::WindowShortcut);
    // The view's menu puts a separator where the kind changes.
    action->setProperty("kind", static_cast<int>(c.kind));
    owner->addAction(action);
    return action;
}

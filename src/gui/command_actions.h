// Actions made from the command table's rows: the row's text, its keys and the platform's for it.
#pragma once

#include "core/commands.h"

#include <QKeySequence>
#include <QList>

class QAction;
class QWidget;

/// The keys a row binds: the platform's own for the command first, then the row's, each once.
QList<QKeySequence> command_keys(const core::Command& c);

/// A new action of owner for the row, named by its id, on its keys anywhere in owner's window.
QAction* add_command(QWidget* owner, const core::Command& c);

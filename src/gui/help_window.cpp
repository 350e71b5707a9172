/*
 * Builds a non-modal dialog that lists the program's commands with their keys, grouped by kind,
 * and the action that opens it. The rows come from the shared command table, so the list follows
 * that table with no text of its own to keep in step. Triggering the action looks for a dialog
 * already under the view's window and creates one only when there is none; the constructor fills
 * the tree first, then measures it to choose the window's size.
 */
#include "gui/help_window.h"

#include "core/commands.h"
#include "gui/command_actions.h"

#include <QAction>
#include <QDialogButtonBox>
#include <QHeaderView>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QStyle>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <algorithm>

namespace {

// The order of the groups in the list. A command whose kind is missing here gets no row, yet is
// still counted in the height below.
constexpr core::CommandKind kKinds[] = {core::CommandKind::step, core::CommandKind::view, core::CommandKind::document,
                                        core::CommandKind::camera, core::CommandKind::help};

// The keys as the platform names them (in the toolkit's language): "Ctrl+Shift+S, Ctrl+Y".
QString keys_text(const core::Command& c)
{
    QStringList names;
    for (const QKeySequence& key : command_keys(c)) names << key.toString(QKeySequence::NativeText);
    return names.join(QStringLiteral(", "));
}

}  // namespace

HelpWindow::HelpWindow(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("help_window"));
    setWindowTitle(QStringLiteral("Клавиши и команды"));
    setModal(false);

    list_ = new QTreeWidget(this);
    list_->setObjectName(QStringLiteral("command_list"));
    list_->setAccessibleName(QStringLiteral("Команды и их клавиши"));
    list_->setColumnCount(2);
    list_->setHeaderLabels({QStringLiteral("Команда"), QStringLiteral("Клавиши")});
    list_->setRootIsDecorated(false);
    list_->setItemsExpandable(false);
    list_->setUniformRowHeights(true);
    list_->setSelectionMode(QAbstractItemView::NoSelection);  // a list to read, nothing to choose
    list_->header()->setSectionsMovable(false);
    QFont heading = font();
    heading.setBold(true);
    int heading_width = 0;
    for (core::CommandKind kind : kKinds) {
        auto* group = new QTreeWidgetItem(list_, {QString::fromUtf8(core::kind_title(kind))});
        group->setFlags(Qt::ItemIsEnabled);
        group->setFont(0, heading);
        // Takes effect only on an item already in a tree, which the constructor call above
        // ensures. A spanned heading does not widen the first column, so its width is tracked
        // separately.
        group->setFirstColumnSpanned(true);
        heading_width = std::max(heading_width, QFontMetrics(heading).horizontalAdvance(group->text(0)));
        for (const core::Command& c : core::commands())
            if (c.kind == kind)
                new QTreeWidgetItem(group, {QString::fromUtf8(c.text), keys_text(c)});
    }
    // Must precede the column sizing: rows under a collapsed heading are not measured.
    list_->expandAll();
    list_->resizeColumnToContents(0);
    list_->resizeColumnToContents(1);

    auto* buttons = new QDialogButtonBox(this);
    buttons->addButton(QStringLiteral("Закрыть"), QDialogButtonBox::RejectRole)->setObjectName("close");
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(list_);
    layout->addWidget(buttons);

    // The whole list without scrolling where it fits, else as much as the screen holds.
    const int frame = 2 * list_->frameWidth();
    // Every command under its heading; room beside it for the scroll bar should the screen be short.
    const int rows = list_->topLevelItemCount() + static_cast<int>(core::commands().size());
    // A heading spans both columns; the style pads it as it pads a cell.
    const int columns = std::max(list_->columnWidth(0) + list_->columnWidth(1),
                                 heading_width + list_->style()->pixelMetric(QStyle::PM_FocusFrameHMargin) * 4);
    // Uniform row heights let row 0 stand for the rest: 5 headings and 20 commands at 18 pixels
    // need 25 * 18 = 450, plus header and frame.
    const QSize content(columns + frame + list_->verticalScrollBar()->sizeHint().width(),
                        list_->header()->sizeHint().height() + rows * list_->sizeHintForRow(0) + frame);
    const QMargins m = layout->contentsMargins();
    QSize wanted(content.width() + m.left() + m.right(),
                 content.height() + layout->spacing() + buttons->sizeHint().height() + m.top() + m.bottom());
    // Width and height are limited separately: with 1000 pixels available, a wanted height of 1200
    // becomes 900 and the list scrolls.
    if (const QScreen* s = parent ? parent->screen() : screen())
        wanted = wanted.boundedTo(s->availableGeometry().size() * 0.9);
    resize(wanted);
}

HelpWindow* HelpWindow::show_for(QWidget* window)
{
    // Closing only hides the dialog, so a later call finds the same one; window owns it and must
    // not be null.
    auto* help = window->findChild<HelpWindow*>(QString(), Qt::FindDirectChildrenOnly);
    if (!help)
        help = new HelpWindow(window);
    help->show();
    help->raise();
    help->activateWindow();
    return help;
}

QAction* add_help_command(QWidget* view)
{
    QAction* action = add_command(view, core::command("keys_help"));
    // The window is looked up at each trigger, so the view may be placed in its window after this
    // call.
    QObject::connect(action, &QAction::triggered, view, [view] { HelpWindow::show_for(view->window()); });
    return action;
}

// The scene as the user's document: its file, its undo history, whether it changed since it was
// last saved, and the commands on it (new, open, save, save as, undo, redo) as actions of the
// view, on the platform's standard keys. It asks before unsaved changes would be lost (a close, a
// new scene, an open), shows the file's name in the title, and opens files dropped on the window.
// It changes the scene through the scene state alone and knows the window only as a widget.
#pragma once

#include "core/history.h"
#include "io/safe_write.h"

#include <QObject>
#include <QString>

#include <cstdint>
#include <functional>

class QAction;
class QWidget;
class SceneState;
class ViewSurface;

namespace io {
struct SceneDocument;
}

class Document : public QObject {
    Q_OBJECT
public:
    /// The commands, in the order the view's menu lists them.
    enum class Command { new_scene, open, save, save_as, undo, redo };

    /// Keeps state's scene as a document; adds the commands to surface and watches window's close
    /// and drops. All three must outlive it (it is window's child).
    Document(SceneState& state, ViewSurface& surface, QWidget& window);

    QAction* action(Command c) const { return actions_[static_cast<int>(c)]; }

    /// "Новая сцена": the scene the program starts with, after asking about unsaved changes.
    void new_scene();
    /// "Открыть…": a file chosen in the open dialog, after asking about unsaved changes.
    void open();
    /// Opens path after asking about unsaved changes; false when it was not opened (cancelled, or
    /// the file refused, which a message box explains).
    bool open_file(const QString& path);
    /// At start-up, from the command line: a file that cannot be opened leaves the default scene
    /// and a message box says why.
    void open_at_start(const QString& path);
    /// "Сохранить": to the scene's file, or as "Сохранить как…" when it has none. False when not saved.
    bool save();
    /// "Сохранить как…": to a file chosen in the save dialog. False when not saved.
    bool save_as();
    void undo();
    void redo();
    /// Saves to path as the save dialog's choice would (the scene's file from now on). False when
    /// not saved, which a message box explains.
    bool save_to(const QString& path);

    /// The window attached an element with a click (the scene's last); selected_before: the
    /// selection before it.
    void attached(std::int32_t selected_before);
    /// Deletes the selected element as an undoable step; false when none is selected.
    bool delete_selected();
    /// Changes the element at index to model as one step of undo; false when nothing changed.
    bool change_element(std::size_t index, const core::ElementModel& model);

    /// Whether unsaved changes may go: true when there are none, or the user saved or discarded
    /// them; false when the user cancelled (or the save failed).
    bool may_discard_changes();

    bool modified() const { return history_.modified(); }
    /// The scene's file, empty while it has none.
    const QString& path() const { return path_; }
    const core::History& history() const { return history_; }

signals:
    /// What the status line says of a step the document could not take (Russian).
    void message(const QString& text);

protected:
    bool eventFilter(QObject* watched, QEvent* e) override;

private:
    /// Undo or redo on the scene.
    void take_step(bool (core::History::*step)(core::Scene&));
    /// Runs a step of the history on the scene as edit_scene does: geometry when it took one.
    bool edit(const std::function<bool(core::Scene&)>& step);
    /// Reads path and shows it; false (and a message box) when it is refused or the user cancels.
    bool load(const QString& path);
    /// Says why an open was refused; always false.
    bool refuse_open(const QString& message);
    /// Compiles a scene about to be shown, with progress when it takes long; false when cancelled.
    bool compile_with_progress(io::SceneDocument& doc);
    /// After any change: title, modified mark, which commands apply, a note when undo lost the saved scene.
    void update_state();
    QString file_name() const;
    /// Whether the save may go over the scene's file: it is as this window last read or wrote it,
    /// or the user chose to overwrite another program's change.
    bool may_overwrite_file();

    SceneState& state_;
    ViewSurface& surface_;
    QWidget& window_;
    core::History history_;
    QString path_;
    io::FileStamp stamp_;  // the scene's file as this window last read or wrote it
    QAction* actions_[6] = {};
};

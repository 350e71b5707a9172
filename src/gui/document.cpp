/*
 * Keeps one scene tied to its file: it opens, saves and replaces the scene, and runs the edits
 * that undo and redo step through. Commands, drops and the window's closing first pass the
 * question about unsaved changes wherever they would discard the scene. Opening reads, checks and
 * compiles the new scene apart from the shown one, and swaps it in only when nothing can refuse it
 * any more. The path, the file's stamp and the history describe the same scene, so they change
 * together, and update_state then derives the title and the undo and redo actions from them.
 */
#include "gui/document.h"

#include "core/commands.h"
#include "core/compile_ahead.h"
#include "gui/command_actions.h"
#include "gui/recent_files.h"
#include "gui/scene_state.h"
#include "gui/view_surface.h"
#include "io/memory_room.h"
#include "io/safe_write.h"
#include "io/scene_file.h"

#include <QAction>
#include <QCloseEvent>
#include <QDropEvent>
#include <QElapsedTimer>
#include <QFileDialog>
#include <QFileInfo>
#include <QKeySequence>
#include <QMessageBox>
#include <QMimeData>
#include <QProgressDialog>
#include <QPushButton>
#include <QUrl>

#include <new>
#include <optional>
#include <system_error>

#include <malloc.h>

namespace {

const QString kProgram = QStringLiteral("Демонстрация");
const QString kFilter = QStringLiteral("Сцены (*.demogl.json);;Файлы JSON (*.json);;Все файлы (*)");

// The rows of the document's commands, in the order of Document::Command.
constexpr const char* kCommandIds[] = {"new_scene", "open", "save", "save_as", "undo", "redo"};

// The local file a drop brings, or empty.
QString dropped_file(const QMimeData* mime)
{
    if (!mime || !mime->hasUrls())
        return {};
    // The first local file wins: with several dropped, the rest are ignored, and addresses that
    // are not local are passed over.
    for (const QUrl& url : mime->urls())
        if (url.isLocalFile())
            return url.toLocalFile();
    return {};
}

}  // namespace

Document::Document(SceneState& state, ViewSurface& surface, QWidget& window)
    : QObject(&window), state_(state), surface_(surface), window_(window)
{
    // The index serves both as the row in kCommandIds and as the Command that action() is asked
    // for below, so a command added to one has to be added to the other and to this count.
    for (int i = 0; i < 6; ++i) actions_[i] = add_command(&surface, core::command(kCommandIds[i]));
    connect(action(Command::new_scene), &QAction::triggered, this, &Document::new_scene);
    connect(action(Command::open), &QAction::triggered, this, &Document::open);
    connect(action(Command::save), &QAction::triggered, this, &Document::save);
    connect(action(Command::save_as), &QAction::triggered, this, &Document::save_as);
    connect(action(Command::undo), &QAction::triggered, this, &Document::undo);
    connect(action(Command::redo), &QAction::triggered, this, &Document::redo);
    window.setAcceptDrops(true);
    // The window's close, drag and drop events reach eventFilter this way, without the window
    // knowing of this object.
    window.installEventFilter(this);
    update_state();
}

QString Document::file_name() const
{
    return QFileInfo(path_).fileName();
}

void Document::update_state()
{
    // Qt puts its mark of unsaved changes where "[*]" stands. A scene without a file has no such
    // place in its title, so the next line never sets the mark for it.
    window_.setWindowTitle(path_.isEmpty() ? kProgram : file_name() + QStringLiteral("[*] — ") + kProgram);
    window_.setWindowModified(!path_.isEmpty() && history_.modified());
    action(Command::undo)->setEnabled(history_.can_undo());
    action(Command::redo)->setEnabled(history_.can_redo());
    if (history_.take_saved_dropped())
        emit message(QStringLiteral("Отмена больше не вернёт сохранённую сцену: старые шаги отброшены"));
}

// True means the caller may replace the scene or let the window close. Choosing to save gives the
// result of the save itself, so a failed write or a cancelled file dialog also keeps the scene.
bool Document::may_discard_changes()
{
    if (!history_.modified())
        return true;
    QMessageBox box(QMessageBox::Question, kProgram, QStringLiteral("Сохранить изменения?"), QMessageBox::NoButton,
                    &window_);
    box.setObjectName(QStringLiteral("save_changes"));
    box.setInformativeText(path_.isEmpty() ? QStringLiteral("Сцена ещё не сохранена в файл.")
                                           : QStringLiteral("Сцена «%1» изменена.").arg(file_name()));
    QPushButton* save = box.addButton(QStringLiteral("Сохранить"), QMessageBox::AcceptRole);
    QPushButton* discard = box.addButton(QStringLiteral("Не сохранять"), QMessageBox::DestructiveRole);
    QPushButton* cancel = box.addButton(QStringLiteral("Отмена"), QMessageBox::RejectRole);
    box.setDefaultButton(save);
    // Escape or closing the box counts as this button, which ends in the false below.
    box.setEscapeButton(cancel);
    box.exec();
    if (box.clickedButton() == discard)
        return true;
    // The button's local name hides the method, hence this->.
    if (box.clickedButton() == save)
        return this->save();
    return false;
}

void Document::new_scene()
{
    if (!may_discard_changes())
        return;
    io::SceneDocument doc;
    // The one value create_list returns goes to both the camera's shift and the perspective, after
    // it has filled the scene.
    doc.camera.shift_z = doc.perspective_z = core::create_list(doc.scene);
    state_.replace(std::move(doc));
    path_.clear();
    // Path and history are both cleared before update_state, which reads them for the title and
    // the actions.
    history_.reset();
    update_state();
}

void Document::open()
{
    if (!may_discard_changes())
        return;
    QFileDialog dialog(&window_, QStringLiteral("Открыть сцену"), QFileInfo(path_).absolutePath(), kFilter);
    dialog.setObjectName(QStringLiteral("open_dialog"));
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setFileMode(QFileDialog::ExistingFile);
    if (dialog.exec() == QDialog::Accepted && !dialog.selectedFiles().isEmpty())
        load(dialog.selectedFiles().constFirst());
}

bool Document::open_file(const QString& path)
{
    return may_discard_changes() && load(path);
}

// Asks nothing about unsaved changes, unlike open_file. The result is not needed: load has shown
// its own message if it refused, and the scene stays as it was.
void Document::open_at_start(const QString& path)
{
    load(path);
}

bool Document::load(const QString& path)
{
    // Taken before the read: should another program write the file in between, the stamp is the
    // older one, and the next save asks before overwriting.
    const io::FileStamp stamp = io::stamp_of(path);
    io::ReadResult read = io::read_scene_file(QFile::encodeName(path).toStdString());
    if (!read.document)
        return refuse_open(QString::fromStdString(read.error.message(QFileInfo(path).fileName().toStdString())));
    // An empty string means the scene fits. Asked before compiling, so a scene too large is
    // refused without starting on its lists.
    const std::string no_room = io::scene_does_not_fit(read.document->scene.size(), io::memory_room());
    if (!no_room.empty())
        return refuse_open(QStringLiteral("Не удалось открыть «%1»: %2.")
                               .arg(QFileInfo(path).fileName(), QString::fromStdString(no_room)));
    try {
        if (!compile_with_progress(*read.document)) {
            // The start-up's trim threshold keeps freed heap; a cancelled scene's goes back now.
            read.document.reset();
            ::malloc_trim(0);
            return false;
        }
    } catch (const std::bad_alloc&) {
        // Whatever was compiled goes with the view's next compilation; the scene on the screen was never touched.
        read.document.reset();
        return refuse_open(QStringLiteral("Не удалось открыть «%1»: не хватило памяти; сцена осталась прежней.")
                               .arg(QFileInfo(path).fileName()));
    }
    // From here on the open counts as done. Each refusal above returns before this line, with the
    // path, stamp and history still those of the scene shown.
    state_.replace(std::move(*read.document));
    // Absolute, so that a later save does not depend on the working directory.
    path_ = QFileInfo(path).absoluteFilePath();
    stamp_ = stamp;
    history_.reset();
    update_state();
    recent_files::remember(path_);
    return true;
}

// Returns false in every case, so that load can show the message and fail in one statement.
bool Document::refuse_open(const QString& message)
{
    QMessageBox box(QMessageBox::Warning, kProgram, message, QMessageBox::Ok, &window_);
    box.setObjectName(QStringLiteral("open_failed"));
    box.exec();
    return false;
}

// False only when the user cancels; running out of memory leaves as an exception, which load
// catches.
bool Document::compile_with_progress(io::SceneDocument& doc)
{
    // In pieces, the context made current for each and let go between them, so that the
    // progress dialog can paint (and the view repaint the scene still shown) in between.
    const int total = static_cast<int>(doc.scene.size());
    QProgressDialog progress(QStringLiteral("Открывается сцена…"), QStringLiteral("Отмена"), 0, total, &window_);
    progress.setObjectName(QStringLiteral("open_progress"));
    progress.setWindowTitle(kProgram);
    progress.setWindowModality(Qt::WindowModal);
    progress.setMinimumDuration(500);
    // About 12 to 20 ms of list compilation (0.5 to 0.8 ms an element): the dialog keeps its pace.
    constexpr int kPiece = 25;
    // The elements are tessellated on a thread of their own while the lists of those before them
    // are compiled; it stops when this returns, cancelled or not. Without a thread to be had,
    // this one tessellates each element as it compiles it.
    std::optional<core::ElementsAhead> ahead;
    // A thread that cannot be started leaves ahead empty, and the loop then passes null.
    try {
        ahead.emplace(doc.scene);
    } catch (const std::system_error&) {
    }
    // With 60 elements the pieces are [0, 25), [25, 50) and [50, 60); std::min cuts the last one
    // short. An empty scene skips the loop and counts as compiled.
    for (int done = 0; done < total; done += kPiece) {
        // A cancelled scene's lists are deleted by the view's next compilation.
        surface_.compile_elements(doc.scene, std::size_t(done), std::size_t(std::min(total, done + kPiece)),
                                  ahead ? &*ahead : nullptr);
        // For a modal dialog setValue also processes events, so a click on cancel arrives here and
        // is seen by the check right after.
        progress.setValue(std::min(total, done + kPiece));
        if (progress.wasCanceled())
            return false;
    }
    return true;
}

bool Document::save()
{
    if (path_.isEmpty())
        return save_as();
    return may_overwrite_file() && save_to(path_);
}

bool Document::may_overwrite_file()
{
    const io::FileStamp now = io::stamp_of(path_);
    // A file that is gone has nothing to lose, and an equal stamp means it is as this program last
    // read or wrote it. Only a differing stamp leads to the question.
    if (!now.exists() || now == stamp_)
        return true;
    QMessageBox box(QMessageBox::Warning, kProgram, QStringLiteral("Файл изменён другой программой"),
                    QMessageBox::NoButton, &window_);
    box.setObjectName(QStringLiteral("changed_on_disk"));
    box.setInformativeText(
        QStringLiteral("«%1» изменён на диске после того, как сцена была открыта или сохранена. Перезаписать его?")
            .arg(file_name()));
    QPushButton* overwrite = box.addButton(QStringLiteral("Перезаписать"), QMessageBox::DestructiveRole);
    QPushButton* cancel = box.addButton(QStringLiteral("Отмена"), QMessageBox::RejectRole);
    // Enter and Escape both keep the file on disk; overwriting takes a deliberate choice.
    box.setDefaultButton(cancel);
    box.setEscapeButton(cancel);
    box.exec();
    return box.clickedButton() == overwrite;
}

bool Document::save_as()
{
    QFileDialog dialog(&window_, QStringLiteral("Сохранить сцену"),
                       path_.isEmpty() ? QStringLiteral("сцена.demogl.json") : path_, kFilter);
    dialog.setObjectName(QStringLiteral("save_dialog"));
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setDefaultSuffix(QStringLiteral("demogl.json"));
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return false;
    // No stamp is compared here: the dialog itself asks before an existing file is chosen.
    return save_to(dialog.selectedFiles().constFirst());
}

bool Document::save_to(const QString& path)
{
    const std::string text = io::write_scene(state_.document());
    // A file this program would refuse is never written: the one on disk stays as it was.
    const io::ReadResult check = io::read_scene(text);
    // A failed check makes a WriteResult of its own, so both kinds of failure reach the one
    // message box below.
    const io::WriteResult written =
        check.document ? io::write_file_safely(path, QByteArrayView(text.data(), qsizetype(text.size())))
                       : io::WriteResult{false, QStringLiteral("сцену нельзя было бы открыть снова (%1)")
                                                    .arg(QString::fromStdString(check.error.reason))};
    if (!written) {
        QMessageBox box(
            QMessageBox::Warning, kProgram,
            QStringLiteral("Не удалось сохранить «%1»: %2.").arg(QFileInfo(path).fileName(), written.reason),
            QMessageBox::Ok, &window_);
        box.setObjectName(QStringLiteral("save_failed"));
        box.exec();
        // Path, stamp and saved mark stay untouched, so the scene still counts as modified and
        // may_discard_changes does not let it go.
        return false;
    }
    path_ = QFileInfo(path).absoluteFilePath();
    // Stamped again after the write; with the old stamp the next save would take this program's
    // own write for another's.
    stamp_ = io::stamp_of(path_);
    history_.mark_saved();
    update_state();
    recent_files::remember(path_);
    return true;
}

void Document::undo()
{
    take_step(&core::History::undo);
}

void Document::redo()
{
    take_step(&core::History::redo);
}

// Undo and redo differ only in the History method passed in, and share the handling of memory
// running out.
void Document::take_step(bool (core::History::*step)(core::Scene&))
{
    try {
        edit([&](core::Scene& scene) { return (history_.*step)(scene); });
    } catch (const std::bad_alloc&) {
        emit message(QStringLiteral("Не хватило памяти: шаг не отменён и не повторён"));
    }
}

// The step reports whether it changed the scene. Only then is the change passed on as geometry and
// the title and actions brought up to date.
bool Document::edit(const std::function<bool(core::Scene&)>& step)
{
    const bool taken = state_.edit_scene([&](core::Scene& scene) {
        return step(scene) ? SceneChange::geometry : SceneChange::none;
    }) != SceneChange::none;
    if (taken)
        update_state();
    return taken;
}

// Unlike edit, this records a change already in the scene, so it only tells the history.
void Document::attached(std::int32_t selected_before)
{
    history_.attached(state_.scene(), selected_before);
    update_state();
}

bool Document::delete_selected()
{
    return edit([this](core::Scene& scene) { return history_.delete_active(scene); });
}

bool Document::change_element(std::size_t index, const core::ElementModel& model)
{
    // A new colour alone leaves the element's own list as it is.
    const bool colour_only =
        index < state_.scene().size() &&
        static_cast<const core::ElementKey&>(state_.scene()[index]) == static_cast<const core::ElementKey&>(model);
    // colour_only has to be settled before this call, since after the change the element would
    // match the model. A model with an equal key reports colours, any other geometry; an index
    // past the end is never read above and is left to the history to judge.
    const bool changed = state_.edit_scene([&](core::Scene& scene) {
        if (!history_.change(scene, index, model))
            return SceneChange::none;
        return colour_only ? SceneChange::colours : SceneChange::geometry;
    }) != SceneChange::none;
    if (changed)
        update_state();
    return changed;
}

bool Document::eventFilter(QObject* watched, QEvent* e)
{
    if (watched != &window_)
        return false;
    switch (e->type()) {
        case QEvent::Close:
            // Cancel keeps the window and everything in it; otherwise the window closes as it always did.
            if (!may_discard_changes()) {
                e->ignore();
                // Ignoring the event keeps the window open, and returning true keeps the event
                // from the window's own handling.
                return true;
            }
            return false;
        case QEvent::DragEnter: {
            auto* d = static_cast<QDragEnterEvent*>(e);
            if (!dropped_file(d->mimeData()).isEmpty())
                d->acceptProposedAction();
            // Consumed either way; a drag without a local file is simply not accepted.
            return true;
        }
        case QEvent::Drop: {
            auto* d = static_cast<QDropEvent*>(e);
            // Copied out as a string now, because the drop's data need not outlive the event while
            // open_file runs later.
            const QString file = dropped_file(d->mimeData());
            if (file.isEmpty())
                return true;
            d->acceptProposedAction();
            // After the drop has finished: the question and the message boxes run loops of their own.
            QMetaObject::invokeMethod(
                this, [this, file] { open_file(file); }, Qt::QueuedConnection);
            return true;
        }
        default: return false;
    }
}

// The export runs on a worker thread through io::export_scene, the same call as `--export`, with a
// copy of the scene's geometry; its progress comes back through the future, and "Отмена" cancels
// the future, which the export sees between elements, in the writing too, and stops leaving no file.
#include "gui/export_actions.h"

#include "gl/gl_sink.h"
#include "gui/command_actions.h"
#include "gui/scene_state.h"
#include "gui/view_surface.h"

#include <QAction>
#include <QBuffer>
#include <QClipboard>
#include <QComboBox>
#include <QDir>
#include <QEventLoop>
#include <QFileDialog>
#include <QFileInfo>
#include <QFutureWatcher>
#include <QGridLayout>
#include <QGuiApplication>
#include <QLabel>
#include <QMessageBox>
#include <QOpenGLFramebufferObject>
#include <QProgressDialog>
#include <QTimer>
#include <QtConcurrent/QtConcurrentRun>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <memory>

namespace {

// The filters of the export dialog, in the order of io::ExportFormat, and their extensions.
const QStringList& export_filters()
{
    static const QStringList filters{
        QStringLiteral("glTF 2.0, двоичный (*.glb)"), QStringLiteral("STL, двоичный (*.stl)"),
        QStringLiteral("Wavefront OBJ с материалами (*.obj)"), QStringLiteral("PLY, двоичный с цветами (*.ply)"),
        QStringLiteral("3MF для печати (*.3mf)")};
    return filters;
}

// Takes the extension from a filter that ends in a single "(*.ext)": in "STL, двоичный (*.stl)"
// the text after the last "*." is "stl)", and dropping one character leaves "stl". A filter with
// several patterns or text after the bracket would give a wrong suffix.
QString suffix_of(const QString& filter)
{
    const qsizetype star = filter.lastIndexOf(QStringLiteral("*."));
    return filter.mid(star + 2).chopped(1);
}

// The elements' own fields without what the window keeps of them (surface points, lists, meshes).
core::Scene geometry_of(const core::Scene& scene)
{
    core::Scene copy;
    copy.bounds = scene.bounds;
    for (const core::TElement& e : scene) {
        auto c = std::make_unique<core::TElement>(static_cast<const core::ElementModel&>(e));
        c->active = e.active;
        copy.add(std::move(c));
    }
    return copy;
}

// The picture dialog's filters: the first is the view as it shows, the others drawn offscreen.
struct PictureFilter {
    const char* text;
    PictureOptions options;
};

constexpr PictureFilter kPictureFilters[] = {
    {"Изображение PNG (*.png)", {1, false}},
    {"Изображение PNG, вдвое крупнее (*.png)", {2, false}},
    {"Изображение PNG, вчетверо крупнее (*.png)", {4, false}},
    {"Изображение PNG, прозрачный фон (*.png)", {1, true}},
    {"Изображение PNG, вдвое крупнее, прозрачный фон (*.png)", {2, true}},
    {"Изображение PNG, вчетверо крупнее, прозрачный фон (*.png)", {4, true}},
};

QImage crop(const QImage& image, const core::PixelRect& r)
{
    return image.copy(r.x, r.y, r.w, r.h);
}

}  // namespace

ExportActions::ExportActions(ViewSurface* surface, const SceneState& state)
    : QObject(surface), surface_(surface), state_(state), folder_(QDir::homePath())
{
    export_scene_ = add_command(surface, core::command("export_scene"));
    save_picture_ = add_command(surface, core::command("save_picture"));
    copy_picture_ = add_command(surface, core::command("copy_picture"));
    connect(export_scene_, &QAction::triggered, this, &ExportActions::ask_and_export);
    connect(save_picture_, &QAction::triggered, this, &ExportActions::ask_and_save_picture);
    connect(copy_picture_, &QAction::triggered, this, &ExportActions::copy_and_report);
}

io::ExportResult ExportActions::export_to(const QString& path)
{
    if (!io::export_format(path))
        return io::export_scene(state_.scene(), path, unit_);  // says which extensions there are

    QProgressDialog progress(QStringLiteral("Экспорт в «%1»…").arg(QFileInfo(path).fileName()),
                             QStringLiteral("Отмена"), 0, 100, surface_->window());
    progress.setWindowTitle(QStringLiteral("Экспорт"));
    progress.setWindowModality(Qt::WindowModal);
    // Up at once: with the writing streamed, even a large scene takes a fraction of a second, and
    // a dialog that waited for the usual moment would rarely be there to cancel.
    progress.setMinimumDuration(0);
    progress.setAutoReset(false);
    progress.setAutoClose(false);

    // The worker writes from a copy of the geometry: the window repaints, and so recompiles, meanwhile.
    auto scene = std::make_shared<core::Scene>(geometry_of(state_.scene()));
    QFutureWatcher<io::ExportResult> watcher;
    QEventLoop loop;
    connect(&watcher, &QFutureWatcherBase::finished, &loop, &QEventLoop::quit);
    connect(&watcher, &QFutureWatcherBase::progressValueChanged, &progress, &QProgressDialog::setValue);
    // The button, Escape and closing emit canceled; QProgressDialog::cancel() only sets wasCanceled.
    connect(&progress, &QProgressDialog::canceled, &watcher, [&watcher] { watcher.cancel(); });
    QTimer poll;
    connect(&poll, &QTimer::timeout, &watcher, [&] {
        if (progress.wasCanceled())
            watcher.cancel();
    });
    poll.start(10);
    watcher.setFuture(QtConcurrent::run([scene, path, unit = unit_](QPromise<io::ExportResult>& promise) {
        promise.setProgressRange(0, 100);
        promise.addResult(io::export_scene(*scene, path, unit, [&promise](double done) {
            promise.setProgressValue(static_cast<int>(done * 99));
            return !promise.isCanceled();
        }));
    }));
    if (!watcher.isFinished())
        loop.exec();
    watcher.waitForFinished();
    poll.stop();
    if (watcher.isCanceled() || progress.wasCanceled() || watcher.future().resultCount() == 0)
        return {false, true, {}};
    return watcher.result();
}

QImage ExportActions::picture(PictureOptions options) const
{
    if (!surface_->has_context())
        return {};
    core::FrameView f = surface_->frame_view();
    if (options.scale == 1 && !options.transparent) {
        const QImage frame = surface_->grabFramebuffer();
        return crop(frame, core::view_in_image(f.vp, f.pixel_ratio, frame.height()));
    }
    f.pixel_ratio *= options.scale;
    const QSize device(static_cast<int>(std::lround(f.surface_w * f.pixel_ratio)),
                       static_cast<int>(std::lround(f.surface_h * f.pixel_ratio)));
    QImage image;
    surface_->with_context([&](gl::GlSink&) {
        QOpenGLFramebufferObject fbo(device, QOpenGLFramebufferObject::CombinedDepthStencil);
        fbo.bind();
        surface_->renderer().paint_picture(f, options.transparent);
        image = fbo.toImage();
        fbo.release();
    });
    if (image.isNull())
        return {};
    if (!options.transparent)
        image = image.convertToFormat(QImage::Format_RGB32);
    return crop(image, core::view_in_image(f.vp, f.pixel_ratio, image.height()));
}

io::WriteResult ExportActions::save_picture_to(const QString& path, PictureOptions options) const
{
    const QImage image = picture(options);
    if (image.isNull())
        return {false, QStringLiteral("вид ещё не нарисован")};
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    if (!image.save(&buffer, "PNG"))
        return {false, QStringLiteral("не удалось закодировать изображение в PNG")};
    return io::write_file_safely(path, png);
}

bool ExportActions::copy_picture() const
{
    const QImage image = picture();
    if (image.isNull())
        return false;
    QGuiApplication::clipboard()->setImage(image);
    return true;
}

void ExportActions::ask_and_export()
{
    // What one scene unit is in the file, chosen under the file name.
    auto* unit = new QComboBox;
    unit->addItems({QStringLiteral("миллиметр"), QStringLiteral("сантиметр"), QStringLiteral("метр")});
    unit->setCurrentIndex(static_cast<int>(unit_));
    unit->setObjectName(QStringLiteral("export_unit"));
    connect(unit, &QComboBox::currentIndexChanged, this,
            [this](int index) { unit_ = static_cast<io::ExportUnit>(std::clamp(index, 0, 2)); });
    const QString path = ask_path(QStringLiteral("Экспорт сцены"), export_filters(), QStringLiteral("сцена.glb"),
                                  nullptr, QStringLiteral("Единица сцены:"), unit);
    if (path.isEmpty())
        return;
    const io::ExportResult result = export_to(path);
    const QString name = QFileInfo(path).fileName();
    if (result)
        emit message(QStringLiteral("Сцена экспортирована в «%1»").arg(name));
    else if (result.cancelled)
        emit message(QStringLiteral("Экспорт отменён"));
    else
        report_failure(QStringLiteral("Экспорт"), name, result.reason);
}

void ExportActions::ask_and_save_picture()
{
    QStringList filters;
    for (const PictureFilter& f : kPictureFilters) filters << QString::fromUtf8(f.text);
    int chosen = 0;
    const QString path =
        ask_path(QStringLiteral("Сохранение изображения"), filters, QStringLiteral("вид.png"), &chosen);
    if (path.isEmpty())
        return;
    const io::WriteResult result = save_picture_to(path, kPictureFilters[chosen].options);
    const QString name = QFileInfo(path).fileName();
    if (result)
        emit message(QStringLiteral("Изображение сохранено в «%1»").arg(name));
    else
        report_failure(QStringLiteral("Сохранение изображения"), name, result.reason);
}

void ExportActions::copy_and_report()
{
    emit message(copy_picture() ? QStringLiteral("Изображение вида скопировано в буфер обмена")
                                : QStringLiteral("Вид ещё не нарисован: копировать нечего"));
}

QString ExportActions::ask_path(const QString& title, const QStringList& filters, const QString& suggested,
                                int* chosen_filter, const QString& extra_label, QWidget* extra)
{
    std::unique_ptr<QWidget> owned(extra);
    // The scene's own folder first: what comes out of a scene is kept beside it.
    const QString scene = scene_folder_ ? scene_folder_() : QString();
    QFileDialog dialog(surface_->window(), title, scene.isEmpty() ? folder_ : scene);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    // The toolkit's own dialog: the same on every desktop, and in Russian with the program.
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setNameFilters(filters);
    dialog.setDefaultSuffix(suffix_of(filters.front()));
    // A name typed without an extension takes the chosen format's.
    connect(&dialog, &QFileDialog::filterSelected, &dialog,
            [&dialog](const QString& filter) { dialog.setDefaultSuffix(suffix_of(filter)); });
    dialog.selectFile(suggested);
    // The toolkit's dialog lays itself out on a grid: one more row under the file type.
    if (auto* grid = qobject_cast<QGridLayout*>(dialog.layout()); grid && extra) {
        const int row = grid->rowCount();
        grid->addWidget(new QLabel(extra_label, &dialog), row, 0);
        grid->addWidget(owned.release(), row, 1);
    }
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return {};
    const QString path = dialog.selectedFiles().front();
    if (chosen_filter)
        *chosen_filter = static_cast<int>(std::max<qsizetype>(0, filters.indexOf(dialog.selectedNameFilter())));
    folder_ = QFileInfo(path).absolutePath();
    return path;
}

void ExportActions::report_failure(const QString& title, const QString& file, const QString& reason)
{
    // Both texts go in with one arg call, so a "%2" within a file's name is not taken for a
    // placeholder.
    QMessageBox::warning(surface_->window(), title, QStringLiteral("Не удалось записать «%1»: %2.").arg(file, reason));
}

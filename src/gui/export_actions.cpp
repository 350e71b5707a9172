// The triangles are built on the window's thread, with the progress dialog taking events between
// elements (it is window-modal, so nothing can change the scene meanwhile); Assimp then writes from
// a copy of its own, on a worker thread, so the dialog stays live and "Отмена" answers at once. A
// cancelled worker runs to its end and its result is dropped.
#include "gui/export_actions.h"

#include "gl/gl_sink.h"
#include "gui/command_actions.h"
#include "gui/view_surface.h"

#include <QAction>
#include <QBuffer>
#include <QClipboard>
#include <QDir>
#include <QEventLoop>
#include <QFileDialog>
#include <QFileInfo>
#include <QFutureWatcher>
#include <QGuiApplication>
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
        QStringLiteral("Wavefront OBJ с материалами (*.obj)"), QStringLiteral("PLY, двоичный с цветами (*.ply)")};
    return filters;
}

QString suffix_of(const QString& filter)
{
    const qsizetype star = filter.lastIndexOf(QStringLiteral("*."));
    return filter.mid(star + 2).chopped(1);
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

struct Encoded {
    io::ExportResult result;
    io::ExportFiles files;
};

}  // namespace

ExportActions::ExportActions(ViewSurface* surface, const core::Scene& scene)
    : QObject(surface), surface_(surface), scene_(scene), folder_(QDir::homePath())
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
    const std::optional<io::ExportFormat> format = io::export_format(path);
    if (!format)
        return io::export_scene(scene_, path);  // says which extensions there are

    QProgressDialog progress(QStringLiteral("Экспорт в «%1»…").arg(QFileInfo(path).fileName()),
                             QStringLiteral("Отмена"), 0, 100, surface_->window());
    progress.setWindowTitle(QStringLiteral("Экспорт"));
    progress.setWindowModality(Qt::WindowModal);
    progress.setMinimumDuration(400);
    progress.setAutoReset(false);

    io::ExportResult result;
    std::shared_ptr<const io::PreparedExport> prepared = io::prepare_export(
        scene_, *format,
        [&](double done) {
            progress.setValue(static_cast<int>(done * 100));
            return !progress.wasCanceled();
        },
        result);
    if (!prepared)
        return result;

    // Assimp's few steps come from the worker; the dialog reads them on its own thread.
    auto percent = std::make_shared<std::atomic<int>>(50);
    const QString library = QFileInfo(io::materials_path(path)).fileName();
    QFutureWatcher<Encoded> watcher;
    QEventLoop loop;
    connect(&watcher, &QFutureWatcher<Encoded>::finished, &loop, &QEventLoop::quit);
    connect(&progress, &QProgressDialog::canceled, &loop, &QEventLoop::quit);
    QTimer poll;
    connect(&poll, &QTimer::timeout, &progress, [&] { progress.setValue(percent->load()); });
    poll.start(100);
    watcher.setFuture(QtConcurrent::run([prepared, library, percent] {
        Encoded e;
        e.result = io::encode_export(*prepared, library, e.files, [&percent](double done) {
            percent->store(static_cast<int>(done * 100));
            return true;
        });
        return e;
    }));
    if (!watcher.isFinished())
        loop.exec();
    poll.stop();
    if (progress.wasCanceled())
        return {false, true, {}};
    const Encoded encoded = watcher.result();
    if (!encoded.result)
        return encoded.result;
    progress.setLabelText(QStringLiteral("Запись «%1»…").arg(QFileInfo(path).fileName()));
    progress.setValue(99);
    return io::write_export(path, *format, encoded.files);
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
    const QString path = ask_path(QStringLiteral("Экспорт сцены"), export_filters(), QStringLiteral("сцена.glb"));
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
                                int* chosen_filter)
{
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
    QMessageBox::warning(surface_->window(), title, QStringLiteral("Не удалось записать «%1»: %2.").arg(file, reason));
}

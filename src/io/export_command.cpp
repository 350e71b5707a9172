#include "io/export_command.h"

#include "core/scene.h"
#include "io/export.h"
#include "io/scene_file.h"

#include <QFile>

namespace io {

namespace {

// The scene the file holds, or why it holds none (the reader's whole message, which names the file).
bool load_scene_file(const QString& path, core::Scene& scene, QString& reason)
{
    ReadResult read = read_scene_file(QFile::encodeName(path).toStdString());
    if (!read.document) {
        reason = QString::fromStdString(read.error.message(QFile::encodeName(path).toStdString()));
        return false;
    }
    scene = std::move(read.document->scene);
    return true;
}

}  // namespace

int export_command(const std::string& out, const std::string& scene_path, const std::string& unit,
                   const std::function<void(const std::string&)>& say)
{
    // File names from the command line are bytes; QFile round-trips them whatever their encoding.
    const QString target = QFile::decodeName(out.c_str());
    auto fail = [&](const QString& reason) {
        say("экспорт в «" + out + "» не удался: " + reason.toStdString());
        return 1;
    };
    if (!export_format(target))
        return fail(unknown_format_reason());
    const std::optional<ExportUnit> scene_unit = export_unit(QString::fromStdString(unit));
    if (!scene_unit)
        return fail(QStringLiteral("единица «%1» не из mm, cm, m").arg(QString::fromStdString(unit)));

    core::Scene scene;
    if (scene_path.empty()) {
        core::create_list(scene);
    } else if (QString reason; !load_scene_file(QFile::decodeName(scene_path.c_str()), scene, reason)) {
        say("не удалось прочитать сцену «" + scene_path + "»: " + reason.toStdString());
        return 1;
    }
    const ExportResult result = export_scene(scene, target, *scene_unit);
    return result ? 0 : fail(result.reason);
}

}  // namespace io

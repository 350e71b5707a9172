// The view's actions that take what the user built out of the program: the scene as a 3D file, and
// the view as a picture in a PNG file or on the clipboard. They are added to the view surface, whose
// context menu lists its actions; the window only shows their messages in its status line.
#pragma once

#include "io/export.h"
#include "io/safe_write.h"

#include <QImage>
#include <QObject>
#include <QString>

#include <functional>

class QAction;
class QWidget;
class SceneState;
class ViewSurface;

/// How a picture is drawn: the view as it shows (scale 1, black), or larger and offscreen, or on
/// a transparent background.
struct PictureOptions {
    int scale = 1;  ///< device pixels per pixel on the screen
    bool transparent = false;
};

class ExportActions : public QObject {
    Q_OBJECT
public:
    /// Adds "Экспорт…" (Ctrl+E), "Сохранить изображение…" (Ctrl+Shift+P) and "Копировать
    /// изображение" (Ctrl+Shift+C) to surface, which draws state's scene; both must outlive this object.
    ExportActions(ViewSurface* surface, const SceneState& state);

    QAction* export_scene_action() const { return export_scene_; }
    QAction* save_picture_action() const { return save_picture_; }
    QAction* copy_picture_action() const { return copy_picture_; }

    /// Exports the scene to path, its format from the extension; a long export shows its progress
    /// in a dialog whose "Отмена" cancels it.
    io::ExportResult export_to(const QString& path);

    /// The view's rectangle, without the panels around it: by default exactly the frame it shows,
    /// at device pixels; with options drawn afresh offscreen. Null while the view has no context.
    QImage picture(PictureOptions options = {}) const;

    /// Writes picture(options) to path as PNG, whole or not at all.
    io::WriteResult save_picture_to(const QString& path, PictureOptions options = {}) const;

    /// Puts picture() on the clipboard; false while the view has never been drawn.
    bool copy_picture() const;

    /// Where the scene's file is ("" while it has none): the export and picture dialogs start there.
    void set_scene_folder(std::function<QString()> folder) { scene_folder_ = std::move(folder); }

signals:
    /// What happened, for the status line (Russian).
    void message(const QString& text);

private:
    // The actions' slots: ask for a file where one is needed, act, and say how it went.
    void ask_and_export();
    void ask_and_save_picture();
    void copy_and_report();
    // A save dialog over the window, starting in the scene's folder (else the last one used), with
    // extra (owned) in a row of its own under extra_label when given; empty when cancelled.
    // chosen_filter, when given, receives the index of the filter chosen.
    QString ask_path(const QString& title, const QStringList& filters, const QString& suggested,
                     int* chosen_filter = nullptr, const QString& extra_label = {}, QWidget* extra = nullptr);
    void report_failure(const QString& title, const QString& file, const QString& reason);

    ViewSurface* surface_;
    const SceneState& state_;
    QAction* export_scene_;
    QAction* save_picture_;
    QAction* copy_picture_;
    QString folder_;                                    ///< the last folder chosen, home at first
    io::ExportUnit unit_ = io::ExportUnit::Millimetre;  ///< the export dialog's last choice
    std::function<QString()> scene_folder_;
};

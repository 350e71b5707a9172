// The view's export and picture actions: on the view surface (so in its context menu) with their
// keys; the PNG and the clipboard hold the frame exactly as drawn at the device's pixels; an export
// goes through its file dialog, can be cancelled from its progress dialog, and says why it failed.
#include "gui/document.h"
#include "gui_fixture.h"

#include "core/export_mesh.h"
#include "gui/export_actions.h"
#include "gui/platform/panel.h"
#include "scene_builder.h"

#include <QAction>
#include <QClipboard>
#include <QComboBox>
#include <QDir>
#include <QElapsedTimer>
#include <QFileDialog>
#include <QGuiApplication>
#include <QMessageBox>
#include <QProcess>
#include <QProgressDialog>
#include <QPushButton>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <assimp/scene.h>
#include <assimp/Importer.hpp>

using namespace gui_test;

namespace {

// Gives every test an open window from the base fixture and a fresh temporary folder, which
// QTemporaryDir removes with its contents when the test ends. Pictures are judged by
// expect_same_picture, written files through path() and files().
class ViewExport : public DemoWindowTest {
protected:
    ExportActions& actions() { return *w().exports; }
    QString path(const char* name) const { return dir_.filePath(QString::fromUtf8(name)); }
    // Hidden entries count too, so a partial file left under a dotted name also breaks the tests
    // that expect an empty folder.
    QStringList files() const { return QDir(dir_.path()).entryList(QDir::Files | QDir::Hidden); }

    /// The view's rectangle in device pixels, without the panels around it.
    QRect device_view(double scale = 1)
    {
        // Where the frame's viewport lies, rounded as the viewport is (a fractional ratio rounds).
        const double ratio = w().DC->devicePixelRatioF() * scale;
        // The scale goes into the ratio before rounding, not after. With a ratio of 1.25 and a
        // widget 601 high, the plain view gives 751.25 and so 751, while scale 2 gives 1502.5 and
        // so 1503, not twice 751.
        const auto height = static_cast<std::int32_t>(std::lround(w().DC->height() * ratio));
        const core::PixelRect r = core::view_in_image(w().state().viewport(), ratio, height);
        return {r.x, r.y, r.w, r.h};
    }

    /// The view as its frame shows it on the screen, and the same view drawn afresh.
    void expect_same_picture(const QImage& got, const std::string& what)
    {
        EXPECT_EQ(got.size(), device_view().size()) << what << " is not the view at the device's pixels";
        // RGB32 has no alpha, so pictures that come back from a PNG or the clipboard in another
        // pixel format are compared by colour alone.
        const QImage rgb = got.convertToFormat(QImage::Format_RGB32);
        // Two references, because a match with the window's frame alone would also pass if that
        // frame had gone stale. Both are cut to the view's rectangle, since the picture must hold
        // none of the panels around it.
        for (const QImage& want : {window_frame(w()).copy(device_view()), full_redraw(w()).copy(device_view())}) {
            const PictureDifference d = difference(rgb, want);
            EXPECT_EQ(d.pixels, 0) << what << ": " << d.pixels << " pixels differ, the first at " << d.first.x() << ", "
                                   << d.first.y();
        }
    }

    QTemporaryDir dir_;
};

}  // namespace

TEST_F(ViewExport, ActionsAreTheViewSurfacesOwnWithTheirKeys)
{
    struct Row {
        QAction* action;
        const char* text;
        QKeySequence keys;
    };
    const Row rows[] = {
        {actions().export_scene_action(), "Экспорт…", QKeySequence(QStringLiteral("Ctrl+E"))},
        {actions().save_picture_action(), "Сохранить изображение…", QKeySequence(QStringLiteral("Ctrl+Shift+P"))},
        {actions().copy_picture_action(), "Копировать изображение", QKeySequence(QStringLiteral("Ctrl+Shift+C"))},
    };
    // Membership is read from the widget's own action list, which is where Qt takes both a
    // widget's shortcuts and the entries of an actions-based context menu.
    const QList<QAction*> on_surface = w().DC->actions();
    for (const Row& r : rows) {
        SCOPED_TRACE(r.text);
        EXPECT_TRUE(on_surface.contains(r.action));
        EXPECT_EQ(str(r.action->text()), r.text);
        EXPECT_EQ(r.action->shortcut(), r.keys);
    }
}

TEST_F(ViewExport, SavedPictureIsTheFrameAsDrawnAtTheDevicesPixels)
{
    // Something selected, so that the frame is not the one the window opened with.
    ASSERT_TRUE(frame_after(w(), [this] { w().state().select(3); }));

    choose_next_file(path("вид"));  // the extension comes from the dialog
    // The dialog's answer has to be set up before this call: the dialog runs its loop inside
    // trigger(), and the file is looked for as soon as that returns.
    actions().save_picture_action()->trigger();
    ASSERT_TRUE(QFile::exists(path("вид.png"))) << files().join(' ').toStdString();
    QImage png;
    ASSERT_TRUE(png.load(path("вид.png"), "PNG"));
    expect_same_picture(png, "the PNG");
    EXPECT_EQ(str(w().Panel_status->shown_text()), "Изображение сохранено в «вид.png»");
    // Exactly one file: neither a second one under the bare name without its extension nor a
    // temporary one, hidden or not, stays beside the PNG.
    EXPECT_EQ(files().size(), 1);
}

TEST_F(ViewExport, APictureLargerOrTransparentIsTheSameViewDrawnOffscreen)
{
    // The reference for the cases at scale 1, taken before any offscreen drawing.
    const QImage screen = actions().picture();
    ASSERT_FALSE(screen.isNull());
    struct Case {
        const char* filter;
        int scale;
        bool transparent;
    };
    const Case cases[] = {
        {"Изображение PNG, вдвое крупнее (*.png)", 2, false},
        {"Изображение PNG, вчетверо крупнее (*.png)", 4, false},
        {"Изображение PNG, прозрачный фон (*.png)", 1, true},
        {"Изображение PNG, вдвое крупнее, прозрачный фон (*.png)", 2, true},
    };
    // The tower's middle, on the screen's picture and scaled.
    const QPoint tower = front_pixel(w(), 7) - view_rect(w()).topLeft();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.filter);
        // Each case has a name of its own, such as вид-2-0.png for the opaque double size and
        // вид-2-1.png for the transparent one, so none reads another's picture or meets a question
        // about replacing a file.
        const QString file = dir_.filePath(QStringLiteral("вид-%1-%2.png").arg(c.scale).arg(c.transparent));
        // Every filter has the pattern *.png, so the file name cannot tell the cases apart; the
        // selected filter alone carries scale and background. It must be selected before
        // choose_file, which finishes the dialog.
        when_modal<QFileDialog>([file, c](QFileDialog& d) {
            d.selectNameFilter(QString::fromUtf8(c.filter));
            choose_file(d, file);
        });
        actions().save_picture_action()->trigger();
        QImage png;
        ASSERT_TRUE(png.load(file, "PNG"));
        EXPECT_EQ(png.size(), device_view(c.scale).size());
        EXPECT_EQ(png.hasAlphaChannel(), c.transparent);
        const QRgb corner = png.pixel(1, 1);
        // The point is in the widget's logical pixels and is brought to the picture's: at a ratio
        // of 1 and scale 4, (100, 80) is read at (400, 320).
        const QRgb element = png.pixel(tower * w().DC->devicePixelRatioF() * c.scale);
        EXPECT_EQ(qAlpha(corner), c.transparent ? 0 : 255) << "the background";
        // Black is expected under alpha 0 as well. The comparison at scale 1 relies on it, since
        // dropping the alpha must give back the screen's opaque background.
        EXPECT_TRUE(is_black(corner));
        EXPECT_EQ(qAlpha(element), 255) << "the tower";
        EXPECT_FALSE(is_black(element)) << "the tower";
        // Only at this scale do the two pictures have the same size and can be compared pixel by
        // pixel; the larger ones are judged by their size and two sample points.
        if (c.scale == 1) {
            // Drawn again offscreen, the same picture but for its background's alpha.
            EXPECT_EQ(
                difference(png.convertToFormat(QImage::Format_RGB32), screen.convertToFormat(QImage::Format_RGB32))
                    .pixels,
                0);
        }
    }
}

TEST_F(ViewExport, TheDialogsStartInTheScenesFolderOnceItHasOne)
{
    // A folder apart from dir_, so that the dialogs can only have it from the scene saved there.
    QTemporaryDir scene_dir;
    const QString scene = scene_dir.filePath(QStringLiteral("башня.demogl.json"));
    ASSERT_TRUE(w().document->save_to(scene));
    for (QAction* a : {actions().export_scene_action(), actions().save_picture_action()}) {
        SCOPED_TRACE(str(a->text()));
        QString shown;
        when_modal<QFileDialog>([&shown](QFileDialog& d) {
            // The folder is noted while the dialog is up, then the dialog is rejected, so neither
            // action goes on to write a file.
            shown = d.directory().absolutePath();
            d.reject();
        });
        a->trigger();
        EXPECT_EQ(str(shown), str(QFileInfo(scene).absolutePath()));
    }
}

TEST_F(ViewExport, CopiedPictureIsTheFrameAsDrawn)
{
    SKIP_WITHOUT_FOCUS();  // a Wayland compositor takes the clipboard only from the focused window
    ASSERT_TRUE(actions().copy_picture());
    if (QGuiApplication::platformName() == QLatin1String("xcb") &&
        !QStandardPaths::findExecutable(QStringLiteral("xclip")).isEmpty()) {
        // What another program pastes: the selection asked for as PNG over X11, served by our loop.
        QProcess xclip;
        xclip.start(QStringLiteral("xclip"), {"-selection", "clipboard", "-t", "image/png", "-o"});
        // Waits with the event loop running. The clipboard's data is served by this process, so a
        // blocking QProcess::waitForFinished would leave xclip's request unanswered until the
        // timeout.
        ASSERT_TRUE(wait_until([&xclip] { return xclip.state() == QProcess::NotRunning; }, 10000));
        ASSERT_EQ(xclip.exitCode(), 0) << xclip.readAllStandardError().toStdString();
        QImage pasted;
        ASSERT_TRUE(pasted.loadFromData(xclip.readAllStandardOutput(), "PNG"));
        expect_same_picture(pasted, "the clipboard as PNG");
    } else {
        expect_same_picture(QGuiApplication::clipboard()->image(), "the clipboard");
    }
}

TEST_F(ViewExport, KeysTriggerTheActions)
{
    SKIP_WITHOUT_FOCUS();
    w().activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&w()));
    int copies = 0;
    QObject::connect(actions().copy_picture_action(), &QAction::triggered, [&copies] { ++copies; });
    QTest::keyClick(key_target(w()), Qt::Key_C, Qt::ControlModifier | Qt::ShiftModifier);
    // Exactly one: a key sequence shared with another active shortcut would be ambiguous and
    // trigger nothing, and an action wired twice would count 2.
    EXPECT_EQ(copies, 1);
    EXPECT_EQ(str(w().Panel_status->shown_text()), "Изображение вида скопировано в буфер обмена");

    // Each key opens a modal dialog that holds up keyClick until it is closed, so the handler that
    // rejects it is set before the key and set again for the second one.
    when_modal<QFileDialog>([](QFileDialog& d) { d.reject(); });
    QTest::keyClick(key_target(w()), Qt::Key_E, Qt::ControlModifier);
    when_modal<QFileDialog>([](QFileDialog& d) { d.reject(); });
    QTest::keyClick(key_target(w()), Qt::Key_P, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_TRUE(files().isEmpty());
}

TEST_F(ViewExport, ExportThroughItsDialogWritesTheChosenFormat)
{
    choose_next_file(path("башня.ply"));
    actions().export_scene_action()->trigger();
    ASSERT_TRUE(QFile::exists(path("башня.ply")));
    EXPECT_EQ(str(w().Panel_status->shown_text()), "Сцена экспортирована в «башня.ply»");
    Assimp::Importer importer;
    // With no post-processing flags Assimp neither splits nor merges faces, so the count is that
    // of the file. The scene returned belongs to the importer and lives only as long as it does.
    const aiScene* s = importer.ReadFile(path("башня.ply").toStdString(), 0);
    ASSERT_NE(s, nullptr) << importer.GetErrorString();
    // Triangles are summed over all elements on one side and over all meshes of the file on the
    // other, so the check does not depend on how the file groups elements into meshes.
    std::size_t want = 0;
    for (std::size_t i = 0; i < w().state().scene().size(); ++i)
        want += core::export_mesh(w().state().scene()[i], i + 1).triangles();
    std::size_t got = 0;
    for (unsigned m = 0; m < s->mNumMeshes; ++m) got += s->mMeshes[m]->mNumFaces;
    EXPECT_EQ(got, want);
}

TEST_F(ViewExport, AFailedExportSaysWhyAndLeavesNothing)
{
    QString said;
    // The file dialog and then the message box both come up inside the one trigger() below, so the
    // handler for the box is handed on from the handling of the file dialog.
    choose_next_file(path("нет такой папки/сцена.obj"), [&] {
        when_modal<QMessageBox>([&said](QMessageBox& box) {
            said = box.text();
            box.accept();
        });
    });
    actions().export_scene_action()->trigger();
    // The message names the file without its path, and the reason after the colon must speak of
    // the folder, which is what is missing here.
    EXPECT_TRUE(said.startsWith(QStringLiteral("Не удалось записать «сцена.obj»: "))) << str(said);
    EXPECT_TRUE(said.contains(QStringLiteral("папки"))) << str(said);
    EXPECT_TRUE(files().isEmpty());
}

TEST_F(ViewExport, ALongExportShowsItsProgressAndCancelsFromIt)
{
    // A scene large enough that the progress dialog comes up before the export ends.
    change_scene(w(), [](core::Scene& scene) { support::grown_scene(scene, 1000, 2); });
    bool seen = false;
    QElapsedTimer since_press;
    choose_next_file(path("большая.glb"), [&] {
        when_modal<QProgressDialog>([&](QProgressDialog& d) {
            seen = true;
            QPushButton* cancel = nullptr;
            for (QPushButton* b : d.findChildren<QPushButton*>())
                if (b->text() == QStringLiteral("Отмена"))
                    cancel = b;
            ASSERT_NE(cancel, nullptr) << "the progress dialog has no «Отмена»";
            // Started just before the click, so the time read after trigger() returns covers
            // everything from the press to the export's end.
            since_press.start();
            QTest::mouseClick(cancel, Qt::LeftButton);
        });
    });
    actions().export_scene_action()->trigger();
    // Must hold before the time is read: if the dialog never came up, the timer was never started
    // and its value means nothing.
    ASSERT_TRUE(seen);
    // Not a measure of speed: the export must not wait for its remaining work to end.
    EXPECT_LT(since_press.elapsed(), 5000) << "the export went on after «Отмена»";
    EXPECT_EQ(str(w().Panel_status->shown_text()), "Экспорт отменён");
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
    EXPECT_TRUE(files().isEmpty()) << files().join(' ').toStdString();
}

TEST_F(ViewExport, OtmenaStopsACtrlEExportInAnyFormatLeavingNoFileAndSaysSo)
{
    // Pressed once the dialog is up, whatever step the worker is at: building, encoding or writing.
    change_scene(w(), [](core::Scene& scene) { support::grown_scene(scene, 1000, 2); });
    // The extension picks the format. All four share one folder that must be empty after each, so
    // a leftover shows at the format that made it.
    for (const char* name : {"большая.glb", "большая.ply", "большая.obj", "большая.3mf"}) {
        SCOPED_TRACE(name);
        bool pressed = false;
        choose_next_file(path(name), [&] {
            when_modal<QProgressDialog>([&pressed](QProgressDialog& d) {
                for (QPushButton* b : d.findChildren<QPushButton*>())
                    if (b->text() == QStringLiteral("Отмена")) {
                        QTest::mouseClick(b, Qt::LeftButton);
                        pressed = true;
                    }
            });
        });
        actions().export_scene_action()->trigger();
        // Without this an export that ended before its progress dialog came up would not be told
        // from one that was stopped.
        EXPECT_TRUE(pressed);
        EXPECT_EQ(str(w().Panel_status->shown_text()), "Экспорт отменён");
        EXPECT_TRUE(files().isEmpty()) << files().join(' ').toStdString();
    }
}

TEST_F(ViewExport, TheDialogsUnitScalesTheFileAndIsKeptForTheNextExport)
{
    // The same STL in millimetres (the default) and with a centimetre chosen under the file name.
    auto height = [this](const char* name) {
        Assimp::Importer importer;
        const aiScene* s = importer.ReadFile(path(name).toStdString(), 0);
        // The infinities give way to the first vertex: z from 0 to 50 returns 50. If the file
        // cannot be read, s is null, no vertex is seen and the result is minus infinity, which the
        // check for a height above zero catches.
        double lo = INFINITY, hi = -INFINITY;
        for (unsigned m = 0; s && m < s->mNumMeshes; ++m)
            for (unsigned v = 0; v < s->mMeshes[m]->mNumVertices; ++v)
                lo = std::min(lo, double{s->mMeshes[m]->mVertices[v].z}),
                hi = std::max(hi, double{s->mMeshes[m]->mVertices[v].z});
        return hi - lo;
    };
    // A unit of -1 leaves the box as the dialog brought it up, which shows the default at first
    // and the remembered choice later.
    auto export_with = [this](const char* name, int unit) {
        const QString file = path(name);
        when_modal<QFileDialog>([file, unit](QFileDialog& d) {
            auto* units = d.findChild<QComboBox*>(QStringLiteral("export_unit"));
            ASSERT_NE(units, nullptr);
            if (unit >= 0)
                units->setCurrentIndex(unit);
            choose_file(d, file);
        });
        actions().export_scene_action()->trigger();
    };
    // The order matters: the first export must run before any unit is chosen, and the third after
    // the second has chosen one.
    export_with("мм.stl", -1);
    export_with("см.stl", 1);
    export_with("снова.stl", -1);  // the last choice stays
    // A height of zero would satisfy the tenfold comparison below without any scaling.
    ASSERT_GT(height("мм.stl"), 0);
    // STL stores bare numbers without a unit, so the choice shows only in their size: a height of
    // 50 under the default becomes 500 here.
    EXPECT_NEAR(height("см.stl"), 10 * height("мм.stl"), 1e-3);
    EXPECT_NEAR(height("снова.stl"), height("см.stl"), 1e-3);
}

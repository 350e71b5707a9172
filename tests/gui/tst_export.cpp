// The view's export and picture actions: on the view surface (so in its context menu) with their
// keys; the PNG and the clipboard hold the frame exactly as drawn at the device's pixels; an export
// goes through its file dialog, can be cancelled from its progress dialog, and says why it failed.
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

class ViewExport : public DemoWindowTest {
protected:
    ExportActions& actions() { return *w().exports; }
    QString path(const char* name) const { return dir_.filePath(QString::fromUtf8(name)); }
    QStringList files() const { return QDir(dir_.path()).entryList(QDir::Files | QDir::Hidden); }

    /// The frame drawn afresh in the format a PNG reads back in.
    QImage expected_picture() { return full_redraw(w()).convertToFormat(QImage::Format_RGB32); }

    void expect_same_picture(const QImage& got, const std::string& what)
    {
        const QImage want = expected_picture();
        const double ratio = w().DC->devicePixelRatioF();
        EXPECT_EQ(got.size(), w().DC->size() * ratio) << what << " is not at the device's pixels";
        const PictureDifference d = difference(got.convertToFormat(QImage::Format_RGB32), want);
        EXPECT_EQ(d.pixels, 0) << what << ": " << d.pixels << " pixels differ, the first at " << d.first.x() << ", "
                               << d.first.y();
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
    w().elements[3].active = true;
    w().build_scene();
    ASSERT_TRUE(next_frame());

    choose_next_file(path("вид"));  // the extension comes from the dialog
    actions().save_picture_action()->trigger();
    ASSERT_TRUE(QFile::exists(path("вид.png"))) << files().join(' ').toStdString();
    QImage png;
    ASSERT_TRUE(png.load(path("вид.png"), "PNG"));
    expect_same_picture(png, "the PNG");
    EXPECT_EQ(str(w().Panel_status->shown_text()), "Изображение сохранено в «вид.png»");
    EXPECT_EQ(files().size(), 1);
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
    EXPECT_EQ(copies, 1);
    EXPECT_EQ(str(w().Panel_status->shown_text()), "Изображение вида скопировано в буфер обмена");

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
    const aiScene* s = importer.ReadFile(path("башня.ply").toStdString(), 0);
    ASSERT_NE(s, nullptr) << importer.GetErrorString();
    std::size_t want = 0;
    for (std::size_t i = 0; i < w().elements.size(); ++i) want += core::export_mesh(w().elements[i], i + 1).triangles();
    std::size_t got = 0;
    for (unsigned m = 0; m < s->mNumMeshes; ++m) got += s->mMeshes[m]->mNumFaces;
    EXPECT_EQ(got, want);
}

TEST_F(ViewExport, AFailedExportSaysWhyAndLeavesNothing)
{
    QString said;
    choose_next_file(path("нет такой папки/сцена.obj"), [&] {
        when_modal<QMessageBox>([&said](QMessageBox& box) {
            said = box.text();
            box.accept();
        });
    });
    actions().export_scene_action()->trigger();
    EXPECT_TRUE(said.startsWith(QStringLiteral("Не удалось записать «сцена.obj»: "))) << str(said);
    EXPECT_TRUE(said.contains(QStringLiteral("папки"))) << str(said);
    EXPECT_TRUE(files().isEmpty());
}

TEST_F(ViewExport, ALongExportShowsItsProgressAndCancelsFromIt)
{
    // A scene large enough that the progress dialog comes up before the export ends.
    support::grown_scene(w().elements, 1000, 2);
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
            since_press.start();
            QTest::mouseClick(cancel, Qt::LeftButton);
        });
    });
    actions().export_scene_action()->trigger();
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
    support::grown_scene(w().elements, 1000, 2);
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
        double lo = INFINITY, hi = -INFINITY;
        for (unsigned m = 0; s && m < s->mNumMeshes; ++m)
            for (unsigned v = 0; v < s->mMeshes[m]->mNumVertices; ++v)
                lo = std::min(lo, double{s->mMeshes[m]->mVertices[v].z}),
                hi = std::max(hi, double{s->mMeshes[m]->mVertices[v].z});
        return hi - lo;
    };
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
    export_with("мм.stl", -1);
    export_with("см.stl", 1);
    export_with("снова.stl", -1);  // the last choice stays
    ASSERT_GT(height("мм.stl"), 0);
    EXPECT_NEAR(height("см.stl"), 10 * height("мм.stl"), 1e-3);
    EXPECT_NEAR(height("снова.stl"), height("см.stl"), 1e-3);
}

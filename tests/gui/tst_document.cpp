// The scene as a document in the real window: saving and opening again, undo, the question
// before unsaved changes go, the title, the context menu and files given at start.
#include "core/compile.h"
#include "core/history.h"
#include "core/readouts.h"
#include "gui/document.h"
#include "gui/platform/bit_button.h"
#include "gui/platform/speed_button.h"
#include "gui_fixture.h"
#include "io/scene_file.h"
#include "scene_builder.h"

#include <QAction>
#include <QFile>
#include <QFileDialog>
#include <QMenu>
#include <QMessageBox>
#include <QProgressDialog>
#include <QPushButton>
#include <QTemporaryDir>

#include <fstream>
#include <iostream>
#include <memory>
#include <random>

#include <sys/resource.h>

using namespace gui_test;

namespace {

// A scene file of n elements grown as a user grows them, seen from a random camera, maybe with one selected.
void write_grown(const QString& path, std::size_t n, std::uint32_t seed)
{
    io::SceneDocument d;
    const float distance = support::grown_scene(d.scene, n, seed);
    std::mt19937 rng(seed);
    d.camera = support::random_camera(rng, distance);
    d.camera.shift_z = distance * 1.2f;  // the whole scene in sight, for picks that find something
    d.perspective_z = distance;
    d.scene.select_only(static_cast<std::int32_t>(rng() % n));
    std::ofstream(QFile::encodeName(path).toStdString(), std::ios::binary) << io::write_scene(d);
}

QByteArray file_bytes(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// What the readouts show, in panel order.
QStringList readouts(const Tdemo_gl& w)
{
    QStringList out;
    for (QLabel* l : {w.l_z, w.l_x, w.l_y, w.l_x1, w.l_y1, w.l_x2, w.l_y2, w.l_x3, w.l_y3}) out << l->text();
    return out;
}

// Every 9th pixel of the view: the element a click there would take, and the point.
std::vector<std::pair<std::int32_t, core::TVec3d>> picks(Tdemo_gl& w)
{
    std::vector<std::pair<std::int32_t, core::TVec3d>> out;
    const core::Sight sight(w.state().scene(), w.frame_view());
    for (int y = w.state().viewport().vp_y + 4; y < w.state().viewport().vp_y + w.state().viewport().vp_h; y += 9)
        for (int x = 4; x < w.state().viewport().vp_w; x += 9) {
            const core::PickResult r =
                core::find_point(w.state().scene(), w.state().camera(), w.state().viewport(), x, y, sight);
            out.emplace_back(r.element, r.best ? r.best->pos : core::TVec3d{});
        }
    return out;
}

class DocumentTest : public DemoWindowTest {
protected:
    void SetUp() override
    {
        DemoWindowTest::SetUp();
        ASSERT_TRUE(dir.isValid());
        w().activateWindow();
        (void)QTest::qWaitForWindowActive(&w());
    }
    Document& doc() { return *w().document; }
    QString file(const char* name) const { return dir.filePath(QString::fromUtf8(name)); }

    // Selects element index with a left click on a point of it the frame shows.
    void click_element(std::size_t index)
    {
        const QPoint p = on_screen(w(), front_point(w(), index).pos).pixel;
        EXPECT_TRUE(frame_after(w(), [&] { QTest::mouseClick(w().DC, Qt::LeftButton, Qt::NoModifier, p); }));
    }
    // Selects the first element the frame shows a point of.
    void click_shown_element()
    {
        const core::Sight sight(w().state().scene(), w().frame_view());
        for (std::size_t i = 0; i < w().state().scene().size(); ++i)
            for (const core::TSurfacePoint& p : core::surface_points(w().state().scene()[i])) {
                const QPoint at = on_screen(w(), p.pos).pixel;
                if (sight.visible(p.pos) && sight.element_at(at.x(), at.y()) == static_cast<int>(i)) {
                    EXPECT_TRUE(
                        frame_after(w(), [&] { QTest::mouseClick(w().DC, Qt::LeftButton, Qt::NoModifier, at); }));
                    return;
                }
            }
        ADD_FAILURE() << "no element shows a point";
    }
    void command(Document::Command c) { doc().action(c)->trigger(); }

    /// Whether act put a question up; a question runs its loop inside act, where it is closed.
    bool asks(const std::function<void()>& act)
    {
        bool asked = false;
        QTimer guard;
        QObject::connect(&guard, &QTimer::timeout, [&asked] {
            if (auto* m = QApplication::activeModalWidget()) {
                asked = true;
                m->close();
            }
        });
        guard.start(20);
        act();
        return asked;
    }
    /// The still frame on the screen: a view that moved shows a lighter frame first.
    QImage frame()
    {
        EXPECT_TRUE(wait_until([this] { return w().DC->exact(); }, 60000)) << "no still frame followed";
        return window_frame(w());
    }

    QTemporaryDir dir;
};

}  // namespace

TEST_F(DocumentTest, ASavedSceneOpensAgainWithTheSameFrameReadoutsPicksAndBytes)
{
    for (const std::size_t n : {std::size_t{100}, std::size_t{400}}) {
        SCOPED_TRACE(n);
        const QString tag = QString::number(n);  // fresh names: an existing file would ask to be replaced
        const QString grown = dir.filePath(tag + ".demogl.json"), saved = dir.filePath(tag + "-saved.demogl.json");
        write_grown(grown, n, static_cast<std::uint32_t>(n));
        ASSERT_TRUE(doc().open_file(grown));
        // Some use before the save: a zoom step and a selection, neither an undo step.
        QTest::mouseClick(w().sb_to, Qt::LeftButton);
        click_shown_element();
        const QImage before = frame();
        const QStringList shown = readouts(w());
        const auto picked = picks(w());

        choose_next_file(saved);
        ASSERT_TRUE(doc().save_as());
        command(Document::Command::new_scene);  // nothing changed since the save: no question
        EXPECT_EQ(w().l_z->text(), QString::number(core::distance_readout(w().state().camera().shift_z)))
            << "a new scene's distance";
        ASSERT_TRUE(doc().open_file(saved));
        EXPECT_EQ(difference(frame(), before).pixels, 0);
        EXPECT_EQ(readouts(w()).mid(3), shown.mid(3)) << "the readouts of the view";
        EXPECT_EQ(w().l_z->text(), QString::number(core::distance_readout(w().state().camera().shift_z)));
        EXPECT_TRUE(picks(w()) == picked);

        const QString again = dir.filePath(tag + "-again.demogl.json");
        choose_next_file(again);
        ASSERT_TRUE(doc().save_as());
        EXPECT_EQ(file_bytes(again), file_bytes(saved));
    }
}

TEST_F(DocumentTest, AnOpenedSceneHasTheListsAndBoundsOfTheSameSceneCompiledDirectly)
{
    // The open plays into its lists what a thread of its own tessellated ahead; the same scene
    // compiled element by element on the context's thread gives every colour, depth and id, and
    // every bound, the same.
    const QString grown = file("ahead.demogl.json");
    write_grown(grown, 120, 23);
    ASSERT_TRUE(doc().open_file(grown));
    ASSERT_TRUE(next_frame());
    const core::Scene& opened = w().state().scene();
    core::Scene copy;
    FrameBytes from_open, direct;
    with_context(w(), [&](gl::GlSink& sink) {
        from_open = drawn_afresh(w());
        direct = drawn_compiled_anew(w(), sink, &copy);
    });
    w().build_scene();  // list 1 the window's again
    ASSERT_TRUE(next_frame());
    expect_same_bytes(from_open, direct);
    for (std::size_t i = 0; i < copy.size(); ++i) {
        EXPECT_EQ(opened[i].cache.bound_centre, copy[i].cache.bound_centre) << i;
        EXPECT_EQ(opened[i].cache.bound_radius, copy[i].cache.bound_radius) << i;
    }
}

TEST_F(DocumentTest, UndoOfADeleteGivesBackTheFrameBeforeItAndRedoTheOneAfter)
{
    SKIP_WITHOUT_FOCUS();  // the commands are given by their keys
    click_element(7);
    const QImage before = frame();
    QTest::mouseClick(w().sb_del, Qt::LeftButton);
    const QImage after = frame();
    ASSERT_GT(difference(after, before).pixels, 0);
    EXPECT_TRUE(doc().modified());

    QTest::keyClick(&w(), Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(difference(frame(), before).pixels, 0);
    EXPECT_FALSE(doc().modified()) << "back at the scene the program started with";
    QTest::keyClick(&w(), Qt::Key_Y, Qt::ControlModifier);
    EXPECT_EQ(difference(frame(), after).pixels, 0);
    QTest::keyClick(&w(), Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);  // nothing left to redo
    EXPECT_EQ(difference(frame(), after).pixels, 0);
}

TEST_F(DocumentTest, UnsavedChangesAreAskedAboutBeforeACloseANewSceneOrAnOpen)
{
    const QString other = file("other.demogl.json");
    write_grown(other, 30, 3);
    struct Case {
        const char* name;
        std::function<void(Tdemo_gl&)> act;
        std::function<bool(Tdemo_gl&)> done;  // whether the action went through
    };
    const Case cases[] = {
        {"closing the window", [](Tdemo_gl& w) { w.close(); }, [](Tdemo_gl& w) { return !w.isVisible(); }},
        {"Закрыть", [](Tdemo_gl& w) { QTest::mouseClick(w.bb_cansel, Qt::LeftButton); },
         [](Tdemo_gl& w) { return !w.isVisible(); }},
        {"a new scene", [](Tdemo_gl& w) { w.document->action(Document::Command::new_scene)->trigger(); },
         [](Tdemo_gl& w) { return w.state().scene().size() == 13; }},
        {"opening a file", [other](Tdemo_gl& w) { w.document->open_file(other); },
         [](Tdemo_gl& w) { return w.state().scene().size() == 30; }},
    };
    for (const Case& c : cases)
        for (const char* answer : {"Отмена", "Не сохранять", "Сохранить"}) {
            SCOPED_TRACE(std::string(c.name) + ", " + answer);
            if (!is_open() || !w().isVisible()) {
                demo_.close();
                open();
            }
            const QString path = file("kept.demogl.json");
            QFile::remove(path);
            choose_next_file(path);
            ASSERT_TRUE(doc().save_as());
            click_element(3);
            QTest::mouseClick(w().sb_del, Qt::LeftButton);
            ASSERT_TRUE(doc().modified());
            const QByteArray saved = file_bytes(path);

            QString asked;
            answer_box(QString::fromUtf8(answer), &asked);
            c.act(w());  // the question runs its loop inside the action
            EXPECT_EQ(asked, QStringLiteral("Сохранить изменения?"));
            const bool cancelled = std::string_view(answer) == "Отмена";
            EXPECT_EQ(c.done(w()), !cancelled);
            if (cancelled) {
                EXPECT_EQ(w().state().scene().size(), 12u);
                EXPECT_TRUE(doc().modified());
            }
            // Only "Сохранить" writes the changes.
            EXPECT_EQ(file_bytes(path) != saved, std::string_view(answer) == "Сохранить");
        }
}

TEST_F(DocumentTest, AnUnchangedSceneGoesWithoutAQuestionWhateverTheCameraDid)
{
    QTest::mouseClick(w().sb_left, Qt::LeftButton);
    click_element(2);  // a selection and a camera move are no changes to the scene
    EXPECT_FALSE(doc().modified());
    const bool asked = asks([this] { w().close(); });
    EXPECT_FALSE(asked);
    EXPECT_FALSE(w().isVisible());
}

TEST_F(DocumentTest, TheTitleNamesTheFileAndMarksUnsavedChanges)
{
    SKIP_WITHOUT_FOCUS();  // the commands are given by their keys
    EXPECT_EQ(w().windowTitle(), QStringLiteral("Демонстрация"));
    click_element(4);
    QTest::mouseClick(w().sb_del, Qt::LeftButton);
    EXPECT_EQ(w().windowTitle(), QStringLiteral("Демонстрация")) << "no file yet";

    choose_next_file(file("башня.demogl.json"));
    ASSERT_TRUE(doc().save_as());
    EXPECT_EQ(w().windowTitle(), QStringLiteral("башня.demogl.json[*] — Демонстрация"));
    EXPECT_FALSE(w().isWindowModified());
    QTest::keyClick(&w(), Qt::Key_Z, Qt::ControlModifier);
    EXPECT_TRUE(w().isWindowModified());
    QTest::keyClick(&w(), Qt::Key_Y, Qt::ControlModifier);
    EXPECT_FALSE(w().isWindowModified()) << "redone to the saved scene";
}

TEST_F(DocumentTest, AFailedSaveSaysWhyAndKeepsTheSceneModified)
{
    SKIP_WITHOUT_FOCUS();  // the commands are given by their keys
    const QString path = file("сцена.demogl.json");
    choose_next_file(path);
    ASSERT_TRUE(doc().save_as());
    click_element(4);
    QTest::mouseClick(w().sb_del, Qt::LeftButton);
    // The file's name is now a folder's: the save cannot take its place.
    ASSERT_TRUE(QFile::remove(path));
    ASSERT_TRUE(QDir(dir.path()).mkdir(QStringLiteral("сцена.demogl.json")));
    QString said;
    answer_box(QStringLiteral("OK"), &said);
    QTest::keyClick(&w(), Qt::Key_S, Qt::ControlModifier);
    EXPECT_EQ(said, QStringLiteral("Не удалось сохранить «сцена.demogl.json»: это имя папки, а не файла."));
    EXPECT_TRUE(doc().modified());
    EXPECT_TRUE(w().isWindowModified());
}

TEST_F(DocumentTest, ASaveOverAFileAnotherProgramChangedAsksFirst)
{
    const QString path = file("общая.demogl.json");
    choose_next_file(path);
    ASSERT_TRUE(doc().save_as());
    click_element(4);
    QTest::mouseClick(w().sb_del, Qt::LeftButton);
    for (const char* answer : {"Отмена", "Перезаписать"}) {
        SCOPED_TRACE(answer);
        const QByteArray theirs = QByteArray("written by another program: ") + answer;
        QFile other(path);
        ASSERT_TRUE(other.open(QIODevice::WriteOnly | QIODevice::Truncate));
        other.write(theirs);
        other.close();
        QString asked;
        answer_box(QString::fromUtf8(answer), &asked);
        const bool saved = doc().save();
        EXPECT_EQ(asked, QStringLiteral("Файл изменён другой программой"));
        const bool overwrite = std::string_view(answer) == "Перезаписать";
        EXPECT_EQ(saved, overwrite);
        EXPECT_EQ(file_bytes(path) == theirs, !overwrite);
        EXPECT_EQ(doc().modified(), !overwrite);
    }
    // The file as this window wrote it: the next save asks nothing.
    bool saved = false;
    EXPECT_FALSE(asks([&] { saved = doc().save(); }));
    EXPECT_TRUE(saved);
}

TEST_F(DocumentTest, AScenePastTheMemoryLeftIsRefusedBeforeTheWorkWithWhatItNeeds)
{
#ifdef DEMO_SANITIZED
    GTEST_SKIP() << "the sanitizers reserve more address space than any limit leaves";
#endif
    // Under a 4 GB address-space limit, as `ulimit -v 4194304` gives (the soft limit only, put back after).
    rlimit before{};
    ASSERT_EQ(::getrlimit(RLIMIT_AS, &before), 0);
    rlimit four_gb = before;
    four_gb.rlim_cur = rlim_t{4} << 30;
    if (before.rlim_cur != RLIM_INFINITY && before.rlim_cur < four_gb.rlim_cur)
        GTEST_SKIP() << "already under a lower limit";
    const QString big = file("большая.demogl.json");
    write_grown(big, io::kMaxElements, 9);
    ASSERT_EQ(::setrlimit(RLIMIT_AS, &four_gb), 0);
    QString said;
    answer_box(QStringLiteral("OK"), &said);
    const bool opened = doc().open_file(big);
    ::setrlimit(RLIMIT_AS, &before);
    EXPECT_FALSE(opened);
    std::cout << "[ memory ] " << said.toStdString() << "\n";
    EXPECT_TRUE(
        said.startsWith(QStringLiteral("Не удалось открыть «большая.demogl.json»: сцене из 20 000 элементов "
                                       "нужно около 3,2 ГБ памяти, а доступно ")))
        << said.toStdString();
    EXPECT_TRUE(said.endsWith(QStringLiteral("(ограничение адресного пространства процесса, ulimit -v).")))
        << said.toStdString();
    EXPECT_EQ(w().state().scene().size(), 13u) << "the scene as it was";
}

TEST_F(DocumentTest, ALongOpenShowsTheProgramsNameAndItsCancelKeepsTheScene)
{
    const QString big = file("долгая.demogl.json");
    write_grown(big, 3000, 11);
    QString title;
    when_modal<QProgressDialog>([&title](QProgressDialog& p) {
        title = p.windowTitle();
        p.findChild<QPushButton*>()->click();
    });
    EXPECT_FALSE(doc().open_file(big));
    EXPECT_EQ(title, QStringLiteral("Демонстрация"));
    EXPECT_EQ(w().state().scene().size(), 13u);
}

TEST_F(DocumentTest, AFileGivenAtStartOpensOrLeavesTheDefaultSceneWithAMessage)
{
    const QString good = file("good.demogl.json"), bad = file("bad.demogl.json");
    write_grown(good, 40, 5);
    {
        QFile f(bad);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(R"({"format": "demo-gl-scene", "version": 1, "elements": [{"kind": "cube"}]})");
    }
    QString said;
    when_modal<QMessageBox>([&said](QMessageBox& box) {
        said = box.text();
        box.accept();
    });
    doc().open_at_start(bad);
    EXPECT_EQ(said.toStdString(),
              "Не удалось открыть «bad.demogl.json»: элемент 1, поле «kind», строка 1, столбец 65: неизвестный вид "
              "элемента «cube»: ожидается «cone» или «hemisphere».");
    EXPECT_EQ(w().state().scene().size(), 13u);
    EXPECT_EQ(w().windowTitle(), QStringLiteral("Демонстрация"));

    doc().open_at_start(good);
    EXPECT_EQ(w().state().scene().size(), 40u);
    EXPECT_EQ(w().windowTitle(), QStringLiteral("good.demogl.json[*] — Демонстрация"));
}

TEST_F(DocumentTest, TheViewMenuListsTheCommandsWithTheirKeys)
{
    SKIP_WITHOUT_FOCUS();  // the commands are given by their keys
    auto open_menu = [] { return qobject_cast<QMenu*>(QApplication::activePopupWidget()); };
    struct Case {
        const char* name;
        std::function<void(Tdemo_gl&)> open;
    };
    const Case cases[] = {
        {"the Menu key", [](Tdemo_gl& w) { QTest::keyClick(&w, Qt::Key_Menu); }},
        {"Shift+F10", [](Tdemo_gl& w) { QTest::keyClick(&w, Qt::Key_F10, Qt::ShiftModifier); }},
        {"a right click",
         [](Tdemo_gl& w) { QTest::mouseClick(w.DC, Qt::RightButton, Qt::NoModifier, QPoint(200, 150)); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        c.open(w());
        ASSERT_TRUE(wait_until([&] { return open_menu() != nullptr; }));
        QStringList entries;
        for (QAction* a : open_menu()->actions())
            if (!a->menu())  // the recent files stand among them
                entries << a->text() + QStringLiteral(" ") + a->shortcut().toString(QKeySequence::NativeText);
        // The document's commands first; other actions of the view may follow.
        EXPECT_EQ(entries.mid(0, 6).join(QStringLiteral("; ")).toStdString(),
                  std::string("Новая сцена Ctrl+N; Открыть… Ctrl+O; Сохранить Ctrl+S; Сохранить как… Ctrl+Shift+S; "
                              "Отменить Ctrl+Z; Повторить Ctrl+Shift+Z"));
        open_menu()->close();
        ASSERT_TRUE(wait_until([&] { return open_menu() == nullptr; }));
    }

    // A right drag turns the view as before and opens nothing.
    const float angle = w().state().camera().angle_y;
    QTest::mousePress(w().DC, Qt::RightButton, Qt::NoModifier, QPoint(200, 150));
    QMouseEvent move(QEvent::MouseMove, QPointF(260, 150), w().DC->mapToGlobal(QPointF(260, 150)), Qt::NoButton,
                     Qt::RightButton, Qt::NoModifier);
    QApplication::sendEvent(w().DC, &move);
    QTest::mouseRelease(w().DC, Qt::RightButton, Qt::NoModifier, QPoint(260, 150));
    QCoreApplication::processEvents();  // a menu would open from the release's context-menu event
    EXPECT_NE(w().state().camera().angle_y, angle);
    EXPECT_EQ(open_menu(), nullptr);
}

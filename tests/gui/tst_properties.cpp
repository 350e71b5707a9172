// Changing an element after it was added: the properties dialog from a double-click or the view's
// menu, filled with the element's values, changing it in place as one step of undo.
#include "core/editing.h"
#include "gui/document.h"
#include "gui/platform/panel.h"
#include "gui/view_menu.h"
#include "gui_fixture.h"

#include <QAction>
#include <QMenu>
#include <QMouseEvent>

using namespace gui_test;

namespace {

// Changes one known element through the properties dialog of the real window and checks what else
// moved. A test selects the element by a click or double-click at its pixel, opens the dialog, and
// answers it from a callback while it is up; the outcome is then read from the scene, the
// document's modified flag, the selection and the status text. Models are copied beforehand,
// because the scene is changed in place. The last test only reads the grouping of the view's menu.
constexpr std::size_t kTower = 7;  // the upright cylinder, radius 10 and 20 high along z, with more above it

class Properties : public DemoWindowTest {
protected:
    // Dereferenced without a check, so the window must already have its dialog when a test calls
    // this.
    TForm_add& dialog() { return *w().properties_dialog(); }

    // Runs the dialog the way start opens it, answering with answer once it is up.
    ModalRun run(const std::function<void()>& start, const std::function<void(TForm_add&)>& answer)
    {
        return drive_modal(
            dialog(),
            [&] {
                // The result is read as soon as start returns, so start has to be something that
                // comes back only once the dialog is closed.
                start();
                return dialog().result();
            },
            [&] { answer(dialog()); }, Await::Active);
    }

    void double_click(QPoint at) { QTest::mouseDClick(w().DC, Qt::LeftButton, Qt::NoModifier, at); }
};

}  // namespace

TEST_F(Properties, ADoubleClickOpensTheElementsValuesAndApplyChangesItInPlaceAsOneStep)
{
    const core::ElementModel before = w().state().scene()[kTower].model();
    // Holds every element, the changed one too, so that an index here matches the same index in
    // the scene.
    std::vector<core::ElementModel> others;
    for (const core::TElement& e : w().state().scene()) others.push_back(e.model());
    core::AddRequest shown;
    QString title;
    const ModalRun r = run([&] { double_click(front_pixel(w(), kTower)); },
                           [&](TForm_add& d) {
                               // Read before set_request below, which would overwrite the values
                               // the dialog opened with.
                               shown = d.request();
                               EXPECT_EQ(selected_index(w()), static_cast<int>(kTower)) << "red while it changes";
                               title = d.windowTitle();
                               EXPECT_EQ(str(d.BitBtn1->text()), "Применить");
                               // Keeps the radius of 10 but makes the cylinder a cone with 6 as
                               // its second radius, and raises the height from 20 to 30.
                               d.set_request({core::kind_cone, 10, 6, 30, 100, 0, 0});
                               d.BitBtn1->click();
                           });
    ASSERT_TRUE(r.opened);
    EXPECT_EQ(str(title), "Свойства элемента");
    EXPECT_EQ(shown, core::request_of(before));
    // Checked against a plain number as well, since the line above would pass if request_of and
    // the dialog shared a mistake.
    EXPECT_EQ(shown.h, 20);

    const core::TElement& now = w().state().scene()[kTower];
    EXPECT_EQ(now.p_start, before.p_start) << "the start point stays";
    // Height is measured from the start point along z, so only the end moves: from 20 above the
    // start to 30 above it.
    EXPECT_EQ(now.p_end, (before.p_start + core::TVec3d{0, 0, 30})) << "the end moved up the axis by the new height";
    EXPECT_EQ(now.r2, 6);
    EXPECT_EQ(w().state().scene().size(), others.size());
    for (std::size_t i = 0; i < others.size(); ++i)
        if (i != kTower) {
            EXPECT_EQ(w().state().scene()[i].model(), others[i]) << "element " << i << " stays where it is";
        }
    EXPECT_TRUE(w().document->modified());
    EXPECT_EQ(selected_index(w()), static_cast<int>(kTower));

    // A single undo must restore both shape and radii; had the change been stored as several
    // steps, the model would differ or the document would still count as modified.
    w().document->undo();
    EXPECT_EQ(w().state().scene()[kTower].model(), before);
    EXPECT_FALSE(w().document->modified()) << "one step undoes it";
}

TEST_F(Properties, TheViewMenuOpensItForTheSelectionAndARefusedOrCancelledOneChangesNothing)
{
    QAction* action = w().DC->findChild<QAction*>(QStringLiteral("element_properties"));
    ASSERT_NE(action, nullptr);
    EXPECT_EQ(str(action->text()), "Свойства элемента…");
    // A copy, compared at the very end: neither selecting nor any of the dialog runs may move the
    // view.
    const core::Camera camera = w().state().camera();
    QAction* remove = w().DC->findChild<QAction*>(QStringLiteral("delete_selected"));
    EXPECT_FALSE(action->isEnabled()) << "nothing selected: nothing to change";
    EXPECT_FALSE(remove->isEnabled()) << "nothing selected: nothing to delete";
    click_view(front_pixel(w(), kTower));
    EXPECT_TRUE(action->isEnabled());
    EXPECT_TRUE(remove->isEnabled());
    ASSERT_EQ(selected_index(w()), static_cast<int>(kTower));
    const core::ElementModel before = w().state().scene()[kTower].model();

    struct Case {
        const char* name;
        std::function<void(TForm_add&)> answer;
        const char* status;
    };
    // No row changes the element, so all start from the same model. The first leaves 50 in the
    // height field and cancels; the second applies untouched and expects no change, so the dialog
    // has to be refilled at each opening. "Элемент 8" is index 7 counted from one.
    const Case cases[] = {
        {"Выйти",
         [](TForm_add& d) {
             d.se_h->set_value(50);
             d.BitBtn2->click();
         },
         "Элемент 8 из 13: цилиндр, радиус 10, высота 20"},
        {"unchanged", [](TForm_add& d) { d.BitBtn1->click(); }, "Элемент 8 из 13: цилиндр, радиус 10, высота 20"},
        {"height 0",
         [](TForm_add& d) {
             d.se_h->set_value(0);
             d.BitBtn1->click();
         },
         "Элемент не изменён: при высоте 0 у него не было бы поверхности."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Asserting that the dialog opened matters here: an action that did nothing would also
        // leave the element unchanged.
        ASSERT_TRUE(run([&] { action->trigger(); }, c.answer).opened);
        EXPECT_EQ(w().state().scene()[kTower].model(), before);
        EXPECT_FALSE(w().document->modified());
        EXPECT_EQ(str(w().Panel_status->shown_text()), c.status);
    }
    EXPECT_EQ(w().state().camera(), camera);
}

TEST_F(Properties, TheViewMenuIsGroupedWithSeparators)
{
    QMenu* menu = w().DC->findChild<ViewMenu*>()->popup(QPoint(100, 100));
    ASSERT_NE(menu, nullptr);
    // Starts with one empty group, so there is always a last one to append to, even before the
    // first separator.
    QStringList groups{QString()};
    for (QAction* a : menu->actions()) {
        // Each separator opens a new group, so a doubled or trailing one would show up as an empty
        // group in the joined text.
        if (a->isSeparator())
            groups << QString();
        else
            groups.back() += (groups.back().isEmpty() ? QString() : QStringLiteral(", ")) + a->text();
    }
    menu->close();
    EXPECT_EQ(str(groups.join(QStringLiteral(" | "))),
              "Новая сцена, Открыть…, Недавние файлы, Сохранить, Сохранить как…, Отменить, Повторить | Экспорт…, "
              "Сохранить изображение…, Копировать изображение | Удалить выбранный элемент, Свойства элемента… | Вид | "
              "Клавиши и команды");
}

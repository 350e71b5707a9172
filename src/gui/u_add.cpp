/*
 * Builds and runs the dialog that collects an element's kind, three whole numbers and a colour,
 * for adding an element or, relabelled, for changing one. set_request fills the controls, slider
 * changes repaint the colour sample through paint_i, and form() gathers the raw texts for
 * core::read_form. done is the gate: an OK result closes the dialog only when that reading is
 * accepted; otherwise the reason is shown and the focus goes to a field to mend.
 */
#include "gui/u_add.h"

#include "gui/platform/accessible.h"
#include "gui/platform/form_font.h"

#include <QEvent>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPixmap>
#include <QRadioButton>
#include <QScreen>

#include <algorithm>

// Starts null, and the constructor does not assign it.
TForm_add* Form_add = nullptr;

namespace {

// Captions were laid out for a narrower face than fontconfig may substitute, so a captioned
// control grows to fit its text; the designed size is the least it takes.
void place_fitting(QWidget* w, QRect bounds)
{
    // Width and height grow separately: a label designed 36 by 13 whose hint is 50 by 12 becomes
    // 50 by 13. The hint depends on the font, which must be set before this runs.
    const QSize hint = w->sizeHint();
    w->setGeometry(bounds.x(), bounds.y(), std::max(bounds.width(), hint.width()),
                   std::max(bounds.height(), hint.height()));
}

QLabel* make_label(QWidget* parent, const char* name, const QString& caption, QRect bounds)
{
    auto* label = new QLabel(caption, parent);
    label->setObjectName(QString::fromLatin1(name));
    label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    place_fitting(label, bounds);
    return label;
}

platform::SpinEdit* make_spin_edit(QWidget* parent, const char* name, QRect bounds)
{
    // Equal bounds make the field unbounded, so it neither clamps a number nor corrects its text
    // when the focus leaves.
    auto* edit = new platform::SpinEdit(parent, 0, 0, 0);
    edit->setObjectName(QString::fromLatin1(name));
    edit->setGeometry(bounds);
    return edit;
}

platform::Slider* make_slider(QWidget* parent, const char* name, QRect bounds)
{
    auto* slider = new platform::Slider(parent);
    slider->setObjectName(QString::fromLatin1(name));
    slider->setGeometry(bounds);
    return slider;
}

}  // namespace

// A fault in a field's text is reported ahead of a refusal of the numbers. The result is empty
// when there is nothing to say, and show_refusal then hides the line.
QString form_refusal_text(const core::FormReading& reading)
{
    if (reading.fault != core::TextFault::none) {
        // Indexed by reading.field, so the order must match that enum and the fields array in
        // done.
        static const char* const names[] = {"Радиус", "2-й радиус", "Высота"};
        const QString field = QStringLiteral("«%1»").arg(QString::fromUtf8(names[static_cast<int>(reading.field)]));
        // A long paste is shown by its start: the line has room for one line of text.
        QString text = QString::fromStdString(reading.text).trimmed();
        // 16 characters stay whole; 17 or more are cut to 15 and the ellipsis, 16 again.
        if (text.size() > 16)
            text = text.left(15) + QStringLiteral("…");
        const QString quoted = QStringLiteral("«%1»").arg(text);
        switch (reading.fault) {
            case core::TextFault::empty: return QStringLiteral("Поле %1 пусто: нужно целое число.").arg(field);
            case core::TextFault::above_range:
                return QStringLiteral("%1 в поле %2 — больше 2 147 483 647.").arg(quoted, field);
            case core::TextFault::below_range:
                return QStringLiteral("%1 в поле %2 — меньше −2 147 483 648.").arg(quoted, field);
            case core::TextFault::not_whole:
            case core::TextFault::none: break;
        }
        return QStringLiteral("%1 в поле %2 — не целое число.").arg(quoted, field);
    }
    switch (reading.refusal) {
        case core::Refusal::height_zero: return QStringLiteral("При высоте 0 у элемента не было бы поверхности.");
        case core::Refusal::hemisphere_radius_zero:
            return QStringLiteral("У полусферы радиуса 0 не было бы поверхности.");
        case core::Refusal::none:
        case core::Refusal::no_point:
        case core::Refusal::no_direction: break;
    }
    return {};
}

// Scales each 0 to 100 part to 0 to 255, rounding down, and packs red into the lowest byte. For
// (100, 50, 0) the parts are 255, 127 and 0, giving 255 + 127 * 256 = 32767. paint_i and
// preview_value rely on this byte order.
int preview_colour(int r, int g, int b)
{
    const int red = r * 255 / 100;
    const int green = g * 255 / 100;
    const int blue = b * 255 / 100;
    return red + green * 256 + blue * 256 * 256;
}

TForm_add::TForm_add(QWidget* parent) : QDialog(parent)
{
    platform::install_accessibility();
    setObjectName(QStringLiteral("Form_add"));
    setWindowTitle(QStringLiteral("Добавление элемента "));
    // Set before any child exists: children inherit the font, and place_fitting measures their
    // captions with it.
    setFont(platform::form_font());
    resize(441, 311);

    Panel1 = new platform::Panel(this, platform::Align::Client);
    Panel1->setObjectName(QStringLiteral("Panel1"));
    Panel1->setGeometry(0, 0, 441, 270);
    Panel2 = new platform::Panel(this, platform::Align::Bottom);
    Panel2->setObjectName(QStringLiteral("Panel2"));
    Panel2->setGeometry(0, 270, 441, 41);

    // Created in tab order; the radio buttons come after the frame so they lie on top of it.
    RadioGroup = new QGroupBox(QStringLiteral("Тип элемента"), Panel1);
    RadioGroup->setObjectName(QStringLiteral("RadioGroup"));
    RadioGroup->setGeometry(14, 8, 139, 81);
    // Both radio buttons are children of Panel1 rather than of the frame. Sharing a parent makes
    // them exclusive, so checking one unchecks the other.
    rb_sphera = new QRadioButton(QStringLiteral("Полусфера"), Panel1);
    rb_sphera->setObjectName(QStringLiteral("rb_sphera"));
    place_fitting(rb_sphera, {28, 30, 113, 17});
    rb_sphera->setChecked(true);
    rb_conus = new QRadioButton(QStringLiteral("Усеченный конус"), Panel1);
    rb_conus->setObjectName(QStringLiteral("rb_conus"));
    place_fitting(rb_conus, {28, 58, 113, 17});

    Label1 = make_label(Panel1, "Label1", QStringLiteral("Радиус"), {184, 16, 36, 13});
    se_d1 = make_spin_edit(Panel1, "se_d1", {264, 14, 71, 22});
    Label2 = make_label(Panel1, "Label2", QStringLiteral("2-й радиус"), {184, 47, 53, 13});
    se_d2 = make_spin_edit(Panel1, "se_d2", {266, 46, 71, 22});
    Label3 = make_label(Panel1, "Label3", QStringLiteral("Высота"), {184, 78, 38, 13});
    se_h = make_spin_edit(Panel1, "se_h", {264, 74, 71, 22});

    Label4 = make_label(Panel1, "Label4", QStringLiteral("Цвет"), {88, 98, 25, 13});
    Label5 = make_label(Panel1, "Label5", QStringLiteral("Красный"), {14, 126, 45, 13});
    RS_r = make_slider(Panel1, "RS_r", {82, 114, 140, 40});
    Label6 = make_label(Panel1, "Label6", QStringLiteral("Зеленый"), {14, 171, 45, 13});
    rs_g = make_slider(Panel1, "rs_g", {82, 162, 140, 40});
    Label7 = make_label(Panel1, "Label7", QStringLiteral("Синий"), {14, 216, 31, 13});
    rs_b = make_slider(Panel1, "rs_b", {82, 210, 140, 40});

    Image = new QLabel(Panel1);
    Image->setObjectName(QStringLiteral("Image"));
    Image->setGeometry(248, 130, 105, 105);
    Image->setAlignment(Qt::AlignLeft | Qt::AlignTop);

    // The one line under the colours, free in the design, says why "Добавить" did not take the form.
    refusal_line = new QLabel(Panel1);
    refusal_line->setObjectName(QStringLiteral("refusal_line"));
    refusal_line->setGeometry(14, 252, 413, 16);
    refusal_line->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    QPalette warning = refusal_line->palette();
    warning.setColor(QPalette::WindowText, QColor(0xA0, 0, 0));
    refusal_line->setPalette(warning);
    refusal_line->setAccessibleName(QStringLiteral("Причина отказа"));
    // Hidden explicitly, so showing the dialog does not bring it up; show_refusal does that.
    refusal_line->hide();

    BitBtn1 =
        new platform::BitButton(Panel2, QStringLiteral("Добавить"), platform::Glyph::OkCheck, platform::ButtonKind::Ok);
    BitBtn1->setObjectName(QStringLiteral("BitBtn1"));
    BitBtn1->setGeometry(74, 10, 115, 25);
    BitBtn2 = new platform::BitButton(Panel2, QStringLiteral("Выйти"), platform::Glyph::CancelCross,
                                      platform::ButtonKind::Cancel);
    BitBtn2->setObjectName(QStringLiteral("BitBtn2"));
    BitBtn2->setGeometry(280, 10, 103, 25);

    // For screen readers: each field and slider is named by its label, the kind buttons by the frame
    // they sit on, the preview by what it shows.
    Label1->setBuddy(se_d1);
    Label2->setBuddy(se_d2);
    Label3->setBuddy(se_h);
    Label5->setBuddy(RS_r);
    Label6->setBuddy(rs_g);
    Label7->setBuddy(rs_b);
    rb_sphera->setAccessibleDescription(RadioGroup->title());
    rb_conus->setAccessibleDescription(RadioGroup->title());
    Image->setAccessibleName(QStringLiteral("Образец цвета"));

    QWidget::setTabOrder(rb_sphera, rb_conus);
    QWidget::setTabOrder(rb_conus, se_d1);
    QWidget::setTabOrder(se_d1, se_d2);
    QWidget::setTabOrder(se_d2, se_h);
    QWidget::setTabOrder(se_h, RS_r);
    QWidget::setTabOrder(RS_r, rs_g);
    QWidget::setTabOrder(rs_g, rs_b);
    QWidget::setTabOrder(rs_b, BitBtn1);
    QWidget::setTabOrder(BitBtn1, BitBtn2);

    connect(RS_r, &QSlider::valueChanged, this, &TForm_add::RS_rChange);
    connect(rs_g, &QSlider::valueChanged, this, &TForm_add::rs_gChange);
    connect(rs_b, &QSlider::valueChanged, this, &TForm_add::rs_bChange);
    // What the line said is about the form as it was: any change of it takes the line away.
    for (platform::SpinEdit* field : {se_d1, se_d2, se_h})
        connect(field->lineEdit(), &QLineEdit::textChanged, this, [this] { show_refusal({}); });
    // One connection covers both kinds: the buttons are exclusive, so switching either way toggles
    // rb_conus.
    connect(rb_conus, &QRadioButton::toggled, this, [this] { show_refusal({}); });

    platform::align_children(this);
}

// Runs at each activation of the window. The bitmap is made anew only when the image's size has
// changed, and its pixels are undefined until paint_i fills them.
void TForm_add::FormActivate()
{
    if (bitmap_.size() != Image->size())
        bitmap_ = QImage(Image->size(), QImage::Format_RGB32);
    paint_i();
}

void TForm_add::paint_i()
{
    // A slider moved before the first activation still gets a bitmap of the image's size.
    if (bitmap_.isNull())
        bitmap_ = QImage(Image->size(), QImage::Format_RGB32);
    // Unpacks the bytes in the order preview_colour packed them: 32767 gives red 255, green 127,
    // blue 0.
    const int colour = preview_colour(RS_r->value(), rs_g->value(), rs_b->value());
    bitmap_.fill(QColor(colour & 0xFF, (colour >> 8) & 0xFF, (colour >> 16) & 0xFF));
    Image->setPixmap(QPixmap::fromImage(bitmap_));
}

// Passes the texts as typed rather than read_value(), which would turn an empty or unreadable
// field into 0 and leave core::read_form no fault to report.
core::AddForm TForm_add::form() const
{
    core::AddForm f;
    f.kind = rb_conus->isChecked() ? core::kind_cone : core::kind_hemisphere;
    f.r1 = se_d1->lineEdit()->text().toStdString();
    f.r2 = se_d2->lineEdit()->text().toStdString();
    f.h = se_h->lineEdit()->text().toStdString();
    f.red = RS_r->value();
    f.green = rs_g->value();
    f.blue = rs_b->value();
    return f;
}

// Reads the controls afresh on each call and does not look at accepted(); that check is made in
// done.
core::AddRequest TForm_add::request() const
{
    return core::read_form(form()).request;
}

// The number fields are unbounded and take the values unclamped, while the sliders hold theirs to
// 0 to 100. Each slider that really moves repaints the sample through its valueChanged.
void TForm_add::set_request(const core::AddRequest& r)
{
    (r.kind == core::kind_cone ? rb_conus : rb_sphera)->setChecked(true);
    se_d1->set_value(r.r1);
    se_d2->set_value(r.r2);
    se_h->set_value(r.h);
    RS_r->setValue(r.red);
    rs_g->setValue(r.green);
    rs_b->setValue(r.blue);
}

// Only the object name, the title and the first button's caption change; the fields, the checks in
// done and request() work as they do for adding.
void TForm_add::become_properties_dialog()
{
    setObjectName(QStringLiteral("Form_properties"));
    setWindowTitle(QStringLiteral("Свойства элемента"));
    BitBtn1->setText(QStringLiteral("Применить"));
    BitBtn1->setAccessibleName(BitBtn1->text());
}

// Returns -1 until the sample has first been painted, a value no packed colour can have. One pixel
// is enough because paint_i fills the whole bitmap with a single colour.
int TForm_add::preview_value() const
{
    if (bitmap_.isNull())
        return -1;
    const QRgb rgb = bitmap_.pixel(0, 0);
    return qRed(rgb) + qGreen(rgb) * 256 + qBlue(rgb) * 256 * 256;
}

// Each of the three slots repaints from all the sliders, so it does not matter which one moved.
void TForm_add::RS_rChange()
{
    paint_i();
}

void TForm_add::rs_gChange()
{
    paint_i();
}

void TForm_add::rs_bChange()
{
    paint_i();
}

// Escape and the window's close button come here through QDialog, so they end with modal_cancel
// instead of QDialog's own rejected code.
void TForm_add::reject()
{
    done(platform::modal_cancel);
}

// Returning before QDialog::done is what keeps the dialog open on a refused form. Results other
// than modal_ok skip the check, so a form with bad text can still be cancelled.
void TForm_add::done(int result)
{
    if (result == platform::modal_ok) {
        const core::FormReading reading = core::read_form(form());
        if (!reading.accepted()) {
            show_refusal(form_refusal_text(reading));
            // The field to mend, its text ready to be typed over.
            platform::SpinEdit* const fields[] = {se_d1, se_d2, se_h};
            // A text fault names its own field: index 1 gives se_d2. A refusal names none, so a
            // zero height leads to se_h and any other refusal to se_d1.
            platform::SpinEdit* at = reading.fault != core::TextFault::none ? fields[static_cast<int>(reading.field)]
                                     : reading.refusal == core::Refusal::height_zero ? se_h
                                                                                     : se_d1;
            at->setFocus(Qt::OtherFocusReason);
            // Selecting leaves the text unchanged, so textChanged stays quiet and the reason just
            // shown remains.
            at->selectAll();
            return;
        }
    }
    // Cleared on the way out too, so no old reason outlives the closing.
    show_refusal({});
    QDialog::done(result);
}

// The one place that changes the line: text, accessible description and visibility stay in step,
// and an empty reason hides it.
void TForm_add::show_refusal(const QString& why)
{
    refusal_line->setText(why);
    refusal_line->setAccessibleDescription(why);
    refusal_line->setVisible(!why.isEmpty());
}

void TForm_add::setVisible(bool visible)
{
    // Only the step from hidden to shown clears the line and centres the dialog; a repeated
    // setVisible(true) leaves it where the user moved it. This has to come before
    // QDialog::setVisible, after which isVisible() would already be true.
    if (visible && !isVisible()) {
        show_refusal({});
        QScreen* screen = this->screen();
        if (screen) {
            QRect bounds(QPoint(), size());
            // On a 1920 by 1080 screen at the origin the centre is (959, 539), so a 441 by 311
            // dialog gets its corner at (739, 384).
            bounds.moveCenter(screen->geometry().center());
            move(bounds.topLeft());
        }
    }
    QDialog::setVisible(visible);
}

bool TForm_add::event(QEvent* event)
{
    // Paints the sample on activation, so it has its colour even if no slider has moved; the event
    // still goes on to QDialog.
    if (event->type() == QEvent::WindowActivate)
        FormActivate();
    return QDialog::event(event);
}

void TForm_add::resizeEvent(QResizeEvent* event)
{
    // The dialog sets no QLayout, so the panels follow its size through this call.
    platform::align_children(this);
    QDialog::resizeEvent(event);
}

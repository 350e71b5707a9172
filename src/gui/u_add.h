// The add dialog: kind, two radii, height and colour of a new scene element, with a colour preview.
// The main window takes its values as one request when it attaches the element.
#pragma once

#include "core/adding.h"
#include "core/editing.h"
#include "gui/platform/bit_button.h"
#include "gui/platform/panel.h"
#include "gui/platform/slider.h"
#include "gui/platform/spin_edit.h"

#include <QDialog>
#include <QImage>

class QGroupBox;
class QLabel;
class QRadioButton;

/// Colour value of the preview for slider values 0..100: each channel is value * 255 / 100
/// (truncated), packed as red + green * 256 + blue * 65536.
int preview_colour(int r, int g, int b);

/// Why the dialog does not take its form at "Добавить" (or "Применить"), as its refusal line says
/// it; empty when it takes it.
QString form_refusal_text(const core::FormReading& reading);

/// Modal dialog created once and kept for the whole run; control values survive between showings.
/// exec() returns platform::modal_ok for "Добавить" (Enter) and platform::modal_cancel for
/// "Выйти", Escape or the close box. "Добавить" on a form the core refuses (core::read_form)
/// leaves the dialog open and says why on its refusal line.
class TForm_add : public QDialog {
    Q_OBJECT
public:
    explicit TForm_add(QWidget* parent = nullptr);

    // Controls, named as the dialog's design names them.
    platform::Panel* Panel1;       ///< the upper part: kind, sizes, colour and preview
    platform::Panel* Panel2;       ///< the strip of buttons along the bottom
    platform::BitButton* BitBtn1;  ///< "Добавить": confirms (Enter)
    platform::BitButton* BitBtn2;  ///< "Выйти": closes without adding (Escape)
    QGroupBox* RadioGroup;         ///< the frame "Тип элемента" around the two kinds
    QRadioButton* rb_sphera;       ///< kind: hemisphere
    QRadioButton* rb_conus;        ///< kind: truncated cone
    QLabel* Label1;                ///< the caption "Радиус"
    QLabel* Label2;                ///< the caption "2-й радиус"
    platform::SpinEdit* se_d1;     ///< the radius (a cone's at its start)
    platform::SpinEdit* se_d2;     ///< a cone's radius at its end
    platform::SpinEdit* se_h;      ///< the height along the surface normal
    QLabel* Label3;                ///< the caption "Высота"
    QLabel* Label4;                ///< the caption "Цвет" above the sliders
    platform::Slider* RS_r;        ///< red, 0 to 100
    platform::Slider* rs_g;        ///< green, 0 to 100
    platform::Slider* rs_b;        ///< blue, 0 to 100
    QLabel* Label5;                ///< the caption "Красный"
    QLabel* Label6;                ///< the caption "Зеленый"
    QLabel* Label7;                ///< the caption "Синий"
    QLabel* Image;                 ///< the colour preview
    QLabel* refusal_line;          ///< why "Добавить" did not take the form; hidden while empty

    /// Runs whenever the dialog becomes the active window: sizes the preview bitmap to Image, paints it.
    void FormActivate();
    /// Fills the preview bitmap with the colour of the three sliders.
    void paint_i();

    /// The controls as the user left them: the kind, the fields' texts, the sliders.
    core::AddForm form() const;
    /// The element the controls describe now, as the next attach takes it (read_form's request).
    core::AddRequest request() const;
    /// Sets the controls to describe request.
    void set_request(const core::AddRequest& request);

    /// Makes this the dialog that changes an element: titled "Свойства элемента", its confirming
    /// button "Применить"; the layout stays the add dialog's.
    void become_properties_dialog();

    /// Colour value (red in the low byte) the preview shows now; -1 while it holds no bitmap.
    int preview_value() const;
    /// Size of the preview bitmap; empty until it is first painted.
    QSize preview_size() const { return bitmap_.size(); }

    /// Each showing places the dialog at the centre of its screen.
    void setVisible(bool visible) override;

public slots:
    void RS_rChange();
    void rs_gChange();
    void rs_bChange();
    /// Escape and the close box end the dialog with platform::modal_cancel.
    void reject() override;
    /// platform::modal_ok ends it only for a form the core takes; otherwise the refusal line says
    /// why, the focus goes to the field at fault, and the dialog stays.
    void done(int result) override;

protected:
    bool event(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    /// Shows why, or clears the line (empty).
    void show_refusal(const QString& why);

    QImage bitmap_;
};

extern TForm_add* Form_add;

/*
 * Draws one line of text on a raised frame and lays such frames out along the edges of a parent.
 * set_text() and show_message() both end in shown_changed(), which renews the accessible name and
 * schedules the repaint that reads shown_text(). While a message shows, the panel filters the
 * application's events to learn when to drop it. For layout, align_children() picks the panels,
 * align_panels() reads their current sizes, and panel_rects() does the arithmetic without touching
 * a widget.
 */
#include "gui/platform/panel.h"

#include "gui/platform/accessible.h"

#include <QApplication>
#include <QMouseEvent>
#include <QPainter>

#include <algorithm>

namespace platform {

Panel::Panel(QWidget* parent, Align align) : QFrame(parent), align_(align)
{
    setFrameStyle(QFrame::Panel | QFrame::Raised);
    setLineWidth(1);
    setAttribute(Qt::WA_NoMousePropagation);
    setAutoFillBackground(true);  // opaque over the view surface beneath
    // Qt shows a plain frame to assistive technology as a window ("frame" over AT-SPI); a screen
    // reader then takes the panel for the window its controls live in, finds it never active and
    // stays silent. A panel is a panel.
    install_accessibility();
    set_accessible_role(this, QAccessible::Pane);
}

void Panel::resizeEvent(QResizeEvent* event)
{
    QFrame::resizeEvent(event);
    emit resized();
}

void Panel::mousePressEvent(QMouseEvent* event)
{
    event->accept();
}

void Panel::mouseReleaseEvent(QMouseEvent* event)
{
    event->accept();
}

void Panel::mouseDoubleClickEvent(QMouseEvent* event)
{
    event->accept();
}

void Panel::mouseMoveEvent(QMouseEvent* event)
{
    event->accept();
}

void Panel::set_text(const QString& text)
{
    if (text == text_)
        return;
    text_ = text;
    shown_changed();
}

void Panel::show_message(const QString& message)
{
    if (message == message_)
        return;
    // The filter watches for the press that ends the message; it is there only while one shows.
    if (message_.isEmpty())
        qApp->installEventFilter(this);
    else if (message.isEmpty())
        qApp->removeEventFilter(this);
    // The checks above compare the old message with the new one, so it is stored only now.
    // Replacing one message by another takes neither branch and leaves the filter installed.
    message_ = message;
    shown_changed();
}

void Panel::shown_changed()
{
    setAccessibleName(shown_text());
    update();
}

bool Panel::eventFilter(QObject* watched, QEvent* event)
{
    const QEvent::Type type = event->type();
    if (type == QEvent::KeyPress || type == QEvent::MouseButtonPress || type == QEvent::MouseButtonDblClick) {
        auto* widget = qobject_cast<QWidget*>(watched);
        if (widget && widget->window() == window())
            show_message({});
    }
    // Returning false lets the press that ended the message go on to its receiver.
    return false;
}

void Panel::paintEvent(QPaintEvent* event)
{
    QFrame::paintEvent(event);
    const QString shown = shown_text();
    if (shown.isEmpty())
        return;
    QPainter p(this);
    const QRect box = contentsRect().adjusted(6, 0, -6, 0);
    p.setPen(palette().color(QPalette::WindowText));
    p.drawText(box, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
               fontMetrics().elidedText(shown, Qt::ElideRight, box.width()));
}

PanelRects panel_rects(QSize client, int top_height, int bottom_height, int right_width)
{
    const int w = std::max(client.width(), 0);
    const int h = std::max(client.height(), 0);
    PanelRects r;
    r.top = QRect(0, 0, w, std::max(top_height, 0));
    // Positions use the raw sizes: a client 100 high with bottom_height 120 puts the bottom panel
    // at y = -20.
    const int bottom_y = h - bottom_height;
    r.bottom = QRect(0, bottom_y, w, std::max(bottom_height, 0));
    const int right_x = w - right_width;
    // For an 800 x 600 client with heights 40 and 30 and a right width of 200, bottom_y is 570 and
    // right_x 600, so right is (600, 40, 200, 530) and fill (0, 40, 600, 530).
    r.right = QRect(right_x, top_height, std::max(right_width, 0), std::max(bottom_y - top_height, 0));
    r.fill = QRect(0, top_height, std::max(right_x, 0), std::max(bottom_y - top_height, 0));
    return r;
}

void align_panels(QSize client, Panel* top, Panel* bottom, Panel* right, Panel* fill)
{
    // Sizes come from the panels as they stand, visible or not, and are read before any of them
    // moves.
    const PanelRects r =
        panel_rects(client, top ? top->height() : 0, bottom ? bottom->height() : 0, right ? right->width() : 0);
    if (top)
        top->setGeometry(r.top);
    if (bottom)
        bottom->setGeometry(r.bottom);
    if (right)
        right->setGeometry(r.right);
    if (fill)
        fill->setGeometry(r.fill);
}

void align_children(QWidget* parent)
{
    // One slot for each Align value, indexed by the enumerator, so a new value needs a larger
    // array. Panels with Align::None land in slot 0, which is not passed on.
    Panel* by_align[5] = {};
    for (Panel* panel : parent->findChildren<Panel*>(Qt::FindDirectChildrenOnly)) {
        Panel*& slot = by_align[static_cast<int>(panel->align())];
        if (!slot)
            slot = panel;
    }
    align_panels(parent->size(), by_align[static_cast<int>(Align::Top)], by_align[static_cast<int>(Align::Bottom)],
                 by_align[static_cast<int>(Align::Right)], by_align[static_cast<int>(Align::Client)]);
}

}  // namespace platform

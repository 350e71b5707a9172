// Raised container that keeps mouse events to itself and can be aligned to an edge of its parent.
#pragma once

#include <QFrame>
#include <QRect>

namespace platform {

/// Edge a panel sticks to when its parent aligns its children; Client takes what is left.
enum class Align { None, Top, Bottom, Right, Client };

/// A raised bevel without caption. Mouse events over it stop here: the parent window never sees
/// a click or move that lands on a panel.
class Panel : public QFrame {
    Q_OBJECT
public:
    explicit Panel(QWidget* parent, Align align = Align::None);

    Align align() const { return align_; }

    /// A line of text drawn on the panel, left-aligned and centred vertically, cut to fit; it
    /// stays until replaced. Empty draws nothing.
    void set_text(const QString& text);
    /// Shows message in place of the text until the next key or mouse press in the panel's window.
    void show_message(const QString& message);
    /// What the panel shows now: the message while there is one, else the text. It is also the
    /// panel's accessible name.
    QString shown_text() const { return message_.isEmpty() ? text_ : message_; }

signals:
    /// After every size change, once the new size is in place.
    void resized();

protected:
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void shown_changed();

    Align align_;
    QString text_;
    QString message_;
};

/// Where aligned panels go in a client area of the given size.
struct PanelRects {
    QRect top;     ///< (0, 0), full width, its own height
    QRect bottom;  ///< full width, its own height, bottom edge on the client's bottom edge
    QRect right;   ///< its own width at the right edge, between top and bottom panels
    QRect fill;    ///< what the other three leave
};

/// Edges are placed first, top then bottom then right, each from the client size alone, so in a
/// client smaller than the panels positions may go negative; sizes stop at 0. Absent panels
/// count with a size of 0.
PanelRects panel_rects(QSize client, int top_height, int bottom_height, int right_width);

/// Moves the given panels (any may be null) to their panel_rects places.
void align_panels(QSize client, Panel* top, Panel* bottom, Panel* right, Panel* fill = nullptr);

/// Aligns the direct child panels of parent to its size by their own align() settings
/// (the first panel of each kind counts).
void align_children(QWidget* parent);

}  // namespace platform

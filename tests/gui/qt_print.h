// Qt values in test expectations: GoogleTest prints rectangles, points and sizes through these,
// str() gives a QString as UTF-8 to compare with a literal, and caption_of() reads what a control
// shows as its caption.
#pragma once

#include <QAbstractButton>
#include <QAbstractSpinBox>
#include <QGroupBox>
#include <QLabel>
#include <QPoint>
#include <QRect>
#include <QSize>
#include <QString>

#include <ostream>
#include <string>

// Found by argument-dependent lookup, so they sit in the namespace of Qt's types.
inline void PrintTo(const QPoint& p, std::ostream* os)
{
    *os << "(" << p.x() << ", " << p.y() << ")";
}
inline void PrintTo(const QSize& s, std::ostream* os)
{
    *os << s.width() << "x" << s.height();
}
inline void PrintTo(const QRect& r, std::ostream* os)
{
    *os << "(" << r.x() << "," << r.y() << " " << r.width() << "x" << r.height() << ")";
}

namespace gui_test {

inline std::string str(const QString& s)
{
    return s.toStdString();
}

/// A label's or button's text, a frame's title, a field's text; empty for other controls.
inline QString caption_of(const QWidget* w)
{
    if (auto* label = qobject_cast<const QLabel*>(w))
        return label->text();
    if (auto* button = qobject_cast<const QAbstractButton*>(w))
        return button->text();
    if (auto* group = qobject_cast<const QGroupBox*>(w))
        return group->title();
    if (auto* field = qobject_cast<const QAbstractSpinBox*>(w))
        return field->text();
    return {};
}

}  // namespace gui_test

// Qt values in test expectations: GoogleTest prints rectangles, points and sizes through these,
// and str() gives a QString as UTF-8 to compare with a literal.
#pragma once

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

}  // namespace gui_test

#pragma once

#include <QPoint>
#include <QRect>
#include <QSize>

#include <ostream>

// How GoogleTest prints Qt's geometry types in a failure ("397x704" rather than their raw
// bytes). They live in the global namespace, as Qt's types do, so that GoogleTest finds them.
inline void PrintTo(const QSize& size, std::ostream* os)
{
    *os << size.width() << "x" << size.height();
}

inline void PrintTo(const QPoint& point, std::ostream* os)
{
    *os << "(" << point.x() << ", " << point.y() << ")";
}

inline void PrintTo(const QRect& rect, std::ostream* os)
{
    *os << rect.width() << "x" << rect.height() << (rect.x() < 0 ? "" : "+") << rect.x() << (rect.y() < 0 ? "" : "+")
        << rect.y();
}

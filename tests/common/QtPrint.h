// Readable failure messages for Qt texts.
#pragma once

#include <QRect>
#include <QString>
#include <QStringList>

#include <ostream>

// GoogleTest finds PrintTo by argument-dependent lookup, hence the global namespace, where QString
// lives.
inline void PrintTo(const QString &text, std::ostream *os)
{
    *os << '"' << text.toStdString() << '"';
}

inline void PrintTo(const QStringList &list, std::ostream *os)
{
    *os << '{';
    // Quotes keep an empty list, { }, distinct from one empty text, { "" }.
    for (const QString &text : list)
        *os << " \"" << text.toStdString() << '"';
    *os << " }";
}

inline void PrintTo(const QRect &r, std::ostream *os)
{
    *os << r.x() << ',' << r.y() << ' ' << r.width() << 'x' << r.height();
}

// KestrovaII: lines of a text whose line breaks may be CR LF, LF or a lone CR.
#pragma once

#include <QString>
#include <QStringList>

// The lines of Text without their breaks; a break at the very end opens no further line.
inline QStringList SplitTextLines(const QString &Text)
{
    QStringList lines;
    qsizetype start = 0;
    for (qsizetype i = 0; i < Text.size(); ++i) {
        const QChar c = Text.at(i);
        if (c != QLatin1Char('\n') && c != QLatin1Char('\r'))
            continue;
        lines.append(Text.mid(start, i - start));
        if (c == QLatin1Char('\r') && i + 1 < Text.size() && Text.at(i + 1) == QLatin1Char('\n'))
            ++i;
        start = i + 1;
    }
    if (start < Text.size())
        lines.append(Text.mid(start));
    return lines;
}

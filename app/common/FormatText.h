#pragma once
// Message and caption texts of the program are patterns with "%s" places, as the instrument's
// software has always written them.
#include <QString>
#include <QStringList>

// The pattern with its "%s" places filled in order; "\r" breaks the line.
inline QString formatText(const char *pattern, const QStringList &args)
{
    QString text = QString::fromLatin1(pattern);
    for (const QString &arg : args) {
        const qsizetype at = text.indexOf(QLatin1String("%s"));
        if (at < 0)
            break;
        text.replace(at, 2, arg);
    }
    return text.replace(QLatin1Char('\r'), QLatin1Char('\n'));
}

/*
 * Decides for one character at a time what an edit field may take in, answering with the character
 * to insert or a null one as refusal.
 */
#include "KeyFilters.h"

#include <QStringView>

QChar UserKeyFilter(QChar key)
{
    const char16_t c = key.unicode();
    // Starts at 1: a null character is no editing key and ends as a refusal below.
    if (c >= 1 && c <= 31)
        return key;
    QChar up = key;
    if (c == u'ä')
        up = QChar(u'Ä');
    else if (c == u'ö')
        up = QChar(u'Ö');
    else if (c == u'ü')
        up = QChar(u'Ü');
    else if (c >= u'a' && c <= u'z')
        up = QChar(char16_t(c - u'a' + u'A'));
    const char16_t u = up.unicode();
    const bool accepted = (u >= u'A' && u <= u'Z') || (u >= u'0' && u <= u'9') || u == u'Ä'
        || u == u'Ö' || u == u'Ü' || QStringView(u" !%&+-./?").contains(up);
    return accepted ? up : QChar();
}

QChar SerialNoKeyFilter(QChar key)
{
    const char16_t c = key.unicode();
    if (c >= 1 && c <= 31)
        return key;
    return (c == u' ' || (c >= u'0' && c <= u'9')) ? key : QChar();
}

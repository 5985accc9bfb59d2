// Hands a web page or a mail link to the desktop. Only http, https and mailto links are passed
// on; anything else is refused, so no text can make us start a program or open a local file.
#pragma once

#include <QString>

// False when the link is refused or the desktop could not open it.
bool shellOpenLink(const QString &link);
// The form of `link` that would be opened, or an invalid URL when it is refused.
class QUrl;
QUrl shellLinkUrl(const QString &link);

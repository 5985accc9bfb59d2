/*
 * Parses a link and filters it by scheme before the desktop sees it. An invalid URL means refusal,
 * and shellOpenLink then returns false without calling the desktop.
 */
#include "ShellOpen.h"

#include <QDesktopServices>
#include <QUrl>

QUrl shellLinkUrl(const QString &link)
{
    const QUrl url(link.trimmed(), QUrl::TolerantMode);
    const QString scheme = url.scheme().toLower();
    if (!url.isValid())
        return {};
    if ((scheme == u"http" || scheme == u"https") && !url.host().isEmpty())
        return url;
    if (scheme == u"mailto" && !url.path().isEmpty())
        return url;
    return {};
}

bool shellOpenLink(const QString &link)
{
    const QUrl url = shellLinkUrl(link);
    return url.isValid() && QDesktopServices::openUrl(url);
}

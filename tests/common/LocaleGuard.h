// Number, date and time texts follow the default locale: a test states the one it means and
// gets the previous one back when it ends.
#pragma once

#include <QLocale>

namespace testenv {

class LocaleGuard
{
public:
    explicit LocaleGuard(const QLocale &locale)
        : m_saved(QLocale())
    {
        QLocale::setDefault(locale);
    }
    ~LocaleGuard() { QLocale::setDefault(m_saved); }
    LocaleGuard(const LocaleGuard &) = delete;
    LocaleGuard &operator=(const LocaleGuard &) = delete;

private:
    QLocale m_saved;
};

} // namespace testenv

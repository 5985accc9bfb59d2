// Shared pieces of the data-window tests: generated devices and guards for global state.
#pragma once

#include "DataFileGen.h"
#include "Devdat.h"
#include "LocaleGuard.h"
#include "Settings.h"

#include <QLocale>

#include <memory>

namespace filewintest {

using testenv::LocaleGuard;

// A device of every column kind: values of all three types, statuses, aliases, scaling, gaps.
inline DataFileShape richShape()
{
    DataFileShape shape;
    shape.sessions = 3;
    shape.rows = 12;
    shape.valueChannels = 4;
    shape.valueTypes = { 1, 1, 3, 2 };
    shape.event = true;
    shape.signal = true;
    shape.place = true;
    shape.statuses = true;
    shape.aliases = true;
    shape.scaling = true;
    shape.sparsePercent = 20;
    return shape;
}

// Settings and ShowDate back to their defaults when the test ends.
class SettingsGuard
{
public:
    SettingsGuard()
        : m_showDate(ShowDate)
    {
        resetSettingsToDefaults();
    }
    ~SettingsGuard()
    {
        resetSettingsToDefaults();
        ShowDate = m_showDate;
    }

private:
    bool m_showDate;
};

} // namespace filewintest

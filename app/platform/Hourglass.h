// Shows the busy cursor for as long as the guard lives, also when an exception leaves early.
// Only a GUI application has a cursor to change; elsewhere the guard does nothing.
#pragma once

class THourglass
{
public:
    THourglass();
    ~THourglass();
    THourglass(const THourglass &) = delete;
    THourglass &operator=(const THourglass &) = delete;

private:
    bool m_on;
};

// The same cursor for a wait that is reported as on and off (through a hook) instead of by a
// guard's lifetime: every on needs its off.
void setHourglass(bool on);

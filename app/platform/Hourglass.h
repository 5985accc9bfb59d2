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

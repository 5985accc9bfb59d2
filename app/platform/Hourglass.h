// Shows the busy cursor for as long as the guard lives, also when an exception leaves early.
#pragma once

class THourglass
{
public:
    THourglass();
    ~THourglass();
    THourglass(const THourglass &) = delete;
    THourglass &operator=(const THourglass &) = delete;
};

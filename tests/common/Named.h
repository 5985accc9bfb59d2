// Reaches a part of a window by its object name, as a test that works the window like a user
// does: the window keeps its widgets to itself and names the ones a user can reach.
#pragma once

#include <QByteArray>
#include <QObject>
#include <QString>

#include <cstdio>
#include <cstdlib>

namespace testenv {

// The one object of type T named `name` below `root`. A missing or doubled name ends the test
// program with a message: every use after it would be meaningless.
template<class T>
T *named(const QObject *root, const QString &name)
{
    const auto found = root->findChildren<T *>(name);
    if (found.size() != 1) {
        std::fprintf(stderr, "named: %lld objects named \"%s\" below %s\n",
            static_cast<long long>(found.size()), name.toUtf8().constData(),
            root->metaObject()->className());
        std::abort();
    }
    return found.front();
}

} // namespace testenv

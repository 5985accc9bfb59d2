/*
 * Turns a button index into an icon from the linked-in resources, registering them first; an index
 * outside the name table gives a null icon.
 */
#include "ProgramImages.h"

#include <QString>

#include <iterator>

void initProgramResources()
{
    // The initialiser of a local static runs once, however often this is called.
    static const bool done = [] {
        Q_INIT_RESOURCE(resources);
        return true;
    }();
    Q_UNUSED(done);
}

namespace {

const char *const ImageFiles[] = {
    "open",
    "print",
    "tilehorizontal",
    "cascade",
    "tilevertical",
    "save",
    "tableview",
    "graphtableview",
    "graphview",
    "exit",
};

} // namespace

QIcon programImage(int Index)
{
    if (Index < 0 || Index >= int(std::size(ImageFiles)))
        return {};
    initProgramResources();
    return QIcon(
        QStringLiteral(":/images/") + QLatin1String(ImageFiles[Index]) + QStringLiteral(".png"));
}

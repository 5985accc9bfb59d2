// The program's pictures (":/images/..."), shared by the main window and its children.
#pragma once

#include <QIcon>

// Registers the pictures: the window libraries are linked statically, so their resources are
// pulled in by calling this once (every function here does).
void initProgramResources();

// The pictures of buttons and menu items by their index (0 open ... 9 exit).
QIcon programImage(int Index);

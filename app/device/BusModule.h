// The program's bus module and the place where it reports: a plain message box.
#pragma once

class QObject;
class TMBModul;

// Creates the global MBModul (owned by owner, or by the caller when owner is null) and shows
// its messages in a plain message box over the active window.
TMBModul *CreateBusModule(QObject *owner);

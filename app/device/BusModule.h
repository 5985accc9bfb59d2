// The program's bus module and the places where it reports: a plain message box, and the wait
// cursor while a transaction waits.
#pragma once

class QObject;
class TMBModul;

// Creates the global MBModul (owned by owner, or by the caller when owner is null), shows its
// messages in a plain message box over the active window and its transactions' waits as the
// wait cursor.
TMBModul *CreateBusModule(QObject *owner);

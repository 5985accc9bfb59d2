// Nested waits of the instrument link. A wait processes events until it is ended, and also
// ends when the program is quitting: from then on every nested event loop returns at once, so
// the timers and port events that would end the wait can no longer run.
#pragma once

class QEventLoop;

// Runs loop until it is quit. False when the program is quitting.
bool runNestedWait(QEventLoop &loop);

// True once a wait has seen the program quitting, until a later wait runs normally again.
bool programQuitting();

// Windows that stand in the middle of the screen rather than over their owner: start-up
// questions and messages, shown while the main window has no place of its own yet.
#pragma once

class QWidget;

// Places window in the middle of the screen its owner window stands on (the primary screen
// without one), now and whenever it is shown. The window manager's frame is known only once
// it has framed the window: until then the owner's frame stands for it (when that is known),
// and the window is centred again as soon as its own frame shows.
void centreOnScreen(QWidget *window);

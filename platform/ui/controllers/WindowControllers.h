#pragma once

#include "platform/foundation/Scheduler.h"
#include "platform/ui/controllers/InterfaceOrientation.h"

#include <QtCore/QSizeF>

namespace platform {

class View;
class ViewController;
class Window;

// The controller on top of `window`: its root, or the last full-screen controller presented over
// it. It answers for orientations.
ViewController* topFullScreenController(Window& window);
// The controller whose status-bar answers count (the top one, or the child it names).
ViewController* statusBarController(Window& window);
// Reads the status-bar answers again into the window's record.
void updateStatusBarAppearance(Window& window);

// The back keys (Escape that nothing else took, Alt+Left, the Back key): a tap on the frontmost
// way back shown on screen in the window's topmost layer (a card, menu or presented screen over
// the others keeps them): a navigation bar's back arrow, or the control a screen leaves by (its
// "<", Cancel or Done, see Control::answersBackKeys); else a toggle that closes what it opened (a
// side panel's icon, see LastWayBack). False when there is none, or it is greyed.
bool goBack(Window& window);
// The same within `layer` alone (a popover's body). False when it shows no way back, or it is
// greyed.
bool tapWayBack(View& layer);

// Turns the interface to `orientation` when the top controller allows it: the controllers are
// told the new size first, the window takes it over `duration` (at once for 0) and their
// coordinator's completions run when it is done. False, changing nothing, when refused.
bool rotateWindow(Window& window, InterfaceOrientation orientation, TimeInterval duration = 0.3);

// Gives `window` a new size, as a rotation does: the controllers are told the size first, the
// window and the full-screen presentations take it over `duration` (at once for 0) in one layout
// pass, then the coordinator's completions run. The orientation follows the new shape. A size
// the user gives a desktop window cannot be refused.
void resizeWindow(Window& window, QSizeF size, TimeInterval duration = 0);

}  // namespace platform

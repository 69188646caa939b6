#pragma once

namespace quarv {

// A closed dialog leaves the screen, and what the window shows instead (the
// busy indicator, a capture state) reaches it, only once the event loop has
// run: the work that follows holds it. Ends the frame under way and waits
// 16 ms more; the user's input waits until the work is over.
void awaitFrameOnScreen();

}  // namespace quarv

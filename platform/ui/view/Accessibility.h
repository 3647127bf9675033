#pragma once

namespace platform {

// Starts following Qt's accessibility state, which turns on when an assistive technology
// connects to the application (called at start-up, before any can connect).
void followScreenReader();
// Whether a screen reader follows the interface.
bool isScreenReaderRunning();

}  // namespace platform

#pragma once

namespace platform {

// Whether a screen reader follows the interface: Qt's accessibility state, which turns on when an
// assistive technology connects to the application.
bool isScreenReaderRunning();

}  // namespace platform

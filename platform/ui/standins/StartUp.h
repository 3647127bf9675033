#pragma once

namespace platform {

// Readies the stand-ins and the user-interface layer under them: the text inputs' edit menu is
// this library's. Call once at start-up; safe to call again.
void startUpStandIns();

}  // namespace platform

#pragma once

namespace platform {

// The standard error that programs this process starts (a browser, a document's viewer) are
// given: the one the process started with, once its own has been taken for its log. -1 while
// none is set: they inherit the process's own. Whoever sets it keeps the descriptor open for the
// process's life. Any thread.
void setStandardErrorForPrograms(int fd);
int standardErrorForPrograms();

}  // namespace platform

/*
 * Holds one descriptor in an atomic int, so any thread sets or reads it without a lock.
 */
#include "platform/foundation/ProgramStandardError.h"

#include <atomic>

namespace platform {

namespace {

std::atomic<int> programStandardError{-1};

}  // namespace

void setStandardErrorForPrograms(int fd) {
    programStandardError = fd;
}

int standardErrorForPrograms() {
    return programStandardError;
}

}  // namespace platform

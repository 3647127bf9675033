#pragma once

#include <QtCore/QByteArray>

// The process's standard error (fd 2) turned into a pipe whose reader passes each line through
// ZVLogSanitization::sanitizeText before appending it to the error log: native libraries and the
// web engine's processes write there, and what they write names what the user opened.
//
// Process-wide, as fd 2 is: once started it lasts until exit, when what is still in the pipe is
// appended and fd 2 is given back to the standard error the process started with. An abort waits
// (boundedly) for the reader to append what was written before it, as a file would have kept it.
class ZVStandardErrorPipe {
public:
    // Points fd 2 at the pipe and starts the reader, which appends to `sinkFd` (taken over in every
    // case; a later start only replaces the file). False when fd 2 could not be moved; it is then
    // left as it was.
    static bool start(int sinkFd);
    static bool isStarted();
    // Returns once what fd 2 was given before the call is in the file, or after a bounded wait so
    // that a stuck reader cannot hang the caller; at once on the reader's own thread. A last line
    // without its line feed waits for the rest of it.
    static void waitUntilDrained();
    // Appends a line of the process's own (already fit for the log) straight to the file, after
    // what fd 2 was given before it.
    static void appendLine(const QByteArray& line);
};

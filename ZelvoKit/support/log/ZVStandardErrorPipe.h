#pragma once

#include <QtCore/QByteArray>

// The process's standard error (fd 2) turned into a pipe read by a process of its own, the log's
// reader, which passes each line through ZVLogSanitization::sanitizeText before appending it to
// the error log: native libraries and the web engine's processes write there, and what they write
// names what the user opened.
//
// The reader outlives the process: what was written before a crash, an abort or an _exit is in
// the file, the last line too, and whoever still holds the pipe (the web engine's processes) can
// write to it until they end. Programs the process starts itself get the standard error it started
// with (platform::standardErrorForPrograms), not the pipe. In a sanitized build the reader also
// copies what it reads, as it was written, to that standard error: a sanitizer's report shows where
// the program was started as well.
//
// Should the reader end before the process (killed), the process reaps it and reads the pipe
// itself, in the same way, for as long as it runs: fd 2 keeps a reader, and nothing reaches the
// terminal that the reader would have masked. Should it stop answering (stopped), the process
// waits for it once; until it answers again, the process's own lines go to the file without it.
class ZVStandardErrorPipe {
public:
    // A line is sanitised whole, up to this length (as long as the whole log may be): a longer one
    // is kept up to its last blank before it, and the rest of it is left out, so that a line
    // without end cannot fill the memory.
    static constexpr qsizetype MaxLineLength = 1024 * 1024;

    // Starts the reader, a copy of this process: call it first in main, before any thread starts
    // (it starts one itself, which waits for the reader's end). Later calls do nothing. Without it,
    // start() leaves standard error where it is.
    static void startReader();
    // Has the reader append to `sinkFd` (taken over in every case; a later start only replaces the
    // file), then points fd 2 at the pipe. False when there is no reader or fd 2 could not be
    // moved; it is then left as it was.
    static bool start(int sinkFd);
    static bool isStarted();
    // Returns once what fd 2 was given before the call is in the file, or after a bounded wait so
    // that a stuck reader cannot hang the caller (at once while a wait for it has run out and it
    // has not answered since). A last line without its line feed waits for the rest of it.
    static void waitUntilDrained();
    // Appends a line of the process's own (already fit for the log) to the file as it is, after
    // what fd 2 was given before it, and returns once it is there (as waitUntilDrained()). While
    // the reader does not answer, the line goes to the file at once, before what it still holds.
    static void appendLine(const QByteArray& line);
};

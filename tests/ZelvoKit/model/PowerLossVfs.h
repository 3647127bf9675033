#pragma once

namespace modeltest {

// A file layer over SQLite's own, made the process's default: it remembers what each store file
// and write-ahead log held when it was last synced. Install it before any store is opened.
void installPowerLossVfs();

// Puts every store file and log back as it was at its last sync, as a power loss may leave them,
// removes the logs' shared-memory indexes (never kept across a power loss) and ends the process
// at once. Whatever writes a file afterwards waits for ever.
[[noreturn]] void losePower();

}  // namespace modeltest

#pragma once
// SQLite writes its log a page at a time, two writes a page (the frame's
// head, then the page): each a system call, and a long run of commits (a
// restore, a rebuild, a day's postings) made them a fifth of the writer's
// time. This file system layer gathers a connection's appends to the log
// and writes them at once before anything can see them: before the log is
// read, synced, sized or cut, and before a commit's log header is shown to
// other connections (the shared-memory barrier). A commit is on disk when it
// returns, as before, since the sync writes what was gathered first.

namespace tallyvo::sqlite_log {

// The name of the layer, registered on first use (not as the default), to
// pass to sqlite3_open_v2.
const char* bufferedLogVfs();

}  // namespace tallyvo::sqlite_log

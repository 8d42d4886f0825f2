#pragma once
// How the program keeps the memory its allocator takes. A page's read
// decodes many small records on a worker; freed, they leave free pages
// spread over the allocator's arenas, which it keeps unless asked.

namespace tallyvo {

// The program's arenas: a restore's reading, building and writing threads
// each keep one (with four they shared, and its writer, its slowest
// thread, lost a sixth). The server's many request threads share four.
inline constexpr int kProgramArenas = 8;
inline constexpr int kServerArenas = 4;

// Once, first thing in `main`, before any thread starts: a few arenas
// rather than one per busy thread, and blocks of a megabyte or more (a
// long list's array, a large text) mapped on their own, so freeing one
// gives it back at once.
void tuneAllocator(int arenas = kProgramArenas);

// Hands every free page the allocator keeps back to the system (all
// arenas). It walks the free lists, a few milliseconds after a long read:
// call it off the window's thread.
void releaseFreeHeap();

// `releaseFreeHeap` on a thread of its own a quarter of a second later,
// once what the caller is finishing is freed; while one waits, another
// call adds nothing.
void releaseFreeHeapSoon();

}  // namespace tallyvo

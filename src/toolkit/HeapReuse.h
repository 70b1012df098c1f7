#pragma once
// Opening a piece builds megabytes of arrays that live until the next piece
// replaces them. With the C library's default settings the freed memory goes
// back to the system, and every piece opened afterwards takes it back one page
// fault at a time, which costs more than parsing the piece. The game keeps
// freed memory for reuse instead; the MIDI benchmark runs with the same
// setting so that it measures what the game does.

namespace Systemf {

// Keeps up to 64 MiB of freed memory and serves requests up to 32 MiB from it.
// Call once at start-up, before other threads run. Returns false where the C
// library has no such settings (nothing changes then).
bool KeepFreedMemoryForReuse();

}  // namespace Systemf

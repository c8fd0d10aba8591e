#pragma once
// Stores whose storage maps a file, guarded against the file being cut.
//
// Touching a mapped page past a file's end raises SIGBUS: another program
// may cut a file while it is shown. For the ranges registered here, a
// SIGBUS handler (installed once, at the first registration) puts fresh
// zero pages over the faulting page and the rest of its range, so the
// access goes on and reads zeros. Faults at other addresses, and a SIGBUS
// sent by a program (kill, sigqueue: no fault, no address), go to the
// disposition that was there before: its handler, ignored, or the program
// ends as SIGBUS ends it; ours stays installed for the next fault. The table is a fixed set of slots of
// atomics, so the handler reads it without a lock.

#include <cstddef>

// Registers [begin, begin + bytes) (page-aligned). False when every slot is
// taken or the handler cannot be installed: the caller then does without
// the mapping.
bool RegisterMappedRange(void* begin, std::size_t bytes) noexcept;
// Forgets the range that starts at begin; before it is unmapped.
void UnregisterMappedRange(void* begin) noexcept;

#pragma once
// The headless port of the window layer, for tools and tests that draw a
// view without a display: a window is a client rectangle, a repaint
// counter and its place among the other windows. There is no screen (screen
// and client coordinates are the same), no keyboard (every key is up, no
// lock is on), no printer, and no event loop: posted messages wait until
// AfxDeliverPostedMessages. Whatever waits for a person goes to the seam.

// Delivers the messages posted so far, in order, to the windows that still
// exist; messages posted meanwhile wait for the next call. Returns how many
// were delivered.
int AfxDeliverPostedMessages();
// Delivers WM_TIMER once for every timer set (SetTimer) on a window that
// still exists, in the order they were set, as if each period had passed.
// Returns how many were delivered.
int AfxFireTimers();

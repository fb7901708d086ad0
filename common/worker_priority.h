// Worker threads that work ahead of a thread which writes and reports (the archive writer, often
// feeding a window) run a little below it: that thread then gets a core as soon as it wakes,
// while the workers still take every core it leaves free. Threads the workers start inherit it.
#pragma once

namespace norvane {

// Lowers the calling thread's priority by a few nice steps (never past the lowest).
void runBelowCaller();

}  // namespace norvane

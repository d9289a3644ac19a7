#pragma once

#include <functional>

namespace platform {

// The threads that serve the whole process (the worker pool's, the network thread) end: each is
// stopped and joined, the last made first. Their objects stay, never destroyed: what still reaches
// one as the process ends (a thread nobody joins, an object in static storage that goes after main)
// finds it there, and work handed to it then is let go where it is handed over. main() calls it
// before it returns; a program that does not (a test's) has it called as it exits. More than once
// does nothing more.
void endProcessThreads();
// How a thread that serves the whole process ends, for endProcessThreads(); once they have ended,
// at once.
void addProcessThreadEnd(std::function<void()>);

} // namespace platform

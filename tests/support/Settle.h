#pragma once

#include "platform/runloop/RunLoop.h"
#include "platform/runloop/WorkerPool.h"
#include "support/TestThreadOrder.h"

namespace vu::test {

// Lets the worker pool and the main loop run until neither has anything left to do.
inline void settle()
{
    markWhatTheTestDidBeforeItWaits();
    do
        platform::WorkerPool::shared().waitUntilIdle();
    while (platform::RunLoop::main().runUntilIdle() > 0);
}

} // namespace vu::test

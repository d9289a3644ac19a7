#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace vu::test {

// Forks a child that calls `save` with 0, 1, 2, ... for ever, and kills it once `wholeSaves`
// saves have finished and the parent has spun `spinSteps` steps more: a different moment of
// the next save for each pair. Fails when the child could not be started or died otherwise.
::testing::AssertionResult killWhileSaving(const std::function<void(int save)>& save, int wholeSaves, unsigned spinSteps);

// The same with a program of its own as the child (one that talks to a service on the session bus
// needs a process of its own, not a copy of this one): it is started with `arguments` and writes a
// byte to file descriptor kSaveReportDescriptor after each whole save. `started` runs in the parent
// once the child runs and before its saves are counted (to wait for the service to hold its call).
inline constexpr int kSaveReportDescriptor = 3;
::testing::AssertionResult killProgramWhileSaving(std::vector<std::string> arguments, int wholeSaves,
    unsigned spinSteps, const std::function<void()>& started = {});

} // namespace vu::test

#pragma once

#include <gtest/gtest.h>

#include <functional>

namespace vu::test {

// Forks a child that calls `save` with 0, 1, 2, ... for ever, and kills it once `wholeSaves`
// saves have finished and the parent has spun `spinSteps` steps more: a different moment of
// the next save for each pair. Fails when the child could not be started or died otherwise.
::testing::AssertionResult killWhileSaving(const std::function<void(int save)>& save, int wholeSaves, unsigned spinSteps);

} // namespace vu::test

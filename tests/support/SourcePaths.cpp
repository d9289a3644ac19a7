/*
 * Builds each path once, on first use, from the VU_SOURCE_DIR macro, and returns references to
 * those static objects.
 */
#include "support/SourcePaths.h"

namespace vu::test {

const std::filesystem::path& sourceDirectory()
{
    static const std::filesystem::path path = VU_SOURCE_DIR;
    return path;
}

const std::filesystem::path& fixturesDirectory()
{
    static const std::filesystem::path path = sourceDirectory() / "tests" / "fixtures";
    return path;
}

} // namespace vu::test

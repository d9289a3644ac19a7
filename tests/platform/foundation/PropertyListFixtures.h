#pragma once

#include "platform/foundation/FileSystem.h"
#include "platform/foundation/Value.h"
#include "support/SourcePaths.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string_view>

namespace vu::test {

// The sample property lists that tests/fixtures/plist/make-fixtures.py wrote.
inline std::filesystem::path propertyListFixtures() { return fixturesDirectory() / "plist"; }

// One of them whole; a missing sample fails the test that asked for it.
inline platform::Data propertyListFixture(std::string_view name)
{
    auto bytes = platform::readFile(propertyListFixtures() / name);
    EXPECT_TRUE(bytes) << name;
    return bytes.value_or(platform::Data {});
}

} // namespace vu::test

#pragma once

#include <filesystem>

namespace vu::test {

// The clone's source folder and its test fixtures. Kept out of compile definitions so that a
// test compiles to the same object in any clone, and the compiler cache serves them all.
const std::filesystem::path& sourceDirectory();
const std::filesystem::path& fixturesDirectory();

} // namespace vu::test

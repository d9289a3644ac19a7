/*
 * Covers finding the folder of modules from a program's path, and getting an object out of a
 * module by its entry point. The search runs on made-up trees in a temporary folder, and the
 * loading on a module of the tests' own as well as on files that cannot be loaded. Failures are
 * told apart by domain, code and message.
 */
#include "platform/foundation/LoadableModule.h"

#include "support/TemporaryFolder.h"

#include <gtest/gtest.h>

namespace {

using platform::LoadableModule;

TEST(LoadableModuleFolder, FoundBesideTheBuildOrInstalledPrograms)
{
    vu::test::TemporaryFolder root;
    // The programs themselves are not created: the search works from the path alone, and only the
    // module files exist on disk.
    auto find = [&](const char* executable) {
        return platform::findFolderBesideExecutable(
            root / executable, LoadableModule::kInstalledFolder, LoadableModule::kBuildFolder, "vu-x.so");
    };
    // The same tree finds nothing until vu-x.so is written, so the file decides, not the folder's
    // name.
    EXPECT_FALSE(find("build/tests/test_x"));
    vu::test::writeFile(root / "build/modules/vu-x.so", "x");
    vu::test::writeFile(root / "usr/lib/vureduvaraz/modules/vu-x.so", "x");
    // From build/bench/startup the build folder is two levels up and is found; from build/a/b/c it
    // is three levels up, and the search gives nothing.
    const std::pair<const char*, std::optional<std::filesystem::path>> cases[] = {
        { "build/vureduvaraz", root / "build/modules" },
        { "build/src/vureduvaraz", root / "build/modules" },
        { "build/bench/startup/bench_startup", root / "build/modules" },
        { "build/a/b/c/too_deep", std::nullopt },
        { "usr/bin/vureduvaraz", root / "usr/lib/vureduvaraz/modules" },
    };
    for (auto& [executable, folder] : cases)
        EXPECT_EQ(find(executable), folder) << executable;
}

TEST(LoadableModule, FilesThatAreNoModuleGiveAnError)
{
    vu::test::TemporaryFolder root;
    vu::test::writeFile(root / "vu-text.so", "not a shared library");
    for (auto& file : { root / "vu-missing.so", root / "vu-text.so" }) {
        auto object = LoadableModule::interfaceFromFile<int>(file, "vuEntry");
        ASSERT_FALSE(object) << file;
        EXPECT_EQ(object.error().domain, LoadableModule::kErrorDomain);
    }
    auto missing = LoadableModule::interface<int>("vu-no-such-module", "vuEntry");
    ASSERT_FALSE(missing);
    EXPECT_NE(missing.error().message.find("vu-no-such-module.so"), std::string::npos) << missing.error().message;
}

TEST(LoadableModule, GivesTheObjectOfItsEntryPointOnceOrAnError)
{
    auto object = LoadableModule::interface<int>("vu-test-module", "vuTestModuleObject");
    ASSERT_TRUE(object) << object.error().message;
    EXPECT_TRUE(LoadableModule::isLoaded("vu-test-module"));
    EXPECT_FALSE(LoadableModule::isLoaded("vu-no-such-module"));
    EXPECT_EQ(**object, 42);
    // Asking again gives an equal result, that is, the same pointer and not a second object.
    EXPECT_EQ(LoadableModule::interface<int>("vu-test-module", "vuTestModuleObject"), object);
    // Both entry points are asked of the module that has just loaded, so these codes stand for
    // failures that come after loading.
    const std::pair<const char*, int> failures[] = { { "vuNoSuchEntryPoint", 2 }, { "vuTestModuleFailing", 3 } };
    for (auto [entryPoint, code] : failures) {
        auto failed = LoadableModule::interface<int>("vu-test-module", entryPoint);
        ASSERT_FALSE(failed) << entryPoint;
        EXPECT_EQ(failed.error().code, code) << failed.error().message;
    }
}

} // namespace

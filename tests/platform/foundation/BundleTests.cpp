/*
 * Checks how Bundle picks its resources folder, looks up files in it and builds its identifiers.
 * The search and lookup tests pass in paths under a temporary folder, so their results come from a
 * layout they create themselves. The main bundle is compared with the real source tree, and the
 * identifiers are driven through an environment variable.
 */
#include "platform/foundation/Bundle.h"
#include "support/SourcePaths.h"
#include "support/TemporaryFolder.h"
#include "ScopedEnvironment.h"

#include <gtest/gtest.h>

namespace {

using platform::Bundle;

TEST(Bundle, FindsTheResourcesFolderInItsOrderOfPlaces)
{
    vu::test::TemporaryFolder folder;
    auto environmentFolder = folder / "custom-resources";
    auto prefix = folder / "usr";
    auto installed = prefix / "share/vureduvaraz/resources";
    auto sourceTree = folder / "source";
    for (const auto& resources : { environmentFolder, installed, sourceTree / "resources" })
        std::filesystem::create_directories(resources);
    // Neither binary is created: the search works from the path alone. From prefix/bin/vureduvaraz
    // it must reach prefix/share/vureduvaraz/resources, while nothing is installed beside the
    // build binary, so that one falls through to the source tree.
    auto installedBinary = prefix / "bin/vureduvaraz";
    auto buildBinary = folder / "build/src/vureduvaraz";

    struct Case {
        const char* name;
        Bundle::SearchLocations locations;
        std::optional<std::filesystem::path> expected;
    };
    // Each row takes away the place that won before it, which proves the order: environment,
    // install prefix, source tree. An environment folder that does not exist is passed over and
    // does not end the search.
    const Case cases[] = {
        { "environment first", { environmentFolder, installedBinary, sourceTree }, environmentFolder },
        { "install prefix", { {}, installedBinary, sourceTree }, installed },
        { "missing environment folder", { folder / "nothing", installedBinary, sourceTree }, installed },
        { "build tree", { {}, buildBinary, sourceTree }, sourceTree / "resources" },
        { "nowhere", { {}, buildBinary, folder / "no-source" }, std::nullopt },
    };
    for (const auto& testCase : cases)
        EXPECT_EQ(Bundle::findResourcePath(testCase.locations), testCase.expected) << testCase.name;
}

TEST(Bundle, MainBundleUsesTheSourceTreeWhenRunFromTheBuildFolder)
{
    // The variable would take precedence over the source tree, so the expected path holds only
    // while it is unset.
    if (std::getenv("VUREDUVARAZ_RESOURCES"))
        GTEST_SKIP() << "VUREDUVARAZ_RESOURCES points elsewhere";
    EXPECT_EQ(Bundle::main().resourcePath(), vu::test::sourceDirectory() / "resources");
    ASSERT_TRUE(Bundle::main().resourceURL());
    EXPECT_TRUE(Bundle::main().resourceURL()->absoluteString().starts_with("file:///"));
}

TEST(Bundle, PathForResourceFindsExistingFilesInsideTheResourcesFolderOnly)
{
    vu::test::TemporaryFolder folder;
    auto resources = folder / "resources";
    ASSERT_TRUE(vu::test::writeFile(resources / "Defaults.plist", "x"));
    ASSERT_TRUE(vu::test::writeFile(resources / "en.lproj/Localizable.strings", "x"));
    ASSERT_TRUE(vu::test::writeFile(resources / "Modules/README", "x"));
    // This file really exists, one level above the resources. The lookups that climb out must
    // therefore fail because they leave the folder, not because there is nothing to find.
    ASSERT_TRUE(vu::test::writeFile(folder / "secret.txt", "x"));
    Bundle bundle(resources);
    // Kept in a variable because the table stores only its c_str() pointer. It has no extension,
    // since the lookup adds "txt" itself.
    auto absoluteSecret = (folder / "secret").string();

    struct Case {
        const char* name;
        const char* extension;
        const char* subfolder;
        std::optional<std::filesystem::path> expected;
    };
    // An extension works with or without its dot, and an empty one adds nothing, so "README" and
    // the folder "Modules" are both found. "en.lproj/../.." starts inside the resources but ends
    // at their parent, so it is refused like a plain "..".
    const Case cases[] = {
        { "Defaults", "plist", "", resources / "Defaults.plist" },
        { "Defaults", ".plist", "", resources / "Defaults.plist" },
        { "Localizable", "strings", "en.lproj", resources / "en.lproj/Localizable.strings" },
        { "README", "", "Modules", resources / "Modules/README" },
        { "Modules", "", "", resources / "Modules" },
        { "Missing", "plist", "", std::nullopt },
        { "../secret", "txt", "", std::nullopt },
        { "secret", "txt", "..", std::nullopt },
        { "secret", "txt", "en.lproj/../..", std::nullopt },
        { absoluteSecret.c_str(), "txt", "", std::nullopt },
        { "", "", "", std::nullopt },
    };
    for (const auto& testCase : cases) {
        EXPECT_EQ(bundle.pathForResource(testCase.name, testCase.extension, testCase.subfolder), testCase.expected)
            << testCase.name << " . " << testCase.extension << " in " << testCase.subfolder;
    }
    EXPECT_EQ(Bundle({}).pathForResource("Defaults", "plist"), std::nullopt);
}

TEST(Bundle, IdentifiersComeFromTheReverseDomainPrefix)
{
    struct Case {
        std::optional<std::string> environment;
        std::string prefix;
    };
    // An unset, empty or malformed prefix gives the default. A slash is enough to reject a value,
    // as "com/example" shows.
    const Case cases[] = {
        { std::nullopt, "org.vureduvaraz" },
        { "com.example.browser", "com.example.browser" },
        { "", "org.vureduvaraz" },
        { "../../etc", "org.vureduvaraz" },
        { "com/example", "org.vureduvaraz" },
    };
    for (const auto& testCase : cases) {
        vu::test::ScopedEnvironment environment;
        environment.set("VUREDUVARAZ_BUNDLE_PREFIX", testCase.environment);
        EXPECT_EQ(Bundle::reverseDomainPrefix(), testCase.prefix);
        EXPECT_EQ(Bundle::bundleIdentifier(), testCase.prefix + ".VuredUvaraz");
        EXPECT_EQ(Bundle::appGroupIdentifier(), "group." + testCase.prefix + ".VuredUvaraz");
    }
}

} // namespace

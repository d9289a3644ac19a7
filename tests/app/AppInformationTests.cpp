/*
 * Checks how app facts are read from an information dictionary and an executable file, and how
 * live objects are counted by name. The first two tests build AppInformation from hand-made
 * dictionaries, so missing or mistyped keys show their fallbacks. The last one follows the
 * tracker's shared table and its printed report through nested scopes.
 */
#include "foundation/storage/AppInformation.h"
#include "app/ObjectTracker.h"

#include "platform/foundation/Bundle.h"
#include "support/TemporaryFolder.h"

#include <gtest/gtest.h>

#include <ctime>
#include <fstream>

namespace vu {
namespace {

TEST(AppInformation, ReadsTheInformationDictionaryWithItsFallbacks)
{
    struct Case {
        platform::Dictionary info;
        std::string shortVersion;
        std::string version;
        std::string name;
    };
    // The short version wins over the bundle version, so 6.1 with 812 gives 6.1 for both. A
    // display name that is a number, such as 7, is passed over for CFBundleName.
    std::vector<Case> cases {
        { {}, "0", "0.0", "???" },
        { { { "CFBundleVersion", "812" } }, "0", "812", "???" },
        { { { "CFBundleShortVersionString", "6.1" }, { "CFBundleVersion", "812" } }, "6.1", "6.1", "???" },
        { { { "CFBundleDisplayName", 7 }, { "CFBundleName", "VuredUvaraz" } }, "0", "0.0", "VuredUvaraz" },
        { { { "CFBundleDisplayName", "Viduv Vidazi" }, { "CFBundleName", "VuredUvaraz" } }, "0", "0.0", "Viduv Vidazi" },
    };
    for (auto& test : cases) {
        AppInformation information { test.info, std::nullopt };
        EXPECT_EQ(information.shortVersionString(), test.shortVersion);
        EXPECT_EQ(information.versionString(), test.version);
        EXPECT_EQ(information.displayName(), test.name);
        EXPECT_EQ(information.bundleIdentifier(), platform::Bundle::bundleIdentifier());
    }
}

TEST(AppInformation, TheCopyrightLineCarriesTheBuildYear)
{
    test::TemporaryFolder folder;
    auto executable = folder / "vureduvaraz";
    test::writeFile(executable, "binary");
    AppInformation built { { { "CFBundleDisplayName", "Viduv Vidazi" }, { "CFBundleShortVersionString", "6.0" } }, executable };
    auto now = std::time(nullptr);
    std::tm local {};
    localtime_r(&now, &local);
    // The file was written a moment ago, so its year is the current one; tm_year counts from 1900,
    // so 125 stands for 2025.
    EXPECT_EQ(built.buildYear(), local.tm_year + 1900);
    EXPECT_NE(built.copyrightNotice().find(std::to_string(local.tm_year + 1900)), std::string::npos);

    // With no file there is no build year, and the notice falls back to 2024.
    AppInformation unknown { { { "CFBundleDisplayName", "Viduv Vidazi" } }, folder / "missing" };
    EXPECT_FALSE(unknown.buildYear());
    EXPECT_EQ(unknown.copyrightNotice(), "© 2024 Viduv Vidazi\nViduv Vidazi 0.0");

    // The app's own resources name it.
    EXPECT_EQ(displayName(), "Viduv Vidazi");
}

TEST(ObjectTracker, TheLastTrackerOfANameReportsZeroAndLeavesTheTable)
{
    // Capturing spans both scopes because the reports come as trackers are destroyed: 1 when the
    // inner one goes, 0 when the outer one does.
    testing::internal::CaptureStdout();
    {
        ObjectTracker first("Tab");
        {
            ObjectTracker second("Tab");
            EXPECT_EQ(ObjectTracker::counters().at("Tab"), 2);
        }
        EXPECT_EQ(ObjectTracker::counters().at("Tab"), 1);
    }
    auto output = testing::internal::GetCapturedStdout();
    EXPECT_FALSE(ObjectTracker::counters().contains("Tab"));
    EXPECT_EQ(output, "### Object Counters:\n### Tab: 1\n### \n### Object Counters:\n### Tab: 0\n### \n");
}

} // namespace
} // namespace vu

// The desktop's default-application setting as GIO keeps it: the program entries in the XDG data
// folders and the choices in "mimeapps.list" of the XDG config folder, both private to the suite.

#include "platform/services/DefaultWebBrowser.h"
#include "support/TemporaryFolder.h"

#include <fmt/format.h>
#include <gio/gio.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <optional>
#include <string>

namespace {

using platform::DefaultWebBrowser;

constexpr const char* kBrowserEntry = "vu-test-browser.desktop";
constexpr const char* kSystemBrowserEntry = "vu-system-browser.desktop";

// GLib reads the XDG folders once per process, so the suite points them at its own folders
// before anything asks for them. Every test sees one desktop with two browsers: the system's,
// which the system's settings make the default, and the one the user installed.
class DesktopDefaultWebBrowser : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        s_home = std::make_unique<vu::test::TemporaryFolder>("vu-default-browser");
        setenv("XDG_DATA_HOME", (*s_home / "data").c_str(), 1);
        setenv("XDG_DATA_DIRS", (*s_home / "system").c_str(), 1);
        setenv("XDG_CONFIG_HOME", (*s_home / "config").c_str(), 1);
        setenv("XDG_CONFIG_DIRS", (*s_home / "system-config").c_str(), 1);
        auto entry = [](const char* name) {
            return fmt::format("[Desktop Entry]\nType=Application\nName={}\nExec=true %u\n"
                               "MimeType=x-scheme-handler/http;x-scheme-handler/https;text/html;\n",
                name);
        };
        vu::test::writeFile(*s_home / "data/applications" / kBrowserEntry, entry("Test Browser"));
        vu::test::writeFile(*s_home / "system/applications" / kSystemBrowserEntry, entry("System Browser"));
        vu::test::writeFile(*s_home / "system/applications/mimeapps.list",
            fmt::format("[Default Applications]\nx-scheme-handler/http={0}\nx-scheme-handler/https={0}\n"
                        "text/html={0}\n",
                kSystemBrowserEntry));
    }
    static void TearDownTestSuite() { s_home.reset(); }

    void SetUp() override
    {
        if (g_get_user_config_dir() != (*s_home / "config").string())
            GTEST_SKIP() << "GLib read the XDG folders before this suite; run it alone (ctest runs each suite alone)";
    }
    void TearDown() override { std::filesystem::remove(mimeApps()); }

    static std::filesystem::path mimeApps() { return *s_home / "config/mimeapps.list"; }
    // The program the desktop now opens the content type with, by its entry.
    static std::optional<std::string> defaultFor(const char* contentType)
    {
        auto* info = g_app_info_get_default_for_type(contentType, FALSE);
        if (!info)
            return std::nullopt;
        std::string identifier = g_app_info_get_id(info);
        g_object_unref(info);
        return identifier;
    }

    static inline std::unique_ptr<vu::test::TemporaryFolder> s_home;
};

TEST_F(DesktopDefaultWebBrowser, AnInstalledEntryBecomesTheDesktopsBrowserForAddressesAndPages)
{
    auto& desktop = DefaultWebBrowser::shared();
    ASSERT_EQ(defaultFor("x-scheme-handler/https"), kSystemBrowserEntry);
    ASSERT_TRUE(desktop.canBecomeDefault(kBrowserEntry));
    EXPECT_TRUE(desktop.becomeDefault(kBrowserEntry));

    for (auto* type : { "x-scheme-handler/http", "x-scheme-handler/https", "text/html" })
        EXPECT_EQ(defaultFor(type), kBrowserEntry) << type;
    // The choice is the desktop's own file, which other programs and the next session read.
    auto list = vu::test::readFile(mimeApps());
    EXPECT_NE(list.find(std::string("x-scheme-handler/https=") + kBrowserEntry), std::string::npos) << list;
}

TEST_F(DesktopDefaultWebBrowser, AnEntryTheDesktopLacksCannotBecomeTheBrowserAndChangesNothing)
{
    auto& desktop = DefaultWebBrowser::shared();
    EXPECT_FALSE(desktop.canBecomeDefault("vu-missing-browser.desktop"));
    EXPECT_FALSE(desktop.becomeDefault("vu-missing-browser.desktop"));
    // The desktop's choices stay as they were: nothing was written.
    EXPECT_FALSE(std::filesystem::exists(mimeApps()));
}

} // namespace

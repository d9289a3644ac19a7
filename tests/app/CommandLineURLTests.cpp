/*
 * Checks how one command-line argument becomes a URL or is refused. The first test runs a table of
 * plain texts through the function. The second uses a real file and folder, since an existing path
 * is recognised before the text is read as a host.
 */
#include "app/CommandLineURL.h"

#include "support/TemporaryFolder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

using vu::urlFromCommandLineArgument;

namespace {

TEST(CommandLineURL, TakesURLsAsTheyAreAndBareHostsOverHTTPS)
{
    struct Case {
        const char* argument;
        const char* expected; // nullptr: no URL
    };
    const Case cases[] = {
        { "https://example.org/a?b#c", "https://example.org/a?b#c" },
        { "http://localhost:8080/", "http://localhost:8080/" },
        { "file:///no/such/file.html", "file:///no/such/file.html" },
        { "about:blank", "about:blank" },
        { "example.org", "https://example.org" },
        { "example.org/path?q=1", "https://example.org/path?q=1" },
        // Parses with "localhost" as its scheme, but is meant as a host and port.
        { "localhost:8080", "https://localhost:8080" },
        { "", nullptr },
        { "https://", nullptr },
        { "/no/such/file.html", nullptr },
    };
    for (const auto& testCase : cases) {
        SCOPED_TRACE(testCase.argument);
        auto url = urlFromCommandLineArgument(testCase.argument);
        if (!testCase.expected) {
            EXPECT_FALSE(url) << url->absoluteString();
            continue;
        }
        ASSERT_TRUE(url);
        EXPECT_EQ(url->absoluteString(), testCase.expected);
    }
}

TEST(CommandLineURL, AnExistingFileOrFolderIsItsFileURL)
{
    vu::test::TemporaryFolder folder;
    auto page = folder / "my page.html";
    ASSERT_TRUE(vu::test::writeFile(page, "<title>Page</title>"));

    auto fileURL = urlFromCommandLineArgument(page.string());
    ASSERT_TRUE(fileURL);
    EXPECT_TRUE(fileURL->isFileURL());
    EXPECT_EQ(fileURL->path(), page.string());
    EXPECT_NE(fileURL->absoluteString().find("my%20page.html"), std::string::npos) << fileURL->absoluteString();

    auto folderURL = urlFromCommandLineArgument(folder.path().string());
    ASSERT_TRUE(folderURL);
    // The closing slash marks a folder, so relative addresses are resolved inside it.
    EXPECT_TRUE(folderURL->absoluteString().ends_with("/")) << folderURL->absoluteString();

    // A relative path is taken from the current folder, before any reading as a host.
    std::error_code error;
    auto previous = std::filesystem::current_path(error);
    std::filesystem::current_path(folder.path(), error);
    ASSERT_FALSE(error);
    auto relative = urlFromCommandLineArgument("my page.html");
    // The current folder belongs to the whole process, so it is put back before the next ASSERT,
    // which would leave the test on failure.
    std::filesystem::current_path(previous, error);
    ASSERT_TRUE(relative);
    EXPECT_EQ(*relative, *fileURL);
}

} // namespace

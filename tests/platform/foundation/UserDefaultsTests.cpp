/*
 * Exercises a defaults suite against a temporary folder set as the data root, checking both what
 * its readers return and what its property list file holds. The fixture points the root at the
 * folder, the tests change values through the suite, and the file is then often read back on its
 * own with the property list reader. Other tests replace or damage the file from outside, move the
 * root, or write from several threads and from two processes. The data root is shared by the whole
 * process, so the fixture clears it again after each test.
 */
#include "platform/foundation/AppContainer.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/PropertyList.h"
#include "platform/foundation/UserDefaults.h"
#include "support/HostilePropertyLists.h"
#include "support/TemporaryFolder.h"
#include "ScopedEnvironment.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

using platform::AppContainer;
using platform::Dictionary;
using platform::UserDefaults;
using platform::Value;

class UserDefaultsTest : public testing::Test {
protected:
    // The body runs after the member folder is built, so its path is ready to be passed on.
    UserDefaultsTest() { AppContainer::setRoot(folder.path()); }
    // The body runs before folder is destroyed, so the root stops pointing there first.
    ~UserDefaultsTest() override { AppContainer::setRoot({}); }

    // Looks the suite up on each call and dereferences the result, so the name must be one that
    // suite() accepts: it returns null for a refused name.
    UserDefaults& defaults() { return *UserDefaults::suite("test.suite"); }
    std::filesystem::path file() const { return folder / "Library/Preferences/test.suite.plist"; }

    vu::test::TemporaryFolder folder;
};

TEST_F(UserDefaultsTest, WritesEachChangeToItsBinaryPropertyList)
{
    defaults().setObject("currentUserID", "admin");
    defaults().setObject("taskSwitcherScreenshotPrivateMode", 2);
    defaults().setObject("widget_pages", platform::Array { "a", "b" });
    // A key that was set and then removed must leave no trace in the file.
    defaults().removeObjectForKey("taskSwitcherScreenshotPrivateMode");

    EXPECT_EQ(defaults().filePath(), file());
    // A binary property list starts with these eight bytes, an XML one does not.
    EXPECT_TRUE(vu::test::readFile(file()).starts_with("bplist00"));
    auto stored = platform::readPropertyListFile(file());
    ASSERT_TRUE(stored) << stored.error().message;
    EXPECT_EQ(*stored, Value(Dictionary { { "currentUserID", "admin" }, { "widget_pages", platform::Array { "a", "b" } } }));
}

TEST_F(UserDefaultsTest, StoringWhatIsStoredAlreadyLeavesTheFileAlone)
{
    defaults().setObject("currentUserID", "admin");
    defaults().setObject("count", 7);
    // A write time long past, which any write replaces.
    const auto past = std::filesystem::file_time_type::clock::now() - std::chrono::hours(24);
    std::filesystem::last_write_time(file(), past);

    // Equal values of the same type, and the removal of a key that is not there, must not count as
    // changes.
    defaults().setObject("currentUserID", "admin");
    defaults().setObject("count", 7);
    defaults().removeObjectForKey("missing");
    EXPECT_TRUE(std::filesystem::last_write_time(file()) == past);

    // The same number as another type is a change: readers of the value see its type.
    defaults().setObject("count", 7.0);
    EXPECT_TRUE(std::filesystem::last_write_time(file()) != past);
    auto stored = platform::readPropertyListFile(file());
    ASSERT_TRUE(stored) << stored.error().message;
    EXPECT_EQ(*stored, Value(Dictionary { { "currentUserID", "admin" }, { "count", 7.0 } }));
}

TEST_F(UserDefaultsTest, ReadersConvertOrFallBackAsTheValueReadersDo)
{
    defaults().setObject("flag", true);
    defaults().setObject("count", 7);
    defaults().setObject("ratio", 0.5);
    defaults().setObject("name", "guest");

    EXPECT_TRUE(defaults().boolForKey("flag"));
    EXPECT_TRUE(defaults().boolForKey("count"));
    EXPECT_FALSE(defaults().boolForKey("missing"));
    EXPECT_EQ(defaults().integerForKey("count"), 7);
    EXPECT_EQ(defaults().integerForKey("flag"), 1);
    EXPECT_EQ(defaults().integerForKey("missing"), 0);
    EXPECT_DOUBLE_EQ(defaults().doubleForKey("ratio"), 0.5);
    EXPECT_EQ(defaults().stringForKey("name"), "guest");
    // A number is not turned into text, so this reads like a missing key, although booleans and
    // numbers convert into each other above.
    EXPECT_EQ(defaults().stringForKey("count"), std::nullopt);
    EXPECT_TRUE(defaults().objectForKey("missing").isNull());
}

TEST_F(UserDefaultsTest, SeesAFileThatAnotherProcessReplaced)
{
    defaults().setObject("shareExtensionItems", "old");

    // What an extension sharing the app group does: replace the whole file.
    ASSERT_TRUE(platform::writePropertyListFile(file(), Value(Dictionary { { "shareExtensionItems", "new" } })));

    // The suite wrote "old" itself a moment ago, so answering from a copy in memory without
    // looking at the file would fail here.
    EXPECT_EQ(defaults().stringForKey("shareExtensionItems"), "new");
}

TEST_F(UserDefaultsTest, FollowsTheDataRootWhenItMoves)
{
    defaults().setObject("key", "first root");
    vu::test::TemporaryFolder otherRoot;
    AppContainer::setRoot(otherRoot.path());

    EXPECT_TRUE(defaults().objectForKey("key").isNull());
    defaults().setObject("key", "second root");
    AppContainer::setRoot(folder.path());
    // The root is back at the first folder, and the value written under the other root must not
    // have followed it.
    EXPECT_EQ(defaults().stringForKey("key"), "first root");
}

TEST_F(UserDefaultsTest, MovesAnUnreadableFileAsideAndStartsEmpty)
{
    struct Case {
        const char* name;
        std::string contents;
    };
    // This list parses without error but has no dictionary at the top, so it tests a different
    // refusal from damaged bytes.
    auto arrayList = platform::serializePropertyList(Value(platform::Array { "not", "a", "dictionary" }));
    ASSERT_TRUE(arrayList);
    std::vector<Case> cases = {
        { "damaged", "bplist00 this is not a property list" },
        { "array at the top", std::string(arrayList->begin(), arrayList->end()) },
    };
    for (auto& hostile : vu::test::hostilePropertyLists())
        cases.push_back({ hostile.name.c_str(), hostile.bytes });
    for (const auto& testCase : cases) {
        SCOPED_TRACE(testCase.name);
        // A new folder for each case keeps set-aside files of one case out of the next, so the
        // expected suffix is .2 every time.
        vu::test::TemporaryFolder root;
        AppContainer::setRoot(root.path());
        auto path = root / "Library/Preferences/test.suite.plist";
        ASSERT_TRUE(vu::test::writeFile(path, testCase.contents));
        // Takes the first set-aside name, which forces the suite to choose another one.
        ASSERT_TRUE(vu::test::writeFile(root / "Library/Preferences/test.suite.plist.unreadable", "earlier"));

        EXPECT_TRUE(defaults().dictionaryRepresentation().empty());
        // The earlier unreadable file is kept too: nothing is overwritten.
        EXPECT_EQ(vu::test::readFile(root / "Library/Preferences/test.suite.plist.unreadable"), "earlier");
        EXPECT_EQ(vu::test::readFile(root / "Library/Preferences/test.suite.plist.unreadable.2"), testCase.contents);

        // With the bad file out of the way, a change must create a readable list at the original
        // path.
        defaults().setObject("key", "fresh");
        auto stored = platform::readPropertyListFile(path);
        ASSERT_TRUE(stored);
        EXPECT_EQ((*stored)["key"], Value("fresh"));
    }
}

TEST_F(UserDefaultsTest, SuitesAreOnePerNameAndNamesMustBeFileNames)
{
    vu::test::ScopedEnvironment environment;
    // The app group file name expected below is the one used when this variable has no value.
    environment.set("VUREDUVARAZ_BUNDLE_PREFIX", std::nullopt);
    // Addresses are compared: two lookups of one name must give the same object, not two equal
    // ones.
    EXPECT_EQ(UserDefaults::suite("test.suite"), &defaults());
    EXPECT_EQ(&UserDefaults::standard(), UserDefaults::suite(platform::Bundle::bundleIdentifier()));
    EXPECT_EQ(UserDefaults::suite(platform::Bundle::appGroupIdentifier())->filePath(),
        folder / "Library/Preferences/group.org.vureduvaraz.VuredUvaraz.plist");
    // A name becomes part of a file path, so an empty one, the dot names and names with a slash
    // are refused with null.
    for (const char* name : { "", ".", "..", "../escape", "a/b" })
        EXPECT_EQ(UserDefaults::suite(name), nullptr) << name;
}

TEST_F(UserDefaultsTest, KeepsEveryChangeMadeFromSeveralThreads)
{
    std::vector<std::thread> threads;
    for (int thread = 0; thread < 4; ++thread) {
        // The thread number is captured by copy because the loop goes on changing its variable
        // while the thread runs.
        threads.emplace_back([this, thread] {
            for (int index = 0; index < 10; ++index)
                defaults().setObject("key-" + std::to_string(thread) + "-" + std::to_string(index), index);
        });
    }
    for (auto& thread : threads)
        thread.join();

    auto stored = platform::readPropertyListFile(file());
    ASSERT_TRUE(stored);
    // Four threads write ten distinct keys each, so one lost update would leave fewer than 40.
    EXPECT_EQ(stored->size(), 40u);
}

TEST_F(UserDefaultsTest, TakingADictionaryRemovesItFromTheFileAndLeavesAnythingElse)
{
    defaults().setObject("shareExtensionItems", Dictionary { { "url", "https://a.example/" } });
    defaults().setObject("text", "kept");
    // What another process wrote last is what is taken.
    ASSERT_TRUE(platform::writePropertyListFile(file(), Value(Dictionary {
        { "shareExtensionItems", Dictionary { { "url", "https://b.example/" } } }, { "text", "kept" } })));

    EXPECT_EQ(defaults().takeDictionaryForKey("shareExtensionItems"), (Dictionary { { "url", "https://b.example/" } }));
    // The first call removed the entry, so a second one finds nothing and the items cannot be
    // handled twice.
    EXPECT_EQ(defaults().takeDictionaryForKey("shareExtensionItems"), std::nullopt);
    // A value of another type is neither returned nor removed, which the last check confirms in
    // the file.
    EXPECT_EQ(defaults().takeDictionaryForKey("text"), std::nullopt);
    EXPECT_EQ(*platform::readPropertyListFile(file()), Value(Dictionary { { "text", "kept" } }));
}

TEST_F(UserDefaultsTest, TwoProcessesWritingDifferentKeysLoseNoneOfEachOthersChanges)
{
    // The app and the share extension change the app group's suite at once: each change reads
    // the other's file first, so neither overwrites the other's keys with its older copy.
    constexpr int kWrites = 150;
    // Written before the fork, so both processes start from a file with this key, and neither may
    // drop it.
    defaults().setObject("before", true);
    auto write = [&](const std::string& prefix) {
        for (int number = 0; number < kWrites; ++number)
            defaults().setObject(prefix + std::to_string(number), number);
    };
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        write("child-");
        // Ends the child at once. Returning instead would run the rest of the test and the
        // fixture's destructors in the child too, while the parent still uses the folder.
        _exit(0);
    }
    write("parent-");
    int status = 0;
    // The file may be read only after the child has ended, or its last keys could still be on
    // their way.
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);

    auto stored = platform::readPropertyListFile(file());
    ASSERT_TRUE(stored && stored->dictionary());
    std::vector<std::string> missing;
    for (auto prefix : { "child-", "parent-" }) {
        for (int number = 0; number < kWrites; ++number) {
            if (!platform::find(*stored->dictionary(), prefix + std::to_string(number)))
                missing.push_back(prefix + std::to_string(number));
        }
    }
    // The message is evaluated only when the check fails, so front() is not called on an empty
    // vector.
    EXPECT_TRUE(missing.empty()) << missing.size() << " lost, the first " << missing.front();
    EXPECT_TRUE(platform::find(*stored->dictionary(), "before"));
}

} // namespace

/*
 * Checks the file-backed search index and the D-Bus provider that answers a desktop shell from it.
 * Items reach the index file when the main run loop runs, so a test turns the loop before it reads
 * the file or starts a provider on it. The provider tests call over a private session bus as a
 * shell would, and a shell command plays the app by appending the address it gets to a text file.
 * Opening a page is therefore checked by waiting for that file's text.
 */
#include "platform/foundation/PropertyList.h"
#include "platform/runloop/RunLoop.h"
#include "platform/services/SearchableIndex.h"
#include "platform/services/ShellSearchProvider.h"
#include "support/PrivateSessionBus.h"
#include "support/RunUntil.h"
#include "support/TemporaryFolder.h"

#include <gio/gio.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

namespace platform {
namespace {

namespace fs = std::filesystem;
using vu::test::TemporaryFolder;

// The address serves as both identifier and description, so the provider tests can compare search
// results and result descriptions with plain addresses.
SearchableItem searchPage(std::string address, std::string title)
{
    return { .uniqueIdentifier = address, .domainIdentifier = "org.vureduvaraz.VuredUvaraz", .title = title,
        .displayName = title, .contentDescription = address, .contentType = "public.internet-location" };
}

TEST(FileSearchableIndex, KeepsThePagesInTheDataFolderWrittenOncePerTurn)
{
    TemporaryFolder folder { "vu-search-index" };
    auto file = folder / "Library" / FileSearchableIndex::kFileName;
    {
        FileSearchableIndex index(file);
        EXPECT_TRUE(index.isIndexingAvailable());
        index.indexItems({ searchPage("https://a.example/", "A"), searchPage("https://b.example/", "B") });
        // An address that is already indexed is replaced where it stands: the order stays a, b, c
        // although a comes last in this call.
        index.indexItems({ searchPage("https://c.example/", "C"), searchPage("https://a.example/", "A again") });
        EXPECT_FALSE(fs::exists(file)) << "written when the turn ends";
        // The write is deferred to the run loop, so the loop has to run while the index still
        // exists.
        RunLoop::main().runUntilIdle();
    }
    EXPECT_EQ(FileSearchableIndex::readItems(file),
        (std::vector { searchPage("https://a.example/", "A again"), searchPage("https://b.example/", "B"),
            searchPage("https://c.example/", "C") }));
    // The list of pages is private to the user: masked to the permission bits, the mode must be
    // exactly 0600.
    EXPECT_EQ(fs::status(file).permissions() & fs::perms::all, fs::perms::owner_read | fs::perms::owner_write);

    FileSearchableIndex reopened(file);
    // Deleting an unknown identifier changes nothing. Since b is really gone after this, indexing
    // it again appends it, which gives the order a, c, b.
    reopened.deleteItems({ "https://b.example/", "https://never.example/" });
    reopened.indexItems({ searchPage("https://b.example/", "B back") });
    RunLoop::main().runUntilIdle();
    EXPECT_EQ(FileSearchableIndex::readItems(file),
        (std::vector { searchPage("https://a.example/", "A again"), searchPage("https://c.example/", "C"),
            searchPage("https://b.example/", "B back") }));
    reopened.deleteAllItems();
    RunLoop::main().runUntilIdle();
    EXPECT_TRUE(FileSearchableIndex::readItems(file).empty());
    // A file that does not exist reads as an empty index, not as an error.
    EXPECT_TRUE(FileSearchableIndex::readItems(folder / "missing.plist").empty());
}

// The shell's calls on a private session bus, answered from the index file; the app's program
// is a shell line that writes down the address it was started with.
class ShellSearchProviderTest : public testing::Test {
protected:
    static void SetUpTestSuite() { s_bus = vu::test::startPrivateSessionBus(); }
    static void TearDownTestSuite()
    {
        // g_test_dbus_down() waits for the shared session connection to be released, so a
        // reference left over from a test would hold it up.
        g_test_dbus_down(s_bus);
        g_object_unref(s_bus);
    }

    void SetUp() override
    {
        fs::create_directories(folder.path());
        FileSearchableIndex index(indexFile);
        // The order matters, since the tests expect results in index order: the news page before
        // the weather page.
        index.indexItems({ searchPage("https://news.example/today", "Today's News"),
            searchPage("https://example.org/", "Example"), searchPage("https://weather.example/", "Weather News") });
        // The provider reads the file and not this index object, so the items must be on disk
        // before a test starts one.
        RunLoop::main().runUntilIdle();
        // This is the process-wide session connection. The reference taken here is given back in
        // TearDown().
        connection = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
    }
    void TearDown() override { g_object_unref(connection); }

    ShellSearchProvider::Options options() const
    {
        // With sh -c, the first argument after the script becomes $0, so the address the provider
        // adds to the command is what printf writes. The >> keeps earlier lines, so the file
        // records the launches in order.
        return { .indexFile = indexFile,
            .appCommand = { "sh", "-c", "printf '%s\\n' \"$0\" >> '" + opened.string() + "'" },
            .busName = kBusName,
            .objectPath = kObjectPath };
    }

    // Blocks this thread for up to five seconds, so the provider has to answer from another
    // thread. A failed call, or a reply of another type than replyType, marks the test as failed
    // and returns null. Otherwise the caller owns the reply.
    GVariant* call(const char* method, GVariant* parameters, const char* replyType = nullptr)
    {
        GError* error = nullptr;
        auto* reply = g_dbus_connection_call_sync(connection, kBusName, kObjectPath, ShellSearchProvider::kInterface,
            method, parameters, replyType ? G_VARIANT_TYPE(replyType) : nullptr, G_DBUS_CALL_FLAGS_NONE, 5000, nullptr,
            &error);
        EXPECT_TRUE(reply) << method << ": " << (error ? error->message : "");
        if (error)
            g_error_free(error);
        return reply;
    }

    std::vector<std::string> results(const char* method, GVariant* parameters)
    {
        auto* reply = call(method, parameters, "(as)");
        std::vector<std::string> found;
        if (!reply)
            return found;
        GVariantIter* iterator = nullptr;
        g_variant_get(reply, "(as)", &iterator);
        const gchar* text = nullptr;
        // "&s" lends a pointer into the reply, so each string is copied before the reply is
        // released.
        while (g_variant_iter_next(iterator, "&s", &text))
            found.emplace_back(text);
        g_variant_iter_free(iterator);
        g_variant_unref(reply);
        return found;
    }

    // The result is a floating reference that g_variant_new() takes over through "@as". Because
    // the builder is given the type up front, an empty list still makes a valid "as" value.
    static GVariant* strings(std::initializer_list<const char*> list)
    {
        GVariantBuilder builder;
        g_variant_builder_init(&builder, G_VARIANT_TYPE("as"));
        for (auto* text : list)
            g_variant_builder_add(&builder, "s", text);
        return g_variant_builder_end(&builder);
    }

    static constexpr const char* kBusName = "org.vureduvaraz.Test.SearchProvider";
    static constexpr const char* kObjectPath = "/org/vureduvaraz/Test/SearchProvider";
    static inline GTestDBus* s_bus { nullptr };

    // The folder is declared first because the two paths below are built from it.
    TemporaryFolder folder { "vu-search-provider" };
    fs::path indexFile { folder / FileSearchableIndex::kFileName };
    fs::path opened { folder / "opened.txt" };
    GDBusConnection* connection { nullptr };
};

TEST_F(ShellSearchProviderTest, FindsThePagesOfTheIndexAndDescribesThem)
{
    ShellSearchProvider provider(options());
    ASSERT_TRUE(provider.start());

    // Matching ignores case: "NEWS" finds both "Today's News" and "Weather News".
    EXPECT_EQ(results("GetInitialResultSet", g_variant_new("(@as)", strings({ "NEWS" }))),
        (std::vector<std::string> { "https://news.example/today", "https://weather.example/" }));
    // Every term, in the title or the address.
    EXPECT_EQ(results("GetInitialResultSet", g_variant_new("(@as)", strings({ "news", "today" }))),
        std::vector<std::string> { "https://news.example/today" });
    // The title is just "Example", so this match comes from the address.
    EXPECT_EQ(results("GetInitialResultSet", g_variant_new("(@as)", strings({ "example.org" }))),
        std::vector<std::string> { "https://example.org/" });
    // A search without terms finds nothing, not the whole index.
    EXPECT_TRUE(results("GetInitialResultSet", g_variant_new("(@as)", strings({}))).empty());
    // A subsearch narrows the earlier results. "Today's News" also contains "new" but was not
    // among them, so it stays out.
    EXPECT_EQ(results("GetSubsearchResultSet",
                  g_variant_new("(@as@as)", strings({ "https://weather.example/", "https://example.org/" }), strings({ "new" }))),
        std::vector<std::string> { "https://weather.example/" });

    auto* metas = call("GetResultMetas",
        g_variant_new("(@as)", strings({ "https://weather.example/", "https://gone.example/" })), "(aa{sv})");
    ASSERT_TRUE(metas);
    auto* list = g_variant_get_child_value(metas, 0);
    ASSERT_EQ(g_variant_n_children(list), 1u) << "only pages the index holds";
    auto* meta = g_variant_get_child_value(list, 0);
    // The three pointers borrow from meta, so they are compared before it is released.
    const gchar *id = nullptr, *name = nullptr, *description = nullptr;
    EXPECT_TRUE(g_variant_lookup(meta, "id", "&s", &id));
    EXPECT_TRUE(g_variant_lookup(meta, "name", "&s", &name));
    EXPECT_TRUE(g_variant_lookup(meta, "description", "&s", &description));
    EXPECT_STREQ(id, "https://weather.example/");
    EXPECT_STREQ(name, "Weather News");
    EXPECT_STREQ(description, "https://weather.example/");
    g_variant_unref(meta);
    g_variant_unref(list);
    g_variant_unref(metas);
}

TEST_F(ShellSearchProviderTest, OpensThePickedPageOrTheSearchInTheApp)
{
    ShellSearchProvider provider(options());
    ASSERT_TRUE(provider.start());
    // Not a page of the index: nothing starts.
    if (auto* reply = call("ActivateResult", g_variant_new("(s@asu)", "--reset-all-settings", strings({}), 0u)))
        g_variant_unref(reply);
    if (auto* reply = call("ActivateResult", g_variant_new("(s@asu)", "https://example.org/", strings({ "exa" }), 0u)))
        g_variant_unref(reply);
    // The command runs as a process of its own, hence the wait. Comparing the whole file also
    // shows that the refused identifier left no line before this one.
    ASSERT_TRUE(vu::test::runUntil([&] { return vu::test::readFile(opened) == "https://example.org/\n"; }))
        << vu::test::readFile(opened);
    // The terms are joined with a space and percent-encoded as UTF-8: the space becomes %20 and í
    // becomes %C3%AD.
    if (auto* reply = call("LaunchSearch", g_variant_new("(@asu)", strings({ "rainy", "día" }), 0u)))
        g_variant_unref(reply);
    EXPECT_TRUE(vu::test::runUntil([&] {
        return vu::test::readFile(opened)
            == "https://example.org/\nx-vureduvaraz://x-callback-url/search?term=rainy%20d%C3%ADa\n";
    })) << vu::test::readFile(opened);
}

TEST_F(ShellSearchProviderTest, ASecondProviderOfTheSameNameDoesNotStart)
{
    ShellSearchProvider first(options());
    ASSERT_TRUE(first.start());
    // The first provider still holds the bus name, so this start must fail with a message that
    // names it.
    ShellSearchProvider second(options());
    auto started = second.start();
    ASSERT_FALSE(started);
    EXPECT_NE(started.error().message.find(kBusName), std::string::npos) << started.error().message;
}

// The app ends its provider as soon as it likes: before the provider's loop runs, or after a
// start that failed.
TEST_F(ShellSearchProviderTest, AProviderEndsWhenEndedRightAfterItsStart)
{
    // Many turns give a race between start and end a chance to show. Both providers end with each
    // turn, and the next turn's first start succeeds only if the name was released by then.
    for (int turn = 0; turn < 100; ++turn) {
        ShellSearchProvider first(options());
        ASSERT_TRUE(first.start());
        ShellSearchProvider second(options());
        ASSERT_FALSE(second.start());
    }
}

} // namespace
} // namespace platform

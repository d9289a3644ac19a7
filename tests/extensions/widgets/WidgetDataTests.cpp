// The widgets' reader of the app group's lists: what it takes, what it leaves out and what it
// falls back to.

#include "extensions/widgets/WidgetData.h"

#include "WidgetTestSupport.h"
#include "platform/ui/Image.h"

#include <fmt/format.h>

namespace vu::test {

namespace {

    using widgets::WidgetManager;

    const platform::Bitmap::Pixel kRed { 255, 0, 0, 255 };
    const platform::Bitmap::Pixel kBlue { 0, 0, 255, 255 };

    // The title and the picture are taken as a plain Value, so a case can store one of the wrong
    // type, such as 3 as a title. The address is a string here, so an item without one has to be
    // written out by hand.
    platform::Dictionary page(std::string url, platform::Value title, platform::Value data)
    {
        return { { "url", std::move(url) }, { "title", std::move(title) }, { "data", std::move(data) } };
    }

    class WidgetDataTest : public WidgetDataRootTest {
    protected:
        // Built after the base class has moved the data root to its temporary folder, so this
        // reader and the tests' own suite() calls meet in the same store.
        WidgetManager m_reader { &suite() };
    };

} // namespace

TEST_F(WidgetDataTest, ListsAreReadOnlyAsArraysOfDictionaries)
{
    platform::Dictionary favourite { { "url", "https://a.example/" }, { "title", "A" }, { "color", "#ff0000" } };
    struct Case {
        std::string_view name;
        platform::Value stored;
        bool isRead;
    };
    // The cases overwrite the same two keys in turn. The type of the list and of its elements
    // decides: an empty dictionary passes as an element, and one text entry makes the whole list
    // unreadable. An empty array still counts as a list, unlike nothing stored.
    std::vector<Case> cases {
        { "nothing stored", {}, false },
        { "an array of dictionaries", platform::Array { favourite, platform::Dictionary {} }, true },
        { "an empty array", platform::Array {}, true },
        { "a number", 7, false },
        { "a dictionary", favourite, false },
        { "an array of numbers", platform::Array { 1, 2 }, false },
        { "dictionaries mixed with text", platform::Array { favourite, "text" }, false },
    };
    for (auto& test : cases) {
        SCOPED_TRACE(test.name);
        suite().setObject(WidgetManager::kFavoritesKey, test.stored);
        suite().setObject(WidgetManager::kQuickstarterKey, test.stored);
        auto favorites = m_reader.favorites();
        ASSERT_EQ(favorites.has_value(), test.isRead);
        EXPECT_EQ(m_reader.quickstarter().has_value(), test.isRead);
        // Compares the list as a whole, so an entry dropped, changed or moved by the reader would
        // show.
        if (favorites)
            EXPECT_EQ(platform::Value(*favorites), test.stored);
    }
}

TEST_F(WidgetDataTest, WithoutASuiteThereAreNoListsAndOnlyTheDefaultPage)
{
    WidgetManager reader(nullptr);
    EXPECT_FALSE(reader.favorites());
    EXPECT_FALSE(reader.quickstarter());
    // Unlike the two lists, which may be absent, pages() answers with one page even when there is
    // no suite to read.
    auto pages = reader.pages();
    ASSERT_EQ(pages.size(), 1u);
    EXPECT_EQ(pages[0].title, "Viduv Vidazi");
    EXPECT_EQ(pages[0].url, WidgetManager::defaultPage().url);
    ASSERT_TRUE(pages[0].image) << "the extension's own Icon";
    EXPECT_EQ(pages[0].image->name(), "Icon");
    EXPECT_EQ(pages[0].imageSmall, pages[0].image);
}

TEST_F(WidgetDataTest, PagesKeepUsableItemsInStoredOrderElseTheDefaultPage)
{
    auto red = solidPicture(8, 6, kRed);
    auto blue = solidPicture(4, 3, kBlue, PictureFormat::JPEG);
    // Takes the item by value, so the small picture is added to a copy.
    auto withSmall = [](platform::Dictionary item, platform::Value small) {
        item.emplace("dataSmall", std::move(small));
        return item;
    };
    struct Case {
        std::string_view name;
        platform::Value stored;
        std::vector<std::string> urls;
    };
    // Two kinds of damage differ. A list with an element that is no dictionary is refused whole,
    // so the good page beside "B" is lost too. In a list of dictionaries only the unusable items
    // go: the empty one between two leaves a.example and b.example. The default page stands in
    // once no item is left, and a broken small picture does not cost the page its place.
    std::vector<Case> cases {
        { "nothing stored", {}, { WidgetManager::defaultPage().url } },
        { "numbers", platform::Array { 1, 2 }, { WidgetManager::defaultPage().url } },
        { "dictionaries mixed with text", platform::Array { page("https://a.example/", "A", red), "B" },
            { WidgetManager::defaultPage().url } },
        { "an empty item between two", platform::Array { page("https://a.example/", "A", red), platform::Dictionary {},
                                               page("https://b.example/", "B", blue) },
            { "https://a.example/", "https://b.example/" } },
        { "a picture that does not decode", platform::Array { page("https://a.example/", "A", brokenPicture()) },
            { WidgetManager::defaultPage().url } },
        { "a number for a title", platform::Array { page("https://a.example/", 3, red), page("https://b.example/", "B", red) },
            { "https://b.example/" } },
        { "text for a picture", platform::Array { page("https://a.example/", "A", "picture") },
            { WidgetManager::defaultPage().url } },
        { "no address", platform::Array { platform::Dictionary { { "title", "A" }, { "data", red } } },
            { WidgetManager::defaultPage().url } },
        { "broken small pictures", platform::Array { withSmall(page("https://a.example/", "A", red), brokenPicture()),
                                        withSmall(page("https://b.example/", "B", red), "small") },
            { "https://a.example/", "https://b.example/" } },
    };
    for (auto& test : cases) {
        SCOPED_TRACE(test.name);
        suite().setObject(WidgetManager::kPagesKey, test.stored);
        std::vector<std::string> urls;
        for (auto& page : m_reader.pages()) {
            urls.push_back(page.url);
            EXPECT_TRUE(page.image);
            // Holds for each case here, the default page included, as none stores a small picture
            // that decodes: the large one then serves for both.
            EXPECT_EQ(page.imageSmall, page.image) << "no small picture that decodes";
        }
        EXPECT_EQ(urls, test.urls);
    }
}

TEST_F(WidgetDataTest, ASmallSnapshotThatDecodesIsKeptApart)
{
    // The two snapshots differ in size, 8 by 6 and 4 by 3, so the sizes below tell which one
    // landed in which field.
    auto item = page("https://a.example/", "A", solidPicture(8, 6, kRed));
    item.emplace("dataSmall", solidPicture(4, 3, kRed, PictureFormat::JPEG));
    suite().setObject(WidgetManager::kPagesKey, platform::Array { item });

    auto pages = m_reader.pages();
    ASSERT_EQ(pages.size(), 1u);
    EXPECT_EQ(pages[0].title, "A");
    EXPECT_EQ(pages[0].image->size(), (platform::Size { 8, 6 }));
    EXPECT_EQ(pages[0].imageSmall->size(), (platform::Size { 4, 3 }));
}

TEST_F(WidgetDataTest, EveryReadSeesWhatWasStoredLast)
{
    // The same reader is asked before and after the change, so a list it kept from its first read
    // would still have one entry and fail the second check.
    suite().setObject(WidgetManager::kFavoritesKey, platform::Array { platform::Dictionary { { "title", "A" } } });
    ASSERT_EQ(m_reader.favorites()->size(), 1u);
    suite().setObject(WidgetManager::kFavoritesKey, platform::Array {});
    EXPECT_TRUE(m_reader.favorites()->empty());
}

TEST(WidgetImages, OnlyPicturesTheDecoderReadsAreImages)
{
    EXPECT_TRUE(widgets::decodedImage(solidPicture(2, 2, { 0, 255, 0, 255 })));
    EXPECT_TRUE(widgets::decodedImage(solidPicture(2, 2, { 0, 255, 0, 255 }, PictureFormat::JPEG)));
    // These bytes start with a genuine PNG signature, so looking at the header alone would not be
    // enough to turn them down.
    EXPECT_FALSE(widgets::decodedImage(brokenPicture()));
    EXPECT_FALSE(widgets::decodedImage({}));
}

} // namespace vu::test

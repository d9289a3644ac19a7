// The share sheet on the headless layer: the remembered destination, what it shows, and the
// hand-over it writes into the app group's defaults on Save and Cancel.

#include "extensions/share/ShareResources.h"
#include "extensions/share/ShareViewController.h"
#include "extensions/shared/ExtensionStrings.h"
#include "platform/foundation/AppContainer.h"
#include "platform/foundation/Base64.h"
#include "platform/foundation/PropertyList.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/runloop/ManualClock.h"
#include "platform/ui/Action.h"
#include "platform/ui/Button.h"
#include "platform/ui/ExtensionContext.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/Menu.h"
#include "platform/ui/TextView.h"
#include "platform/ui/TypeIdentifier.h"
#include "support/TemporaryFolder.h"

#include <fstream>
#include <gtest/gtest.h>

namespace vu::share {
namespace {

using platform::ExtensionItem;
using platform::ItemProvider;

// The image test decodes this into a file, so that the sheet has a real picture to load.
constexpr const char* kPNG = "iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mP8z8DwHwAFBQIAX8jx0gAAAABJRU5ErkJggg==";

// Drives the sheet without a process: open() builds it on a context, choose() and save() act as
// the person would, and handOver() reads what was left in the app group. The manual clock decides
// when queued work runs, so results are checked after a step of it and not after a wait.
class ShareSheetTest : public ::testing::Test {
protected:
    ShareSheetTest()
    {
        platform::AppContainer::setRoot(m_root.path());
        // The tests find menu entries by their English titles, so the language is fixed here and
        // does not depend on the environment.
        ShareResources::strings().setLanguage("en");
    }
    ~ShareSheetTest() override { platform::AppContainer::setRoot({}); }

    static platform::UserDefaults& suite() { return *platform::UserDefaults::suite(platform::Bundle::appGroupIdentifier()); }

    // Opening again replaces the sheet and its context but keeps the defaults, which is how a test
    // plays a later share. The completion count starts over, so it speaks of the latest sheet
    // alone. A null suite stands for an app group that cannot be reached.
    ShareViewController& open(std::vector<ExtensionItem> items, platform::UserDefaults* defaults = &suite())
    {
        m_context = std::make_unique<platform::ExtensionContext>(std::move(items));
        m_completions = 0;
        m_context->setCompletionHandler([this] { ++m_completions; });
        m_sheet = std::make_shared<ShareViewController>(*m_context, ShareResources::strings(), defaults);
        m_sheet->loadViewIfNeeded();
        // A step of zero moves no time; it gives work that is already due its turn, so the sheet
        // is ready when the caller gets it.
        m_clock.advance(platform::RunLoop::Duration(0));
        return *m_sheet;
    }
    // The fields are title, content text and attachments, in that order; the content is left out,
    // so without a title the sheet has no text to show.
    static ExtensionItem linkItem(std::string url, std::optional<std::string> title = std::nullopt)
    {
        return { std::move(title), std::nullopt, { ItemProvider::withURL(std::move(url)) } };
    }
    // The entry shown as chosen, by title.
    std::string chosenEntry() const
    {
        // Stops at the first checked entry and gives an empty string if there is none, so it
        // cannot reveal a second check mark. The cast relies on the menu holding actions and no
        // submenus.
        for (auto& element : m_sheet->optionButton().menu()->children()) {
            auto& action = static_cast<platform::Action&>(*element);
            if (action.state() == platform::MenuElementState::On)
                return action.title();
        }
        return {};
    }
    // A title that matches no entry does nothing and reports nothing; a misspelt one shows up just
    // in the checks that follow.
    void choose(std::string_view title)
    {
        for (auto& element : m_sheet->optionButton().menu()->children()) {
            if (element->title() == title)
                static_cast<platform::Action&>(*element).perform();
        }
    }
    void save()
    {
        m_sheet->saveAction();
        // The hand-over is read after this step, so work that the save put on the run loop has
        // been done by then.
        m_clock.advance(platform::RunLoop::Duration(0));
    }
    // Null when no item is waiting, so a test must check for that before it reads the dictionary.
    platform::Value handOver() const { return suite().objectForKey(ShareViewController::kItemsKey); }

    test::TemporaryFolder m_root;
    platform::ManualClock m_clock;
    std::unique_ptr<platform::ExtensionContext> m_context;
    std::shared_ptr<ShareViewController> m_sheet;
    int m_completions { 0 };
};

TEST_F(ShareSheetTest, StartsAtBookmarksAndSavesTheLinkWithItsTitleAndDestination)
{
    auto& sheet = open({ linkItem("https://shared.example/page", "Shared Page") });
    EXPECT_EQ(sheet.navigationItem().title(), "Share with VuredUvaraz");
    EXPECT_EQ(sheet.optionLabel().text(), "Add to");
    EXPECT_EQ(chosenEntry(), "Bookmarks");
    EXPECT_EQ(sheet.textView().text(), "Shared Page");
    std::vector<std::string> titles;
    for (auto& element : sheet.optionButton().menu()->children())
        titles.push_back(element->title());
    // The order shown is not the order of the stored numbers: Bookmarks is 0, Start Page 3,
    // Reading List 1 and Tabs 2. Storing the position in the menu would send a share to the wrong
    // place.
    EXPECT_EQ(titles, (std::vector<std::string> { "Bookmarks", "Start Page", "Reading List", "Tabs" }));

    save();
    EXPECT_EQ(handOver(), platform::Value(platform::Dictionary {
        { "url", "https://shared.example/page" }, { "destination", 0 }, { "title", "Shared Page" } }));
    EXPECT_EQ(suite().integerForKey(ShareViewController::kDestinationKey), 0);
    EXPECT_EQ(m_completions, 1);
}

TEST_F(ShareSheetTest, RemembersTheChoiceThroughCancelAndShowsItNextTime)
{
    // 3 is the second entry of the menu, so this also shows that the number is looked up and not
    // used as an index.
    suite().setObject(ShareViewController::kDestinationKey, 3);
    open({ linkItem("https://a.example/") });
    EXPECT_EQ(chosenEntry(), "Start Page");

    choose("Tabs");
    EXPECT_EQ(chosenEntry(), "Tabs");
    EXPECT_EQ(m_sheet->optionButton().title(platform::ControlState::Normal), "Tabs");
    std::size_t checked = 0;
    // The comparison adds 0 or 1. All entries are counted because chosenEntry() would not notice
    // that the old choice had kept its mark.
    for (auto& element : m_sheet->optionButton().menu()->children())
        checked += static_cast<platform::Action&>(*element).state() == platform::MenuElementState::On;
    EXPECT_EQ(checked, 1u) << "one entry is checked";
    m_sheet->cancelAction();
    EXPECT_EQ(suite().integerForKey(ShareViewController::kDestinationKey), 2);
    EXPECT_TRUE(handOver().isNull()) << "Cancel hands nothing over";
    // No step of the clock comes between the cancel and this check, so Cancel must complete the
    // request before it returns.
    EXPECT_EQ(m_completions, 1);

    // A second sheet on the same defaults: Tabs comes from the stored 2, as this item says nothing
    // about a destination.
    open({ linkItem("https://b.example/") });
    EXPECT_EQ(chosenEntry(), "Tabs");
    save();
    EXPECT_EQ(handOver().dictionary()->at("destination"), platform::Value(2));
}

TEST_F(ShareSheetTest, AnUnknownStoredChoiceShowsTheFirstEntryAndIsKept)
{
    // No entry has the number 7. The sheet falls back to Bookmarks for display, but a save without
    // a new choice passes on 7 and not 0.
    suite().setObject(ShareViewController::kDestinationKey, 7);
    open({ linkItem("https://a.example/") });
    EXPECT_EQ(chosenEntry(), "Bookmarks");
    save();
    EXPECT_EQ(handOver().dictionary()->at("destination"), platform::Value(7));
}

TEST_F(ShareSheetTest, ShowsTheTitleElseTheContentAndSavesTheTextAsEdited)
{
    struct Case {
        std::vector<ExtensionItem> items;
        std::string shown;
    };
    // Titles are searched through all items before any content is used: with "First content" in
    // the first item and "Second title" in the second, the title wins although it comes later.
    // Within one kind the earlier item wins, and with neither the text stays empty.
    Case cases[] {
        { { { "Title", "Content", { ItemProvider::withURL("https://a.example/") } } }, "Title" },
        { { { std::nullopt, "Content", { ItemProvider::withURL("https://a.example/") } } }, "Content" },
        // The first item with a title gives it, the first with content its content.
        { { { std::nullopt, "First content", {} }, { "Second title", std::nullopt, {} } }, "Second title" },
        { { { "First title", std::nullopt, {} }, { "Second title", std::nullopt, {} } }, "First title" },
        { { { std::nullopt, "First content", {} }, { std::nullopt, "Second content", {} } }, "First content" },
        { { linkItem("https://a.example/") }, "" },
    };
    for (auto& test : cases) {
        auto& sheet = open(test.items);
        EXPECT_EQ(sheet.textView().text(), test.shown);
    }
    auto& sheet = open({ linkItem("https://a.example/", "Before") });
    // The saved title comes from the text view and not from the item, so "Before" must not return
    // once the person has cleared it.
    sheet.textView().setText("");
    save();
    // An emptied text still gives the key, empty.
    EXPECT_EQ(handOver().dictionary()->at("title"), platform::Value(""));
}

TEST_F(ShareSheetTest, TheLatestShareReplacesAWaitingOneAndABrokenLinkDropsIt)
{
    open({ linkItem("https://first.example/") });
    save();
    // One place holds one item: the second save replaces the record of the first, and nothing
    // queues up.
    open({ linkItem("https://second.example/") });
    save();
    EXPECT_EQ(handOver().dictionary()->at("url"), platform::Value("https://second.example/"));

    // A URL attachment that loads as something else than a URL.
    auto broken = std::make_shared<ItemProvider>();
    // The attachment claims the URL type, but its bytes do not form a URL. The sheet therefore
    // learns that the link is broken when it loads it, not from the type.
    broken->registerDataRepresentation(std::string(platform::kTypeURL),
        [](ItemProvider::DataCompletion completion) { completion(platform::Data { 'n', 'o', 't', ' ', 'a', ' ', 'u', 'r', 'l' }); });
    open({ { std::nullopt, std::nullopt, { broken } } });
    save();
    // The item waiting from the second share is gone as well: a link that fails to load clears the
    // place instead of leaving an older link to be taken for this one. The request still completes
    // once.
    EXPECT_TRUE(handOver().isNull());
    EXPECT_EQ(m_completions, 1);
}

TEST_F(ShareSheetTest, AShareWithoutALinkRemembersOnlyTheDestination)
{
    open({ linkItem("https://waiting.example/") });
    save();
    // No attachment here offers a URL, unlike the broken link above, so the waiting item stays and
    // the new destination, 1, is all that is stored.
    open({ { std::nullopt, "just text", { ItemProvider::withString("just text") } } });
    choose("Reading List");
    save();
    EXPECT_EQ(handOver().dictionary()->at("url"), platform::Value("https://waiting.example/")) << "left as it was";
    EXPECT_EQ(suite().integerForKey(ShareViewController::kDestinationKey), 1);
    EXPECT_EQ(m_completions, 1);
}

TEST_F(ShareSheetTest, WithoutTheSuiteNothingIsReadOrWritten)
{
    suite().setObject(ShareViewController::kDestinationKey, 2);
    // The suite itself exists and holds 2, but the sheet gets none. Bookmarks instead of Tabs
    // shows that nothing was read, and the 2 that remains after choosing Reading List shows that
    // nothing was written.
    open({ linkItem("https://a.example/") }, nullptr);
    EXPECT_EQ(chosenEntry(), "Bookmarks");
    choose("Reading List");
    save();
    EXPECT_TRUE(handOver().isNull());
    EXPECT_EQ(suite().integerForKey(ShareViewController::kDestinationKey), 2);
    EXPECT_EQ(m_completions, 1);
}

TEST_F(ShareSheetTest, AnImageFileShowsItselfAsThePreview)
{
    auto picture = m_root / "picture.png";
    {
        auto data = platform::base64Decoded(kPNG);
        ASSERT_TRUE(data);
        // The stream is a temporary, closed at the end of this statement, so the file is complete
        // before the attachment is made from it. Binary mode keeps the bytes as they are.
        std::ofstream(picture, std::ios::binary).write(reinterpret_cast<const char*>(data->data()), static_cast<std::streamsize>(data->size()));
    }
    auto attachment = ExtensionItem::attachmentForArgument(picture.string());
    ASSERT_TRUE(attachment) << attachment.error().message;
    auto& sheet = open({ { std::nullopt, std::nullopt, { *attachment } } });
    EXPECT_TRUE(sheet.imageView().image());
    EXPECT_EQ(sheet.imageView().cornerRadius(), 7);
    save();
    // A file counts as a link too: the hand-over carries its file URL, and not the path or the
    // picture's data.
    EXPECT_EQ(handOver().dictionary()->at("url"), platform::Value(platform::URL::fileURLWithPath(picture.string()).absoluteString()));
}

TEST(ShareStrings, EveryKeyHasAnEnglishAndAGermanText)
{
    auto folder = platform::Bundle::main().resourcePath() / "share";
    for (auto language : { "en", "de" }) {
        // The tables are read from the bundle directly, so a key absent from one language fails
        // under that language's name.
        auto table = platform::readPropertyListFile(folder / (std::string(language) + ".lproj") / "Localizable.strings");
        ASSERT_TRUE(table && table->dictionary()) << language;
        for (auto key : { "ShareWithVuredUvaraz", "AddTo", "Bookmarks", "Quickstarter", "ReadingList", "Tabs", "Save", "Cancel" })
            EXPECT_TRUE(platform::find(*table->dictionary(), key)) << language << " " << key;
    }
    auto& strings = ShareResources::strings();
    strings.setLanguage("de");
    EXPECT_EQ(strings.text("ReadingList"), "Leseliste");
    // The strings object is shared, so German would otherwise stay on for whatever runs next in
    // this process.
    strings.setLanguage("en");
}

} // namespace
} // namespace vu::share

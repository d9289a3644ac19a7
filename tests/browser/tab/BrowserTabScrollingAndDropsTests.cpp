/*
 * Drives an open browser tab by scripted drags and drops and checks what comes out. The pull tests
 * drag a tab's scroll view past an edge with beginDragging, dragTo and endDragging, then read the
 * pull label, the server's request log or the calls recorded in m_controller. The drop tests hand
 * the tab sessions built from item providers and read m_controller->opened. Settings switch the
 * features on first, and a manual clock or the run loop carries the delayed part of the work, so
 * such results are looked for after that step.
 */
#include "browser/tab/BrowserTabTestSupport.h"

#include "foundation/locale/LocalizedString.h"
#include "platform/foundation/PropertyList.h"
#include "platform/runloop/ManualClock.h"
#include "platform/ui/DragSession.h"
#include "platform/ui/DropSession.h"
#include "platform/ui/ItemProvider.h"
#include "platform/ui/Label.h"
#include "platform/ui/TypeIdentifier.h"
#include "platform/ui/ViewController.h"
#include "platform/ui/Window.h"
#include "support/RunUntil.h"

#include <fstream>

using namespace vu;
using vu::test::BrowserTabTest;
using vu::test::runUntil;
using platform::Value;

namespace {

// An empty string stands for three cases alike: no pull label, a pull view that is no Label, and a
// label without text. The tests can so compare against "" while nothing is to be read.
std::string scrollingPullLabelText(const BrowserTabView& tab)
{
    auto* label = dynamic_cast<platform::Label*>(tab.pullLabel());
    return label ? label->text().value_or("") : std::string();
}

} // namespace

// MARK: - Pull gestures

// The pulls are tried on a page larger than the view both ways, whose scroll view bounces at its
// edges by itself: the app makes no scroll view bounce (a page that fits the view is the window
// tests' known gap).

TEST_P(BrowserTabTest, APullDownShowsItsLabelByDistanceAndReloadsOnlyPastFiftyPoints)
{
    settings().setValue(Value(true), "pullToReload");
    auto tab = makeTab();
    ASSERT_TRUE(loadLargePage(*tab));
    auto& scroll = tab->webView()->scrollView();
    scroll.setFrame({ 0, 0, 800, 600 });
    struct Step {
        double offset;
        std::string text;
        double alpha;
    };
    // Negative offsets lie above the page's top, as when a finger pulls it down. The values fit a
    // fade from 30 to 50 points: at 40 the label is at (40 - 30) / 20 = 0.5, and at 60 it stays at
    // 1.
    for (auto [offset, text, alpha] : { Step { -20, "", 0 }, Step { -30, "PullDownToReload", 0 },
             Step { -40, "PullDownToReload", 0.5 }, Step { -60, "ReleaseToReload", 1 } }) {
        // Each step is a drag of its own and goes back to 0 before it ends. Let go at -60 it would
        // count as a pull past fifty points and reload, which would spoil the count taken below.
        scroll.beginDragging();
        scroll.dragTo({ 0, offset });
        EXPECT_EQ(scrollingPullLabelText(*tab), text.empty() ? text : localizedString(text)) << offset;
        // At -20 there may be no label at all; the empty text above is then the whole check.
        if (tab->pullLabel())
            EXPECT_DOUBLE_EQ(tab->pullLabel()->alpha(), alpha) << offset;
        scroll.dragTo({ 0, 0 });
        scroll.endDragging();
    }
    // Loads are counted in the server's request log, which already holds the first load of the
    // page. The checks therefore compare with the count taken before the pull and not with fixed
    // numbers.
    auto loadsOfPage = [&] { return std::ranges::count(requests(), std::string("GET /large")); };
    auto before = loadsOfPage();
    scroll.beginDragging();
    // Exactly fifty points is not enough, fifty-one is. A reload that must not come gives nothing
    // to wait for, so the run loop is emptied before the count is compared; the wanted reload is
    // waited for with runUntil.
    scroll.dragTo({ 0, -50 });
    scroll.endDragging();
    platform::RunLoop::main().runUntilIdle();
    EXPECT_EQ(loadsOfPage(), before);
    EXPECT_FALSE(tab->pullLabel());
    scroll.beginDragging();
    scroll.dragTo({ 0, -51 });
    scroll.endDragging();
    EXPECT_TRUE(runUntil([&] { return loadsOfPage() == before + 1; }));
}

// The switching distance is the smaller of a fifth of the width and 120 points. At width 400 it is
// 80, so 81 switches and 79 does not; at width 800 a fifth would be 160, so the limit of 120
// decides between 119 and 121. A positive pull leads to the next tab, a negative one to the tab
// before.
TEST_P(BrowserTabTest, APullSidewaysSwitchesTabsPastAFifthOfTheWidthAtMostOneHundredTwentyPoints)
{
    auto& clock = manualClock();
    settings().setValue(Value(true), "pullToSwitchTabs");
    struct Case {
        double width;
        double pulled;
        std::optional<int> activated;
    };
    for (auto [width, pulled, activated] : { Case { 400, 81, 2 }, Case { 400, 79, std::nullopt }, Case { 400, -81, 0 },
             Case { 400, -79, std::nullopt }, Case { 800, 119, std::nullopt }, Case { 800, 121, 2 } }) {
        // The middle one of three tabs is active, so that there is a neighbour on both sides. The
        // controller is the same for all cases, which is why its tabs, index and record of
        // activations are set anew each time.
        m_controller->paneTabs = { makeTab(), makeTab(), makeTab() };
        m_controller->activeIndex = 1;
        m_controller->activated.clear();
        auto tab = m_controller->paneTabs[1];
        ASSERT_TRUE(loadLargePage(*tab));
        // The container, the tab and the scroll view all get the case's width, because the
        // expected switching distance is worked out from it.
        auto container = std::make_shared<platform::View>(platform::Rect { 0, 0, width, 600 });
        container->addSubview(tab->sharedView());
        tab->setFrame({ 0, 0, width, 600 });
        auto& scroll = tab->webView()->scrollView();
        scroll.setFrame({ 0, 0, width, 600 });
        // Past the right edge from the page's right end, past the left one from its start.
        double edge = pulled > 0 ? scroll.contentSize().width - width : 0;
        // The page is put at its edge before the drag begins, so the whole distance dragged counts
        // as a pull. Starting further in, part of it would be plain scrolling and the cases one
        // point either side of the limit would mean nothing.
        scroll.setContentOffset({ edge, 0 });
        scroll.beginDragging();
        scroll.dragTo({ edge + pulled, 0 });
        scroll.endDragging();
        // The switch is looked at a quarter of a second after the release; the manual clock lets
        // that time pass without waiting.
        clock.advance(platform::RunLoop::Duration(0.25));
        if (activated)
            EXPECT_EQ(m_controller->activated, std::vector<int> { *activated }) << width << " " << pulled;
        else
            EXPECT_TRUE(m_controller->activated.empty()) << width << " " << pulled;
        // Released short of the switch, neither neighbour's page stays shown over the tab.
        for (int neighbour : { 0, 2 }) {
            // The tab switched to may be shown, so it is left out. Where no switch is expected the
            // optional is empty and equals neither index, and both neighbours are checked.
            if (activated == neighbour)
                continue;
            auto view = m_controller->paneTabs[neighbour]->sharedView();
            EXPECT_TRUE(view->isHidden() || !view->superview()) << width << " " << pulled << ": tab " << neighbour;
        }
    }
}

TEST_P(BrowserTabTest, APullPastTheLastTabCreatesOneBackgroundTabAndActivatesIt)
{
    auto& clock = manualClock();
    settings().setValue(Value(true), "pullToSwitchTabs");
    settings().setValue(Value(true), "pullToCreateTab");
    auto tab = makeTab();
    // The tab pulled is the last of two, so there is nothing to switch to on its right and the
    // pull can only ask for a new tab.
    m_controller->paneTabs = { makeTab(), tab };
    m_controller->activeIndex = 1;
    // The fake controller gets its new tab from this hook. The tab then stands at index 2, behind
    // the two that were there, which is the index expected to be activated below.
    m_controller->makeNewTab = [&] { return makeTab(); };
    ASSERT_TRUE(loadLargePage(*tab));
    auto container = std::make_shared<platform::View>(platform::Rect { 0, 0, 400, 600 });
    container->addSubview(tab->sharedView());
    tab->setFrame({ 0, 0, 400, 600 });
    auto& scroll = tab->webView()->scrollView();
    scroll.setFrame({ 0, 0, 400, 600 });
    double end = scroll.contentSize().width - 400;
    scroll.setContentOffset({ end, 0 });

    scroll.beginDragging();
    // With a width of 400 the limit is 80 points: 40 is short of it and 90 is past it. Both are
    // reached in one drag, so the label has to change its text while the finger is still down.
    scroll.dragTo({ end + 40, 0 });
    EXPECT_EQ(scrollingPullLabelText(*tab), localizedString("PullLeftToCreateTab"));
    scroll.dragTo({ end + 90, 0 });
    EXPECT_EQ(scrollingPullLabelText(*tab), localizedString("ReleaseToCreateTab"));
    scroll.endDragging();
    // The new tab is asked for at the release itself, its activation is looked for after the
    // quarter second. The single entry also shows that moving the finger past the limit did not
    // ask for a tab already.
    EXPECT_EQ(m_controller->newTabs, std::vector<bool> { true });
    clock.advance(platform::RunLoop::Duration(0.25));
    EXPECT_EQ(m_controller->activated, std::vector<int> { 2 });
    EXPECT_FALSE(tab->pullLabel());

    // Without switching tabs, creating tabs does nothing sideways.
    settings().setValue(Value(false), "pullToSwitchTabs");
    // The tab just made is now the last one, so it is the one to pull. It needs its own page,
    // frame and offset, as nothing done to the first tab's scroll view holds for it.
    m_controller->activeIndex = 2;
    auto last = m_controller->paneTabs.back();
    ASSERT_TRUE(loadLargePage(*last));
    auto& lastScroll = last->webView()->scrollView();
    lastScroll.setFrame({ 0, 0, 400, 600 });
    double lastEnd = lastScroll.contentSize().width - 400;
    lastScroll.setContentOffset({ lastEnd, 0 });
    lastScroll.beginDragging();
    lastScroll.dragTo({ lastEnd + 90, 0 });
    lastScroll.endDragging();
    // The record was not cleared, so the one entry is the tab from the first half and the second
    // pull added none.
    EXPECT_EQ(m_controller->newTabs.size(), 1u);
}

TEST_P(BrowserTabTest, DragsReportTheirScrollingToTheWindowAndCodeScrollsDoNot)
{
    auto tab = makeTab();
    auto& scroll = tab->webView()->scrollView();
    scroll.setFrame({ 0, 0, 800, 600 });
    scroll.setContentSize({ 800, 3000 });
    // Moves the page by code, without a drag, to have a starting offset other than zero. No report
    // may come from it.
    scroll.setContentOffset({ 0, 100 });
    EXPECT_TRUE(m_controller->fullscreenReports.empty());

    scroll.beginDragging();
    scroll.dragTo({ 0, 160 });
    scroll.endDragging();
    using Report = vu::test::FakeTabController::FullscreenReport;
    // The first number is the old offset less the new one: 100 - 160 = -60, followed by the new
    // offset and the content height. The second report is the fixed one that closes a scroll; it
    // comes at the release because the finger stops without speed.
    EXPECT_EQ(m_controller->fullscreenReports, (std::vector<Report> { { -60, 160, 3000 }, { 0, -10000000, -1 } }));

    // A flick ends when its deceleration ends.
    m_controller->fullscreenReports.clear();
    scroll.beginDragging();
    scroll.dragTo({ 0, 200 });
    scroll.endDragging({ 0, 500 });
    EXPECT_TRUE(scroll.isDecelerating());
    // Released with a speed, the page rolls on, so there is the report of the drag but not yet the
    // closing one. A closing report sent here would end the window's scrolling too early.
    EXPECT_EQ(m_controller->fullscreenReports.size(), 1u);
    platform::RunLoop::main().runUntilIdle();
    // Just the last report is compared, since the rolling page may have sent others in between.
    EXPECT_EQ(m_controller->fullscreenReports.back(), (Report { 0, -10000000, -1 }));
}

// MARK: - Drops

TEST_P(BrowserTabTest, DropsAreTakenOnlyWithDraggingOnAndPageLinksOnlyByTheOtherPane)
{
    auto tab = makeTab();
    platform::DropSession text({ platform::DragItem { platform::ItemProvider::withString("hello"), std::nullopt } });
    // The text is something the tab takes, as the check after the setting shows, so the refusal
    // comes from the setting alone. The same tab then accepts it without being made again: the
    // setting is read when the question is asked.
    EXPECT_FALSE(tab->canHandleDrop(text));
    settings().setValue(Value(true), "supportDragForBrowser");
    EXPECT_TRUE(tab->canHandleDrop(text));
    // A provider without a single representation has nothing to open, so it is refused although
    // dragging is on.
    platform::DropSession nothingUsable({ platform::DragItem { std::make_shared<platform::ItemProvider>(), std::nullopt } });
    EXPECT_FALSE(tab->canHandleDrop(nothingUsable));

    auto window = std::make_shared<platform::Window>(platform::Rect { 0, 0, 800, 600 });
    auto root = std::make_shared<platform::ViewController>();
    window->setRootViewController(root);
    root->view().addSubview(tab->sharedView());
    auto local = std::make_shared<platform::DragSession>();
    local->addItems({ platform::DragItem { platform::ItemProvider::withURL("https://example.org/"), std::nullopt } });
    // Built from a drag session, this is a drop that began inside the app. It carries an ordinary
    // address, so the refusal below is due to where it comes from and not to what it holds.
    platform::DropSession fromPage(local);
    EXPECT_FALSE(tab->canHandleDrop(fromPage)) << "back onto its own single pane";
    // The drop session shares the drag session, so the context set now changes the answer for the
    // session already made. With this context the drag counts as one of a tab button and is taken.
    local->setLocalContext("vureduvaraz.tabbutton");
    EXPECT_TRUE(tab->canHandleDrop(fromPage));
}

// Two things have to agree: the web view's own drag flag and the page's answer to a dragstart
// event. The script sends such an event and returns whether a listener cancelled it; it has to be
// cancelable, or cancelling would have no effect. Headless there is no page to run it, so the flag
// alone is checked.
TEST_P(BrowserTabTest, TheDraggingSettingSwitchesDragsOutOfThePage)
{
    // A drag the page begins: cancelled while dragging is off.
    const std::string dragStart = "(() => { const started = new DragEvent('dragstart', { bubbles: true, cancelable: true });"
                                  " document.body.dispatchEvent(started); return started.defaultPrevented; })()";
    settings().setValue(Value(false), "supportDragForBrowser");
    auto tab = makeTab();
    EXPECT_FALSE(tab->webView()->isDragEnabled());
    tab->load(webURL("/page"));
    ASSERT_TRUE(waitForTitle(*tab, "Page"));
    if (!isHeadless())
        EXPECT_EQ(evaluate(*tab, dragStart), platform::Expected<Value>(Value(true)));

    settings().setValue(Value(true), "supportDragForBrowser");
    // An open tab takes the changed setting through this call. No load follows it, so the page
    // already shown has to change its answer too.
    tab->applyDragSupport();
    EXPECT_TRUE(tab->webView()->isDragEnabled());
    if (!isHeadless())
        EXPECT_EQ(evaluate(*tab, dragStart), platform::Expected<Value>(Value(false))) << "the page shown follows at once";
}

TEST_P(BrowserTabTest, DroppedItemsOpenTheFirstInPlaceAndTheOthersInNewTabs)
{
    // Puts the shared storage below the test's own folder, so that the temporary folder lies there
    // as well and files taken from the drop stay inside it.
    StorageManager::resetShared({ .documents = m_root / "Documents", .caches = m_root / "Caches", .temporary = m_root / "tmp" });
    // From the tmp folder the suggested name "../evil" leads to m_root/evil.jpg once the extension
    // is added. A file is placed exactly there, so that a name taken literally would meet it.
    auto outside = m_root / "evil.jpg";
    std::ofstream(outside) << "keep";
    auto picture = m_root / "received.jpg";
    std::ofstream(picture) << "jpeg";
    auto photo = std::make_shared<platform::ItemProvider>();
    photo->registerFileRepresentation(std::string(platform::kTypeJPEG), picture);
    photo->setSuggestedName("../evil");
    // An item that offers a text and an address at once: the address has to win, so "not this"
    // must not turn up among the opened ones.
    auto both = platform::ItemProvider::withString("not this");
    both->registerDataRepresentation(std::string(platform::kTypeURL),
        [](platform::ItemProvider::DataCompletion completion) {
            std::string text = "https://example.org/both";
            completion(platform::Data(text.begin(), text.end()));
        });
    platform::DropSession session({
        platform::DragItem { platform::ItemProvider::withString("A plain #1 sentence, 100%\nsure"), std::nullopt },
        platform::DragItem { platform::ItemProvider::withString("https://example.org/typed"), std::nullopt },
        platform::DragItem { both, std::nullopt },
        platform::DragItem { photo, std::nullopt },
    });
    auto tab = makeTab();
    tab->performDrop(session);
    // The items' contents arrive through completions, so performDrop can return before they are
    // there. The message is built on failure only and lists the addresses that did open.
    ASSERT_TRUE(runUntil([&] { return m_controller->opened.size() == 4; })) << [&] {
        std::string all;
        for (const auto& opened : m_controller->opened)
            all += opened.url + "\n";
        return all;
    }();
    const auto& opened = m_controller->opened;
    EXPECT_EQ(opened[0].destination, URLDestionation::standard);
    // The dropped sentence becomes a page inside a data address. Its "#" would begin a fragment
    // and its "%" an escape, so they have to be encoded for the address to parse and to give back
    // the whole text.
    auto page = platform::URL::create(opened[0].url);
    ASSERT_TRUE(page);
    EXPECT_EQ(page->scheme(), "data");
    // The page's markup is what follows the first comma of the address. The plaintext element
    // makes a browser show everything after it as it stands, so the sentence needs no escaping as
    // markup.
    EXPECT_EQ(platform::percentDecode(opened[0].url.substr(opened[0].url.find(',') + 1)).value_or(""),
        "<title>Text</title><plaintext>A plain #1 sentence, 100%\nsure");
    EXPECT_EQ(opened[1].url, "https://example.org/typed");
    EXPECT_EQ(opened[2].url, "https://example.org/both");
    for (std::size_t index = 1; index < 4; ++index)
        EXPECT_EQ(opened[index].destination, URLDestionation::newTab) << index;

    // The photo keeps a plain name inside the temporary folder; nothing outside it went.
    auto kept = platform::URL::create(opened[3].url);
    ASSERT_TRUE(kept && kept->isFileURL());
    std::filesystem::path keptPath = kept->path();
    EXPECT_EQ(keptPath.parent_path(), *StorageManager::shared().temporaryLocalFolder());
    EXPECT_TRUE(std::filesystem::exists(keptPath));
    EXPECT_TRUE(std::filesystem::exists(outside));
    // The suggested name has no extension, so this one was added on the way.
    EXPECT_EQ(keptPath.extension(), ".jpg");
}

TEST_P(BrowserTabTest, ABookmarkOrLocationGivesTheAddressItsPropertyListHolds)
{
    settings().setValue(Value(true), "supportDragForBrowser");
    // Makes an item that offers nothing but a bookmark, so the address opened can come from the
    // property list alone.
    auto bookmark = [](platform::Expected<platform::Data> data) {
        auto provider = std::make_shared<platform::ItemProvider>();
        provider->registerDataRepresentation(std::string(platform::kTypeBookmark),
            [data](platform::ItemProvider::DataCompletion completion) { completion(data); });
        return provider;
    };
    auto list = [](Value value) { return platform::serializePropertyList(value); };
    using platform::Dictionary;
    using platform::Array;
    struct Case {
        const char* name;
        platform::Expected<platform::Data> data;
        std::optional<std::string> opened;
    };
    // Either spelling of the key is read. In the list of strings "no address" is passed over and
    // the first that is an address wins, not the last. The cases without an expected address must
    // open nothing at all.
    std::vector<Case> cases {
        { "a dictionary's \"URL\"", list(Value(Dictionary { { "URL", Value("https://example.org/upper") } })), "https://example.org/upper" },
        { "a dictionary's \"url\"", list(Value(Dictionary { { "url", Value("https://example.org/lower") } })), "https://example.org/lower" },
        { "a string", list(Value("https://example.org/plain")), "https://example.org/plain" },
        { "an array: a dictionary outranks a string before it",
            list(Value(Array { Value("https://example.org/first"), Value(Dictionary { { "url", Value("https://example.org/inner") } }) })),
            "https://example.org/inner" },
        { "an array of strings: the first address", list(Value(Array { Value("no address"), Value("https://example.org/a"), Value("https://example.org/b") })),
            "https://example.org/a" },
        { "a dictionary without an address", list(Value(Dictionary { { "title", Value("x") } })), std::nullopt },
        { "no property list and no address", platform::Data { 0xff, 0x00, 0x12 }, std::nullopt },
    };
    for (auto& [name, data, expected] : cases) {
        // Checks the test's own data first: a list that could not be serialized would otherwise
        // look like a bookmark without an address.
        ASSERT_TRUE(data) << name;
        m_controller->opened.clear();
        auto tab = makeTab();
        tab->performDrop(platform::DropSession({ platform::DragItem { bookmark(data), std::nullopt } }));
        // Gives an unwanted opening the chance to happen; without it the cases that expect nothing
        // would pass before the item was even read.
        platform::RunLoop::main().runUntilIdle();
        if (expected) {
            ASSERT_TRUE(runUntil([&] { return !m_controller->opened.empty(); })) << name;
            EXPECT_EQ(m_controller->opened[0].url, *expected) << name;
        } else {
            EXPECT_TRUE(m_controller->opened.empty()) << name;
        }
    }
}

/*
 * Gives the editor tests a list whose answers they set and whose calls they can read back, a
 * fixture that shows screens, and helpers that build panel descriptions. A test can write a panel,
 * register a list, show a screen and then look at its rows or at the screen on top. The fixture
 * owns the lists and only lends them to the identifiers, so the test and the screen work on the
 * same object. Call show before rows or top, since both use the driver it creates.
 */
#pragma once

#include "users/collections/ItemsCollection.h"
#include "ui/editors/CollectionIdentifiers.h"
#include "ui/editors/LabelDetailCell.h"
#include "foundation/storage/PropertyList.h"
#include "foundation/storage/StorageManager.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/PropertyList.h"
#include "platform/runloop/ManualClock.h"
#include "platform/ui/NavigationController.h"
#include "support/TemporaryFolder.h"
#include "support/ui/ScreenDriver.h"
#include "users/TestTexts.h"
#include "users/User.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace vu::test {

// A list whose rows show each record's "title", with every editor flag and answer settable, and
// a log of what the editors asked of it.
class FakeList : public ItemsCollection {
public:
    // Fills the list with numbered records: a count of 2 gives "item0" and "item1", and the
    // default of 0 leaves it empty.
    explicit FakeList(User& user, int count = 0, std::string prefix = "item")
        : ItemsCollection(&user, std::nullopt)
    {
        platform::Array records;
        for (int index = 0; index < count; ++index)
            records.emplace_back(platform::Dictionary { { "title", prefix + std::to_string(index) } });
        setItems(std::move(records));
    }

    std::shared_ptr<CollectionCell> makeCell(const platform::Dictionary& item, int) override
    {
        // A record without a title, or with one that is not a string, gives an empty label instead
        // of failing.
        auto* title = platform::find(item, "title");
        return LabelDetailCell::make(title && title->isString() ? *title->string() : "", "", nullptr);
    }
    bool allowsAdding() const override { return adding; }
    bool allowsEditing() const override { return editing; }
    bool allowsDeleting() const override { return deleting; }
    bool allowsReordering() const override { return reordering; }
    bool isSingleChoice() const override { return singleChoice; }
    bool showsEnabledSwitch() const override { return enabledSwitch; }
    std::optional<std::string> title() const override { return listTitle; }
    std::optional<std::string> itemsDescription() const override { return description; }
    std::optional<std::string> footerText(std::string_view key, std::optional<int> index) const override
    {
        // Answers for the key "count" alone: index 3 gives "footer of 3", and no index gives
        // "footer of -1".
        if (key != "count")
            return std::nullopt;
        return "footer of " + std::to_string(index.value_or(-1));
    }
    std::vector<platform::Dictionary> addActions(std::optional<std::string_view> key, std::optional<int>) const override
    {
        // The presence of a key decides, not its text: with one the caller gets rowActions,
        // without one the actions of the whole list.
        return key ? rowActions : actions;
    }
    void performAddAction(std::optional<int> index, const platform::Dictionary& action,
        const platform::PopoverSource& sender, platform::ViewController*, AddActionCompletion completion) override
    {
        // The three logs grow together, so the same position in performed, senders and
        // performedIndexes belongs to the same call.
        performed.push_back(action);
        senders.push_back(sender);
        performedIndexes.push_back(index);
        // The completion runs before this method returns on either path. The record is appended
        // first, so that count() - 1 is its position: added to a list of two, it is reported as 2.
        // An action that adds nothing reports no position.
        if (addsItem) {
            appendItem({ { "title", "added" } });
            completion(count() - 1);
        } else {
            completion(std::nullopt);
        }
    }
    void setEnabled(int index, bool all, bool enabled) override
    {
        // Logged before the base class acts, so the request is on record whatever the base class
        // makes of it.
        enables.push_back({ index, all, enabled });
        ItemsCollection::setEnabled(index, all, enabled);
    }

    struct Enable {
        int index;
        bool all;
        bool enabled;
        bool operator==(const Enable&) const = default;
    };

    std::vector<std::string> titles() const
    {
        std::vector<std::string> result;
        // Expects a dictionary with a title in each record; unlike makeCell, there is no fallback
        // here.
        for (auto& item : items())
            result.emplace_back((*item.dictionary()).at("title").stringValue());
        return result;
    }

    // Tests set these fields directly, and the overrides above read them anew at each call, so a
    // change counts from the next question on.
    bool adding { true };
    bool editing { true };
    bool deleting { true };
    bool reordering { true };
    bool singleChoice { false };
    bool enabledSwitch { false };
    bool addsItem { false };
    std::optional<std::string> listTitle { "List" };
    std::optional<std::string> description { "About the list" };
    std::vector<platform::Dictionary> actions { { { "title", "Add one" } } };
    std::vector<platform::Dictionary> rowActions;
    std::vector<platform::Dictionary> performed;
    std::vector<platform::PopoverSource> senders;
    std::vector<std::optional<int>> performedIndexes;
    std::vector<Enable> enables;
};

// A user, the panels in a resources folder of the test, a manual clock and a window to show
// screens in.
class EditorTest : public ::testing::Test {
protected:
    EditorTest()
    {
        // Storage and resource bundle are global, so both are set up before the user is created.
        StorageManager::resetShared({ .documents = m_root / "Documents", .temporary = m_root / "tmp" });
        PropertyList::setResourceBundle(&m_bundle);
        m_user.emplace("u1", true, UserType::custom, "Ann");
    }
    ~EditorTest() override
    {
        // The driver goes first, while the bundle, the lists and the user are still there for its
        // screens. The global pointer is then cleared because m_bundle ends with the fixture.
        m_driver.reset();
        PropertyList::setResourceBundle(nullptr);
    }

    void writePanel(std::string_view name, const platform::Value& panel)
    {
        // A failed assertion returns from this helper only: the test is marked as failed, but its
        // caller goes on.
        ASSERT_TRUE(platform::writePropertyListFile(m_root / "resources" / (std::string(name) + ".plist"), panel,
            platform::PropertyListFormat::XML));
    }
    // Registers a list under an identifier for this test.
    FakeList& addList(std::string identifier, int count = 0, std::string prefix = "item")
    {
        // Each list has its own allocation, so the reference returned here and captured by the
        // maker stays valid when the vector grows.
        auto& list = *m_lists.emplace_back(std::make_unique<FakeList>(*m_user, count, std::move(prefix)));
        m_identifiers.add(std::move(identifier), [&list](User&) { return CollectionIdentifiers::borrow(list); });
        return list;
    }
    template<typename Screen> Screen& show(std::shared_ptr<Screen> screen)
    {
        m_navigation = std::make_shared<platform::NavigationController>(screen);
        m_driver.emplace(m_navigation);
        return *screen;
    }
    std::vector<std::string> rows() { return m_driver->visibleRowTexts(); }
    // Gives null when the current screen is of another type, so a test can ask for a type to learn
    // which screen is showing.
    template<typename Controller> Controller* top() { return dynamic_cast<Controller*>(&m_driver->currentScreen()); }

    // The order matters: the folder comes before the texts and the bundle that use its path, the
    // user before the lists built on it, and the lists before the identifiers that lend them.
    TemporaryFolder m_root;
    platform::ManualClock m_clock;
    BracketedTexts m_texts { m_root / "resources", {} };
    platform::Bundle m_bundle { m_root / "resources" };
    std::optional<User> m_user;
    std::vector<std::unique_ptr<FakeList>> m_lists;
    CollectionIdentifiers::Scope m_identifiers;
    std::shared_ptr<platform::NavigationController> m_navigation;
    std::optional<ScreenDriver> m_driver;
};

inline platform::Dictionary row(std::initializer_list<std::pair<const std::string, platform::Value>> entries)
{
    return platform::Dictionary(entries);
}

inline platform::Dictionary section(platform::Array items, platform::Dictionary extra = {})
{
    // An "items" entry already in extra is replaced, so the items argument wins.
    extra.insert_or_assign("items", std::move(items));
    return extra;
}

} // namespace vu::test

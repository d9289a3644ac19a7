/*
 * Lists the user's download rules and lets them be added, opened and deleted. buildSections first
 * makes sure that the rules have ids, then creates rows that remember the id and not the position.
 * When a row is used, its id is looked up in a list read afresh from the settings, and the
 * position found is handed to the editor or used for the removal. The editor reports back whether
 * it modified anything, and the sections are then rebuilt from the settings.
 */
#include "screens/settings/DownloadRulesListViewController.h"

#include "models/bookmarks/BookmarkItems.h"
#include "screens/downloads/DownloadRuleEditViewController.h"
#include "ui/editors/LabelDescriptionCell.h"
#include "foundation/locale/LocalizedString.h"
#include "platform/ui/BarButtonItem.h"
#include "platform/ui/NavigationController.h"
#include "ui/controls/ButtonCell.h"
#include "users/Settings.h"
#include "users/User.h"

namespace vu {

namespace {

    constexpr std::string_view kRulesKey = "downloadsSmartFolderRules";
    constexpr int kAddSectionHeaderHeight = 8;

    const std::string* ruleString(const platform::Dictionary& rule, std::string_view key)
    {
        auto* value = platform::find(rule, key);
        return value ? value->string() : nullptr;
    }

    // Gives the rules as the array that the id lookup and the settings work with, in stored order,
    // so a position in it is also the rule's position in the settings. Moving the rules out needs
    // a getter that returns a list of its own.
    platform::Array storedRules(User& user)
    {
        platform::Array rules;
        for (auto& rule : user.settings().downloadsSmartFolderRules())
            rules.emplace_back(std::move(rule));
        return rules;
    }

    // Null once the screen is gone, which turns a late tap or editor result into a no-op.
    DownloadRulesListViewController* rulesList(const std::weak_ptr<platform::Responder>& weak)
    {
        return dynamic_cast<DownloadRulesListViewController*>(weak.lock().get());
    }

} // namespace

DownloadRulesListViewController::DownloadRulesListViewController(User& user)
    : TableViewController(platform::TableViewStyle::InsetGrouped)
{
    setUser(&user);
}

void DownloadRulesListViewController::configure() { setOptimalPreferredWidth(kPreferredWidth); }

std::optional<TableViewController::BarItems> DownloadRulesListViewController::rightBarItems()
{
    // Made on first use and then kept, so later calls return the same item. Its action holds the
    // screen weakly because the screen owns the item.
    if (!m_addItem) {
        std::weak_ptr<platform::Responder> weak = weak_from_this();
        m_addItem = platform::BarButtonItem::makeSystem(
            platform::BarButtonItem::SystemItem::Add, "addAction:", [weak](platform::BarButtonItem&) {
                if (auto* screen = rulesList(weak))
                    screen->addAction();
            });
    }
    return BarItems { m_addItem };
}

void DownloadRulesListViewController::identifyRules()
{
    auto rules = user()->settings().downloadsSmartFolderRules();
    bool changed = false;
    for (auto& rule : rules) {
        // A missing id, an empty one and one that is not a string are treated alike, and all are
        // overwritten.
        auto* id = ruleString(rule, "id");
        if (id && !id->empty())
            continue;
        rule.insert_or_assign("id", platform::Value(User::makeIdentifier()));
        changed = true;
    }
    // This runs at each rebuild of the list, so the settings are written only when an id was
    // really added.
    if (!changed)
        return;
    platform::Array stored;
    for (auto& rule : rules)
        stored.emplace_back(std::move(rule));
    user()->settings().setValue(platform::Value(std::move(stored)), kRulesKey);
}

void DownloadRulesListViewController::buildSections()
{
    if (!user())
        return;
    // Has to come before the rules are read for the rows, which would otherwise capture an empty
    // id.
    identifyRules();
    std::weak_ptr<platform::Responder> weak = weak_from_this();
    int rulesSection = addSection(localizedString("DownloadRules"));
    for (const auto& rule : user()->settings().downloadsSmartFolderRules()) {
        auto* title = ruleString(rule, "title");
        auto label = title && !title->empty() ? *title : localizedString("Unnamed");
        auto cell = LabelDescriptionCell::make(std::move(label), "", 1);
        // The row opens the rule's editor.
        cell->setAccessoryType(platform::TableViewCellAccessoryType::DisclosureIndicator);
        // With rules a, b and c, deleting a moves b from position 1 to 0; b's row still finds it,
        // because it asks for the id.
        auto* id = ruleString(rule, "id");
        auto ruleId = id ? *id : std::string();
        cell->setSelectHandler([weak, ruleId] {
            if (auto* screen = rulesList(weak))
                screen->openRule(ruleId);
        });
        cell->setDeleteHandler([weak, ruleId] {
            if (auto* screen = rulesList(weak))
                screen->deleteRule(ruleId);
        });
        addCell(std::move(cell), rulesSection);
    }
    int addSectionIndex
        = addSection(std::nullopt, nullptr, localizedString("DownloadRulesListDescription"), kAddSectionHeaderHeight);
    addCell(ButtonCell::make(localizedString("AddDownloadRule"), "plus.circle",
                [weak](platform::Button&) {
                    if (auto* screen = rulesList(weak))
                        screen->addAction();
                }),
        addSectionIndex);
}

void DownloadRulesListViewController::addAction() { pushEditor(std::nullopt); }

void DownloadRulesListViewController::openRule(const std::string& id)
{
    if (!user())
        return;
    // A rule deleted elsewhere in the meantime is not found, and the tap does nothing.
    if (auto index = indexOfItemWithId(storedRules(*user()), id))
        pushEditor(static_cast<std::size_t>(*index));
}

void DownloadRulesListViewController::deleteRule(const std::string& id)
{
    if (!user())
        return;
    auto rules = storedRules(*user());
    auto index = indexOfItemWithId(rules, id);
    if (!index)
        return;
    // The shortened list replaces the stored one as a whole. The remaining rows are not rebuilt
    // here and keep working, since they hold ids.
    rules.erase(rules.begin() + *index);
    user()->settings().setValue(platform::Value(std::move(rules)), kRulesKey);
}

// Without an index the editor starts a new rule. An index must come from the list as it is stored
// now, as openRule's does.
void DownloadRulesListViewController::pushEditor(std::optional<std::size_t> index)
{
    auto* navigation = navigationController();
    if (!navigation || !user())
        return;
    std::weak_ptr<platform::Responder> weak = weak_from_this();
    // An unmodified rule needs no rebuild, so the rows stay untouched.
    auto editor = std::make_shared<DownloadRuleEditViewController>(*user(), index, [weak](bool modified) {
        if (!modified)
            return;
        if (auto* screen = rulesList(weak))
            screen->reloadSections();
    });
    navigation->pushViewController(std::move(editor), true);
}

} // namespace vu

/*
 * Edits the rules inside one URL rewrite set, which stays in the user's rewrite manager; the only
 * state kept here is the set's index. Each read goes through rules(), which copies the list out,
 * and a change alters such a copy and hands it to setRules(), which stores the whole set again.
 * Adding appends a blank rule, while exporting writes the set to a property list and offers it in
 * a share sheet.
 */
#include "screens/filters/URLRewritesRules.h"

#include "screens/share/ShareSheet.h"
#include "models/filters/URLRewriteManager.h"
#include "screens/filters/FilterViewActions.h"
#include "foundation/collections/MoveElement.h"
#include "ui/editors/LabelDetailCell.h"
#include "foundation/locale/LocalizedString.h"
#include "foundation/storage/PropertyList.h"
#include "foundation/text/FileNames.h"
#include "platform/ui/ViewController.h"

namespace vu {

platform::Array URLRewritesRules::rules() const
{
    auto set = urlRewrites().item(m_index);
    if (!set)
        return {};
    auto* rules = platform::find(*set, "rules");
    // isRecords is checked before array() is dereferenced, and item() in turn counts on it when it
    // dereferences an element as a dictionary. A set without usable rules reads as an empty list.
    return rules && isRecords(*rules) ? *rules->array() : platform::Array {};
}

// Rereads the set so that its other entries survive, and replaces just "rules". If no set is found
// at the index, the new rules are dropped.
void URLRewritesRules::setRules(platform::Array rules)
{
    auto& manager = urlRewrites();
    auto set = manager.item(m_index);
    if (!set)
        return;
    (*set)["rules"] = std::move(rules);
    manager.replaceItem(m_index, *set, true, true);
}

int URLRewritesRules::count() const { return static_cast<int>(rules().size()); }

std::optional<platform::Dictionary> URLRewritesRules::item(int index) const
{
    auto list = rules();
    if (index < 0 || index >= std::ssize(list))
        return std::nullopt;
    return *list[index].dictionary();
}

void URLRewritesRules::moveItem(int from, int to)
{
    auto list = rules();
    moveElement(list, from, to);
    setRules(std::move(list));
}

void URLRewritesRules::removeItem(int index)
{
    auto list = rules();
    if (index < 0 || index >= std::ssize(list))
        return;
    list.erase(list.begin() + index);
    setRules(std::move(list));
}

// Both flags are ignored: setRules() passes true for each of them, whatever the caller asked.
void URLRewritesRules::replaceItem(int index, const platform::Dictionary& rule, bool, bool)
{
    auto list = rules();
    if (index < 0 || index >= std::ssize(list))
        return;
    list[index] = rule;
    setRules(std::move(list));
}

std::optional<std::string> URLRewritesRules::title() const { return localizedString("FilterRules"); }

std::shared_ptr<CollectionCell> URLRewritesRules::makeCell(const platform::Dictionary& rule, int)
{
    auto* stored = platform::find(rule, "action");
    auto action = stored && stored->isInteger() ? urlRewriteActionFromRawValue(stored->integerValue()) : std::nullopt;
    // A missing, non-integer or unknown action is shown as replaceURL; the stored rule is not
    // changed.
    auto shown = action.value_or(URLRewriteAction::replaceURL);
    auto* source = platform::find(rule, "src");
    auto* destination = platform::find(rule, "dest");
    std::string detail(source && source->string() ? *source->string() : "");
    // With source "a", connector "to" and destination "b" the detail reads "a to b". An action
    // without a connector shows the source alone, even if a destination is stored.
    if (auto connector = urlRewriteActionConnector(shown); connector && destination && destination->string())
        detail += " " + *connector + " " + *destination->string();
    return LabelDetailCell::make(urlRewriteActionTitleKey(shown), std::move(detail), nullptr);
}

std::vector<platform::Dictionary> URLRewritesRules::addActions(std::optional<std::string_view> key, std::optional<int>) const
{
    if (!key || *key == "addReplacementRule")
        return { filterAddAction("AddReplacementRule", "addReplacementRule") };
    if (*key == "exportURLRewrites")
        return { filterAddAction("ExportURLRewrites", "exportURLRewrites") };
    return {};
}

void URLRewritesRules::performAddAction(std::optional<int> index, const platform::Dictionary& action, AddActionCompletion completion)
{
    // No presenter is passed, so through this overload an export ends at once in exportRuleSet(),
    // while adding a rule needs none.
    performAddAction(index, action, {}, nullptr, std::move(completion));
}

void URLRewritesRules::performAddAction(std::optional<int>, const platform::Dictionary& action,
    const platform::PopoverSource& sender,
    platform::ViewController* presenter, AddActionCompletion completion)
{
    auto key = actionKey(action);
    if (key == "exportURLRewrites")
        return exportRuleSet(platform::sourceView(sender), presenter);
    if (key != "addReplacementRule")
        return;
    auto list = rules();
    list.emplace_back(platform::Dictionary { { "action", 0 }, { "src", "" }, { "dest", "" } });
    setRules(std::move(list));
    if (completion)
        completion(count() - 1);
}

std::string URLRewritesRules::exportFileName(const platform::Dictionary& set)
{
    auto name = sanitizedFileName(titleOf(set));
    if (name.empty())
        name = kExportFallbackName;
    return name + ".plist";
}

void URLRewritesRules::exportRuleSet(platform::View* sender, platform::ViewController* presenter)
{
    auto set = urlRewrites().item(m_index);
    if (!set || !presenter)
        return;
    // The set is wrapped in an array of one, so the top level of the exported file is a list.
    auto data = PropertyList::data(platform::Value(platform::Array { *set }));
    if (!data)
        return;
    ShareSheet::present({ SharedFile { exportFileName(*set), std::move(*data) } }, sender, *presenter, user(), nullptr);
}

} // namespace vu

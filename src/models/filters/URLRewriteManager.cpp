/*
 * Chooses the rule sets that apply to an address, runs their rules over it, and manages the stored
 * list of sets. A set takes part when it is enabled, its wildcard filter matches the address and
 * its mode fits the occasion; rewriteURL then hands its rules, in stored order, to one
 * URLRewriting shared by the matching sets. New sets come from the add actions, picked files or
 * importItems. Those read from a file go through importRuleSets, which checks the data and leaves
 * out sets already stored.
 */
#include "models/filters/URLRewriteManager.h"

#include "models/filters/URLRewriting.h"
#include "ui/editors/FilterCheckItemCell.h"
#include "foundation/locale/LocalizedString.h"
#include "foundation/storage/PropertyList.h"
#include "foundation/text/WildcardMatch.h"
#include "models/loading/DocumentPicking.h"
#include "platform/foundation/FileSystem.h"
#include "platform/foundation/PropertyList.h"
#include "users/DictionaryReaders.h"
#include "users/Settings.h"
#include "users/User.h"

namespace vu {

namespace {

    constexpr std::string_view kSyncSettingKey = "iCloudSyncURLRewrites";

    // Mode 0, also the default for a set without one, fits both occasions; 1 fits only page loads
    // and 2 only handing on. With mode 2, a page load compares 2 with 1 and the set is left out.
    bool setAppliesOn(const platform::Dictionary& set, URLRewriteOccasion occasion)
    {
        auto mode = intValueForKey("mode", set, 0);
        return mode == 0 || mode == static_cast<int>(occasion);
    }

    bool setMatches(const platform::Dictionary& set, std::string_view address, URLRewriteOccasion occasion)
    {
        return boolValueForKey("enabled", set, false) && wildcardMatch(address, stringValueForKey("filter", set, ""))
            && setAppliesOn(set, occasion);
    }

    bool sameRule(const platform::Value& left, const platform::Value& right)
    {
        for (auto* key : { "action", "src", "dest" }) {
            if (left[key] != right[key])
                return false;
        }
        return true;
    }

} // namespace

// The bounds must follow the enum: a stored number outside 0 to 7 would otherwise become an action
// that no switch handles.
std::optional<URLRewriteAction> urlRewriteActionFromRawValue(std::int64_t value)
{
    if (value < 0 || value > 7)
        return std::nullopt;
    return static_cast<URLRewriteAction>(value);
}

std::string urlRewriteActionTitleKey(URLRewriteAction action)
{
    switch (action) {
    case URLRewriteAction::replaceURL:
        return localizedString("ReplaceURL");
    case URLRewriteAction::replaceDomain:
        return localizedString("ReplaceDomain");
    case URLRewriteAction::replacePath:
        return localizedString("ReplacePath");
    case URLRewriteAction::replaceQueryParam:
        return localizedString("ReplaceQueryParam");
    case URLRewriteAction::removePath:
        return localizedString("RemovePath");
    case URLRewriteAction::removeQuery:
        return localizedString("RemoveQuery");
    case URLRewriteAction::removeQueryParam:
        return localizedString("RemoveQueryParam");
    case URLRewriteAction::useQueryValue:
        return localizedString("UseQueryValue");
    }
    return {};
}

// Relies on the enum's order, with the four replacing actions at 0 to 3; a replacing action
// numbered above 3 would get no connector.
std::optional<std::string> urlRewriteActionConnector(URLRewriteAction action)
{
    if (static_cast<int>(action) <= static_cast<int>(URLRewriteAction::replaceQueryParam))
        return localizedString("By");
    return std::nullopt;
}

// True means only that some set matches, not that the address would change: a matching set with an
// empty rule list counts too. The prefix test lets both http and https through.
bool URLRewriteManager::hasRulesForURL(const platform::URL& url, URLRewriteOccasion occasion) const
{
    if (!url.scheme() || !url.scheme()->starts_with("http"))
        return false;
    for (auto& element : items()) {
        if (auto* set = element.dictionary(); set && setMatches(*set, url.absoluteString(), occasion))
            return true;
    }
    return false;
}

std::pair<platform::URL, bool> URLRewriteManager::rewriteURL(const platform::URL& url, URLRewriteOccasion occasion) const
{
    // Every set is chosen by the address the caller passed, also after earlier sets changed it.
    const auto& address = url.absoluteString();
    URLRewriting rewriting(url);
    for (auto& element : items()) {
        auto* set = element.dictionary();
        if (!set || set->empty() || !setMatches(*set, address, occasion))
            continue;
        auto* rules = platform::find(*set, "rules");
        // The loop below uses each rule as a dictionary without a further test, so it depends on
        // this check.
        if (!rules || !isRecords(*rules))
            continue;
        for (auto& rule : *rules->array())
            rewriting.apply(*rule.dictionary());
    }
    if (auto result = rewriting.result())
        return { std::move(*result), true };
    return { url, false };
}

// Only the first record is examined. Later elements may have another shape, which is why
// importRuleSets tests each one for being a dictionary.
bool URLRewriteManager::isRuleSetList(const platform::Value& value)
{
    auto* list = value.array();
    if (!list || list->empty() || !list->front().dictionary())
        return false;
    auto& first = *list->front().dictionary();
    auto* filter = platform::find(first, "filter");
    auto* rules = platform::find(first, "rules");
    return filter && filter->string() && rules && isRecords(*rules);
}

// Two sets are the same when their filters are equal and their rules agree in the same order.
// Title, mode and the enabled switch are not compared, so a set the user renamed or switched on is
// not added again when the same file is imported a second time.
bool URLRewriteManager::containsRuleSet(const platform::Dictionary& set) const
{
    auto* filter = platform::find(set, "filter");
    auto* rules = platform::find(set, "rules");
    if (!filter || !filter->string() || !rules || !isRecords(*rules))
        return false;
    for (auto& element : items()) {
        auto* stored = element.dictionary();
        if (!stored)
            continue;
        auto* storedFilter = platform::find(*stored, "filter");
        auto* storedRules = platform::find(*stored, "rules");
        if (!storedFilter || *storedFilter != *filter || !storedRules || !isRecords(*storedRules))
            continue;
        auto& left = *storedRules->array();
        auto& right = *rules->array();
        // The sizes come first because this form of std::equal reads as many elements from the
        // right list as the left one has.
        if (left.size() == right.size() && std::equal(left.begin(), left.end(), right.begin(), sameRule))
            return true;
    }
    return false;
}

// The data is checked before anything is cleared, so a wrong file leaves the stored sets alone
// even when merge is false. Each set is compared with the items as they stand, those just appended
// included, so a complete set occurring twice in the file is stored once. The answer is true for
// data of the right shape, even if nothing was added.
bool URLRewriteManager::importRuleSets(const platform::Data& data, bool merge)
{
    auto root = platform::parsePropertyList(data);
    if (!root || !isRuleSetList(*root))
        return false;
    if (!merge) {
        setItems({});
        setNeedsSave(true, false);
    }
    for (auto& element : *root->array()) {
        auto* set = element.dictionary();
        if (set && !containsRuleSet(*set))
            appendItem(*set);
    }
    return true;
}

bool URLRewriteManager::readRuleSetsFile(const std::optional<std::filesystem::path>& file)
{
    if (!file)
        return false;
    auto value = PropertyList::read(*file);
    return value && isRuleSetList(*value);
}

std::optional<std::string> URLRewriteManager::title() const { return localizedString("URLRewrites"); }

std::shared_ptr<CollectionCell> URLRewriteManager::makeCell(const platform::Dictionary& set, int)
{
    auto* rules = platform::find(set, "rules");
    auto count = rules && rules->array() ? rules->array()->size() : 0;
    auto* enabled = platform::find(set, "enabled");
    // Only a real boolean shows the switch as on; a missing "enabled" or one of another type shows
    // it as off.
    return FilterCheckItemCell::make(stringValueForKey("title", set, ""), "(" + std::to_string(count) + ")",
        enabled && enabled->isBoolean() && enabled->boolValue());
}

std::vector<platform::Dictionary> URLRewriteManager::addActions(std::optional<std::string_view> key, std::optional<int>) const
{
    auto action = [](std::string_view title, std::string_view actionKey) {
        return platform::Dictionary { { "title", localizedString(title) }, { "key", actionKey } };
    };
    if (!key)
        return { action("AddRewriteRules", "addRewriteRules"), action("InstallDefaults", "addDefaultRules") };
    if (*key == "addRewriteRules")
        return { action("AddRewriteRules", "addRewriteRules") };
    if (*key == "importRewriteRules")
        return { action("ImportRewriteRules", "importRewriteRules") };
    return {};
}

void URLRewriteManager::performAddAction(std::optional<int> index, const platform::Dictionary& action, AddActionCompletion completion)
{
    auto* key = platform::find(action, "key");
    if (!key || !key->string())
        return;
    if (*key->string() == "addRewriteRules") {
        // Off until the user switches it on.
        appendItem({ { "filter", kPlaceholderFilter }, { "rules", platform::Array {} },
            { "title", localizedString("URLRewrites") }, { "mode", 0 } });
        // The new set is the last one, so with three sets before it the completion gets index 3.
        if (completion)
            completion(count() - 1);
    } else if (*key->string() == "addDefaultRules") {
        auto file = PropertyList::resourcePath(kDefaultsResourceName, "plist");
        auto data = file ? platform::readFile(*file) : platform::Expected<platform::Data>(std::unexpected(platform::Error {}));
        if (!data)
            return;
        importRuleSets(*data, true);
        if (completion)
            completion(std::nullopt);
    } else if (*key->string() == "importRewriteRules") {
        pickRuleSetFiles(index, std::move(completion));
    }
}

void URLRewriteManager::pickRuleSetFiles(std::optional<int> index, AddActionCompletion completion)
{
    auto* picker = DocumentPicking::shared();
    if (!picker)
        return;
    picker->pickDocuments({ "com.apple.property-list" }, true,
        [weak = weakAnchor(), index, completion = std::move(completion)](
            std::optional<std::vector<std::filesystem::path>> files) {
            if (!files)
                return;
            for (auto& file : *files) {
                // The manager can be gone by the time the picker answers, so the anchor is locked
                // anew for each file. When it has expired the import stops, but the completion
                // still runs.
                auto anchor = weak.lock();
                if (!anchor)
                    break;
                if (!readRuleSetsFile(file))
                    continue;
                if (auto data = platform::readFile(file))
                    static_cast<URLRewriteManager*>(*anchor)->importRuleSets(*data, true);
            }
            if (completion)
                completion(index);
        });
}

bool URLRewriteManager::importItems(const platform::Data* data, std::string_view, bool merge)
{
    return data && importRuleSets(*data, merge);
}

// The user's general iCloud switch comes before this collection's own setting. A mode stored by
// setICloudSyncMode therefore reads as off while iCloud is disabled, and takes effect once it is
// enabled.
iCloudSyncModeType URLRewriteManager::iCloudSyncMode() const
{
    auto* owner = user();
    if (!owner || !owner->settings().iCloudEnabled())
        return iCloudSyncModeType::off;
    return owner->settings().iCloudSyncURLRewrites();
}

void URLRewriteManager::setICloudSyncMode(iCloudSyncModeType mode)
{
    if (auto* owner = user())
        owner->settings().setValue(static_cast<int>(mode), kSyncSettingKey);
}

} // namespace vu

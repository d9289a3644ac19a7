// The start page's row of search engines: the active list "quickstarterSearchEngines" in display
// order and the hidden list "quickstarterHiddenSearchEngines", kept in step with the user's engines.

#include "models/addressbar/search/SearchEngines.h"
#include "foundation/text/JavaScriptLiteral.h"
#include "models/startpage/Quickstarter.h"
#include "users/Settings.h"
#include "users/User.h"

#include <algorithm>

namespace vu {

namespace {

    using Engines = std::vector<platform::Dictionary>;

    constexpr std::string_view kActiveKey = "quickstarterSearchEngines";
    constexpr std::string_view kHiddenKey = "quickstarterHiddenSearchEngines";
    // This counts only engines without a "default" entry. Those with one are active in addition.
    constexpr std::size_t kFirstUseActiveCount = 5;

    // An engine is the same over "http" and "https" and with or without its trailing "%@".
    std::string matchKey(std::string_view address)
    {
        if (!address.starts_with("http"))
            return std::string(address);
        if (address.ends_with("%@"))
            address.remove_suffix(2);
        // The cut is limited to the text's length, since removing more than there is would be
        // undefined. The bare text "http" becomes empty.
        address.remove_prefix(std::min<std::size_t>(address.starts_with("https://") ? 8 : 7, address.size()));
        return std::string(address);
    }

    std::optional<std::string> urlKey(const platform::Dictionary& record)
    {
        // No key means the record has no address text. Such an entry matches no engine, and
        // syncSearchEngines treats it as gone.
        auto* url = platform::find(record, "url");
        if (!url || !url->string())
            return std::nullopt;
        return matchKey(*url->string());
    }

    void write(Settings& settings, std::string_view key, const Engines& engines)
    {
        settings.setValue(platform::Value(platform::Array(engines.begin(), engines.end())), key);
    }

    // The page hands a search back through the app's own form of the address ("qse…").
    std::string pageAddress(std::string_view address)
    {
        if (address.starts_with("https://") || address.starts_with("http://"))
            return "qse" + std::string(address.substr(4));
        return std::string(address);
    }

} // namespace

void Quickstarter::syncSearchEngines()
{
    auto* owner = user();
    if (!owner)
        return;
    auto& settings = owner->settings();
    auto& engines = owner->searchEngines();
    auto active = settings.quickstarterSearchEngines();
    auto hidden = settings.quickstarterHiddenSearchEngines();
    auto all = engines.engineInfos();

    // Both lists empty is taken as first use. With eight engines, one of them marked "default",
    // that one and five others become active and the last two hidden.
    if (active.empty() && hidden.empty()) {
        Engines newActive;
        Engines newHidden;
        std::size_t others = 0;
        for (auto& record : all) {
            // The entry's presence decides, whatever its value. The counter goes up only for
            // engines without it, so a default engine takes none of the five places.
            if (platform::find(record, "default"))
                newActive.push_back(std::move(record));
            else if (others++ < kFirstUseActiveCount)
                newActive.push_back(std::move(record));
            else
                newHidden.push_back(std::move(record));
        }
        write(settings, kHiddenKey, newHidden);
        write(settings, kActiveKey, newActive);
        return;
    }

    // The result is a position in the user's stored engines, which engineInfo takes to build the
    // current record. It is found by match key, so a change from "http" to "https" does not lose
    // the engine.
    auto storedIndex = [&](const std::string& key) -> std::optional<int> {
        const auto& stored = engines.items();
        for (std::size_t index = 0; index < stored.size(); ++index) {
            auto* record = stored[index].dictionary();
            if (record && urlKey(*record) == key)
                return static_cast<int>(index);
        }
        return std::nullopt;
    };

    bool changed = false;
    Engines newActive;
    // Active engines keep their display order but take their data from the engine as it is now.
    // One that no longer exists is dropped, which forces both lists to be written.
    for (const auto& entry : active) {
        auto key = urlKey(entry);
        auto index = key ? storedIndex(*key) : std::nullopt;
        auto fresh = index ? engines.engineInfo(*index) : std::nullopt;
        if (fresh)
            newActive.push_back(std::move(*fresh));
        else
            changed = true;
    }
    if (!changed) {
        // The hidden list is searched only if the active one lost nothing, since a single missing
        // engine is enough to rebuild both.
        changed = std::ranges::any_of(hidden, [&](const platform::Dictionary& entry) {
            auto key = urlKey(entry);
            return !key || !storedIndex(*key);
        });
        // Fewer entries than engines means one was added: five active and two hidden against eight
        // engines rebuilds the lists. Otherwise nothing is written, so repeated calls leave the
        // settings alone.
        if (!changed && active.size() + hidden.size() >= all.size())
            return;
    }
    Engines newHidden;
    for (auto& record : all) {
        // Everything not active becomes hidden, so a newly added engine appears there first. A
        // record without an address gets "-" as its key, which an active entry without an address
        // does not equal, as that has no key at all.
        auto key = urlKey(record).value_or(matchKey("-"));
        bool isActive = std::ranges::any_of(newActive, [&](const platform::Dictionary& entry) { return urlKey(entry) == key; });
        if (!isActive)
            newHidden.push_back(std::move(record));
    }
    write(settings, kHiddenKey, newHidden);
    write(settings, kActiveKey, newActive);
}

void Quickstarter::hideSearchEngine(int index) { moveSearchEngine(index, false); }

void Quickstarter::showSearchEngine(int index) { moveSearchEngine(index, true); }

void Quickstarter::moveSearchEngine(int index, bool toActive)
{
    auto* owner = user();
    if (!owner)
        return;
    auto& settings = owner->settings();
    auto active = settings.quickstarterSearchEngines();
    auto hidden = settings.quickstarterHiddenSearchEngines();
    // The references choose the direction, so the steps below serve both hiding and showing.
    auto& from = toActive ? hidden : active;
    auto& to = toActive ? active : hidden;
    if (index >= 0 && index < std::ssize(from)) {
        // The engine goes to the end of the other list: hiding index 1 of A, B, C with D hidden
        // leaves A, C active and D, B hidden. It is moved before the erase, which shifts the later
        // entries. An index out of range moves nothing.
        to.push_back(std::move(from[static_cast<std::size_t>(index)]));
        from.erase(from.begin() + index);
    }
    // The list that gained the engine is written first.
    write(settings, toActive ? kActiveKey : kHiddenKey, to);
    // Between the two writes the engine stands in both lists rather than in neither.
    write(settings, toActive ? kHiddenKey : kActiveKey, from);
}

std::string Quickstarter::searchEnginesText(const std::vector<platform::Dictionary>& engines) const
{
    auto* owner = user();
    std::string text;
    for (const auto& record : engines) {
        if (!text.empty())
            text += ',';
        // Without a user or an icon path the address is the bare prefix, so each engine still has
        // an "icon" entry.
        auto iconPath = owner ? owner->searchEngines().iconPath(record) : std::nullopt;
        // Every text goes through the one script literal encoder: an engine's title or address
        // cannot end its string or the page's script.
        text += "{title:" + javaScriptStringLiteral(recordText(record, "title"))
            + ",url:" + javaScriptStringLiteral(pageAddress(recordText(record, "url")))
            + ",icon:" + javaScriptStringLiteral("quickstarterimage://" + iconPath.value_or("")) + "}";
    }
    return text;
}

} // namespace vu

/*
 * Holds a user's own scripts and style sheets, each in a record with a URL pattern, and hands out
 * those that apply to an address as JavaScript ready to run. A style sheet is wrapped in a script
 * that adds it to the page, so callers get one kind of text. New rules start out empty from the
 * add actions, and the import actions fill an existing rule from files. The "type" of a record, 0
 * for a script, decides whether its text is read from "script" or "css".
 */
#include "models/siterules/CustomScriptsManager.h"

#include "foundation/collections/SitePattern.h"
#include "foundation/locale/LocalizedString.h"
#include "foundation/text/JavaScriptLiteral.h"
#include "foundation/text/TextDecoding.h"
#include "models/loading/DocumentPicking.h"
#include "platform/foundation/FileSystem.h"
#include "platform/foundation/URL.h"
#include "platform/ui/Image.h"
#include "platform/ui/TypeIdentifier.h"
#include "ui/tables/SearchEngineCell.h"
#include "models/siterules/SettingSyncMode.h"
#include "ui/controls/ImageRoutines.h"
#include "users/DictionaryReaders.h"

namespace vu {

namespace {

    const std::string* scriptRuleText(const platform::Dictionary& rule, std::string_view key)
    {
        auto* value = platform::find(rule, key);
        return value ? value->string() : nullptr;
    }

} // namespace

CustomScriptsManager::CustomScriptsManager(User* user, std::optional<std::filesystem::path> userFolder)
    : ItemsCollection(user, std::move(userFolder))
{
}

// The style sheet goes in as a string literal because a raw quote or line break would end the
// JavaScript string early. The closing "true" makes the script's result a plain value instead of
// the appended element.
std::string CustomScriptsManager::styleScript(std::string_view css)
{
    return "var style = document.createElement('style'); style.innerText = " + javaScriptStringLiteral(css)
        + "; document.head.appendChild(style); true;";
}

std::optional<std::vector<std::string>> CustomScriptsManager::scriptsForURL(const platform::URL& url) const
{
    std::vector<std::string> scripts;
    auto address = url.absoluteString();
    for (auto& element : items()) {
        auto* rule = element.dictionary();
        // A rule without an "enabled" value counts as switched off.
        if (!rule || !boolValueForKey("enabled", *rule, false))
            continue;
        auto* filter = scriptRuleText(*rule, "filter");
        if (!filter || !sitePatternMatches(address, *filter))
            continue;
        bool isScript = intValueForKey("type", *rule, 0) == 0;
        auto* text = scriptRuleText(*rule, isScript ? "script" : "css");
        // Only a missing or non-text entry is skipped here; an empty text is still handed out.
        if (!text)
            continue;
        scripts.push_back(isScript ? *text : styleScript(*text));
    }
    if (scripts.empty())
        return std::nullopt;
    return scripts;
}

// A missing script or css is compared as an empty text, while a missing filter stays distinct from
// an empty one.
bool CustomScriptsManager::containsItem(const platform::Dictionary& record) const
{
    auto* filter = scriptRuleText(record, "filter");
    auto* script = scriptRuleText(record, "script");
    auto* css = scriptRuleText(record, "css");
    return indexOfScriptRule(filter ? std::optional<std::string_view>(*filter) : std::nullopt,
        script ? std::string_view(*script) : std::string_view(), css ? std::string_view(*css) : std::string_view())
        .has_value();
}

std::shared_ptr<CollectionCell> CustomScriptsManager::makeCell(const platform::Dictionary& rule, int)
{
    auto* filter = scriptRuleText(rule, "filter");
    auto* title = scriptRuleText(rule, "title");
    if (!filter || !title)
        return std::make_shared<CollectionCell>();
    bool isScript = intValueForKey("type", rule, 0) == 0;
    return SearchEngineCell::makeCell(*title, *filter, std::nullopt,
        firstAvailableImage({ isScript ? "curlybraces" : "doc.richtext" }), true, boolValueForKey("enabled", rule, false));
}

std::vector<platform::Dictionary> CustomScriptsManager::addActions(std::optional<std::string_view> key, std::optional<int>) const
{
    // Without a key both actions are offered, as they are for "addCustomScript"; any other key
    // gets none.
    if (key && *key != "addCustomScript")
        return {};
    return { { { "title", localizedString("AddScript") }, { "key", "addCustomScript" } },
        { { "title", localizedString("AddCSS") }, { "key", "addCustomCSS" } } };
}

void CustomScriptsManager::performAddAction(std::optional<int> index, const platform::Dictionary& action, AddActionCompletion completion)
{
    auto key = stringValueForKey("key", action, "");
    if (key == "addCustomScript" || key == "addCustomCSS") {
        bool isScript = key == "addCustomScript";
        // The text key and "type" must agree, since scriptsForURL picks the key by the type.
        appendItem({ { "filter", "*://*" }, { "title", isScript ? "Script" : "StyleSheet" },
            { isScript ? "script" : "css", "" }, { "enabled", true }, { "type", isScript ? 0 : 1 } });
        if (completion)
            completion(count() - 1);
        return;
    }
    if (key != "importCustomScript" && key != "importCustomCSS")
        return;
    auto* picker = DocumentPicking::shared();
    if (!picker)
        return;
    std::vector<std::string> types;
    for (auto type : { platform::kTypeText, platform::kTypePlainText, platform::kTypeJavaScript, platform::kTypeJSON,
             platform::kTypeSourceCode, platform::kTypeScript })
        types.emplace_back(type);
    // The choice arrives later, when the manager may be gone, so it is held weakly and the kind is
    // captured by value. The completion does not run when no files come back; otherwise it runs
    // even if nothing could be imported.
    picker->pickDocuments(std::move(types), true,
        [weak = weakAnchor(), index, isScript = key == "importCustomScript", completion = std::move(completion)](
            std::optional<std::vector<std::filesystem::path>> files) {
            if (!files)
                return;
            if (auto self = weak.lock(); self && index)
                static_cast<CustomScriptsManager*>(*self)->importFiles(*index, isScript, *files);
            if (completion)
                completion(index);
        });
}

// Each file that can be read and decoded replaces the rule's text, so after two such files the
// second one's text remains. A file that fails leaves the rule as it was, and "type" is not
// touched.
void CustomScriptsManager::importFiles(int index, bool isScript, const std::vector<std::filesystem::path>& files)
{
    for (auto& file : files) {
        auto data = platform::readFile(file);
        auto text = data ? decodeText(*data, platform::TextEncoding::utf8()) : std::nullopt;
        // Fetched again for each file, as a copy that replaceItem puts back; with no rule at the
        // index the file is skipped.
        auto rule = text ? item(index) : std::nullopt;
        if (!rule)
            continue;
        rule->insert_or_assign(isScript ? "script" : "css", *text);
        replaceItem(index, *rule, true, true);
    }
}

std::optional<std::string> CustomScriptsManager::title() const { return localizedString("CustomScripts"); }

// The mode is kept with the user's settings and not in this object, so reading and writing must
// use the same key.
iCloudSyncModeType CustomScriptsManager::iCloudSyncMode() const { return settingSyncMode(user(), kSyncSettingKey); }

void CustomScriptsManager::setICloudSyncMode(iCloudSyncModeType mode) { setSettingSyncMode(user(), kSyncSettingKey, mode); }

} // namespace vu

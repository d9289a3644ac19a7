/*
 * Turns the user's site rules into the script that darkens a page. darkModeScript asks modeForURL
 * for the look, and styleSheet gives the CSS text for it, or nothing, which makes the script
 * remove an earlier look. The order of the list is the state the lookups and edits share: an
 * earlier site match beats a later one, so setModeForURL may have to move a rule, not just change
 * it. didLoad renames the key of older records, so the lookups need to read only "mode".
 */
#include "models/siterules/DarkModeManager.h"

#include "ui/editors/LabelDetailCell.h"
#include "foundation/locale/LocalizedString.h"
#include "foundation/rules/URLPatterns.h"
#include "platform/foundation/URL.h"
#include "models/siterules/SettingSyncMode.h"
#include "users/DictionaryReaders.h"
#include "users/Settings.h"
#include "users/User.h"

#include <array>

namespace vu {

namespace {

    // Indexed by raw value, so the order must stay that of DarkModeType: 0 gives "OffForPage", 6
    // gives "Alternative".
    constexpr std::array<std::string_view, 7> kDarkModeTitleKeys { "OffForPage", "Standard", "InvertColors", "DimScreen",
        "Sepia", "Grayscale", "Alternative" };

    // Forces a light page first, white with #333 text, then inverts it as a whole, which darkens
    // light and dark sites alike: white becomes black, #333 becomes #ccc, the link colour #4466ee
    // becomes #bb9911. Pictures, videos and marked elements are inverted a second time, so they
    // look as they did.
    constexpr std::string_view kStandardSheet
        = "body,html,html body { background-color: white !important; background-image: none !important; border: none "
          "!important; color: black !important; } "
          "html * { color: #333 !important; text-shadow: none !important; box-shadow: none !important; } "
          "html { -webkit-filter: invert(100%) !important; } "
          "img,embed,video { -webkit-filter: invert(100%) !important; } "
          "html body a[href], html body a[href]:link, a:visited, a:link, a:active { color: #4466ee !important; } "
          "*[viduv_darkmode_bgimg] { filter: invert(100%) !important; }";

    // Paints dark colours directly, without a filter, so pictures need no second inversion. The
    // text stops after "color:#" and kAlternativeSheetEnd carries on at "!important", so just the
    // hex digits of the link colour fit between them.
    constexpr std::string_view kAlternativeSheetStart
        = "html * { color: #ddd !important; background-color: transparent !important; text-shadow: none !important; } "
          "html body span { background-color: rgba(0,0,0,0.4) !important; } "
          "html body span>span { background-color: transparent !important; } "
          "html body *:not([class*=preview],[class*=image]) { background-image: none !important; } "
          "html body *[class*=article], html body *[class*=body] { background-color: black !important; } "
          "html body *[id*=body], html body *[id*=article] { background-color: black !important; } "
          "html body *:after, html body *:before { color: #ddd !important; background: transparent !important; } "
          "html body *[class*=category], html body *[class*=sidebar], html body *[class*=post] { background-color: "
          "black !important; } "
          "body,html,html body { background-color: black !important; background-image: none !important; border: none "
          "!important; } "
          "article, header, nav, section, footer, iframe, frame, nav>div, header>div, footer>div { background-color: "
          "black !important; background-image: none !important; } "
          "html body div a[href], html body div a[href]:link, html body div div a[href], html body div div "
          "a[href]:link, a[href], a:visited, a:link, a:active { color:#";
    constexpr std::string_view kAlternativeSheetEnd
        = "!important; } "
          "input, textarea, select, button { color: #eee !important; background-color: #222 !important; "
          "background-image: none !important; } "
          "input[type=submit], button { background-color: #445 !important; } "
          "input[type=button], input[type=reset] { background-color: #444 !important; }";

    // Marks the elements whose background is a picture, so the inverting looks turn them back.
    constexpr std::string_view kBackgroundImageMarker
        = "Array.prototype.forEach.call(document.getElementsByTagName('*'), function (element) { if "
          "(window.getComputedStyle(element).getPropertyValue('background-image').indexOf('http') >= 0) { "
          "element.setAttribute('viduv_darkmode_bgimg', '1'); } }); ";

    bool isCatchAllFilter(const platform::Dictionary& rule)
    {
        auto* filter = platform::find(rule, "filter");
        return filter && filter->isString() && (*filter->string() == "*" || *filter->string() == "*://*");
    }

} // namespace

DarkModeManager::DarkModeManager(User* user, std::optional<std::filesystem::path> userFolder)
    : ItemsCollection(user, std::move(userFolder))
{
}

std::vector<std::string> DarkModeManager::modeTitles()
{
    std::vector<std::string> titles;
    for (auto key : kDarkModeTitleKeys)
        titles.push_back(localizedString(key));
    return titles;
}

std::string DarkModeManager::modeTitle(int mode)
{
    if (mode < 0 || mode >= static_cast<int>(kDarkModeTitleKeys.size()))
        return {};
    return localizedString(kDarkModeTitleKeys[static_cast<std::size_t>(mode)]);
}

std::optional<std::string> DarkModeManager::styleSheet(int mode)
{
    switch (mode) {
    case static_cast<int>(DarkModeType::standard):
        return std::string(kStandardSheet);
    case static_cast<int>(DarkModeType::inverting):
        return "html { filter: invert(100%) !important; } img,embed,video { filter: invert(100%) !important; } "
               "*[viduv_darkmode_bgimg] { filter: invert(100%) !important; }";
    case static_cast<int>(DarkModeType::dimming):
        return "html { filter: brightness(50%) !important; }";
    case static_cast<int>(DarkModeType::sepia):
        return "html { filter: sepia(80%) brightness(70%) !important; }";
    case static_cast<int>(DarkModeType::grayscale):
        return "html { filter: grayscale(100%) brightness(70%) !important; }";
    case static_cast<int>(DarkModeType::alternative):
        return std::string(kAlternativeSheetStart) + std::string(kAlternativeLinkColor) + std::string(kAlternativeSheetEnd);
    // Off (0) lands here with the values outside 1 to 6; darkModeScript answers the empty result
    // with the removal script.
    default:
        return std::nullopt;
    }
}

std::optional<int> DarkModeManager::indexOfRuleForURL(const platform::URL& url) const
{
    // Site rules come first and catch-all rules second, so a "*" rule at the top of the list does
    // not hide a site rule further down.
    if (auto index = indexOfMatchingFilter(url.absoluteString()))
        return index;
    return firstIndex(isCatchAllFilter);
}

int DarkModeManager::modeForURL(const platform::URL& url) const
{
    auto index = indexOfRuleForURL(url);
    auto rule = index ? item(*index) : std::nullopt;
    if (!rule)
        return static_cast<int>(DarkModeType::standard);
    // A missing "mode" reads as 0, off, while a number outside 0 to 6 gives the standard look. The
    // range is tested before the cast to int, so a large number cannot wrap into it.
    auto mode = intValueForKey("mode", *rule, 0);
    return mode >= 0 && mode <= static_cast<int>(DarkModeType::alternative) ? static_cast<int>(mode)
                                                                              : static_cast<int>(DarkModeType::standard);
}

void DarkModeManager::setModeForURL(int mode, const platform::URL& url)
{
    auto pattern = url.host() ? urlHostPattern(url) : std::string("*");
    platform::Dictionary rule { { "mode", mode }, { "filter", pattern } };
    auto applying = indexOfMatchingFilter(url.absoluteString());
    auto own = indexOfFilter(pattern);
    if (own && own == applying) {
        replaceItem(*own, rule, true, true);
        return;
    }
    // With no site rule matching, there is nothing the new rule must stand in front of, and the
    // end of the list will do.
    if (!applying) {
        if (own)
            replaceItem(*own, rule, true, true);
        else
            appendItem(rule);
        return;
    }
    // A broader rule applied: the page's host gets its own rule in front of it, and the other
    // pages of the broader rule keep their look.
    auto& records = mutableItems();
    auto position = *applying;
    // An older rule for the host would stay behind as a duplicate, so it goes first. Erasing
    // shifts later records: with it at 1 and the broader rule at 4, the broader one moves to 3,
    // and inserting at 3 puts the new rule right before it.
    if (own) {
        records.erase(records.begin() + *own);
        if (*own < position)
            --position;
    }
    records.insert(records.begin() + position, prepareItem(rule));
    // The records were edited directly, past appendItem and replaceItem, so the save has to be
    // asked for here.
    setNeedsSave(true, false);
}

std::string DarkModeManager::darkModeScript(const platform::URL& url) const
{
    // An empty script would leave a style element from an earlier run in the page; the removal
    // script takes it out and does nothing where there is none.
    if (!user() || !user()->settings().darkMode())
        return std::string(kRemovalScript);
    auto sheet = styleSheet(modeForURL(url));
    if (!sheet)
        return std::string(kRemovalScript);
    std::string script;
    // Decided by the sheet's text, not the mode, so the attribute name must be the same in the
    // sheets and the marker script. The marker runs first because the standard sheet sets the
    // body's background image to none, after which a picture there could not be found.
    if (sheet->find("*[viduv_darkmode_bgimg]") != std::string::npos)
        script += kBackgroundImageMarker;
    // Uses var because a later run in the same page declares the name again, which let or const
    // would refuse.
    script += "var style = document.getElementById('viduv_darkmode'); ";
    script += "if (!style) { style = document.createElement('style'); style.setAttribute('id', 'viduv_darkmode'); "
              "document.head.appendChild(style); }; ";
    // The sheet goes unescaped into a single-quoted literal, so no sheet may contain a single
    // quote, a backslash or a line break. Setting the text replaces the former look.
    script += "style.innerText = '" + *sheet + "'; ";
    return script;
}

void DarkModeManager::didLoad()
{
    auto& records = mutableItems();
    for (auto& element : records) {
        auto* rule = element.dictionary();
        auto* delta = rule ? platform::find(*rule, "delta") : nullptr;
        if (!delta || !delta->isInteger())
            continue;
        // Read before the erase, since delta points into the record and is invalid afterwards. A
        // "mode" already present gives way to this value.
        auto mode = delta->integerValue();
        rule->erase("delta");
        rule->insert_or_assign("mode", mode);
    }
}

// Compares the pattern alone: a rule with the same pattern and another mode counts as there
// already.
bool DarkModeManager::containsItem(const platform::Dictionary& rule) const
{
    auto* filter = platform::find(rule, "filter");
    return filter && filter->isString() && indexOfFilter(*filter->string());
}

std::shared_ptr<CollectionCell> DarkModeManager::makeCell(const platform::Dictionary& rule, int)
{
    auto* filter = platform::find(rule, "filter");
    auto mode = intValueForKey("mode", rule, 0);
    if (!filter || !filter->isString() || mode < 0 || mode > static_cast<int>(DarkModeType::alternative))
        return std::make_shared<CollectionCell>();
    return LabelDetailCell::make(*filter->string(), modeTitle(static_cast<int>(mode)), nullptr);
}

std::vector<platform::Dictionary> DarkModeManager::addActions(std::optional<std::string_view>, std::optional<int>) const
{
    return { { { "title", localizedString("AddDarkMode") } } };
}

void DarkModeManager::performAddAction(std::optional<int>, const platform::Dictionary&, AddActionCompletion completion)
{
    // The pattern is a catch-all, so until it is edited the new rule yields to matching site
    // rules. It is appended, hence the last index for the completion.
    appendItem({ { "filter", "*://*" }, { "mode", 0 } });
    if (completion)
        completion(count() - 1);
}

std::optional<std::string> DarkModeManager::title() const { return localizedString("DarkModes"); }

iCloudSyncModeType DarkModeManager::iCloudSyncMode() const { return settingSyncMode(user(), kSyncSettingKey); }

void DarkModeManager::setICloudSyncMode(iCloudSyncModeType mode) { setSettingSyncMode(user(), kSyncSettingKey, mode); }

} // namespace vu

// The start page a new tab shows: the template "quickstarter.html" among the resources with its
// sixteen placeholders filled from the settings, the engines and the groups.

#include "foundation/locale/LocalizedString.h"
#include "foundation/text/JavaScriptLiteral.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/Date.h"
#include "platform/foundation/URL.h"
#include "platform/foundation/URLCharacterSet.h"
#include "models/startpage/Quickstarter.h"
#include "models/startpage/QuickstarterPageText.h"
#include "users/Settings.h"
#include "users/User.h"
#include "users/UserServices.h"

#include <fmt/format.h>

#include <charconv>
#include <set>
#include <system_error>

namespace vu {

namespace {

    // The search engine row writes the same prefix as a literal of its own, so a change here has
    // to be made there as well.
    constexpr std::string_view kImageScheme = "quickstarterimage://";

    void replaceAll(std::string& text, std::string_view placeholder, std::string_view replacement)
    {
        // The search goes on behind the inserted text. A replacement that contains its own
        // placeholder is therefore not expanded again, which would never end.
        for (auto position = text.find(placeholder); position != std::string::npos;
             position = text.find(placeholder, position + replacement.size()))
            text.replace(position, placeholder.size(), replacement);
    }

    std::string imageAddress(const std::filesystem::path& file) { return std::string(kImageScheme) + pathEncoded(file.string()); }

    bool isSmallInteger(std::string_view text)
    {
        // The whole text has to be a number below 100: "7" passes, while "100", "7a" and the empty
        // text do not. Negative numbers pass too. Ids taken from the clock in seconds are far
        // larger.
        long long value = 0;
        auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
        return error == std::errc() && end == text.data() + text.size() && value < 100;
    }

} // namespace

std::string pathEncoded(std::string_view path)
{
    // "&" and "=" are legal in a query but would split it. groupsText adds a favicon's address as
    // the value of "originalURL", where "a=1&b=2" has to stay one value: "a%3D1%26b%3D2".
    static constexpr auto allowed = platform::URLCharacterSet::urlQueryAllowed().removing("&=");
    return platform::percentEncode(path, allowed);
}

std::string startPageAddress(std::string_view address)
{
    if (address.starts_with("http://") || address.starts_with("https://"))
        return "web" + std::string(address.substr(4));
    if (address.starts_with("file://"))
        return "x" + std::string(address);
    return std::string(address);
}

std::string renderTimestamp(double seconds) { return fmt::format("{}", seconds); }

IconSizes iconSizesFor(platform::UserInterfaceIdiom idiom, platform::Size screen)
{
    // This returns before the screen is read, so a caller on another device may pass an empty
    // size, as pageHTML does.
    if (idiom != platform::UserInterfaceIdiom::Phone)
        return { { 100, 135, 170 }, 44 };
    auto shorter = static_cast<int>(std::min(screen.width, screen.height));
    // Integer division drops the remainder. A phone 375 wide leaves 311, so the tiles are 62 - 32
    // = 30, 77 - 32 = 45 and 103 - 32 = 71. The search icon would be 77 - 16 = 61 and is capped at
    // 44.
    auto side = shorter - 64;
    return { { side / 5 - 32, side / 4 - 32, side / 3 - 32 }, std::min(side / 4 - 16, 44) };
}

std::string Quickstarter::groupsText() const
{
    // One time is shared by all addresses of this rendering. As it differs from the last
    // rendering's, a picture replaced under the same file name gets a new address.
    auto timestamp = renderTimestamp(platform::Date::now().timeIntervalSinceReferenceDate());
    // Every new tab asks for this: the folder is encoded and listed once, not once per tile.
    auto folder = m_quickstarterFolder ? pathEncoded(m_quickstarterFolder->string()) + "/" : std::string();
    // The transparent comparison lets an id be looked up as a string view, without building a
    // string for each tile.
    std::set<std::string, std::less<>> favicons;
    if (m_quickstarterFolder) {
        std::error_code error;
        for (std::filesystem::directory_iterator entry(*m_quickstarterFolder, error), end; !error && entry != end; entry.increment(error)) {
            if (entry->path().extension() == ".fav")
                favicons.insert(entry->path().stem().string());
        }
    }
    std::string text;
    for (const auto& element : items()) {
        auto* group = element.dictionary();
        // An element that is not a dictionary is still written, as a group without tiles, so the
        // page's group positions match those in items().
        platform::Dictionary none;
        const auto& record = group ? *group : none;
        std::string tilesText;
        if (auto* tiles = tilesOf(record)) {
            for (const auto& tileValue : *tiles) {
                auto* tile = tileValue.dictionary();
                if (!tile)
                    continue;
                auto id = recordText(*tile, "id");
                auto encodedId = pathEncoded(id);
                // The snapshot address is written without looking for the file, so the page may
                // ask for one that does not exist. For favicons the listing decides: id "12" gets
                // "12.fav" only if that file was seen.
                auto icon = std::string(kImageScheme) + (m_quickstarterFolder ? folder + encodedId + ".jpg" : "") + "?" + timestamp;
                auto fav = favicons.contains(id) ? std::string(kImageScheme) + folder + encodedId + ".fav?" + timestamp
                                                 : std::string(kImageScheme) + "FavIcon?" + timestamp;
                // The original address is added only for tiles with small ids, whether or not a
                // favicon file was found. It follows the timestamp as a further query value and is
                // encoded for that reason.
                if (auto* favIcon = platform::find(*tile, "favIcon"); favIcon && favIcon->string() && isSmallInteger(id))
                    fav += "&originalURL=" + pathEncoded(*favIcon->string());
                if (!tilesText.empty())
                    tilesText += ',';
                // Titles and addresses are free text, so each goes through the literal encoder. A
                // quote in a title then cannot end the string early and break the script.
                tilesText += "{title:" + javaScriptStringLiteral(recordText(*tile, "title"))
                    + ",url:" + javaScriptStringLiteral(startPageAddress(recordText(*tile, "url")))
                    + ",icon:" + javaScriptStringLiteral(icon) + ",fav:" + javaScriptStringLiteral(fav) + "}";
            }
        }
        if (!text.empty())
            text += ',';
        text += "{title:" + javaScriptStringLiteral(recordText(record, "title"))
            + ",visible:" + (isGroupVisible(record) ? "1" : "0") + ",bookmarks:[" + tilesText + "]}";
    }
    return text;
}

std::string Quickstarter::pageHTML()
{
    auto& bundle = platform::Bundle::main();
    // Without the template there is nothing to fill, and the caller gets an empty text.
    auto page = bundle.textOfResource("quickstarter", "html");
    if (!page)
        return {};
    auto& text = *page;
    for (auto [placeholder, name] : { std::pair { "%DeleteImageURL%", "DeleteButton@2x" }, std::pair { "%AddImageURL%", "AddButton@2x" } }) {
        if (auto file = bundle.pathForResource(name, "png", "images"))
            replaceAll(text, placeholder, imageAddress(*file));
    }
    replaceAll(text, "%DeleteConfirmation%", localizedString("DeleteBookmarkDescription"));
    replaceAll(text, "%Title%", localizedString("Quickstarter"));
    replaceAll(text, "%Placeholder%", localizedString("WebSearch"));

    auto* owner = user();
    // Without a user each switch read through this is off. The values below have their own
    // fallbacks: compact mode on, icon size 1 and color scheme 0.
    auto boolSetting = [&](std::string_view key) { return owner && owner->settings().boolForKey(key); };
    replaceAll(text, "%ShowTitles%", boolSetting("quickstarterShowTitle") ? "true" : "false");
    // The sense is reversed: a layout of 0 means compact mode, written as "1".
    replaceAll(text, "%CompactMode%", owner && owner->settings().quickstarterLayout() ? "0" : "1");
    replaceAll(text, "%IconTypeIndex%", owner && owner->settings().quickstarterIconType() ? "1" : "0");
    replaceAll(text, "%IconSizeIndex%", std::to_string(owner ? owner->settings().quickstarterIconSize() : 1));
    replaceAll(text, "%BGStyle%", std::to_string(owner ? owner->settings().quickstarterColorScheme() : 0));
    replaceAll(text, "%SearchNewWindow%", boolSetting("openSearchesInNewTab") ? "1" : "0");

    // The desktop has no phone screen: its windows take the tablet's sizes.
    auto sizes = iconSizesFor(UserServices::current().interfaceIdiom(), {});
    replaceAll(text, "%IconSizes%", fmt::format("{},{},{}", sizes.tiles[0], sizes.tiles[1], sizes.tiles[2]));
    replaceAll(text, "%SearchIconSize%", std::to_string(sizes.search));

    // The lists are brought up to date before they are read. On first use they are both empty, and
    // the row would have no engines without this call.
    syncSearchEngines();
    replaceAll(text, "%ActiveEngines%", searchEnginesText(owner ? owner->settings().quickstarterSearchEngines() : std::vector<platform::Dictionary> {}));
    syncSearchEngines();
    replaceAll(text, "%InactiveEngines%", searchEnginesText(owner ? owner->settings().quickstarterHiddenSearchEngines() : std::vector<platform::Dictionary> {}));
    // The groups are filled in last. A tile titled "%Title%" therefore keeps its title, as no
    // further replacement runs over the text.
    replaceAll(text, "%Groups%", groupsText());
    // The name refers to the string inside the page object, so a plain return would copy the whole
    // page. The move hands it over.
    return std::move(text);
}

} // namespace vu

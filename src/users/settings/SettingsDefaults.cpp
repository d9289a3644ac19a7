// The built-in defaults a new settings store is completed from, and the computed default lists.

#include "users/Settings.h"

#include "foundation/locale/LocalizedString.h"
#include "foundation/storage/PropertyList.h"
#include "platform/foundation/UserDefaults.h"
#include "users/User.h"
#include "users/settings/SettingsCommands.h"
#include "users/settings/SettingsReaders.h"
#include "users/UserServices.h"
#include "users/settings/URLKeyDefaults.h"

#include <algorithm>
#include <charconv>

namespace vu {

namespace {

// Fills a settings store from the property list that fits the user type, builds the URL key and
// gesture defaults, and translates between toolbar commands and the app's quick actions and icons.
// Completing the store adds missing keys and notes them in m_factoryDefaultKeys, but rewrites the
// URL key sources on each run. Its last step installs the quick actions, which a flag in the
// standard user defaults limits to the first time. Two helpers write and read the shortcut types
// and must stay in step, or stored quick actions no longer lead back to their commands.
constexpr int kFingerCounts[] { 2, 3, 4 };
constexpr int kAlternateIconCount = 8;
constexpr std::string_view kAlternateIconPrefix = "AltIcon-";
constexpr std::string_view kCommandShortcutPrefix = "Command-";

constexpr int kDefaultShortcutCommands[] { ToolbarItemType::searchButton, ToolbarItemType::homepage,
    ToolbarItemType::bookmarks, ToolbarItemType::createTab };

// A command with a shortcut name uses that name; a nameless command 42 would become "Command-42".
// commandForShortcutType() has to understand both forms.
std::string shortcutType(int command)
{
    if (auto type = ToolbarItemType::fromRawValue(command); type && type->shortcutName())
        return std::string(*type->shortcutName());
    // Commands without a name of their own still need a type that reads back as themselves.
    return std::string(kCommandShortcutPrefix) + std::to_string(command);
}

// Tries the shortcut names first and the prefixed number second. Any other text gives an empty
// result, which lets currentShortcutItems() pass over items it cannot read.
std::optional<int> commandForShortcutType(std::string_view type)
{
    // In command order, so that a name reads back as the first command that has it.
    for (int command : kToolbarItemRawValues) {
        // A command without a shortcut name yields an empty optional, which is never equal to a
        // given type.
        if (ToolbarItemType(static_cast<ToolbarItemType::Case>(command)).shortcutName() == type)
            return command;
    }
    if (!type.starts_with(kCommandShortcutPrefix))
        return std::nullopt;
    auto digits = type.substr(kCommandShortcutPrefix.size());
    int command = 0;
    auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), command);
    // Parsing stops at the first character that is no digit without reporting an error, so the end
    // has to be checked as well: "Command-12x" yields 12 but stops at the "x" and is refused. A
    // prefix with nothing after it fails with an error.
    if (error != std::errc() || end != digits.data() + digits.size())
        return std::nullopt;
    return command;
}

std::string firstTitle(int command)
{
    auto titles = UserServices::current().commandTitles(command);
    return titles.empty() ? std::string() : titles.front();
}

// The delete keys keep only their last place in a stored list.
std::vector<std::string> withoutEarlierDeleteKeys(std::vector<std::string> keys)
{
    for (auto deleteKey : kURLDeleteKeys) {
        auto last = std::ranges::find(keys.rbegin(), keys.rend(), deleteKey);
        if (last == keys.rend())
            continue;
        // The base of a reverse iterator lies one past the element it refers to, hence the step
        // back. With D as the delete key, the list D, a, D, b keeps the second D and becomes a, D,
        // b.
        auto keep = std::prev(last.base());
        std::vector<std::string> result;
        for (auto it = keys.begin(); it != keys.end(); ++it) {
            if (it == keep || *it != deleteKey)
                result.push_back(std::move(*it));
        }
        // The iterators found above belong to the old list, so each delete key starts with a
        // search of its own.
        keys = std::move(result);
    }
    return keys;
}

} // namespace

// Prefers the localized list title of the command and falls back to the first of its general
// titles. The result is empty if it has neither.
std::string commandChoiceTitle(int command)
{
    if (auto type = ToolbarItemType::fromRawValue(command); type && type->listTitleKey())
        return localizedString(*type->listTitleKey());
    return firstTitle(command);
}

std::string Settings::defaultSettingsName() const
{
    switch (m_user->type()) {
    case UserType::guest:
        return "DefaultGuestSettings";
    case UserType::kiosk:
        return "DefaultKioskSettings";
    case UserType::admin:
    case UserType::custom:
        return "DefaultSettings";
    }
    return "DefaultSettings";
}

// Overwrites the current value, whereas installAdditionalURLKeysDefaults() leaves existing values
// alone. A key that has no built-in default stays as it is.
void Settings::restoreFactoryDefault(std::string_view key)
{
    auto defaults = PropertyList::load(defaultSettingsName(), "plist");
    auto* value = defaults ? platform::find(*defaults->dictionary(), key) : nullptr;
    if (!value)
        return;
    m_prefs.insert_or_assign(std::string(key), *value);
    m_factoryDefaultKeys.emplace(key);
}

void Settings::installAdditionalURLKeysDefaults()
{
    if (auto defaults = PropertyList::load(defaultSettingsName(), "plist"); defaults && defaults->isDictionary()) {
        for (auto& [key, value] : *defaults->dictionary()) {
            // try_emplace() leaves a present key untouched and reports whether it inserted, so a
            // value that was already there is not recorded as a factory default.
            if (m_prefs.try_emplace(key, value).second)
                m_factoryDefaultKeys.insert(key);
        }
    }
    m_prefs.insert_or_assign("defaultAdditionalURLKeysSources", defaultURLKeySources());
    // Unlike the keys completed above, this entry and the one before it are replaced even when
    // they are already present.
    m_prefs.insert_or_assign("additionalURLKeysSources", normalizedURLKeySources());
    std::vector<std::string> keys;
    if (auto stored = settings::readStrings(storedValue("additionalURLKeysList")))
        keys = withoutEarlierDeleteKeys(std::move(*stored));
    else
        keys = defaultAdditionalURLKeys();
    m_prefs.insert_or_assign("additionalURLKeysList", platform::Array(keys.begin(), keys.end()));
    installDefaultShortcutItems();
}

platform::Array Settings::normalizedURLKeySources() const
{
    platform::Array sources;
    if (auto stored = settings::readDictionaries(storedValue("additionalURLKeysSources")))
        sources.assign(stored->begin(), stored->end());
    // The loop below writes to groups 0 to 3, so a list of three or fewer is exchanged for the
    // defaults, which must themselves have at least four groups. Groups after the fourth are kept
    // unchanged.
    if (sources.size() <= 3)
        sources = defaultURLKeySources();
    constexpr std::string_view titles[] { "URLSchemes", "URLTLD", "URLCharacters", "URLRemoveParts" };
    for (std::size_t index = 0; index < std::size(titles); ++index) {
        auto& group = *sources[index].dictionary();
        group.insert_or_assign("title", titles[index]);
        // The fourth group alone carries an info text; one found in the first three is removed.
        if (index == 3)
            group.insert_or_assign("info", "URLRemovePartsDescription");
        else if (auto info = group.find("info"); info != group.end())
            group.erase(info);
    }
    return sources;
}

void Settings::addDefaultGestureActions()
{
    for (auto type : kAllGestureTypes) {
        // gestureKey() gives the shake the same key for every finger count, so one entry is
        // enough. As below, try_emplace() keeps an action that is already set.
        if (type == GestureType::shake) {
            m_prefs.try_emplace(gestureKey(0, type), static_cast<int>(ToolbarItemType::none));
            continue;
        }
        for (int fingers : kFingerCounts)
            m_prefs.try_emplace(gestureKey(fingers, type), static_cast<int>(ToolbarItemType::none));
    }
}

// MARK: Quick actions and app icons

void Settings::installDefaultShortcutItems()
{
    auto& defaults = platform::UserDefaults::standard();
    // The flag is kept in the app's user defaults and not in m_prefs. Once it is set, quick
    // actions that were changed or removed later are not put back.
    if (defaults.boolForKey("hasSetupDefaultShortcutItems"))
        return;
    setShortcutItems(std::vector<int>(std::begin(kDefaultShortcutCommands), std::end(kDefaultShortcutCommands)));
    defaults.setObject("hasSetupDefaultShortcutItems", true);
}

void Settings::setShortcutItems(std::optional<std::vector<int>> commands)
{
    auto& services = UserServices::current();
    // An empty list and no list both clear the quick actions.
    if (!commands || commands->empty()) {
        services.setShortcutItems(std::nullopt);
        return;
    }
    std::vector<ShortcutItem> items;
    for (int command : *commands) {
        auto icons = services.commandIconNames(command);
        items.push_back(
            { shortcutType(command), commandChoiceTitle(command), icons.empty() ? std::string() : icons.front() });
    }
    services.setShortcutItems(std::move(items));
}

std::optional<std::vector<int>> Settings::currentShortcutItems()
{
    std::vector<int> commands;
    for (auto& item : UserServices::current().shortcutItems()) {
        if (auto command = commandForShortcutType(item.type))
            commands.push_back(*command);
    }
    // No readable item gives an empty optional instead of an empty list; setShortcutItems() takes
    // either one.
    if (commands.empty())
        return std::nullopt;
    return commands;
}

std::vector<std::string> Settings::alternateIconNames()
{
    // Entry 0 is listed even where alternate icons are not supported. Where they are, the list has
    // nine names, 0 to 8.
    std::vector<std::string> names { std::string(kAlternateIconPrefix) + "0-Preview" };
    if (UserServices::current().supportsAlternateIcons()) {
        for (int number = 1; number <= kAlternateIconCount; ++number)
            names.push_back(std::string(kAlternateIconPrefix) + std::to_string(number) + "-Preview");
    }
    return names;
}

// Number 3 selects "AltIcon-3", without the "-Preview" ending that alternateIconNames() adds. No
// number passes on no name.
void Settings::setAlternateIcon(std::optional<int> number)
{
    auto& services = UserServices::current();
    if (!number)
        services.setAlternateIconName(std::nullopt);
    else
        services.setAlternateIconName(std::string(kAlternateIconPrefix) + std::to_string(*number));
}

std::optional<int> Settings::currentAlternateIcon()
{
    auto name = UserServices::current().alternateIconName();
    if (!name || name->empty())
        return std::nullopt;
    // One character is enough because the icon numbers go up to 8. With ten or more icons this
    // would fail, as "AltIcon-12" would read as 2.
    char last = name->back();
    if (last < '0' || last > '9')
        return std::nullopt;
    return last - '0';
}

int Settings::taskSwitcherScreenshotPrivateMode()
{
    auto number = settings::readInteger(platform::UserDefaults::standard().objectForKey("taskSwitcherScreenshotPrivateMode"));
    // Numbers from 0 to 3 are kept; a missing value or a number such as 7 reads as 1.
    return number && *number >= 0 && *number <= 3 ? static_cast<int>(*number) : 1;
}

} // namespace vu

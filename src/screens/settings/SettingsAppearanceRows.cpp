/*
 * Builds table cells and sections from settings items by reading the stored value, converting it
 * for the cell and handing the cell a callback that writes changes back. makeRow picks a builder
 * by type, while listConfigurationSections produces a target list followed by the stored groups.
 * The callbacks outlive the call that makes them, so they hold the screen weakly and look up its
 * user and settings again at each change. Most single rows write through settingWriter, which can
 * also refresh dependent cells; the list sections write directly and refresh none. Stored data of
 * the wrong shape falls back to a default or is left out.
 */
#include "screens/settings/SettingsAppearanceRows.h"

#include "ui/editors/PanelRows.h"
#include "foundation/locale/LocalizedString.h"
#include "foundation/text/ColorText.h"
#include "platform/foundation/UnicodeText.h"
#include "platform/ui/Label.h"
#include "ui/editors/SettingsRows.h"
#include "ui/editors/WeakScreen.h"
#include "ui/controls/ColorCell.h"
#include "ui/controls/ColorSchemesCell.h"
#include "ui/controls/IconSelectionCell.h"
#include "ui/controls/TwoColorsCell.h"
#include "ui/tables/CellNibs.h"
#include "ui/tables/MultiPopupCell.h"
#include "ui/tables/TagListCell.h"
#include "ui/tables/ToolbarPreviewCell.h"
#include "users/DictionaryReaders.h"
#include "users/Settings.h"
#include "users/User.h"

#include <algorithm>

namespace vu {

namespace {

// Tag under which listConfigurationSections looks for the title label in the header view; it has
// to match the tag set in that view's layout.
constexpr int kGroupHeaderLabelTag = 1;
constexpr int kIconsPerRow = 5;

// All or nothing: a missing value, a non-array or a single element that is not a string gives no
// list, whereas an empty array gives an empty list. Callers rely on the difference, since a group
// with an empty list is still shown and one with no list is skipped.
std::optional<std::vector<std::string>> textList(const platform::Value* value)
{
    if (!value || !value->array())
        return std::nullopt;
    std::vector<std::string> texts;
    for (auto& element : *value->array()) {
        if (!element.isString())
            return std::nullopt;
        texts.push_back(*element.string());
    }
    return texts;
}

std::string appearanceTitle(const platform::Dictionary& item)
{
    return localizedString(rowString(item, "title"));
}

std::vector<std::string> commaSeparated(const platform::Dictionary& item, std::string_view key)
{
    std::vector<std::string> parts;
    appendPanelKeys(parts, rowString(item, key));
    return parts;
}

std::optional<platform::Color> currentColor(Settings& settings, const std::string& key)
{
    return settings.color(key, 0, true);
}

// A chosen colour as text, or no value for the scheme's default.
platform::Value colorValue(const std::optional<platform::Color>& color)
{
    return color ? platform::Value(hexString(*color)) : platform::Value();
}

// Writes one value of the screen's user and runs the item's dependent updates.
std::function<void(const std::string&, platform::Value)> settingWriter(
    const platform::Dictionary& item, TableViewController& screen, bool updatesDependents = true)
{
    WeakScreen weakScreen(screen);
    // The item is captured by copy because the callback runs long after the caller's reference may
    // have gone. If the screen or its user has gone by then, the change is dropped.
    return [item, weakScreen, updatesDependents](const std::string& key, platform::Value value) {
        auto screen = weakScreen.lock();
        if (!screen || !screen->user())
            return;
        // Stored before the dependents are updated, so that they can read the new value.
        screen->user()->settings().setValue(std::move(value), key);
        if (updatesDependents)
            SettingsRows::updateDependentCells(item, *screen);
    };
}

std::shared_ptr<TableViewCell> colorRow(const platform::Dictionary& item, Settings& settings, TableViewController& screen)
{
    auto key = rowString(item, "key");
    auto write = settingWriter(item, screen);
    return ColorCell::make(appearanceTitle(item), currentColor(settings, key), dictionaryBool("supportsNone", item),
        [key, write](std::optional<platform::Color> color) { write(key, colorValue(color)); });
}

std::shared_ptr<TableViewCell> flagsRow(const platform::Dictionary& item, Settings& settings, TableViewController& screen)
{
    auto key = rowString(item, "key");
    std::vector<std::string> values;
    // Only the labels are localized; the setting holds positions. Reordering "values" would
    // therefore change what already stored selections mean.
    for (auto& value : textList(platform::find(item, "values")).value_or(std::vector<std::string> {}))
        values.push_back(localizedString(value));
    std::vector<int> chosen;
    auto stored = settings.valueForKey(key);
    // One entry that is not an integer discards the whole selection: [0, 2] preselects positions 0
    // and 2, but [0, "2"] preselects nothing.
    if (auto* positions = stored.array(); positions && std::ranges::all_of(*positions, [](auto& v) { return v.isInteger(); }))
        for (auto& position : *positions)
            chosen.push_back(static_cast<int>(position.integerValue()));
    auto write = settingWriter(item, screen);
    return MultiPopupCell::make(appearanceTitle(item), std::move(values), std::move(chosen),
        [key, write](const std::vector<int>& positions) {
            // The whole selection is replaced at each change, and clearing it stores an empty
            // array rather than removing the setting.
            write(key, platform::Array(positions.begin(), positions.end()));
        });
}

std::shared_ptr<TableViewCell> iconRow(const platform::Dictionary& item, Settings& settings, TableViewController& screen)
{
    auto key = rowString(item, "key");
    std::vector<std::string> icons;
    // Any other "iconsKey" leaves the row without icons.
    if (rowString(item, "iconsKey") == "appIcons")
        icons = Settings::alternateIconNames();
    auto chosen = intFromValue(settings.valueForKey(key)).value_or(0);
    auto write = settingWriter(item, screen);
    return IconSelectionCell::make(appearanceTitle(item), std::move(icons), static_cast<int>(chosen), kIconsPerRow,
        [key, write](int position) { write(key, std::int64_t { position }); });
}

// Reads fixed keys instead of the item's and takes no write callback, since the row edits nothing.
std::shared_ptr<TableViewCell> toolbarPreviewRow(Settings& settings)
{
    return ToolbarPreviewCell::make(currentColor(settings, "tintColorLightMode"), currentColor(settings, "tintColorDarkMode"),
        currentColor(settings, "toolbarColorLightMode"), currentColor(settings, "toolbarColorDarkMode"),
        settings.iconStyle(), settings.iconSize());
}

std::shared_ptr<TableViewCell> twoColorsRow(const platform::Dictionary& item, Settings& settings, TableViewController& screen)
{
    auto keys = commaSeparated(item, "keys");
    auto titles = commaSeparated(item, "titles");
    auto first = keys.front();
    auto last = keys.back();
    // Dependent updates are switched off here, because two writes follow each change and an update
    // after the first would see the new first colour beside the old second one.
    auto write = settingWriter(item, screen, false);
    WeakScreen weakScreen(screen);
    return TwoColorsCell::make(appearanceTitle(item), titles.front(), titles.back(), currentColor(settings, first),
        currentColor(settings, last),
        [item, first, last, write, weakScreen](std::optional<platform::Color> one, std::optional<platform::Color> two) {
            // With a single key the second colour is written last and stays.
            write(first, colorValue(one));
            write(last, colorValue(two));
            // The single update for both writes.
            if (auto screen = weakScreen.lock())
                SettingsRows::updateDependentCells(item, *screen);
        });
}

std::shared_ptr<TableViewCell> colorSchemeRow(const platform::Dictionary& item, Settings& settings, TableViewController& screen)
{
    // The last entry of "keys" holds the chosen scheme.
    auto key = commaSeparated(item, "keys").back();
    std::vector<ToolbarColorScheme> schemes;
    for (auto& colors : settings.toolbarColors())
        schemes.push_back({ colors[0], colors[1], colors[2], colors[3] });
    // -1 is no position in the list, so an unset scheme stays distinct from the first one at 0.
    auto chosen = intFromValue(settings.valueForKey(key)).value_or(-1);
    auto write = settingWriter(item, screen);
    return ColorSchemesCell::make(appearanceTitle(item), schemes, static_cast<int>(chosen),
        [key, write](int scheme) { write(key, std::int64_t { scheme }); });
}

} // namespace

std::shared_ptr<TableViewCell> SettingsAppearanceRows::makeRow(const Item& item, std::int64_t type, TableViewController& screen)
{
    if (!screen.user())
        return nullptr;
    // The builders use this reference only while making the cell; their callbacks fetch the
    // settings anew.
    auto& settings = screen.user()->settings();
    switch (type) {
    case PanelRowType::kColor:
        return colorRow(item, settings, screen);
    case PanelRowType::kMultiPopup:
        return flagsRow(item, settings, screen);
    case PanelRowType::kIcon:
        return iconRow(item, settings, screen);
    case PanelRowType::kToolbarPreview:
        return toolbarPreviewRow(settings);
    case PanelRowType::kTwoColors:
        return twoColorsRow(item, settings, screen);
    case PanelRowType::kColorScheme:
        return colorSchemeRow(item, settings, screen);
    default:
        return nullptr;
    }
}

std::vector<TableViewController::SectionEntry> SettingsAppearanceRows::listConfigurationSections(
    const Item& item, TableViewController& screen)
{
    std::vector<TableViewController::SectionEntry> sections;
    auto* user = screen.user();
    if (!user)
        return sections;
    auto& settings = user->settings();
    auto key = rowString(item, "key");
    auto source = rowString(item, "source");
    WeakScreen weakScreen(screen);
    auto storedTarget = settings.valueForKey(key);
    auto target = textList(&storedTarget).value_or(std::vector<std::string> {});
    sections.push_back({ .cells = { TagListCell::make(std::move(target), std::nullopt, true,
                             [key, weakScreen](const std::vector<std::string>& names) {
                                 if (auto screen = weakScreen.lock(); screen && screen->user())
                                     screen->user()->settings().setValue(platform::Array(names.begin(), names.end()), key);
                             }) } });

    // This local has to outlive the loop, because groups and each group point into it.
    auto stored = settings.valueForKey(source);
    auto* groups = stored.array();
    // A single entry that is not a dictionary drops all the groups and leaves only the target
    // section.
    if (!groups || !std::ranges::all_of(*groups, [](auto& group) { return group.isDictionary(); }))
        return sections;
    std::shared_ptr<platform::View> firstHeader = CellNibs::instantiate("ListConfigurationCollectionHeaderView");
    for (std::size_t index = 0; index < groups->size(); ++index) {
        auto& group = *(*groups)[index].dictionary();
        auto items = textList(platform::find(group, "items"));
        // Skipping does not renumber: index remains the position in the stored array, which the
        // write callback depends on.
        if (!items)
            continue;
        auto header = localizedString(rowString(group, "title"));
        // The one header view goes to the first group that is shown, and later ones get a plain
        // text header. If group 0 is skipped, group 1 receives the view and group 2 the text.
        std::shared_ptr<platform::View> headerView = std::exchange(firstHeader, nullptr);
        if (auto* label = headerView ? dynamic_cast<platform::Label*>(headerView->viewWithTag(kGroupHeaderLabelTag)) : nullptr)
            label->setText(platform::uppercased(header));
        auto* templateText = platform::find(group, "template");
        std::optional<std::string> tagTemplate
            = templateText && templateText->isString() ? std::optional(*templateText->string()) : std::nullopt;
        auto cell = TagListCell::make(std::move(*items), std::move(tagTemplate), false,
            [source, index, weakScreen](const std::vector<std::string>& names) {
                auto screen = weakScreen.lock();
                if (!screen || !screen->user())
                    return;
                auto& settings = screen->user()->settings();
                // Read again at each change, since all groups share one stored array. After an
                // edit to group 0, writing group 2 from the array read at build time would undo
                // that edit.
                auto current = settings.valueForKey(source);
                auto* all = current.array();
                if (!all || index >= all->size() || !(*all)[index].isDictionary())
                    return;
                auto changed = *all;
                auto group = *changed[index].dictionary();
                // An emptied group loses "items" altogether, so the next build of the sections
                // skips it.
                if (names.empty())
                    group.erase("items");
                else
                    group.insert_or_assign("items", platform::Array(names.begin(), names.end()));
                changed[index] = std::move(group);
                settings.setValue(std::move(changed), source);
            });
        // The fields are initialized in order, so headerView is tested here before the next field
        // moves it away.
        sections.push_back({ .header = headerView ? std::nullopt : std::optional(header),
            .headerView = std::move(headerView),
            .footer = localizedString(rowString(group, "info")),
            .cells = { std::move(cell) } });
    }
    return sections;
}

} // namespace vu

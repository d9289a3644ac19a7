/*
 * Lists the user's switched-on modules as rows that run a module or open its settings. Each row is
 * tied to the module's index in the user's module collection, not to its place on screen, and
 * running, editing and replacing all go by that index. The grouping is a stored user setting: the
 * toggle flips it and reloads the sections, which read it again. Handlers hold the screen weakly
 * and do nothing once it is gone.
 */
#include "screens/siterules/ModulesViewController.h"

#include "ui/editors/CollectionDetailViewController.h"
#include "ui/editors/ControllerCell.h"
#include "foundation/locale/LocalizedString.h"
#include "platform/ui/BarButtonItem.h"
#include "platform/ui/Button.h"
#include "platform/ui/Font.h"
#include "platform/ui/Image.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/NavigationItem.h"
#include "models/siterules/ModuleScript.h"
#include "foundation/rules/ModuleTypes.h"
#include "models/siterules/ModulesManager.h"
#include "ui/controls/ImageRoutines.h"
#include "users/DictionaryReaders.h"
#include "users/Settings.h"
#include "users/User.h"

#include <algorithm>
#include <cmath>
#include <numeric>

namespace vu {

namespace {

    constexpr platform::Size kModuleIconSize { 30, 25 };

    // A module without an "enabled" entry counts as switched off.
    bool isModuleSwitchedOn(const platform::Dictionary& module)
    {
        auto* enabled = platform::find(module, "enabled");
        return enabled && ModuleScript::isSwitchedOn(*enabled);
    }

    // One switched-on setting of the autorun type is enough, whatever its key. Entries that are
    // not dictionaries and autorun settings without a value are passed over.
    bool runsAutomatically(const platform::Dictionary& module)
    {
        auto* settings = platform::find(module, "settings");
        if (!settings || !settings->dictionary())
            return false;
        return std::ranges::any_of(*settings->dictionary(), [](auto& entry) {
            auto* setting = entry.second.dictionary();
            if (!setting || moduleSettingTypeFromRawValue(intValueForKey("type", *setting, 0)) != ModuleSettingType::autorun)
                return false;
            auto* value = platform::find(*setting, "value");
            return value && ModuleScript::isSwitchedOn(*value);
        });
    }

    // Null when the module has no icon, when the entry is not binary data or when the data cannot
    // be read as an image; the row is then made without a picture.
    std::shared_ptr<platform::Image> moduleIcon(const platform::Dictionary& module)
    {
        auto* bytes = platform::find(module, "icon");
        if (!bytes || !bytes->data())
            return nullptr;
        auto image = platform::Image::fromData(*bytes->data());
        if (!image || !*image)
            return nullptr;
        return scaledImage(*image, kModuleIconSize, std::nullopt, false, true);
    }

} // namespace

ModulesViewController::ModulesViewController(User& user, RunModuleHandler handler)
    : TableViewController(platform::TableViewStyle::Plain)
    , m_runModuleHandler(std::move(handler))
{
    setUser(&user);
    // A title that is already set is kept.
    if (!navigationItem().title())
        navigationItem().setTitle(localizedString("Modules"));
    setStandardNavigationBarAppearance(true);
    setSupportsSearch(true);
    setOptimalPreferredWidth(380);
}

std::optional<TableViewController::BarItems> ModulesViewController::rightBarItems()
{
    // The button's handler holds the screen weakly, so that screen and button do not keep each
    // other alive.
    std::weak_ptr<platform::Responder> weak = weak_from_this();
    auto image = firstAvailableImage({ "list.bullet" });
    return BarItems { platform::BarButtonItem::make(std::nullopt, std::move(image), platform::BarButtonItem::Style::Plain,
        "modeAction:", [weak](platform::BarButtonItem&) {
            if (auto self = std::static_pointer_cast<ModulesViewController>(weak.lock()))
                self->toggleOrder();
        }) };
}

void ModulesViewController::buildSections()
{
    auto* owner = user();
    if (!owner)
        return;
    auto& modules = owner->modules();
    bool byCategory = owner->settings().boolForKey("moduleOrderByCategory", false);
    // A vector instead of a map keeps the groups in the order in which their categories first
    // appear. Categories A, B, A at indexes 0, 1, 2 give A with 0 and 2, then B with 1.
    std::vector<std::pair<std::optional<std::string>, std::vector<int>>> groups;
    if (byCategory) {
        for (int index = 0; index < modules.count(); ++index) {
            auto module = modules.item(index);
            auto* category = module ? platform::find(*module, "category") : nullptr;
            // In this order a module without an integer category, or with a category that has no
            // name, gets no row at all, although the plain list would show it.
            if (!module || !boolValueForKey("enabled", *module, false) || !category || !category->isInteger())
                continue;
            auto name = moduleCategoryName(static_cast<int>(category->integerValue()));
            if (!name)
                continue;
            auto title = localizedString(*name);
            // Groups are matched by their translated title, so two categories with the same
            // translation share one section.
            auto group = std::ranges::find(groups, std::optional(title), &decltype(groups)::value_type::first);
            if (group == groups.end())
                groups.push_back({ title, { index } });
            else
                group->second.push_back(index);
        }
    } else {
        // The plain list starts from every index in one section without a title; switched-off
        // modules are dropped in the row loop below.
        std::vector<int> all(static_cast<std::size_t>(modules.count()));
        std::iota(all.begin(), all.end(), 0);
        groups.push_back({ std::nullopt, std::move(all) });
    }

    bool canConfigure = owner->canConfigureModules();
    // The button grows with the user's text size: a body font of 17 points gives 17 * 2.59 =
    // 44.03, rounded down to 44, and 44 / 1.6 = 27.5 for each side.
    auto side = std::floor(platform::Font::preferredFont(platform::Font::TextStyle::Body).pointSize * 2.59) / 1.6;
    std::weak_ptr<platform::Responder> weak = weak_from_this();
    auto self = [weak] { return std::static_pointer_cast<ModulesViewController>(weak.lock()); };
    for (auto& [title, indexes] : groups) {
        int section = addSection(title);
        for (int index : indexes) {
            auto module = modules.item(index);
            // Skipping here leaves the indexes of the other modules untouched, so a row's number
            // and its module index can differ.
            if (!module || !isModuleSwitchedOn(*module))
                continue;
            auto detail = runsAutomatically(*module) ? std::optional("(" + localizedString("Autorun") + ")") : std::nullopt;
            auto cell = ControllerCell::make(ModulesManager::displayTitle(*module), moduleIcon(*module), std::move(detail),
                [self, index] {
                    if (auto screen = self())
                        screen->runModuleAt(index);
                });
            cell->setAccessoryType(platform::TableViewCellAccessoryType::None);
            if (canConfigure) {
                auto button = std::make_shared<platform::Button>();
                // The tag carries the module index to showModuleSettings, since the handler
                // receives only the button.
                button->setTag(index);
                button->setFrame({ { 0, 0 }, { side, side } });
                button->setImage(firstAvailableImage({ "slider.horizontal.2.square", "gearshape.circle", "slider.horizontal.3" }));
                button->addAction(platform::kControlEventTouchUpInside, [self](platform::Control& sender) {
                    if (auto screen = self())
                        screen->showModuleSettings(sender.tag());
                });
                cell->setAccessoryView(button);
            }
            addCell(cell, section);
        }
    }
}

// When no script can be built, the screen stays open and the handler is not called.
void ModulesViewController::runModuleAt(int index)
{
    auto* owner = user();
    auto script = owner ? owner->modules().moduleScript(index, false) : std::nullopt;
    if (!script)
        return;
    // The closure owns a copy of the handler and the script itself, so it needs nothing from this
    // screen when it runs after the closing.
    dismiss(true, [handler = m_runModuleHandler, script = std::move(*script)] {
        if (handler)
            handler(script.source, script.domains);
    });
}

void ModulesViewController::toggleOrder()
{
    auto* owner = user();
    if (!owner)
        return;
    auto& settings = owner->settings();
    // The default has to be the same as in buildSections. With the setting absent both read false,
    // so the first toggle stores true and groups by category.
    settings.setValue(platform::Value(!settings.boolForKey("moduleOrderByCategory", false)), "moduleOrderByCategory");
    reloadSections();
}

void ModulesViewController::showModuleSettings(int index)
{
    auto* owner = user();
    // The editor is pushed, not presented, so a navigation controller is required; without one, or
    // with an index out of range, nothing happens.
    if (!owner || index < 0 || index >= owner->modules().count() || !navigationController())
        return;
    auto module = owner->modules().item(index);
    auto editor = std::make_shared<CollectionDetailViewController>(owner, "ModuleConfigSettings", module.value_or(platform::Dictionary {}),
        nullptr, std::nullopt, [weakUser = owner->weakUser(), index](const platform::Dictionary& edited) {
            if (auto anchor = weakUser.lock())
                (*anchor)->modules().replaceModule(index, edited);
        });
    navigationController()->pushViewController(editor, true);
}

} // namespace vu

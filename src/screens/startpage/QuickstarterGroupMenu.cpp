/*
 * Builds the menu of a start-page group and carries out the chosen entry.
 * quickstarterGroupMenuEntries makes records whose "id" names the action, the presenting function
 * shows them as popup items, and the chosen record goes to performQuickstarterGroupMenuChoice.
 * Adding, renaming and deleting first ask the user, so their callbacks run later and fetch the
 * store again from the user. Changes to the groups are reported through the completion with true.
 */
#include "screens/startpage/QuickstarterGroupMenu.h"

#include "ui/menus/PopupMenuController.h"
#include "foundation/collections/MoveElement.h"
#include "foundation/locale/LocalizedString.h"
#include "platform/ui/View.h"
#include "platform/ui/ViewController.h"
#include "models/startpage/Quickstarter.h"
#include "ui/controls/AlertController.h"
#include "users/User.h"

namespace vu {

namespace {

    // The numbers travel in the "id" of each record and are cast back when the choice is
    // performed, so they must differ from one another. The fixed underlying type lets an unknown
    // integer be cast too; it then matches no case.
    enum class GroupMenuChoice : std::int64_t { add = 0, rename = 1, visibility = 2, up = 3, down = 4, remove = 5 };

    platform::Dictionary entry(std::string_view titleKey, std::string_view icon, GroupMenuChoice choice)
    {
        return { { "title", platform::Value(localizedString(titleKey)) }, { "icon", platform::Value(icon) },
            { "id", platform::Value(static_cast<std::int64_t>(choice)) } };
    }

    // Runs when the user still exists: prompts may answer after the user logged out.
    template<typename Action> auto whileUserExists(User& user, Action action)
    {
        // The callback holds only the weak anchor, and each call locks it and checks the pointer
        // inside. If the user is gone the action is skipped, and with it any report to the
        // completion.
        return [anchor = user.weakUser(), action = std::move(action)](auto&&... arguments) {
            if (auto owner = anchor.lock(); owner && *owner)
                action(**owner, std::forward<decltype(arguments)>(arguments)...);
        };
    }

} // namespace

// The entries depend on the position of the group. With three groups, and group 0 being the
// default, its menu has add, rename, filters, an empty record and "MoveGroupDown"; moving up and
// deleting are left out.
std::vector<platform::Dictionary> quickstarterGroupMenuEntries(User& user, int groupIndex)
{
    auto& store = user.quickstarter();
    auto count = static_cast<int>(store.items().size());
    std::vector<platform::Dictionary> entries { entry("AddGroup", "plus.circle", GroupMenuChoice::add),
        entry("EditGroupName", "square.and.pencil", GroupMenuChoice::rename),
        entry("ConfigureFilters", "checkmark.shield", GroupMenuChoice::visibility) };
    if (count >= 2) {
        // The empty record separates the blocks. It takes up a row like the others, so rows and
        // records keep the same numbering, and having no "id" it would be reported as no change.
        entries.emplace_back();
        if (groupIndex > 0)
            entries.push_back(entry("MoveGroupUp", "arrow.up", GroupMenuChoice::up));
        if (groupIndex < count - 1)
            entries.push_back(entry("MoveGroupDown", "arrow.down", GroupMenuChoice::down));
    }
    // The default group gets no delete entry.
    if (groupIndex != store.defaultIndex()) {
        entries.emplace_back();
        entries.push_back(entry("DeleteGroup", "trash", GroupMenuChoice::remove));
    }
    return entries;
}

void presentQuickstarterGroupMenu(User& user, int groupIndex, std::shared_ptr<platform::View> anchor, double x, double y,
    bool anchorAtView, platform::ViewController& presenter, GroupMenuCompletion completion)
{
    auto entries = quickstarterGroupMenuEntries(user, groupIndex);
    std::vector<PopupItem> items;
    for (const auto& record : entries)
        items.push_back(PopupItem::fromDictionary(record));
    auto weakPresenter = std::weak_ptr<platform::Responder>(presenter.weak_from_this());
    // The callback keeps its own copy of the records, so the row refers to the menu as it was
    // shown even if the groups have changed since. It holds the presenter weakly, and when the
    // presenter is gone or the row lies outside the records it returns without calling the
    // completion.
    PopupMenuController::present(std::move(items), std::nullopt, std::nullopt, std::nullopt, anchor,
        platform::Point { x, y }, presenter, -1,
        whileUserExists(user, [entries, weakPresenter, groupIndex, anchor, x, y, anchorAtView, completion](User& owner, int row, std::optional<int>) {
            auto presenter = std::dynamic_pointer_cast<platform::ViewController>(weakPresenter.lock());
            if (!presenter || row < 0 || row >= std::ssize(entries))
                return;
            performQuickstarterGroupMenuChoice(
                entries[static_cast<std::size_t>(row)], *presenter, owner, groupIndex, completion, anchor, x, y, anchorAtView);
        }));
}

void performQuickstarterGroupMenuChoice(const platform::Dictionary& chosen, platform::ViewController& presenter, User& user,
    int groupIndex, GroupMenuCompletion completion, std::shared_ptr<platform::View> anchor, double x, double y, bool anchorAtView)
{
    // Wraps the completion, which may be empty, so that the branches and the later callbacks can
    // report without testing it.
    auto report = [completion](bool changed) {
        if (completion)
            completion(changed);
    };
    auto* id = platform::find(chosen, "id");
    if (!id || !id->isInteger())
        return report(false);
    auto& store = user.quickstarter();
    auto group = store.groupAt(groupIndex);
    switch (static_cast<GroupMenuChoice>(id->integerValue())) {
    case GroupMenuChoice::add:
        AlertController::askForText(localizedString("GroupName"), localizedString("NameOfGroup"), std::string(), false, true,
            &presenter, whileUserExists(user, [groupIndex, report](User& owner, bool ok, std::optional<std::string> text) {
                // Cancelling this prompt reports nothing, and neither does cancelling the rename
                // prompt.
                if (!ok || !text)
                    return;
                auto& store = owner.quickstarter();
                store.addGroup(std::move(*text), std::nullopt);
                // addGroup puts the new group at the end, and this moves it to the index of the
                // chosen one. With three groups and index 1 it goes from 3 to 1, and the chosen
                // group becomes number 2.
                moveElement(store.mutableItems(), static_cast<int>(store.items().size()) - 1, groupIndex);
                // The order was changed directly in the item list, so the store has to be told
                // that it needs saving.
                store.setNeedsSave(true, false);
                report(true);
            }));
        return;
    case GroupMenuChoice::rename: {
        if (!group)
            return;
        auto title = std::string(recordText(*group, "title"));
        AlertController::askForText(localizedString("GroupName"), localizedString("NameOfGroup"), title, false, true,
            &presenter, whileUserExists(user, [groupIndex, report](User& owner, bool ok, std::optional<std::string> text) {
                auto& store = owner.quickstarter();
                // The group is looked up again because the list may have changed while the prompt
                // was open; if the index no longer has a group, nothing is renamed.
                auto group = store.groupAt(groupIndex);
                if (!ok || !text || !group)
                    return;
                group->insert_or_assign("title", platform::Value(std::move(*text)));
                store.replaceGroup(std::move(*group), groupIndex, true);
                report(true);
            }));
        return;
    }
    // The filter screen is not given the completion, so this choice reports nothing from here.
    case GroupMenuChoice::visibility:
        presentQuickstarterGroupFilters(user, groupIndex, anchor, x, y, anchorAtView, presenter);
        return;
    case GroupMenuChoice::up:
    case GroupMenuChoice::down: {
        // Up gives the index before and down the one after. For group 0, up would give -1, which
        // the range check below turns away.
        auto target = groupIndex + (id->integerValue() == static_cast<std::int64_t>(GroupMenuChoice::up) ? -1 : 1);
        // A stale index from the page moves nothing.
        if (!group || target < 0 || target >= std::ssize(store.items()))
            return report(false);
        moveElement(store.mutableItems(), groupIndex, target);
        store.setNeedsSave(true, false);
        return report(true);
    }
    case GroupMenuChoice::remove:
        AlertController::choose(localizedString("Delete"), localizedString("DeleteDataDescription"),
            { localizedString("DeleteDontKeep"), localizedString("DeleteAndKeep") }, true, &presenter,
            whileUserExists(user, [groupIndex, report](User& owner, std::optional<int> choice) {
                // Unlike the text prompts, closing this question without a choice reports false.
                // Otherwise the choice is the position in the button list: 0 is "DeleteDontKeep"
                // and 1 is "DeleteAndKeep", which passes true to removeGroup.
                if (!choice)
                    return report(false);
                owner.quickstarter().removeGroup(groupIndex, *choice == 1);
                report(true);
            }));
        return;
    }
    // Every case above returns, so only an integer "id" that matches no choice gets here.
    report(false);
}

} // namespace vu

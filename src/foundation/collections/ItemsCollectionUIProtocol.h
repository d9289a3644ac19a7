#pragma once

#include "platform/foundation/Value.h"
#include "platform/ui/PopoverSource.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace platform {
class View;
class ViewController;
}

namespace vu {

class CollectionCell;

// What the generic collection editor and the item editor ask of any collection. Indexes
// are positions as count() and item() present them.
class ItemsCollectionUIProtocol {
public:
    using AddActionCompletion = std::function<void(std::optional<int> addedIndex)>;

    virtual ~ItemsCollectionUIProtocol() = default;

    virtual int count() const = 0;
    virtual std::optional<platform::Dictionary> item(int index) const = 0;
    virtual void moveItem(int from, int to) = 0;
    virtual void removeItem(int index) = 0;
    virtual void replaceItem(int index, const platform::Dictionary&, bool notifyRemoval, bool backup) = 0;
    std::vector<platform::Dictionary> addActions() const { return addActions(std::nullopt, std::nullopt); }
    virtual std::vector<platform::Dictionary> addActions(
        std::optional<std::string_view> key, std::optional<int> index) const = 0;
    virtual void performAddAction(std::optional<int> index, const platform::Dictionary& action, AddActionCompletion) = 0;
    // The form the editors call: with what was tapped (the control, or the add bar button) and the
    // screen that presents the collection's own prompts. A collection that asks nothing answers
    // through the short form.
    virtual void performAddAction(std::optional<int> index, const platform::Dictionary& action,
        const platform::PopoverSource& /* sender */,
        platform::ViewController* /* presenter */, AddActionCompletion completion)
    {
        performAddAction(index, action, std::move(completion));
    }
    // The row of an item in the collection editor; nothing for the editor's plain cell.
    virtual std::shared_ptr<CollectionCell> makeCell(const platform::Dictionary& item, int row) = 0;
    virtual std::optional<std::string> footerText(std::string_view key, std::optional<int> index) const = 0;
    virtual bool allowsAdding() const = 0;
    virtual bool allowsEditing() const = 0;
    virtual bool allowsDeleting() const = 0;
    virtual bool allowsReordering() const = 0;
    virtual bool isSingleChoice() const = 0;
    virtual bool showsEnabledSwitch() const = 0;
    virtual void setEnabled(int index, bool all, bool enabled) = 0;
    virtual std::optional<std::string> title() const = 0;
    virtual std::optional<std::string> itemsDescription() const = 0;
    // Why a stored item cannot act as it says (a filter pattern the engine refuses): the editor
    // says so when the item is saved. Nothing for an item that works.
    virtual std::optional<std::string> itemProblem(const platform::Dictionary&) const { return std::nullopt; }
};

} // namespace vu

#pragma once

#include "platform/ui/TableViewCell.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace platform {
class Label;
}

namespace vu {

class TableViewController;

// The base of every row of the list and settings screens. A screen keeps its rows as cells of
// this kind in its sections; it reads the row flags, calls the hooks when the user taps a row,
// chooses it with the keyboard or searches the list, and releases the closures before it drops
// the cells. Concrete cells come from their class's `make` factory, which instantiates the
// interface description of the class's name (loadFromNib) and fills its outlets.
class TableViewCell : public platform::TableViewCell {
public:
    using DeleteHandler = std::function<void()>;

    TableViewCell();

    // Outlet: the row's title label.
    platform::Label* label() const { return m_label.lock().get(); }
    void setLabel(const std::shared_ptr<platform::Label>& label) { m_label = label; }
    // A free identifier of the row; the framework neither sets nor reads it.
    const std::optional<std::string>& key() const { return m_key; }
    void setKey(std::optional<std::string> key) { m_key = std::move(key); }
    // With a handler the user can delete the row; the screen runs it when the row is deleted.
    const DeleteHandler& deleteHandler() const { return m_deleteHandler; }
    void setDeleteHandler(DeleteHandler handler) { m_deleteHandler = std::move(handler); }
    // The row may be reordered where its section does not declare movability itself.
    bool isMovable() const { return m_isMovable; }
    void setMovable(bool movable) { m_isMovable = movable; }
    // The cell has an editing mode of its own; it lets the user add entries while editing.
    bool hasEditMode() const { return m_hasEditMode; }
    void setHasEditMode(bool has) { m_hasEditMode = has; }
    bool hasAddMode() const { return m_hasAddMode; }
    void setHasAddMode(bool has) { m_hasAddMode = has; }
    bool isEditMode() const { return m_isEditMode; }
    virtual void setEditMode(bool editMode) { m_isEditMode = editMode; }

    // Drops every closure the cell holds, so that it no longer keeps its screen alive.
    virtual void releaseHandlers();
    // The row was tapped; `editing` is true while the screen edits and shows its edit button.
    virtual void select(TableViewController&, bool editing);
    // The row was chosen with the keyboard; the same as a tap unless a cell says otherwise.
    virtual void keyboardSelect(TableViewController&, bool editing);
    // Whether the row shows the text (already lower case): a label, text field or text view of
    // the content view holds it.
    virtual bool matchesSearch(std::string_view text) const;

    // Whether the row is a separator line between groups of rows (the separator cell says so):
    // list screens give it 1 point, never pass taps to it and never move it.
    virtual bool isSeparator() const { return false; }

    // Marks the row as one that opens a popup menu.
    void showPopupIndicator();

    // The first top-level object of the named interface description when it is a cell.
    static std::shared_ptr<TableViewCell> loadFromNib(std::string_view name);
    // Shares the width of a row between a title and a detail label by how much each needs.
    static void balanceLabelWidths(platform::Label* title, platform::Label* detail);

    // The separator starts where the row's first text does.
    void layoutSubviews() override;

private:
    std::weak_ptr<platform::Label> m_label;
    std::optional<std::string> m_key;
    DeleteHandler m_deleteHandler;
    bool m_isMovable { false };
    bool m_hasEditMode { false };
    bool m_hasAddMode { false };
    bool m_isEditMode { false };
};

} // namespace vu

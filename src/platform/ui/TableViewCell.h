#pragma once

#include "platform/ui/Button.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/View.h"

#include <string>

namespace platform {

enum class TableViewCellStyle { Default, Value1, Value2, Subtitle };
enum class TableViewCellAccessoryType { None, DisclosureIndicator, DetailDisclosureButton, Checkmark, DetailButton };
enum class TableViewCellEditingStyle { None, Delete, Insert };
enum class TableViewCellSelectionStyle { None, Blue, Gray, Default };

// A row of a table view. Its content goes into contentView(); the standard labels and image
// view are made on first use.
class TableViewCell : public View {
public:
    explicit TableViewCell(TableViewCellStyle = TableViewCellStyle::Default, std::string reuseIdentifier = {});

    TableViewCellStyle style() const { return m_style; }
    const std::string& reuseIdentifier() const { return m_reuseIdentifier; }
    View& contentView() { return *m_contentView; }
    const View& contentView() const { return *m_contentView; }
    Label& textLabel();
    // Nothing for the default style, which has no detail text.
    Label* detailTextLabel();
    ImageView& imageView();

    TableViewCellAccessoryType accessoryType() const { return m_accessoryType; }
    void setAccessoryType(TableViewCellAccessoryType);
    const std::shared_ptr<View>& accessoryView() const { return m_accessoryView; }
    // What shows the accessory type (a chevron, a check mark, an info button) where no accessory
    // view of the cell's own stands; nothing for no type.
    ImageView* standardAccessoryView() const { return m_standardAccessory.get(); }
    void setAccessoryView(std::shared_ptr<View>);
    TableViewCellAccessoryType editingAccessoryType() const { return m_editingAccessoryType; }
    void setEditingAccessoryType(TableViewCellAccessoryType type) { m_editingAccessoryType = type; }
    TableViewCellSelectionStyle selectionStyle() const { return m_selectionStyle; }
    void setSelectionStyle(TableViewCellSelectionStyle style) { m_selectionStyle = style; }
    EdgeInsets separatorInset() const { return m_separatorInset; }
    void setSeparatorInset(EdgeInsets insets) { m_separatorInset = insets; }
    int indentationLevel() const { return m_indentationLevel; }
    void setIndentationLevel(int level) { m_indentationLevel = level; }

    bool isSelected() const { return m_selected; }
    virtual void setSelected(bool selected, bool animated = false);
    bool isHighlighted() const { return m_highlighted; }
    virtual void setHighlighted(bool highlighted, bool animated = false);
    bool isEditing() const { return m_editing; }
    virtual void setEditing(bool editing, bool animated = false);
    // Whether the content moves right, making room for the editing control, while editing.
    bool shouldIndentWhileEditing() const { return m_shouldIndentWhileEditing; }
    void setShouldIndentWhileEditing(bool);
    // How the row takes part in its table's editing; its table sets it with the editing state.
    TableViewCellEditingStyle editingStyle() const { return m_editingStyle; }
    void setEditingStyle(TableViewCellEditingStyle);
    // The delete mark before the content while the row is edited with the delete style: a click
    // deletes the row as its table's swipe does. Nothing at other times.
    Button* editingControl() const { return m_editingControl && !m_editingControl->isHidden() ? m_editingControl.get() : nullptr; }

    // Called before a reused cell is handed out again.
    virtual void prepareForReuse() { }

    void layoutSubviews() override;
    // A row's own content sets its fitted height.
    const View* fillingContentView() const override { return m_contentView.get(); }

private:
    // The accessory type's mark shows where it has a symbol and the cell no accessory view of its own.
    void showStandardAccessoryUnlessOwnView();
    void updateEditingControl();
    void deleteFromTable();

    TableViewCellStyle m_style;
    std::string m_reuseIdentifier;
    std::shared_ptr<View> m_contentView;
    std::shared_ptr<Label> m_textLabel;
    std::shared_ptr<Label> m_detailTextLabel;
    std::shared_ptr<ImageView> m_imageView;
    TableViewCellAccessoryType m_accessoryType { TableViewCellAccessoryType::None };
    std::shared_ptr<View> m_accessoryView;
    std::shared_ptr<ImageView> m_standardAccessory;
    std::shared_ptr<Button> m_editingControl;
    TableViewCellEditingStyle m_editingStyle { TableViewCellEditingStyle::None };
    TableViewCellAccessoryType m_editingAccessoryType { TableViewCellAccessoryType::None };
    TableViewCellSelectionStyle m_selectionStyle { TableViewCellSelectionStyle::Default };
    EdgeInsets m_separatorInset { 0, 16, 0, 0 };
    int m_indentationLevel { 0 };
    bool m_selected { false };
    bool m_highlighted { false };
    bool m_editing { false };
    bool m_shouldIndentWhileEditing { true };
};

} // namespace platform

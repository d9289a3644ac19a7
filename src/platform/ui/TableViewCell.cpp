/*
 * Builds a table row from a content view, an accessory at the trailing edge and a delete control
 * at the leading edge. The accessors and setters change state and make subviews on first use;
 * layoutSubviews() turns that state into frames. The accessory and the delete control are siblings
 * of the content view, while the labels and the image live inside it and move with it. A click on
 * the delete control climbs to the enclosing table, which carries out the deletion.
 */
#include "platform/ui/TableViewCell.h"

#include "platform/ui/TableView.h"

namespace platform {

namespace {
constexpr double kAccessoryWidth = 34;
// The room of the editing control (a delete mark) before an editing row's content.
constexpr double kEditingIndent = 38;

// The symbol that stands for an accessory type, and its colour: a check mark in the tint, the
// other marks grey.
std::shared_ptr<Image> accessorySymbol(TableViewCellAccessoryType type)
{
    switch (type) {
    case TableViewCellAccessoryType::None:
        return nullptr;
    case TableViewCellAccessoryType::DisclosureIndicator:
        return Image::systemImage("chevron.right");
    case TableViewCellAccessoryType::Checkmark:
        return Image::systemImage("checkmark");
    case TableViewCellAccessoryType::DetailDisclosureButton:
    case TableViewCellAccessoryType::DetailButton:
        return Image::systemImage("info.circle");
    }
    return nullptr;
}
}

TableViewCell::TableViewCell(TableViewCellStyle style, std::string reuseIdentifier)
    : m_style(style)
    , m_reuseIdentifier(std::move(reuseIdentifier))
    , m_contentView(std::make_shared<View>())
{
    addSubview(m_contentView);
}

Label& TableViewCell::textLabel()
{
    if (!m_textLabel) {
        m_textLabel = std::make_shared<Label>();
        contentView().addSubview(m_textLabel);
    }
    return *m_textLabel;
}

Label* TableViewCell::detailTextLabel()
{
    if (m_style == TableViewCellStyle::Default)
        return nullptr;
    if (!m_detailTextLabel) {
        m_detailTextLabel = std::make_shared<Label>();
        m_detailTextLabel->setTextColor(Color::secondaryLabel());
        contentView().addSubview(m_detailTextLabel);
    }
    return m_detailTextLabel.get();
}

ImageView& TableViewCell::imageView()
{
    if (!m_imageView) {
        m_imageView = std::make_shared<ImageView>();
        // Index 0 puts the image behind the labels, whichever of them was made first.
        contentView().insertSubview(m_imageView, 0);
    }
    return *m_imageView;
}

void TableViewCell::setAccessoryType(TableViewCellAccessoryType type)
{
    m_accessoryType = type;
    auto symbol = accessorySymbol(type);
    // The mark's view is made for the first type that has a symbol and then kept: going back to
    // None gives it a null image, which hides it.
    if (symbol && !m_standardAccessory) {
        m_standardAccessory = std::make_shared<ImageView>();
        addSubview(m_standardAccessory);
    }
    if (m_standardAccessory) {
        m_standardAccessory->setImage(symbol);
        showStandardAccessoryUnlessOwnView();
        if (type != TableViewCellAccessoryType::Checkmark)
            m_standardAccessory->setTintColor(Color::tertiaryLabel());
        else
            m_standardAccessory->setTintColor(std::nullopt);
    }
    setNeedsLayout();
    notifyChange(kViewChangeValue);
}

void TableViewCell::setAccessoryView(std::shared_ptr<View> view)
{
    // The old view leaves the cell before its pointer is replaced. Passing null brings the
    // standard mark back if the accessory type has one.
    if (m_accessoryView)
        m_accessoryView->removeFromSuperview();
    m_accessoryView = std::move(view);
    if (m_accessoryView)
        addSubview(m_accessoryView);
    if (m_standardAccessory)
        showStandardAccessoryUnlessOwnView();
    setNeedsLayout();
}

// Needs m_standardAccessory to exist, so both callers check it first.
void TableViewCell::showStandardAccessoryUnlessOwnView()
{
    m_standardAccessory->setHidden(m_accessoryView || !m_standardAccessory->image());
}

void TableViewCell::setSelected(bool selected, bool)
{
    m_selected = selected;
    notifyChange(kViewChangeSelected);
}

void TableViewCell::setHighlighted(bool highlighted, bool)
{
    m_highlighted = highlighted;
    notifyChange(kViewChangeSelected);
}

void TableViewCell::setEditing(bool editing, bool)
{
    m_editing = editing;
    updateEditingControl();
    setNeedsLayout();
}

void TableViewCell::setEditingStyle(TableViewCellEditingStyle style)
{
    m_editingStyle = style;
    updateEditingControl();
}

// Runs after a change of either the editing state or the style, so the two may be set in any
// order. The control is made once and afterwards only hidden or shown, which keeps its action from
// being added twice.
void TableViewCell::updateEditingControl()
{
    bool shows = m_editing && m_editingStyle == TableViewCellEditingStyle::Delete;
    if (!shows) {
        if (m_editingControl)
            m_editingControl->setHidden(true);
        return;
    }
    if (!m_editingControl) {
        // A system button: its symbol takes the tint.
        m_editingControl = std::make_shared<Button>();
        auto symbol = Image::systemImage("minus.circle.fill");
        m_editingControl->setImage(symbol ? std::move(symbol) : Image::systemImage("minus.circle"));
        m_editingControl->setTintColor(Color::systemRed());
        // The cell owns the button and the button its action, so a strong pointer here would keep
        // the cell alive for good. The locked pointer holds the cell while the table deletes its
        // row.
        std::weak_ptr<Responder> weakCell = weak_from_this();
        m_editingControl->addAction(kControlEventTouchUpInside, [weakCell](Control&) {
            if (auto cell = std::static_pointer_cast<TableViewCell>(weakCell.lock()))
                cell->deleteFromTable();
        });
        addSubview(m_editingControl);
    }
    m_editingControl->setHidden(false);
    setNeedsLayout();
}

// Stops at the nearest table, so a row of a nested table is not deleted from the outer one. The
// index path is looked up at the click, since rows may have moved after the control was made;
// without one nothing happens.
void TableViewCell::deleteFromTable()
{
    for (auto* view = superview(); view; view = view->superview()) {
        auto* table = dynamic_cast<TableView*>(view);
        if (!table)
            continue;
        if (auto indexPath = table->indexPathForCell(*this))
            table->userDeleteRow(*indexPath);
        return;
    }
}

void TableViewCell::setShouldIndentWhileEditing(bool indents)
{
    if (indents == m_shouldIndentWhileEditing)
        return;
    m_shouldIndentWhileEditing = indents;
    setNeedsLayout();
}

void TableViewCell::layoutSubviews()
{
    auto bounds = this->bounds();
    bool hasAccessory = m_accessoryView || m_accessoryType != TableViewCellAccessoryType::None;
    double trailing = hasAccessory ? kAccessoryWidth : 0;
    double leading = m_editing && m_shouldIndentWhileEditing ? kEditingIndent : 0;
    // In a cell 320 wide, edited with the indent and with an accessory, the content starts at 38
    // and is 320 - 38 - 34 = 248 wide. The max keeps a very narrow cell from a negative width.
    m_contentView->setFrame({ { leading, 0 }, { std::max(0.0, bounds.width() - leading - trailing), bounds.height() } });
    if (m_editingControl && !m_editingControl->isHidden()) {
        auto size = m_editingControl->intrinsicContentSize();
        Size shown { size.width >= 0 ? size.width : 24, size.height >= 0 ? size.height : 24 };
        // Without the indent, leading is 0 and the control lies over the start of the content.
        // With it, a control 24 wide stands at (38 - 24) / 2 = 7.
        double room = std::max(leading, shown.width);
        m_editingControl->setFrame({ { (room - shown.width) / 2, (bounds.height() - shown.height) / 2 }, shown });
    }
    for (View* accessory : { m_accessoryView.get(), static_cast<View*>(m_standardAccessory.get()) }) {
        if (!accessory || accessory->isHidden())
            continue;
        auto size = accessory->intrinsicContentSize();
        Size shown { size.width >= 0 ? size.width : 24, size.height >= 0 ? size.height : 24 };
        accessory->setFrame({ { bounds.width() - trailing + (trailing - shown.width) / 2, (bounds.height() - shown.height) / 2 }, shown });
    }
    // The standard labels: the title on the left, the detail on the right or below it.
    double x = 16;
    auto content = m_contentView->bounds();
    if (m_imageView && m_imageView->image()) {
        auto size = m_imageView->intrinsicContentSize();
        m_imageView->setFrame({ { x, (content.height() - size.height) / 2 }, size });
        x += size.width + 12;
    }
    double width = std::max(0.0, content.width() - x - 16);
    // At a content height of 44 the title takes 4 to 22 and the detail 22 to 40.
    if (m_textLabel && m_detailTextLabel && m_style == TableViewCellStyle::Subtitle) {
        m_textLabel->setFrame({ { x, 4 }, { width, content.height() / 2 - 4 } });
        m_detailTextLabel->setFrame({ { x, content.height() / 2 }, { width, content.height() / 2 - 4 } });
    } else if (m_textLabel && m_detailTextLabel) {
        // The detail keeps its full width and the title gets the rest less a gap of 8: with
        // content 320 wide, no image and a detail of 60, the title spans 16 to 236 and the detail
        // 244 to 304.
        auto detail = m_detailTextLabel->intrinsicContentSize().width;
        m_textLabel->setFrame({ { x, 0 }, { std::max(0.0, width - detail - 8), content.height() } });
        m_detailTextLabel->setFrame({ { content.width() - 16 - detail, 0 }, { detail, content.height() } });
    } else if (m_textLabel)
        m_textLabel->setFrame({ { x, 0 }, { width, content.height() } });
    View::layoutSubviews();
}

} // namespace platform

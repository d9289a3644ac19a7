/*
 * Builds a cell around a text view with a fixed but adjustable height and hands the entered text
 * to a handler. make() loads the nib, sets the text, the input settings and the handler, and
 * becomes the text view's delegate; from then on textViewDidEndEditing does the reporting. The
 * accessory kind chosen in make() decides whether line breaks survive in the reported text.
 */
#include "ui/tables/TextViewCell.h"

#include "ui/controls/TextField.h"
#include "ui/tables/CellNibs.h"
#include "ui/tables/CellViews.h"

#include <algorithm>

namespace vu {

namespace {

using platform::LayoutAttribute;

[[maybe_unused]] const bool textViewCellRegistered = registerCellNib<TextViewCell>("TextViewCell");

constexpr double kDefaultHeight = 88;
// The accessory bars whose keys edit text of several lines keep its line breaks.
constexpr int kMultiLineKinds[] { 4, 5 };

} // namespace

std::shared_ptr<platform::View> TextViewCell::instantiateNib()
{
    auto cell = std::make_shared<TextViewCell>();
    auto& content = cell->contentView();
    auto textView = addConstrainedSubview(content, std::make_shared<platform::TextView>());
    pinAttribute(*textView, LayoutAttribute::Left, content.layoutMarginsGuide(), LayoutAttribute::Left);
    pinAttribute(*textView, LayoutAttribute::Right, content.layoutMarginsGuide(), LayoutAttribute::Right);
    pinAttribute(*textView, LayoutAttribute::Top, content.layoutMarginsGuide(), LayoutAttribute::Top);
    pinAttribute(*textView, LayoutAttribute::Bottom, content.layoutMarginsGuide(), LayoutAttribute::Bottom);
    // The height is kept as a constraint of its own so that make() can replace the default through
    // its constant.
    auto height = platform::LayoutConstraint::make(
        *textView, LayoutAttribute::Height, platform::LayoutRelation::Equal, nullptr, LayoutAttribute::NotAnAttribute, 1, kDefaultHeight);
    height->setActive(true);
    cell->m_textView = textView;
    // Both fields are weak: the view tree keeps the text view, and the activated constraint stays
    // with its view.
    cell->m_height = height;
    return cell;
}

std::shared_ptr<TableViewCell> TextViewCell::make(std::optional<std::string> text, std::optional<platform::KeyboardType> keyboardType,
    std::optional<double> height, int accessoryKind, ResultHandler resultHandler)
{
    auto cell = std::dynamic_pointer_cast<TextViewCell>(loadFromNib("TextViewCell"));
    if (!cell)
        return std::make_shared<TableViewCell>();
    auto& textView = *cell->textView();
    textView.setText(text.value_or(""));
    // Without the delegate the end of editing would go unnoticed and nothing would be reported.
    textView.setDelegate(cell.get());
    textView.traits().keyboardType = keyboardType.value_or(platform::KeyboardType::Default);
    if (height)
        cell->height()->setConstant(*height);
    if (accessoryKind >= 0) {
        auto& traits = textView.traits();
        traits.autocapitalizationType = platform::TextAutocapitalizationType::None;
        traits.autocorrectionType = platform::TextAutocorrectionType::No;
        traits.spellCheckingType = platform::TextSpellCheckingType::No;
        traits.returnKeyType = platform::ReturnKeyType::Default;
        installAccessoryBar(textView, accessoryKind);
        // Kinds 4 and 5 set this to true, any other kind to false; a negative kind skips the block
        // and leaves the default, false.
        cell->m_preserveLineBreaks = std::ranges::find(kMultiLineKinds, accessoryKind) != std::end(kMultiLineKinds);
    }
    cell->m_resultHandler = std::move(resultHandler);
    return cell;
}

void TextViewCell::textViewDidEndEditing(platform::TextView& textView)
{
    if (!m_resultHandler)
        return;
    // Works on a copy, so the text view keeps its line breaks on screen while the handler receives
    // "a b" for "a\nb".
    auto text = textView.text();
    if (!m_preserveLineBreaks)
        std::ranges::replace(text, '\n', ' ');
    m_resultHandler(text);
}

// Editing that ends after this call reports nothing, since textViewDidEndEditing returns early
// without a handler.
void TextViewCell::releaseHandlers()
{
    TableViewCell::releaseHandlers();
    m_resultHandler = nullptr;
}

} // namespace vu

/*
 * Builds a table row whose chosen values live in a 64-bit set, and translates between that set, a
 * short summary text and the row list of the check-mark popup. make() fills the cell and writes
 * the summary; select() turns the set bits into marked rows. When the popup reports, the rows are
 * folded back into bits, the summary is rewritten and the handler gets the new flags.
 */
#include "ui/tables/MultiPopupFlagsCell.h"

#include "ui/shell/ResponderLookup.h"
#include "foundation/locale/LocalizedString.h"
#include "platform/foundation/UnicodeText.h"
#include "platform/ui/Label.h"
#include "ui/tables/CellNibs.h"
#include "ui/tables/CellViews.h"
#include "ui/tables/MultiPopupController.h"

namespace vu {

namespace {

[[maybe_unused]] const bool multiPopupFlagsCellRegistered = registerCellNib<MultiPopupFlagsCell>("MultiPopupFlagsCell");

constexpr int kFlagBits = 64;

// The range test must come first, as shifting a 64-bit value by 64 or more is undefined. An index
// from 64 up therefore counts as not chosen.
bool isChosen(std::uint64_t flags, std::size_t index) { return index < kFlagBits && (flags >> index) & 1; }

// The first `count` characters of the text (all when shorter; none below 1).
std::string prefix(std::string_view text, int count)
{
    // Cuts between grapheme clusters rather than bytes, so a letter of several bytes or with a
    // combining accent stays whole.
    auto characters = platform::graphemeClusters(text);
    std::string result;
    for (int index = 0; index < count && index < static_cast<int>(characters.size()); ++index)
        result += characters[index];
    return result;
}

} // namespace

// Walks the texts once and writes one piece for each run of set bits. With Mo, Tu, We, Th, Fr and
// flags 23 (bits 0, 1, 2 and 4), the first run ends at 2 and gives "Mo-We", bit 3 is skipped, and
// bit 4 gives "Fr": "Mo-We,Fr". Bits beyond the last text are ignored, and no set bit gives an
// empty string.
std::string MultiPopupFlagsCell::summary(const std::vector<std::string>& shortTexts, std::uint64_t flags)
{
    std::string text;
    std::size_t index = 0;
    while (index < shortTexts.size()) {
        if (!isChosen(flags, index)) {
            ++index;
            continue;
        }
        auto last = index;
        while (last + 1 < shortTexts.size() && isChosen(flags, last + 1))
            ++last;
        if (!text.empty())
            text += ",";
        text += shortTexts[index];
        // A run of two is written "Mo,Tu", a dash being kept for three or more; a run of one has
        // its text already.
        if (last == index + 1)
            text += "," + shortTexts[last];
        else if (last > index + 1)
            text += "-" + shortTexts[last];
        index = last + 1;
    }
    return text;
}

std::shared_ptr<platform::View> MultiPopupFlagsCell::instantiateNib()
{
    auto cell = std::make_shared<MultiPopupFlagsCell>();
    auto [title, detail] = addTitleAndDetail(*cell);
    pinAttribute(*title, platform::LayoutAttribute::Left, cell->contentView().layoutMarginsGuide(), platform::LayoutAttribute::Left);
    cell->m_detailLabel = detail;
    return cell;
}

std::shared_ptr<TableViewCell> MultiPopupFlagsCell::make(
    std::string title, std::vector<std::string> values, std::uint64_t selectedFlags, int shortSize, ResultHandler resultHandler)
{
    auto cell = std::dynamic_pointer_cast<MultiPopupFlagsCell>(loadFromNib("MultiPopupFlagsCell"));
    if (!cell)
        return std::make_shared<TableViewCell>();
    cell->label()->setText(std::move(title));
    cell->m_values = std::move(values);
    cell->m_shortSize = shortSize;
    cell->m_selectedFlags = selectedFlags;
    // Needs the values, the short size and the flags, so it follows all three assignments.
    cell->updateDetail();
    cell->m_resultHandler = std::move(resultHandler);
    cell->showPopupIndicator();
    return cell;
}

void MultiPopupFlagsCell::updateDetail()
{
    std::vector<std::string> shortTexts;
    for (auto& value : m_values)
        shortTexts.push_back(prefix(localizedString(value), m_shortSize));
    detailLabel()->setText(summary(shortTexts, m_selectedFlags));
}

void MultiPopupFlagsCell::select(TableViewController&, bool)
{
    std::vector<PopupItem> items;
    std::vector<int> marked;
    for (std::size_t index = 0; index < m_values.size(); ++index) {
        items.push_back(PopupItem::titled(localizedString(m_values[index])));
        // Rows enter the list in ascending order, whatever order they were once tapped in.
        if (isChosen(m_selectedFlags, index))
            marked.push_back(static_cast<int>(index));
    }
    auto* presenter = firstViewController(*this);
    if (!presenter)
        return;
    std::weak_ptr<platform::Responder> weakThis = weak_from_this();
    MultiPopupController::present(std::move(items), sharedView(), *presenter, std::move(marked), [weakThis](const std::vector<int>& rows) {
        // The order of the marks is lost here: rows {4, 0} and {0, 4} both give 17 (16 + 1).
        std::uint64_t flags = 0;
        for (int row : rows) {
            // A row outside 0 to 63 has no bit in the set and would make the shift undefined, so
            // it is left out.
            if (row >= 0 && row < kFlagBits)
                flags |= std::uint64_t { 1 } << row;
        }
        auto cell = std::static_pointer_cast<MultiPopupFlagsCell>(weakThis.lock());
        if (!cell)
            return;
        // The cell's own state and text change first, so the handler already finds the new flags
        // in the cell.
        cell->m_selectedFlags = flags;
        cell->updateDetail();
        if (cell->m_resultHandler)
            cell->m_resultHandler(flags);
    });
}

void MultiPopupFlagsCell::releaseHandlers()
{
    TableViewCell::releaseHandlers();
    m_resultHandler = nullptr;
}

} // namespace vu

/*
 * Builds the table row for one certificate field and decides what a tap on it does. The factory
 * fills the two labels and stores the select handler. A tap runs that handler if there is one;
 * otherwise the text of the value label is judged by its shape, and an alert offers to put it on
 * the clipboard.
 */
#include "screens/loading/CertificateCell.h"

#include "ui/shell/ResponderLookup.h"
#include "foundation/locale/LocalizedString.h"
#include "platform/ui/Label.h"
#include "platform/ui/Pasteboard.h"
#include "ui/controls/AlertController.h"
#include "ui/tables/CellViews.h"

namespace vu {

namespace {

    // "0A 1B 2C ...": at least ten pairs, which short fields never reach.
    constexpr std::size_t kLeastCopyableLength = 30;

} // namespace

std::shared_ptr<CertificateCell> CertificateCell::make(std::string title, std::string value, SelectHandler handler)
{
    auto cell = std::make_shared<CertificateCell>();
    auto [titleLabel, detailLabel] = addTitleAndDetail(*cell);
    pinAttribute(*titleLabel, platform::LayoutAttribute::Left, cell->contentView().layoutMarginsGuide(),
        platform::LayoutAttribute::Left);
    titleLabel->setText(std::move(title));
    detailLabel->setText(std::move(value));
    balanceLabelWidths(titleLabel.get(), detailLabel.get());
    cell->m_detail = detailLabel;
    cell->setSelectionStyle(platform::TableViewCellSelectionStyle::None);
    // The accessory has to be chosen before the handler is moved into the cell, because the test
    // reads it.
    cell->setAccessoryType(handler ? platform::TableViewCellAccessoryType::DisclosureIndicator
                                   : platform::TableViewCellAccessoryType::None);
    cell->m_selectHandler = std::move(handler);
    return cell;
}

void CertificateCell::releaseHandlers()
{
    TableViewCell::releaseHandlers();
    m_selectHandler = nullptr;
}

bool CertificateCell::isCopyableValue(std::string_view value)
{
    // The length is tested first so that indexes 2, 5 and 8 exist. Only the three blanks are
    // checked, not the digits: "0A 1B 2C 3D" has them but fails with its 11 characters.
    return value.size() >= kLeastCopyableLength && value[2] == ' ' && value[5] == ' ' && value[8] == ' ';
}

void CertificateCell::select(TableViewController&, bool)
{
    if (m_selectHandler)
        return m_selectHandler();
    auto value = detail() ? detail()->text().value_or("") : std::string();
    if (!isCopyableValue(value))
        return;
    auto title = label() ? label()->text() : std::nullopt;
    AlertController::choose(title, value, { localizedString("CopyClipboard"), localizedString("OK") }, false,
        firstViewController(*this), [value](std::optional<int> choice) {
            // The choice is a position in the button list above, so 0 is the copy button; OK or no
            // choice leaves the clipboard alone.
            if (choice == 0)
                platform::Pasteboard::general().setString(value);
        });
}

} // namespace vu

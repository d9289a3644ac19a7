/*
 * Shows the sections of one certificate as table sections, with a row per value made without a
 * select handler, and tells its owner when the screen has disappeared.
 */
#include "screens/loading/CertificateViewController.h"

#include "foundation/locale/LocalizedString.h"
#include "screens/loading/CertificateCell.h"

namespace vu {

CertificateViewController::CertificateViewController(CertificateSectionList cert, std::string title)
    : TableViewController(platform::TableViewStyle::Grouped)
    , m_cert(std::move(cert))
{
    setTitle(std::move(title));
    setOptimalPreferredWidth(kPreferredWidth);
}

void CertificateViewController::buildSections()
{
    for (auto& section : m_cert) {
        int index = addSection(localizedString(section.title));
        // Identifier labels and algorithm names are no text keys: they come back as they are.
        for (auto& row : section.values)
            addCell(CertificateCell::make(localizedString(row.title), row.value), index);
    }
}

void CertificateViewController::viewDidDisappear(bool animated)
{
    TableViewController::viewDidDisappear(animated);
    // The exchange empties the member before the call, so a second disappearance, even one the
    // handler itself causes, finds nothing to run.
    if (auto handler = std::exchange(m_dismissedHandler, nullptr))
        handler();
}

} // namespace vu

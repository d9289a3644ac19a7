/*
 * Lists a certificate chain with one section per certificate, showing only the name and the two
 * validity dates. The summary values are looked up by row title in the same section lists that the
 * detail screen shows in full. Rows carry the position of their certificate, and a tap uses it to
 * push the detail screen under the same heading as the section.
 */
#include "screens/settings/CertificatesChainViewController.h"

#include "foundation/locale/LocalizedString.h"
#include "screens/loading/CertificateCell.h"
#include "screens/loading/CertificateViewController.h"
#include "platform/ui/NavigationController.h"

#include <algorithm>
#include <array>
#include <optional>
#include <string_view>

namespace vu {

namespace {

    // These are row titles to search for as well as text keys to localize; their order is the
    // order of the rows.
    constexpr std::array<std::string_view, 3> kSummaryFields { "CertCommonName", "CertValidNotBefore", "CertValidNotAfter" };

    constexpr std::string_view kSubjectSection = "CertIssuedTo";

    // Returns a pointer into the section, so it is valid only as long as the certificate list is
    // neither changed nor destroyed. Of several rows with the same title the first wins.
    const std::string* rowValue(const CertificateSection& section, std::string_view key)
    {
        auto row = std::ranges::find(section.values, key, &CertificateRow::title);
        return row == section.values.end() ? nullptr : &row->value;
    }

    // The row of that title in the certificate's subject, else the first among its sections. The
    // issuer's names come before the subject's in a certificate, and a page certificate named
    // after its issuer would be a wrong name.
    const std::string* fieldValue(const CertificateSectionList& certificate, std::string_view key)
    {
        // With a common name under both issuer and subject, the subject's is returned although the
        // issuer's section comes first. A field the subject lacks is found by the second search
        // over all sections.
        auto subject = std::ranges::find(certificate, kSubjectSection, &CertificateSection::title);
        if (subject != certificate.end()) {
            if (auto* value = rowValue(*subject, key))
                return value;
        }
        for (auto& section : certificate) {
            if (auto* value = rowValue(section, key))
                return value;
        }
        return nullptr;
    }

} // namespace

CertificatesChainViewController::CertificatesChainViewController(std::vector<CertificateSectionList> chain)
    : TableViewController(platform::TableViewStyle::Grouped)
    , m_chain(std::move(chain))
{
    setTitle(localizedString("Certificates"));
    setOptimalPreferredWidth(kPreferredWidth);
}

// Names a certificate by its position, testing the first place before the last. A chain of three
// reads page, intermediate, root; a chain of one is the page certificate, not the root.
std::string CertificatesChainViewController::headerText(std::size_t index) const
{
    if (index == 0)
        return localizedString("PageCertificate");
    if (index + 1 == m_chain.size())
        return localizedString("RootCertificate");
    return localizedString("IntermediateCertificate");
}

void CertificatesChainViewController::buildSections()
{
    // The row handlers live in cells this screen owns, so they hold it weakly.
    std::weak_ptr<CertificatesChainViewController> weak
        = std::static_pointer_cast<CertificatesChainViewController>(sharedController());
    for (std::size_t index = 0; index < m_chain.size(); ++index) {
        int section = addSection(headerText(index));
        for (auto key : kSummaryFields) {
            auto* value = fieldValue(m_chain[index], key);
            // A field missing from the certificate leaves out its row; the section header stays
            // even if all three are missing.
            if (!value)
                continue;
            addCell(CertificateCell::make(localizedString(key), *value,
                        [weak, index] {
                            if (auto screen = weak.lock())
                                screen->openCertificate(index);
                        }),
                section);
        }
    }
}

void CertificatesChainViewController::openCertificate(std::size_t index)
{
    auto* navigation = navigationController();
    // Without a navigation controller there is nowhere to push, and the index is checked again
    // before it is used on the chain.
    if (!navigation || index >= m_chain.size())
        return;
    // The detail screen receives its own copy of the sections, so the chain here stays complete
    // for further taps.
    navigation->pushViewController(std::make_shared<CertificateViewController>(m_chain[index], headerText(index)), true);
}

} // namespace vu

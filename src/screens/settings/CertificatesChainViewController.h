#pragma once

#include "models/loading/CertificateSections.h"
#include "ui/tables/TableViewController.h"

#include <cstddef>
#include <vector>

namespace vu {

// The certificates a server presented for a page, its own first and the root last: per
// certificate its common name and validity, and a tap opens all of its fields.
class CertificatesChainViewController final : public TableViewController {
public:
    static constexpr double kPreferredWidth = 380;

    explicit CertificatesChainViewController(std::vector<CertificateSectionList> chain);

    const std::vector<CertificateSectionList>& chain() const { return m_chain; }

protected:
    void buildSections() override;

private:
    std::string headerText(std::size_t index) const;
    void openCertificate(std::size_t index);

    std::vector<CertificateSectionList> m_chain;
};

} // namespace vu

#pragma once

#include "models/loading/CertificateSections.h"
#include "ui/tables/TableViewController.h"

#include <functional>
#include <string>

namespace vu {

// One certificate field by field: a section per group of its fields, titled with the group's
// localized title; long hexadecimal values can be copied. The screen never changes its rows.
class CertificateViewController final : public TableViewController {
public:
    static constexpr double kPreferredWidth = 380;

    CertificateViewController(CertificateSectionList cert, std::string title);

    const CertificateSectionList& cert() const { return m_cert; }
    // Runs once, the first time the screen goes off screen.
    void setDismissedHandler(std::function<void()> handler) { m_dismissedHandler = std::move(handler); }

    void viewDidDisappear(bool animated) override;

protected:
    void buildSections() override;

private:
    CertificateSectionList m_cert;
    std::function<void()> m_dismissedHandler;
};

} // namespace vu

#pragma once

#include "models/loading/CertificateSections.h"
#include "platform/foundation/Value.h"
#include "ui/tables/TableViewController.h"

#include <functional>
#include <memory>
#include <vector>

namespace vu {

class PageFacts;

// What is known about the page of one tab: its title, address and summary, the certificates of
// its secure connection, what the site declares about tracking, the Global Privacy Control and
// universal links, and the headers of its response. The values arrive after the sheet opens,
// in any order; the sheet rebuilds itself as each one comes.
class PageInfoViewController final : public TableViewController {
public:
    static constexpr double kPreferredWidth = 380;
    // The screen of a certificate chain, per certificate its sections (the settings screens'
    // chain view); none installed shows the "Certificates" row without opening anything.
    using ChainScreenMaker
        = std::function<std::shared_ptr<platform::ViewController>(std::vector<CertificateSectionList>)>;
    static void setCertificatesChainMaker(ChainScreenMaker);

    explicit PageInfoViewController(std::shared_ptr<PageFacts> webView);

    const platform::Dictionary& info() const { return m_info; }

    void viewDidLoad() override;

protected:
    void buildSections() override;

private:
    void addOptionsSection();
    void addHeadersSection();

    platform::Dictionary m_info;
    std::shared_ptr<PageFacts> m_webView;
};

} // namespace vu

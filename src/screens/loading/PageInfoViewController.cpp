/*
 * Shows what is known about a page, rebuilt from a dictionary that two requests fill. Loading the
 * view starts both requests; each answer changes the dictionary and then reloads the sections, so
 * the order of the answers does not matter. Title, address and server trust are read from the page
 * object at every build instead. The screen behind the certificates row comes from a maker shared
 * by all sheets, which has to be installed before a sheet builds that row.
 */
#include "screens/loading/PageInfoViewController.h"

#include "ui/editors/LabelDescriptionCell.h"
#include "ui/editors/LabelDetailCell.h"
#include "foundation/locale/LocalizedString.h"
#include "models/loading/PageFacts.h"
#include "platform/ui/NavigationController.h"

#include <array>
#include <string_view>

namespace vu {

namespace {

    struct Option {
        std::string_view key;
        std::string_view textKey;
    };
    constexpr std::array kOptions { Option { "dnt", "DoNotTrack" }, Option { "gpc", "DoNotSell" },
        Option { "ulink", "PageUsesUniversalLinks" } };

    constexpr int kUnlimitedLines = 0;
    constexpr int kSummaryLines = 8;
    constexpr int kHeaderValueLines = 4;
    constexpr int kCertificatesHeaderHeight = 8;

    // The function-local static is constructed on first use, so a maker can be installed during
    // the start of the program whatever the order in which other globals are initialized.
    PageInfoViewController::ChainScreenMaker& chainScreenMaker()
    {
        static PageInfoViewController::ChainScreenMaker maker;
        return maker;
    }

    // Rows that only show a value.
    std::shared_ptr<TableViewCell> plainRow(std::shared_ptr<TableViewCell> cell)
    {
        cell->setSelectionStyle(platform::TableViewCellSelectionStyle::None);
        cell->setAccessoryType(platform::TableViewCellAccessoryType::None);
        return cell;
    }

    // Callbacks and row handlers hold the sheet through this weak pointer, so a pending answer
    // does not keep a closed sheet alive, and a row does not own the sheet that owns it.
    std::weak_ptr<PageInfoViewController> weakSheet(PageInfoViewController& sheet)
    {
        return std::static_pointer_cast<PageInfoViewController>(sheet.sharedController());
    }

} // namespace

void PageInfoViewController::setCertificatesChainMaker(ChainScreenMaker maker)
{
    chainScreenMaker() = std::move(maker);
}

PageInfoViewController::PageInfoViewController(std::shared_ptr<PageFacts> webView)
    : TableViewController(platform::TableViewStyle::InsetGrouped)
    , m_webView(std::move(webView))
{
    setTitle(localizedString("PageInfo"));
    setOptimalPreferredWidth(kPreferredWidth);
}

void PageInfoViewController::viewDidLoad()
{
    TableViewController::viewDidLoad();
    // Without a page object there is nothing to ask; the sheet then keeps its title and address
    // rows, both empty.
    if (!m_webView)
        return;
    auto weak = weakSheet(*this);
    m_webView->collectPageInfo([weak](platform::Dictionary collected) {
        auto sheet = weak.lock();
        if (!sheet)
            return;
        // What is there already, such as a summary that came first, stays.
        for (auto& [key, value] : collected)
            sheet->m_info.try_emplace(key, std::move(value));
        sheet->reloadSections();
    });
    if (!m_webView->hasWebView())
        return;
    // Unlike the collected values, this answer overrides: a summary replaces whatever is stored
    // under the key, and no summary removes the entry, so the row disappears with the next build.
    m_webView->summarizePage([weak](std::optional<std::string> summary) {
        auto sheet = weak.lock();
        if (!sheet)
            return;
        if (summary)
            sheet->m_info.insert_or_assign("summary", std::move(*summary));
        else
            sheet->m_info.erase("summary");
        sheet->reloadSections();
    });
}

void PageInfoViewController::buildSections()
{
    int first = addSection();
    addCell(plainRow(LabelDescriptionCell::make(
                localizedString("Title"), m_webView ? m_webView->title() : std::string(), kUnlimitedLines)),
        first);
    addCell(plainRow(LabelDescriptionCell::make(
                localizedString("URL"), m_webView ? m_webView->urlText() : std::string(), kUnlimitedLines)),
        first);
    // An entry that holds something other than a string gets no row.
    if (auto* summary = platform::find(m_info, "summary"); summary && summary->string())
        addCell(plainRow(LabelDescriptionCell::make(localizedString("Summary"), *summary->string(), kSummaryLines)),
            first);

    if (auto trust = m_webView ? m_webView->serverTrust() : nullptr) {
        int section = addSection(std::nullopt, nullptr, std::nullopt, kCertificatesHeaderHeight);
        std::shared_ptr<platform::ViewController> chainScreen;
        // The chain screen is made anew at each build and captured by the row, so repeated taps
        // push the same screen until the next reload. With no maker it stays null, and the tap
        // handler returns early.
        if (auto& maker = chainScreenMaker())
            chainScreen = maker(certificateSections(*trust));
        auto weak = weakSheet(*this);
        addCell(LabelDetailCell::make(localizedString("Certificates"), "",
                    [weak, chainScreen] {
                        auto sheet = weak.lock();
                        if (!sheet || !chainScreen)
                            return;
                        if (auto* navigation = sheet->navigationController())
                            navigation->pushViewController(chainScreen, true);
                    }),
            section);
    }
    addOptionsSection();
    addHeadersSection();
}

void PageInfoViewController::addOptionsSection()
{
    // The section is opened by the first option found, so a page that reports none of them shows
    // no empty "Options" header. Rows follow the order of kOptions, not that of the dictionary.
    std::optional<int> section;
    for (auto& option : kOptions) {
        auto* value = platform::find(m_info, option.key);
        if (!value)
            continue;
        if (!section)
            section = addSection(localizedString("Options"));
        // A value that is no Boolean reads as No.
        bool isYes = value->isBoolean() && value->boolValue();
        addCell(plainRow(LabelDetailCell::make(localizedString(option.textKey), localizedString(isYes ? "Yes" : "No"), {})),
            *section);
    }
}

void PageInfoViewController::addHeadersSection()
{
    // An absent entry, or one that is no dictionary, adds no section; an empty dictionary still
    // gets its header.
    auto* headers = platform::find(m_info, "headers");
    if (!headers || !headers->dictionary())
        return;
    int section = addSection(localizedString("HTTPHeaders"));
    for (auto& [name, value] : *headers->dictionary()) {
        // A header whose value is not a string keeps its row, with an empty text.
        auto* text = value.string();
        addCell(plainRow(LabelDescriptionCell::make(name, text ? *text : std::string(), kHeaderValueLines)), section);
    }
}

} // namespace vu

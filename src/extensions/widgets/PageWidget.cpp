/*
 * Supplies the page widget with its choices and entries and draws one entry as a tappable snapshot
 * with a title. PageQuery turns the manager's pages into entities, PageProvider wraps a chosen
 * configuration into dated entries, and PageWidgetEntryView shows the entry's page. The view
 * settles its intent at construction and hands it to the handler on a tap, so opening the page is
 * left to the handler.
 */
#include "extensions/widgets/PageWidget.h"

#include "extensions/widgets/WidgetData.h"
#include "extensions/widgets/WidgetResources.h"
#include "platform/ui/Image.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"

#include <algorithm>

namespace vu::widgets {

namespace {

    PageEntity entityFromPage(const WidgetPage& page)
    {
        // The address fills the first field as well as the third; the placeholder puts "0" first
        // instead.
        return { page.url, page.title, page.url, page.image, page.imageSmall };
    }

    // The image's aspect fitted into the area, at its top.
    platform::Rect fittedAtTop(platform::Size image, platform::Rect area)
    {
        // Without a width or height there is no ratio to scale by, so the area itself comes back
        // and the divisions below don't meet a zero.
        if (image.width <= 0 || image.height <= 0)
            return area;
        // The smaller ratio makes both sides fit. A 100 × 200 image in a 100 × 100 area scales by
        // 0.5 to 50 × 100 and starts at x 25, centred.
        double scale = std::min(area.width() / image.width, area.height() / image.height);
        platform::Size size { image.width * scale, image.height * scale };
        return { { area.midX() - size.width / 2, area.minY() }, size };
    }

} // namespace

PageEntity PageEntity::placeholder()
{
    auto page = WidgetManager::defaultPage();
    return { "0", page.title, page.url, page.image, page.imageSmall };
}

// The manager is expected to outlive the query, which asks it for the pages anew at each call.
PageQuery::PageQuery(const WidgetManager& manager)
    : m_manager(manager)
{
}

std::vector<PageEntity> PageQuery::suggestedEntities() const
{
    std::vector<PageEntity> entities;
    for (auto& page : m_manager.pages())
        entities.push_back(entityFromPage(page));
    return entities;
}

std::vector<PageEntity> PageQuery::entities(const std::vector<std::string>&) const
{
    return suggestedEntities();
}

PageEntity PageQuery::defaultResult() const
{
    // Needs at least one page from the manager, since front() of an empty list is undefined.
    return entityFromPage(m_manager.pages().front());
}

PageEntry PageProvider::placeholder() const
{
    return { platform::Date::now(), { PageEntity::placeholder() } };
}

PageEntry PageProvider::snapshot(PageAppIntent configuration) const
{
    return { platform::Date::now(), std::move(configuration) };
}

Timeline<PageEntry> PageProvider::timeline(PageAppIntent configuration) const
{
    // A single entry dated now, with no reload asked for: the passing of time alone brings no new
    // entry.
    return { { { platform::Date::now(), std::move(configuration) } }, ReloadPolicy::Never };
}

PageWidgetEntryView::PageWidgetEntryView(PageEntry entry, WidgetFamily family, IntentHandler handler)
    : m_snapshot(std::make_shared<platform::ImageView>())
    , m_title(std::make_shared<platform::Label>())
{
    auto& page = entry.configuration.page;
    // Without a page the intent carries the blank address, so a tap still hands the handler
    // something to open.
    m_intent = { page ? page->url : std::string(kBlankAddress) };
    if (page)
        m_snapshot->setImage(family == WidgetFamily::Small ? page->imageSmall : page->image);
    m_snapshot->setContentMode(platform::ImageView::ContentMode::ScaleAspectFit);
    m_snapshot->setClipsToBounds(true);
    m_title->setText(page ? page->title : std::string());
    m_title->setFont(platform::Font::preferredFont(platform::Font::TextStyle::Callout));
    m_title->setNumberOfLines(1);
    m_title->setLineBreakMode(platform::LineBreakMode::ByTruncatingTail);
    m_title->setTextAlignment(platform::TextAlignment::Center);
    m_title->setTextColor(platform::Color::systemBackground());
    m_title->setBackgroundColor(platform::Color::systemGray().withAlphaComponent(0.8));
    m_title->setCornerRadius(kCornerRadius);
    m_title->setClipsToBounds(true);
    // With interaction off in both subviews, touches go to this control and its action below
    // fires. The title comes second and so lies over the snapshot.
    for (auto& view : std::initializer_list<std::shared_ptr<platform::View>> { m_snapshot, m_title }) {
        view->setUserInteractionEnabled(false);
        addSubview(view);
    }
    setCornerRadius(kCornerRadius);
    setClipsToBounds(true);
    addAction(platform::kControlEventTouchUpInside, [handler = std::move(handler)](platform::Control& sender) {
        // The cast holds because the action is registered on this very view. Going through the
        // sender avoids capturing this, and the intent is read when the tap happens.
        if (handler)
            handler(static_cast<PageWidgetEntryView&>(sender).intent());
    });
}

void PageWidgetEntryView::layoutSubviews()
{
    auto size = m_snapshot->image() ? m_snapshot->image()->size() : platform::Size {};
    m_snapshot->setFrame(fittedAtTop(size, bounds()));
    // The label hugs its one line of text (2 points above and below, 8 at the sides), 15 points
    // from the sides and 8 from the bottom.
    auto area = bounds().inset({ 0, 15, 8, 15 });
    auto& font = m_title->font();
    // An estimate, not a measurement: the text's length in bytes times the average glyph width.
    // Ten ASCII letters at 7 points give 70, and 86 with the side padding; a result wider than the
    // area is capped and the label cuts its text with an ellipsis.
    double textWidth = static_cast<double>(m_title->text().value_or("").size()) * font.averageGlyphWidth();
    double width = std::min(area.width(), textWidth + 16);
    double height = font.lineHeight() + 4;
    m_title->setFrame({ { area.midX() - width / 2, area.maxY() - height }, { width, height } });
}

} // namespace vu::widgets

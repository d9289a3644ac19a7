/*
 * Builds what a share hands over: the address after the user's rewrite rules, the items for the
 * chosen content, the text of a template and the thumbnail area. The functions keep no state and
 * can be called separately. The one shared value is the installed presenter, to which the static
 * present function forwards its sheet.
 */
#include "ui/shell/ShareContent.h"

#include "ui/shell/TabServices.h"
#include "platform/foundation/ASCIIText.h"

#include <algorithm>

namespace vu {

namespace {

// The occasion of the user's URL rewrite rules that sharing is.
constexpr int kSharingOccasion = 2;

void replaceInShareText(std::string& text, std::string_view what, std::string_view with)
{
    // The search resumes behind the inserted text, so a replacement that contains the pattern is
    // not expanded again. The pattern must not be empty, or the loop would never end.
    for (auto position = text.find(what); position != std::string::npos;
         position = text.find(what, position + with.size()))
        text.replace(position, what.size(), with);
}

} // namespace

ShareSheetContent shareSheetContent(std::int64_t storedValue)
{
    // The range is checked before the cast, with markdownLink as the upper bound; an enumerator
    // added after it needs this bound moved.
    if (storedValue < 0 || storedValue > static_cast<int>(ShareSheetContent::markdownLink))
        return ShareSheetContent::linkAndTitle;
    return static_cast<ShareSheetContent>(storedValue);
}

std::vector<ShareItem> shareSheetItems(ShareSheetContent content, const platform::URL& url, const std::string& title,
    const std::optional<std::string>& selection)
{
    auto& address = url.absoluteString();
    // A page still without a title is named by its address where a receiver wants a subject.
    auto link = WebActivityItemSource(url, title.empty() ? std::nullopt : std::optional(title));
    switch (content) {
    case ShareSheetContent::titleAndURL:
        return { title.empty() ? address : title + "\n" + address };
    case ShareSheetContent::link:
        return { link };
    case ShareSheetContent::title:
        return { title };
    case ShareSheetContent::linkAndTitle:
        return { link, title };
    case ShareSheetContent::urlAndSelection:
        return { selection && !selection->empty() ? address + "\n" + *selection : address };
    case ShareSheetContent::url:
        return { address };
    case ShareSheetContent::markdownLink:
        return { "[" + title + "](" + address + ")" };
    }
    return {};
}

platform::URL sharedAddress(User* user, const platform::URL& url)
{
    // The prefix test lets both http and https through in any letter case; other addresses, and
    // calls without a user, come back unchanged.
    if (!user || !url.scheme() || !platform::asciiLowercased(*url.scheme()).starts_with("http"))
        return url;
    auto& services = TabServices::current();
    if (!services.hasRewriteRules(*user, url, kSharingOccasion))
        return url;
    return services.rewriteURL(*user, url, kSharingOccasion).value_or(url);
}

std::string expandShareTemplate(
    const std::optional<std::string>& shareTemplate, const platform::URL& url, const std::optional<std::string>& title)
{
    std::string text = shareTemplate.value_or(std::string());
    // A template without the address placeholder gets it on a line of its own. "Look: %t%" with
    // the title "News" becomes "Look: News", a line break, the address and a final line break.
    if (text.find("%u%") == std::string::npos)
        text += "\n%u%\n";
    replaceInShareText(text, "%u%", url.absoluteString());
    replaceInShareText(text, "%t%", title.value_or(std::string()));
    // Turns a backslash followed by the letter n, as typed in a template, into a real line break.
    replaceInShareText(text, "\\n", "\n");
    return text;
}

platform::Rect thumbnailRect(platform::Size tabSize)
{
    // Half the shorter side, anchored at the origin: a 400 × 800 tab gives a 200 × 200 square.
    double side = std::min(tabSize.width, tabSize.height) / 2;
    return { { 0, 0 }, { side, side } };
}

namespace {

SharePresenting*& installedSharePresenting()
{
    // Getter and setter share this one slot through the returned reference. The pointer is not
    // owned, so the presenter must outlive its installation.
    static SharePresenting* presenting = nullptr;
    return presenting;
}

} // namespace

SharePresenting* SharePresenting::shared() { return installedSharePresenting(); }

void SharePresenting::setShared(SharePresenting* presenting) { installedSharePresenting() = presenting; }

void SharePresenting::present(std::vector<ShareSheetItem> items, platform::View* source, platform::ViewController& presenter,
    User* user, std::function<void()> completion)
{
    if (auto* presenting = shared())
        return presenting->presentShareSheet(std::move(items), source, presenter, user, std::move(completion));
    // With no presenter installed the completion runs at once, so a waiting caller still
    // continues. The check matters because calling an empty std::function throws.
    if (completion)
        completion();
}

} // namespace vu

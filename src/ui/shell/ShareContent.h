#pragma once

#include "platform/foundation/URL.h"
#include "platform/foundation/Value.h"
#include "platform/ui/Geometry.h"
#include "ui/shell/WebActivityItemSource.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace platform {
class Image;
class View;
class ViewController;
}

namespace vu {

class User;

// What a share hands over: a text or a titled link (the page's item source).
using ShareItem = std::variant<std::string, WebActivityItemSource>;

struct SharedFile {
    std::string fileName;
    platform::Data data;
};
using SharedImage = std::shared_ptr<platform::Image>;
// What the share sheet takes: a text, a titled link, a file or a picture.
using ShareSheetItem = std::variant<std::string, WebActivityItemSource, SharedFile, SharedImage>;

// The share sheet as the stores below the screens open it (an exported file, a module's file):
// the share screens answer it and the app installs their answer at start.
class SharePresenting {
public:
    virtual ~SharePresenting() = default;

    // The installed sheet (borrowed), or none.
    static SharePresenting* shared();
    static void setShared(SharePresenting*);
    // Shows the installed sheet at the source view; without one nothing is shown and the
    // completion runs at once.
    static void present(std::vector<ShareSheetItem>, platform::View* source, platform::ViewController& presenter, User*,
        std::function<void()> completion);

    virtual void presentShareSheet(std::vector<ShareSheetItem>, platform::View* source, platform::ViewController& presenter,
        User*, std::function<void()> completion)
        = 0;
};

// What the share sheet receives of a page, by the setting "contentForShareSheet".
enum class ShareSheetContent : int {
    titleAndURL = 0, // title, a line break, URL (only URL without a title)
    link = 1,
    title = 2,
    linkAndTitle = 3,
    urlAndSelection = 4, // URL, a line break, the selected text (only URL without a selection)
    url = 5,
    markdownLink = 6, // "[title](URL)"
};
// A stored value outside the table reads as linkAndTitle.
ShareSheetContent shareSheetContent(std::int64_t storedValue);

std::vector<ShareItem> shareSheetItems(
    ShareSheetContent, const platform::URL&, const std::string& title, const std::optional<std::string>& selection);

// The address shared: an http(s) address rewritten by the user's first rule set for sharing
// (or for every occasion) that matches it; any other address, or one no rule changes, as given.
platform::URL sharedAddress(User*, const platform::URL&);

// The body of a mail or message: the template ("" when none) with "%u%" (appended on a line of
// its own when missing) replaced by the address, "%t%" by the title (nothing without a tab)
// and each backslash-n by a line break, literally and in that order.
std::string expandShareTemplate(
    const std::optional<std::string>& shareTemplate, const platform::URL&, const std::optional<std::string>& title);

// The part of a tab that its thumbnail shows: the square at the top left whose side is half the
// tab's smaller side.
platform::Rect thumbnailRect(platform::Size tabSize);

} // namespace vu

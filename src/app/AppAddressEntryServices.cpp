/*
 * Presents the share sheet from the view controller found for the source view, or does nothing if
 * there is none.
 */
#include "app/AppAddressEntryServices.h"

#include "screens/share/ShareSheet.h"
#include "ui/shell/ResponderLookup.h"
#include "platform/ui/View.h"

namespace vu {

void AppAddressEntryServices::presentActivitySheet(std::vector<std::string> items, platform::View& source)
{
    auto* presenter = firstViewController(source);
    if (!presenter)
        return;
    std::vector<ShareSheetItem> shared(items.begin(), items.end());
    ShareSheet::present(std::move(shared), &source, *presenter, user(source), nullptr);
}

void AppAddressEntryServices::install()
{
    // One object for the whole process, so the pointer handed over stays valid and a repeated
    // install sets the same one.
    static AppAddressEntryServices services;
    AddressEntryServices::setCurrent(&services);
}

} // namespace vu

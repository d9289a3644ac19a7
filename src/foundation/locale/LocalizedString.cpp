#include "foundation/locale/LocalizedString.h"

#include "foundation/locale/LocaleManager.h"

namespace vu {

std::string localizedString(std::string_view key)
{
    return LocaleManager::shared().localizedText(key);
}

} // namespace vu

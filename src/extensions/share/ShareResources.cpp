/*
 * Builds the string table from its bundle on the first call and hands every caller that same
 * object afterwards.
 */
#include "extensions/share/ShareResources.h"

#include "extensions/shared/ExtensionStrings.h"
#include "platform/foundation/Bundle.h"

namespace vu::share {

extensions::ExtensionStrings& ShareResources::strings()
{
    static const platform::Bundle s_bundle(platform::Bundle::main().resourcePath() / "share");
    static extensions::ExtensionStrings s_strings(s_bundle);
    return s_strings;
}

} // namespace vu::share

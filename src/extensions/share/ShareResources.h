#pragma once

namespace vu::extensions {
class ExtensionStrings;
}

namespace vu::share {

// The share sheet's resources, "share/" among the app's: its text tables in English and German.
struct ShareResources {
    static extensions::ExtensionStrings& strings();
};

} // namespace vu::share

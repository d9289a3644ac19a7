#pragma once

#include "platform/foundation/Value.h"

#include <filesystem>
#include <optional>
#include <string>

namespace vu {

// Who the app is, read from its information dictionary ("Info.plist" among the resources) on
// every call; a missing dictionary or a value of another type gives the fallback.
std::string bundleIdentifier();
std::string shortVersionString();
std::string versionString();
std::string displayName();
// The year (in the local calendar) the app's executable was last written; nothing when its
// file cannot be read.
std::optional<int> buildYear();
// The about screen's line: "© <year> <maker>" with the build year, 2024 without one, and the
// name and version.
std::string copyrightNotice();

// Who makes the app, as its documents name it. Each comes from the information dictionary under
// its key ("VUMakerAuthor", "VUMakerEmail", "VUMakerWebAddress", "VUMakerFAQAddress",
// "VUMakerSocialAddress"), else from the default beside the maker's name.
struct MakerFacts {
    std::string author;
    std::string email;
    // Without a scheme.
    std::string webAddress;
    // A whole address.
    std::string faqAddress;
    // The product's page on a social network, without a scheme.
    std::string socialAddress;
};

// The same rules over a given dictionary and executable, for the settings screens' documents
// and for tests.
struct AppInformation {
    platform::Dictionary info;
    std::optional<std::filesystem::path> executable;

    static AppInformation current();

    std::string bundleIdentifier() const;
    std::string shortVersionString() const;
    std::string versionString() const;
    std::string displayName() const;
    std::optional<int> buildYear() const;
    std::string copyrightNotice() const;
    MakerFacts makerFacts() const;
};

} // namespace vu

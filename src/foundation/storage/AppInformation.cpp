/*
 * Gathers the app's identity from its information dictionary and its executable, then answers
 * questions about it with fallbacks. The snapshot is filled once by the factory, and the member
 * functions read only that, apart from the build year, which asks the file system each time. The
 * free functions take a fresh snapshot per call, so a caller needing several values does less work
 * by keeping one.
 */
#include "foundation/storage/AppInformation.h"

#include "platform/foundation/Bundle.h"
#include "platform/foundation/PropertyList.h"

#include <chrono>
#include <ctime>
#include <fmt/format.h>
#include <sys/stat.h>
#include <system_error>

namespace vu {

namespace {

// Stands in when the executable's year cannot be found.
constexpr int kFallbackCopyrightYear = 2024;
constexpr const char* kMakerName = "Viduv Vidazi";
constexpr const char* kMakerEmail = "support@vureduvaraz.org";
constexpr const char* kMakerWebAddress = "www.vureduvaraz.org";
constexpr const char* kMakerFAQAddress = "https://www.vureduvaraz.org/faq";
constexpr const char* kMakerSocialAddress = "www.facebook.com/vureduvaraz";

std::optional<std::string> stringEntry(const platform::Dictionary& info, std::string_view key)
{
    auto* value = platform::find(info, key);
    // Only a missing key or a non-text value counts as absent; an empty text is returned as it is
    // and suppresses the fallback.
    if (!value || !value->string())
        return std::nullopt;
    return *value->string();
}

} // namespace

AppInformation AppInformation::current()
{
    AppInformation information;
    if (auto path = platform::Bundle::main().pathForResource("Info", "plist")) {
        // A file that cannot be read, or whose root is not a dictionary, leaves the dictionary
        // empty, so every lookup takes its fallback.
        if (auto value = platform::readPropertyListFile(*path); value && value->dictionary())
            information.info = *value->dictionary();
    }
    std::error_code error;
    // The error code overload reports a failed link read without throwing; the path then stays
    // unset and there is no build year.
    auto executable = std::filesystem::read_symlink("/proc/self/exe", error);
    if (!error)
        information.executable = executable;
    return information;
}

std::string AppInformation::bundleIdentifier() const
{
    return stringEntry(info, "CFBundleIdentifier").value_or(platform::Bundle::bundleIdentifier());
}

std::string AppInformation::shortVersionString() const
{
    return stringEntry(info, "CFBundleShortVersionString").value_or("0");
}

std::string AppInformation::versionString() const
{
    // The short version wins over the bundle version, which is used only when the short one is
    // absent.
    if (auto version = stringEntry(info, "CFBundleShortVersionString"))
        return *version;
    return stringEntry(info, "CFBundleVersion").value_or("0.0");
}

std::string AppInformation::displayName() const
{
    if (auto name = stringEntry(info, "CFBundleDisplayName"))
        return *name;
    return stringEntry(info, "CFBundleName").value_or("???");
}

std::optional<int> AppInformation::buildYear() const
{
    if (!executable)
        return std::nullopt;
    struct stat attributes { };
    if (::stat(executable->c_str(), &attributes) != 0)
        return std::nullopt;
    std::tm local { };
    if (!::localtime_r(&attributes.st_mtime, &local))
        return std::nullopt;
    // tm_year counts from 1900, so 124 means 2024. Local time is used, so a file written around
    // New Year can give a different year in another time zone.
    return local.tm_year + 1900;
}

std::string AppInformation::copyrightNotice() const
{
    // Two lines: the year and maker, then for example "Name 1.2" from the display name and
    // version.
    return fmt::format("© {} {}\n{} {}", buildYear().value_or(kFallbackCopyrightYear), kMakerName, displayName(),
        versionString());
}

MakerFacts AppInformation::makerFacts() const
{
    // Each field falls back on its own, so a dictionary may override just one of them.
    return MakerFacts {
        .author = stringEntry(info, "VUMakerAuthor").value_or(kMakerName),
        .email = stringEntry(info, "VUMakerEmail").value_or(kMakerEmail),
        .webAddress = stringEntry(info, "VUMakerWebAddress").value_or(kMakerWebAddress),
        .faqAddress = stringEntry(info, "VUMakerFAQAddress").value_or(kMakerFAQAddress),
        .socialAddress = stringEntry(info, "VUMakerSocialAddress").value_or(kMakerSocialAddress),
    };
}

std::string bundleIdentifier() { return AppInformation::current().bundleIdentifier(); }
std::string shortVersionString() { return AppInformation::current().shortVersionString(); }
std::string versionString() { return AppInformation::current().versionString(); }
std::string displayName() { return AppInformation::current().displayName(); }
std::optional<int> buildYear() { return AppInformation::current().buildYear(); }
std::string copyrightNotice() { return AppInformation::current().copyrightNotice(); }

} // namespace vu

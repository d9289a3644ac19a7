/*
 * Loads property lists from resources or files, turns values into binary data and looks after
 * files that do not parse. A resource is looked up in the installed bundle, or the main one, and
 * its path then goes through the same read() that plain files use. The platform's error details
 * are dropped on the way, leaving an empty optional.
 */
#include "foundation/storage/PropertyList.h"

#include "platform/foundation/Bundle.h"
#include "platform/foundation/FileSystem.h"
#include "platform/foundation/PropertyList.h"

#include <algorithm>
#include <cstdio>
#include <fmt/core.h>

namespace vu {

namespace {

// Returns a reference to the pointer itself, so the setter can assign through it. The bundle is
// not owned and has to outlive its use here.
const platform::Bundle*& installedResourceBundle()
{
    static const platform::Bundle* s_bundle = nullptr;
    return s_bundle;
}

} // namespace

void PropertyList::setResourceBundle(const platform::Bundle* bundle)
{
    installedResourceBundle() = bundle;
}

const platform::Bundle& PropertyList::resourceBundle()
{
    return installedResourceBundle() ? *installedResourceBundle() : platform::Bundle::main();
}

std::optional<platform::Value> PropertyList::load(std::optional<std::string_view> name, std::string_view extension)
{
    if (!name)
        return std::nullopt;
    auto path = resourceBundle().pathForResource(*name, extension);
    if (!path)
        return std::nullopt;
    return read(*path);
}

std::optional<platform::Data> PropertyList::data(const platform::Value& value)
{
    if (value.isNull())
        return std::nullopt;
    auto data = platform::serializePropertyList(value, platform::PropertyListFormat::Binary);
    if (!data)
        return std::nullopt;
    return std::move(*data);
}

std::optional<platform::Value> PropertyList::read(const std::filesystem::path& path)
{
    auto value = platform::readPropertyListFile(path);
    if (!value)
        return std::nullopt;
    return std::move(*value);
}

bool isRecords(const platform::Value& value)
{
    auto* array = value.array();
    // An empty array passes, since no element contradicts the test. A value that is no array gives
    // a null pointer and fails, as does an array mixing a dictionary with a number.
    return array && std::ranges::all_of(*array, [](const platform::Value& element) { return element.isDictionary(); });
}

void keepUnreadableFileAside(const std::filesystem::path& file, std::string_view contents)
{
    auto aside = platform::moveUnreadableFileAside(file);
    // When the move fails, only the message differs; the caller is not told and goes on as before.
    if (!aside) {
        fmt::print(stderr, "{} of {} could not be read and could not be kept aside: {}\n", contents, file.string(),
            aside.error().message);
        return;
    }
    fmt::print(stderr, "{} of {} could not be read; the file is kept as {}\n", contents, file.string(), aside->string());
}

} // namespace vu

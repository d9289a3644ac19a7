/*
 * Reads panel descriptions and help documents and keeps the results in two maps keyed by file
 * path. Failed reads are kept too, as entries without a value, so a broken file is not read again
 * until forget is called.
 */
#include "ui/editors/PanelDescriptions.h"

#include "foundation/storage/PropertyList.h"
#include "platform/foundation/FileSystem.h"
#include "platform/foundation/UnicodeText.h"

#include <map>

namespace vu {

namespace {

// By the file's path, so that another resource folder (or language) is another entry.
std::map<std::filesystem::path, std::optional<PanelDescriptions::Sections>>& panelCache()
{
    static std::map<std::filesystem::path, std::optional<PanelDescriptions::Sections>> cache;
    return cache;
}

std::map<std::filesystem::path, std::optional<std::string>>& documentCache()
{
    static std::map<std::filesystem::path, std::optional<std::string>> cache;
    return cache;
}

std::optional<PanelDescriptions::Sections> readSections(const std::filesystem::path& path)
{
    auto value = PropertyList::read(path);
    if (!value || !isRecords(*value))
        return std::nullopt;
    PanelDescriptions::Sections sections;
    // Relies on the isRecords check above, as neither dereference tests for null.
    for (auto& section : *value->array())
        sections.push_back(*section.dictionary());
    return sections;
}

} // namespace

const std::optional<PanelDescriptions::Sections>& PanelDescriptions::panel(std::string_view name)
{
    // Static because the function returns a reference. A name without a resource path gets no
    // cache entry, so it is looked up again at the next call.
    static const std::optional<Sections> missing;
    auto path = PropertyList::resourcePath(name, "plist");
    if (!path)
        return missing;
    auto& cache = panelCache();
    auto found = cache.find(*path);
    if (found == cache.end())
        found = cache.emplace(*path, readSections(*path)).first;
    return found->second;
}

const std::optional<std::string>& PanelDescriptions::lowercasedDocument(const std::filesystem::path& path)
{
    auto& cache = documentCache();
    auto found = cache.find(path);
    if (found == cache.end()) {
        auto data = platform::readFile(path);
        std::optional<std::string> text;
        if (data)
            text = platform::lowercased(std::string_view(reinterpret_cast<const char*>(data->data()), data->size()));
        found = cache.emplace(path, std::move(text)).first;
    }
    return found->second;
}

void PanelDescriptions::forget()
{
    // Ends the life of every reference that panel and lowercasedDocument returned from the maps,
    // so none may be held across this call.
    panelCache().clear();
    documentCache().clear();
}

} // namespace vu

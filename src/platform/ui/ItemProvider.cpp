/*
 * Keeps a list of typed representations, each with a loader that is run only when something asks
 * for the data. The factories fill the list through the two register methods, and the load calls
 * look a type up with find(), then hand the loader a completion that passes on, converts or stores
 * the bytes. A type without a match is reported as an error through the completion. Registration
 * order matters, because the first conforming entry wins.
 */
#include "platform/ui/ItemProvider.h"

#include "platform/foundation/FileSystem.h"
#include "platform/ui/TypeIdentifier.h"

#include <fstream>
#include <system_error>
#include <unistd.h>

namespace platform {

namespace {

Data bytes(std::string_view text)
{
    return Data(text.begin(), text.end());
}

} // namespace

// The loader owns a copy of the text, so it can run repeatedly and after the caller's string is
// gone.
std::shared_ptr<ItemProvider> ItemProvider::withString(std::string text)
{
    auto provider = std::make_shared<ItemProvider>();
    provider->registerDataRepresentation(std::string(kTypePlainText), [text](DataCompletion completion) { completion(bytes(text)); });
    return provider;
}

std::shared_ptr<ItemProvider> ItemProvider::withURL(std::string url)
{
    auto provider = std::make_shared<ItemProvider>();
    auto type = url.starts_with("file:") ? kTypeFileURL : kTypeURL;
    provider->registerDataRepresentation(std::string(type), [url](DataCompletion completion) { completion(bytes(url)); });
    return provider;
}

std::shared_ptr<ItemProvider> ItemProvider::withContentsOf(const std::filesystem::path& path)
{
    std::error_code error;
    // The error_code overload makes a path that cannot be examined return null, as a folder does,
    // instead of throwing.
    if (!std::filesystem::is_regular_file(path, error))
        return nullptr;
    auto provider = std::make_shared<ItemProvider>();
    provider->registerFileRepresentation(std::string(typeForFile(path)), path);
    provider->setSuggestedName(path.filename().string());
    return provider;
}

// The loader must not be empty, since the load methods call it unchecked.
void ItemProvider::registerDataRepresentation(std::string typeIdentifier, DataLoader loader)
{
    m_representations.push_back({ std::move(typeIdentifier), std::move(loader), std::nullopt });
}

void ItemProvider::registerFileRepresentation(std::string typeIdentifier, std::filesystem::path path)
{
    // The lambda takes its copy of the path before the next line moves the original away. The file
    // is read at each load, so later changes to it show.
    auto loader = [path](DataCompletion completion) { completion(readFile(path)); };
    m_representations.push_back({ std::move(typeIdentifier), std::move(loader), std::move(path) });
}

std::vector<std::string> ItemProvider::registeredTypeIdentifiers() const
{
    std::vector<std::string> types;
    for (auto& representation : m_representations)
        types.push_back(representation.typeIdentifier);
    return types;
}

// The registered type must conform to the requested one, not the reverse. The result points into
// m_representations, so a further registration can invalidate it.
const ItemProvider::Representation* ItemProvider::find(std::string_view typeIdentifier) const
{
    for (auto& representation : m_representations) {
        if (typeConforms(representation.typeIdentifier, typeIdentifier))
            return &representation;
    }
    return nullptr;
}

bool ItemProvider::hasItemConformingTo(std::string_view typeIdentifier) const
{
    return find(typeIdentifier) != nullptr;
}

void ItemProvider::loadDataRepresentation(std::string_view typeIdentifier, DataCompletion completion) const
{
    auto* representation = find(typeIdentifier);
    if (!representation) {
        completion(unexpectedError("ItemProvider", 2, "no representation of type " + std::string(typeIdentifier)));
        return;
    }
    representation->loader(std::move(completion));
}

void ItemProvider::loadItem(std::string_view typeIdentifier, ItemCompletion completion) const
{
    auto* representation = find(typeIdentifier);
    if (!representation) {
        completion(unexpectedError("ItemProvider", 2, "no representation of type " + std::string(typeIdentifier)));
        return;
    }
    // Copied because a loader may call back later, when the list entry may have moved. This
    // registered type, not the requested one, decides the form of the item.
    auto type = representation->typeIdentifier;
    representation->loader([type, completion = std::move(completion)](Expected<Data> data) {
        if (!data) {
            completion(std::unexpected(data.error()));
            return;
        }
        // A separate copy, which leaves the data intact for the fallback at the end. Bytes of a
        // URL type that do not parse, or have no scheme, end there as raw data, not as text.
        std::string text(data->begin(), data->end());
        if (typeConforms(type, kTypeURL)) {
            // A URL object only for bytes that are one, as the platform's decoding of a URL does.
            if (auto url = URL::create(text, URL::InvalidCharacters::Reject); url && url->scheme()) {
                completion(Item(std::move(*url)));
                return;
            }
        } else if (typeConforms(type, kTypeText)) {
            completion(Item(std::move(text)));
            return;
        }
        completion(Item(std::move(*data)));
    });
}

void ItemProvider::loadPreviewImage(ItemCompletion completion) const
{
    // Calling an empty std::function would throw, so a missing loader becomes an error for the
    // completion.
    if (!m_previewLoader) {
        completion(unexpectedError("ItemProvider", 5, "no preview image"));
        return;
    }
    m_previewLoader(std::move(completion));
}

void ItemProvider::loadFileRepresentation(std::string_view typeIdentifier, FileCompletion completion) const
{
    auto* representation = find(typeIdentifier);
    if (!representation) {
        completion(unexpectedError("ItemProvider", 2, "no representation of type " + std::string(typeIdentifier)));
        return;
    }
    // A registered file is handed over as its own path, without a copy or a check that it still
    // exists; only data representations get a temporary file.
    if (representation->file) {
        completion(*representation->file);
        return;
    }
    auto name = m_suggestedName.value_or("item");
    representation->loader([name, completion](Expected<Data> data) {
        if (!data) {
            completion(std::unexpected(data.error()));
            return;
        }
        std::error_code error;
        auto folder = std::filesystem::temp_directory_path(error);
        if (error) {
            completion(unexpectedError("ItemProvider", 3, error.message()));
            return;
        }
        static unsigned s_copies = 0;
        // The process id and a counter shared by all providers keep names apart, and filename()
        // drops any folders from the suggested name. With process 41, the first copy of "a/b.txt"
        // is "vu-item-41-1-b.txt".
        auto path = folder / ("vu-item-" + std::to_string(::getpid()) + "-" + std::to_string(++s_copies) + "-" + std::filesystem::path(name).filename().string());
        std::ofstream stream(path, std::ios::binary | std::ios::trunc);
        stream.write(reinterpret_cast<const char*>(data->data()), static_cast<std::streamsize>(data->size()));
        if (!stream) {
            completion(unexpectedError("ItemProvider", 4, "cannot write " + path.string()));
            return;
        }
        completion(path);
    });
}

} // namespace platform

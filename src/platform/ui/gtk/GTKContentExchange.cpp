/*
 * Carries typed data between the app and other programs through GDK, in both directions. On the
 * way out, itemsOf turns drag items into pasteboard items and contentProviderFor packs such items
 * into one GDK provider. On the way in, preferredMIMEType picks a format, readAll drains a stream
 * into bytes, and dragItemsFrom or pasteboardItemsFromURIList turns the received data back into
 * items. The functions keep no state between calls; ownership of GLib objects and of the read's
 * completion is what needs care.
 */
#include "platform/ui/gtk/GTKContentExchange.h"

#include "platform/ui/TypeIdentifier.h"
#include "platform/foundation/backend/GLibPointers.h"

#include <algorithm>
#include <cstdint>
#include <memory>
#include <optional>
#include <sstream>

namespace platform {

namespace {

constexpr std::string_view kPlainTextMIMEType = "text/plain";

std::string textOf(const Data& data)
{
    return std::string(data.begin(), data.end());
}

Data dataOf(std::string_view text)
{
    return Data(text.begin(), text.end());
}

// g_bytes_new copies the data and the provider takes its own reference to the bytes, so neither
// has to outlive this call. The MIME type goes through a std::string because a string_view need
// not end in a null.
GdkContentProvider* bytesProvider(std::string_view mimeType, const Data& data)
{
    GBytesPtr bytes(g_bytes_new(data.data(), data.size()));
    return gdk_content_provider_new_for_bytes(std::string(mimeType).c_str(), bytes.get());
}

// Offering a string value instead of raw bytes lets GDK serialise it to the text formats a
// receiver asks for.
GdkContentProvider* stringProvider(const std::string& text)
{
    GValue value = G_VALUE_INIT;
    g_value_init(&value, G_TYPE_STRING);
    g_value_set_string(&value, text.c_str());
    auto* provider = gdk_content_provider_new_for_value(&value);
    g_value_unset(&value);
    return provider;
}

std::vector<std::string> urisOf(std::string_view list)
{
    std::vector<std::string> uris;
    std::istringstream lines { std::string(list) };
    for (std::string line; std::getline(lines, line);) {
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        if (!line.empty() && line.front() != '#')
            uris.push_back(std::move(line));
    }
    return uris;
}

std::optional<std::string> pathOfFileURI(const std::string& uri)
{
    GCharPtr path(g_filename_from_uri(uri.c_str(), nullptr, nullptr));
    return path ? std::optional<std::string>(path.get()) : std::nullopt;
}

} // namespace

GdkContentProvider* contentProviderFor(const std::vector<Pasteboard::Item>& items)
{
    std::vector<GdkContentProvider*> providers;
    std::vector<std::string> offered;
    auto offer = [&](std::string mimeType, GdkContentProvider* provider) {
        // The first provider for a MIME type wins. A refused one is released here, since nothing
        // else holds its reference.
        if (std::ranges::find(offered, mimeType) != offered.end()) {
            g_object_unref(provider);
            return;
        }
        offered.push_back(std::move(mimeType));
        providers.push_back(provider);
    };
    std::string uris;
    for (auto& item : items) {
        // One URL an item: a URL item also carries its text and, for a file, its file URL.
        auto url = std::ranges::find_if(item, [](auto& entry) { return typeConforms(entry.first, kTypeURL); });
        if (url != item.end())
            uris += textOf(url->second) + "\r\n";
    }
    if (!uris.empty())
        offer(std::string(kURIListMIMEType), bytesProvider(kURIListMIMEType, dataOf(uris)));
    // Other programs take one thing of each kind: the first item's.
    if (!items.empty()) {
        for (auto& [type, data] : items.front()) {
            // URL entries, a file URL among them, are already covered by the URI list.
            if (typeConforms(type, kTypeURL))
                continue;
            if (type == kTypePlainText) {
                offer(std::string(kPlainTextMIMEType), stringProvider(textOf(data)));
                continue;
            }
            auto mimeType = mimeTypeForType(type);
            offer(mimeType, bytesProvider(mimeType, data));
        }
    }
    if (providers.empty())
        return nullptr;
    // The union takes over the reference to each provider, so they are not released here; the
    // caller owns the union.
    return gdk_content_provider_new_union(providers.data(), providers.size());
}

std::vector<Pasteboard::Item> itemsOf(const std::vector<DragItem>& dragItems)
{
    std::vector<Pasteboard::Item> items;
    for (auto& dragItem : dragItems) {
        if (!dragItem.itemProvider)
            continue;
        Pasteboard::Item item;
        for (auto& type : dragItem.itemProvider->registeredTypeIdentifiers()) {
            dragItem.itemProvider->loadDataRepresentation(type, [&](Expected<Data> data) {
                if (data)
                    item.emplace(type, std::move(*data));
            });
        }
        // An item that yielded no data is dropped, so the result can be shorter than the input and
        // indexes need not match.
        if (!item.empty())
            items.push_back(std::move(item));
    }
    return items;
}

std::string preferredMIMEType(GdkContentFormats* formats)
{
    gsize count = 0;
    auto* mimeTypes = gdk_content_formats_get_mime_types(formats, &count);
    for (gsize index = 0; index < count; ++index) {
        std::string_view mimeType = mimeTypes[index];
        // The type must map back to the very same MIME name, so a mere alias of a known type is
        // passed over.
        if (auto type = typeForMIMEType(mimeType); type && mimeType == mimeTypeForType(*type) && mimeType.starts_with("application/x-"))
            return std::string(mimeType);
    }
    if (gdk_content_formats_contain_mime_type(formats, kURIListMIMEType.data()))
        return std::string(kURIListMIMEType);
    for (auto textType : { "text/plain;charset=utf-8", "text/plain" }) {
        if (gdk_content_formats_contain_mime_type(formats, textType))
            return textType;
    }
    return {};
}

std::vector<Pasteboard::Item> pasteboardItemsFromURIList(std::string_view list)
{
    std::vector<Pasteboard::Item> items;
    for (auto& uri : urisOf(list)) {
        Pasteboard::Item item { { std::string(kTypeURL), dataOf(uri) }, { std::string(kTypePlainText), dataOf(uri) } };
        // A web address gets two entries, URL and text; a file URI gets a third.
        if (uri.starts_with("file:"))
            item.emplace(std::string(kTypeFileURL), dataOf(uri));
        items.push_back(std::move(item));
    }
    return items;
}

std::vector<DragItem> dragItemsFrom(std::string_view mimeType, const Data& data)
{
    std::vector<DragItem> items;
    if (mimeType == kURIListMIMEType) {
        for (auto& uri : urisOf(textOf(data))) {
            // A file URI without a usable path is still kept, as a plain URL.
            auto path = uri.starts_with("file:") ? pathOfFileURI(uri) : std::nullopt;
            items.push_back({ path ? ItemProvider::withContentsOf(*path) : ItemProvider::withURL(uri), std::nullopt });
        }
        return items;
    }
    // The prefix match also accepts parameters, as in "text/plain;charset=utf-8"; the bytes are
    // used as they are, without conversion.
    if (mimeType.starts_with(kPlainTextMIMEType)) {
        items.push_back({ ItemProvider::withString(textOf(data)), std::nullopt });
        return items;
    }
    auto type = typeForMIMEType(mimeType);
    if (!type)
        return items;
    auto provider = std::make_shared<ItemProvider>();
    // The lambda holds its own copy of the bytes because the provider can be asked for them after
    // this call's argument is gone.
    provider->registerDataRepresentation(*type, [data](ItemProvider::DataCompletion completion) { completion(data); });
    items.push_back({ std::move(provider), std::nullopt });
    return items;
}

void readAll(GInputStream* input, GCancellable* cancellable, std::function<void(std::optional<Data>)> completion)
{
    using Completion = std::function<void(std::optional<Data>)>;
    // The completion moves to the heap to pass through GIO's untyped pointer. The callback takes
    // it back into a unique_ptr, which frees it on success and failure alike.
    auto owned = std::make_unique<Completion>(std::move(completion));
    auto* collected = g_memory_output_stream_new_resizable();
    g_output_stream_splice_async(collected, input,
        GOutputStreamSpliceFlags(G_OUTPUT_STREAM_SPLICE_CLOSE_SOURCE | G_OUTPUT_STREAM_SPLICE_CLOSE_TARGET), G_PRIORITY_DEFAULT,
        cancellable,
        [](GObject* stream, GAsyncResult* result, gpointer data) {
            std::unique_ptr<Completion> completion(static_cast<Completion*>(data));
            GError* error = nullptr;
            auto read = g_output_stream_splice_finish(G_OUTPUT_STREAM(stream), result, &error);
            GErrorPtr failure(error);
            if (read < 0) {
                (*completion)(std::nullopt);
                return;
            }
            auto* memory = G_MEMORY_OUTPUT_STREAM(stream);
            // The buffer belongs to the stream, so its bytes are copied out. An empty stream may
            // have no buffer and then gives empty Data, which stays distinct from the nullopt of a
            // failed read.
            auto* bytes = static_cast<const std::uint8_t*>(g_memory_output_stream_get_data(memory));
            (*completion)(bytes ? Data(bytes, bytes + g_memory_output_stream_get_data_size(memory)) : Data {});
        },
        owned.release());
    // The pending splice keeps its own reference to the stream, so this one can go at once.
    g_object_unref(collected);
}

} // namespace platform

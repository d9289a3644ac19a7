/*
 * Keeps the clipboard as a list of items that map type identifiers to bytes. Text and URLs are
 * stored as their raw bytes and turned back into strings on reading, while every write goes
 * through setItems, which replaces the whole content.
 */
#include "platform/ui/Pasteboard.h"

#include "platform/foundation/NotificationCenter.h"
#include "platform/ui/TypeIdentifier.h"

namespace platform {

namespace {

Data utf8Bytes(std::string_view text)
{
    return Data(text.begin(), text.end());
}

} // namespace

Pasteboard& Pasteboard::general()
{
    static Pasteboard pasteboard;
    return pasteboard;
}

std::optional<std::string> Pasteboard::first(std::string_view type) const
{
    // Items are searched in order, so an item without the type is passed over and a later one can
    // still answer.
    for (auto& item : m_items) {
        if (auto found = item.find(type); found != item.end())
            return std::string(found->second.begin(), found->second.end());
    }
    return std::nullopt;
}

std::optional<std::string> Pasteboard::string() const
{
    return first(kTypePlainText);
}

void Pasteboard::setString(std::string text)
{
    setItems({ Item { { std::string(kTypePlainText), utf8Bytes(text) } } });
}

std::vector<std::string> Pasteboard::strings() const
{
    std::vector<std::string> texts;
    for (auto& item : m_items) {
        if (auto found = item.find(kTypePlainText); found != item.end())
            texts.emplace_back(found->second.begin(), found->second.end());
    }
    return texts;
}

std::optional<std::string> Pasteboard::url() const
{
    return first(kTypeURL);
}

void Pasteboard::setURL(std::string url)
{
    // A copied URL also reads as text, as on the system.
    setItems({ Item { { std::string(kTypeURL), utf8Bytes(url) }, { std::string(kTypePlainText), utf8Bytes(url) } } });
}

void Pasteboard::setItems(std::vector<Item> items)
{
    // The new items and count are in place before the notification goes out, so an observer that
    // reads the board sees the new state.
    m_items = std::move(items);
    ++m_changeCount;
    NotificationCenter::defaultCenter().post(kPasteboardChangedNotification, this);
}

} // namespace platform

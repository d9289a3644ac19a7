#pragma once

#include "platform/foundation/Value.h"

#include <memory>
#include <optional>
#include <string>

namespace vu {

class ItemsCollectionUIProtocol;
class User;

// The user's content filters as the editors that commands open use them: blocking an image
// adds a custom filter, adding a site exception an exception filter. Content filtering implements
// it and installs it when the app starts; while none is installed neither command opens an editor.
// Groups and records are addressed by index within the user's custom and exception groups.
class CommandFilters {
public:
    virtual ~CommandFilters() = default;

    // Adds an enabled custom filter for the pattern to a custom group; the index of the new
    // record, or nothing when no group took it.
    virtual std::optional<int> addCustomFilter(User&, std::optional<std::string> pattern, int group) = 0;
    virtual std::optional<platform::Dictionary> customFilter(User&, int index, int group) const = 0;
    virtual void replaceCustomFilter(User&, const platform::Dictionary&, int index, int group) = 0;

    // An enabled exception for the address (any page without one), as a new record that is not
    // stored yet.
    virtual platform::Dictionary newExceptionFilter(User&, std::optional<std::string> address) const = 0;
    // Adds an exception record to an exception group, making the group when there is none; the
    // index of the new record, or nothing when none was added.
    virtual std::optional<int> addExceptionFilter(User&, const platform::Dictionary&, int group) = 0;
    virtual std::optional<platform::Dictionary> exceptionFilter(User&, int group, int index) const = 0;
    virtual void replaceExceptionFilter(User&, int group, int index, const platform::Dictionary&) = 0;

    // One custom group and one exception group as collections of the item editor.
    virtual std::shared_ptr<ItemsCollectionUIProtocol> customGroup(User&, int index) = 0;
    virtual std::shared_ptr<ItemsCollectionUIProtocol> exceptionGroup(User&, int index) = 0;

    // The installed filters (borrowed), or nullptr.
    static CommandFilters* current();
    static void setCurrent(CommandFilters*);
};

} // namespace vu

/*
 * Gives other code one entry point for reading, adding and replacing filter rules and exceptions
 * of a given user. It holds no state: the calls go to that user's engine, and group views are
 * built on request. Text that comes in as an address or plain pattern is escaped first, so it
 * matches literally, while whole records pass through unchanged.
 */
#include "screens/filters/FilterManagerCommands.h"

#include "models/filters/FilterManager.h"
#include "screens/filters/CustomGroup.h"
#include "screens/filters/ExceptionFilter.h"
#include "users/User.h"

namespace vu {

FilterManagerCommands& FilterManagerCommands::shared()
{
    // Created on the first call and shared by all later ones.
    static FilterManagerCommands s_commands;
    return s_commands;
}

std::string FilterManagerCommands::literalExpression(std::string_view text)
{
    static constexpr std::string_view kSpecialCharacters = "\\.*+?()[]{}|^$";
    std::string expression;
    // Only an estimate: a special character takes three characters, so the string may still grow.
    expression.reserve(text.size() * 2);
    for (char character : text) {
        // Two backslashes are written, the form the engine's JSON needs; "a.b" becomes a, two
        // backslashes, a dot and b. The backslash is in the list too, so one in the text is also
        // taken literally.
        if (kSpecialCharacters.find(character) != std::string_view::npos)
            expression += "\\\\";
        expression += character;
    }
    return expression;
}

// A page's address would otherwise be read as an expression: its "?" and "." match other pages,
// and an address with brackets fails the whole group.
std::optional<int> FilterManagerCommands::addCustomFilter(User& user, std::optional<std::string> pattern, int group)
{
    // No pattern stays no pattern, which differs from an empty one.
    if (pattern)
        pattern = literalExpression(*pattern);
    return user.filters().addCustomFilter(std::move(pattern), group);
}

std::optional<platform::Dictionary> FilterManagerCommands::customFilter(User& user, int index, int group) const
{
    return user.filters().customFilter(index, group);
}

void FilterManagerCommands::replaceCustomFilter(User& user, const platform::Dictionary& record, int index, int group)
{
    user.filters().replaceCustomFilter(record, index, group);
}

platform::Dictionary FilterManagerCommands::newExceptionFilter(User&, std::optional<std::string> address) const
{
    if (address)
        address = literalExpression(*address);
    // Only builds the record; it is stored once addExceptionFilter gets it.
    return FilterManager::newExceptionFilter(std::move(address));
}

std::optional<int> FilterManagerCommands::addExceptionFilter(User& user, const platform::Dictionary& record, int group)
{
    return user.filters().addExceptionFilter(record, group);
}

std::optional<platform::Dictionary> FilterManagerCommands::exceptionFilter(User& user, int group, int index) const
{
    // Exceptions are addressed by group and then index, custom filters the other way round.
    return user.filters().exceptionFilter(group, index);
}

void FilterManagerCommands::replaceExceptionFilter(User& user, int group, int index, const platform::Dictionary& record)
{
    user.filters().replaceExceptionFilter(group, index, record);
}

std::shared_ptr<ItemsCollectionUIProtocol> FilterManagerCommands::customGroup(User& user, int index)
{
    return std::make_shared<CustomGroup>(user, index);
}

std::shared_ptr<ItemsCollectionUIProtocol> FilterManagerCommands::exceptionGroup(User& user, int index)
{
    return std::make_shared<ExceptionFilter>(user, index);
}

void FilterManagerCommands::addStandardList(User& user, std::string_view key) { user.filters().addStandardList(key); }

} // namespace vu

/*
 * Keeps two tables from identifier to maker, one for plain and one for nested collections, and
 * resolves a comma-separated key through them. resolve takes the pieces from left to right and
 * picks the table by a leading '#'. The tables are read at that moment, so a maker must be
 * registered before the key is resolved. A Scope ties registrations to its own lifetime.
 */
#include "ui/editors/CollectionIdentifiers.h"

#include "foundation/collections/ItemsCollectionUIProtocol.h"
#include "foundation/locale/LocalizedString.h"
#include "users/User.h"

#include <charconv>
#include <map>

namespace vu {

namespace {

using Maker = CollectionIdentifiers::Maker;
using NestedMaker = CollectionIdentifiers::NestedMaker;

// The foundation's own lists; the other subsystems register theirs.
std::map<std::string, Maker, std::less<>>& makers()
{
    // Created on the first call, so a registration that runs during static initialization still
    // finds a table. std::less<> lets find take a string_view without building a string.
    static std::map<std::string, Maker, std::less<>> table;
    return table;
}

std::map<std::string, NestedMaker, std::less<>>& nestedMakers()
{
    static std::map<std::string, NestedMaker, std::less<>> table;
    return table;
}

std::optional<int> decimalInteger(std::string_view text)
{
    // std::from_chars accepts a minus but no plus, so the plus is removed here: "+5" gives 5.
    if (text.starts_with('+'))
        text.remove_prefix(1);
    int value = 0;
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // The whole text must be used up: "12a" gives nothing, and so does a number too large for an
    // int.
    if (text.empty() || error != std::errc() || end != text.data() + text.size())
        return std::nullopt;
    return value;
}

std::shared_ptr<ItemsCollectionUIProtocol> resolvePlain(User& user, std::string_view identifier)
{
    auto found = makers().find(identifier);
    return found == makers().end() ? nullptr : found->second(user);
}

// "#" index "#" identifier: sets the screen's index and title even when nothing resolves.
std::shared_ptr<ItemsCollectionUIProtocol> resolveNested(User& user, std::string_view piece, ResolvedCollections& result)
{
    auto rest = piece.substr(1);
    auto separator = rest.find('#');
    if (separator == std::string_view::npos)
        return nullptr;
    auto identifier = rest.substr(separator + 1);
    auto index = decimalInteger(rest.substr(0, separator));
    // "#2#URLRewrites" gives index 2 and the title for "URLRewrites"; "#x#URLRewrites" sets the
    // title but leaves the index empty. With several nested pieces the last one decides.
    result.hasNestedForm = true;
    result.title = localizedString(identifier);
    result.index = index;
    if (!index)
        return nullptr;
    auto found = nestedMakers().find(identifier);
    return found == nestedMakers().end() ? nullptr : found->second(user, *index);
}

} // namespace

void CollectionIdentifiers::registerMaker(std::string identifier, Maker maker)
{
    makers().insert_or_assign(std::move(identifier), std::move(maker));
}

void CollectionIdentifiers::registerNestedMaker(std::string identifier, NestedMaker maker)
{
    nestedMakers().insert_or_assign(std::move(identifier), std::move(maker));
}

void CollectionIdentifiers::unregisterMaker(std::string_view identifier)
{
    if (auto found = makers().find(identifier); found != makers().end())
        makers().erase(found);
}

void CollectionIdentifiers::unregisterNestedMaker(std::string_view identifier)
{
    if (auto found = nestedMakers().find(identifier); found != nestedMakers().end())
        nestedMakers().erase(found);
}

ResolvedCollections CollectionIdentifiers::resolve(User* user, std::string_view key)
{
    ResolvedCollections result;
    if (!user)
        return result;
    while (true) {
        auto comma = key.find(',');
        auto piece = key.substr(0, comma);
        auto collection = piece.starts_with('#') ? resolveNested(*user, piece, result) : resolvePlain(*user, piece);
        // Pieces that resolve to nothing are skipped, so storages can hold fewer entries than the
        // key has pieces. The identifier keeps the whole piece, with the "#" form included.
        if (collection)
            result.storages.push_back({ std::string(piece), std::move(collection) });
        if (comma == std::string_view::npos)
            break;
        key.remove_prefix(comma + 1);
    }
    return result;
}

CollectionIdentifiers::Scope::~Scope()
{
    // Removal goes by identifier alone, so a maker that add had replaced does not come back.
    for (auto& identifier : m_plain)
        unregisterMaker(identifier);
    for (auto& identifier : m_nested)
        unregisterNestedMaker(identifier);
}

void CollectionIdentifiers::Scope::add(std::string identifier, Maker maker)
{
    // Copied before the next line moves the identifier away.
    m_plain.push_back(identifier);
    registerMaker(std::move(identifier), std::move(maker));
}

void CollectionIdentifiers::Scope::addNested(std::string identifier, NestedMaker maker)
{
    m_nested.push_back(identifier);
    registerNestedMaker(std::move(identifier), std::move(maker));
}

} // namespace vu

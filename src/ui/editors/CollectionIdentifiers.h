#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vu {

class ItemsCollectionUIProtocol;
class User;

// One collection of an editor screen: the identifier as the key wrote it, the collection, and
// the table section that lists its items (-1 until the screen is built). A collection that the
// screen made for itself is owned here; the user's own collections are only borrowed.
struct CollectionStorage {
    std::string identifier;
    std::shared_ptr<ItemsCollectionUIProtocol> collection;
    int sectionIndex { -1 };
};

// What an editor key resolves to: the collections in key order, and what a nested form
// ("#" index "#" identifier) set of the screen's index and title.
struct ResolvedCollections {
    std::vector<CollectionStorage> storages;
    std::optional<int> index;
    std::optional<std::string> title;
    bool hasNestedForm { false };
};

// The table from collection identifier to the maker of its collection. Each subsystem
// registers the identifiers of its own lists when the app starts; an identifier that nobody
// registered resolves to nothing, like an unknown one.
//
//   CollectionIdentifiers::registerMaker("Certificates", [](User& user) {
//       return CollectionIdentifiers::borrow(user.certificates());
//   });
//   CollectionIdentifiers::registerNestedMaker("URLRewrites", [](User& user, int index) {
//       return std::make_shared<URLRewritesRules>(user, index);
//   });
class CollectionIdentifiers {
public:
    using Maker = std::function<std::shared_ptr<ItemsCollectionUIProtocol>(User&)>;
    // For the nested form: the collection that presents the sub-list of the item at `index`.
    using NestedMaker = std::function<std::shared_ptr<ItemsCollectionUIProtocol>(User&, int index)>;

    // Replaces an earlier maker of the identifier.
    static void registerMaker(std::string identifier, Maker);
    static void registerNestedMaker(std::string identifier, NestedMaker);
    static void unregisterMaker(std::string_view identifier);
    static void unregisterNestedMaker(std::string_view identifier);

    // A collection the user keeps, handed out without taking ownership.
    template<typename Collection>
    static std::shared_ptr<ItemsCollectionUIProtocol> borrow(Collection& collection)
    {
        return std::shared_ptr<ItemsCollectionUIProtocol>(std::shared_ptr<void>(), &collection);
    }

    // Splits the key at every comma and resolves each piece; without a user nothing resolves.
    static ResolvedCollections resolve(User*, std::string_view key);

    // Registers the makers while alive and removes them afterwards (tests, and subsystems whose
    // lists come and go).
    class Scope {
    public:
        Scope() = default;
        ~Scope();
        Scope(const Scope&) = delete;
        Scope& operator=(const Scope&) = delete;
        void add(std::string identifier, Maker);
        void addNested(std::string identifier, NestedMaker);

    private:
        std::vector<std::string> m_plain;
        std::vector<std::string> m_nested;
    };
};

} // namespace vu

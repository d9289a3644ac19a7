#pragma once

#include "platform/foundation/Error.h"
#include "platform/services/SearchableIndex.h"

#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace platform {

// The desktop shell's search provider (org.gnome.Shell.SearchProvider2 on the session bus): it
// finds the pages of the app's search index (FileSearchableIndex) whose title or address holds
// every term, and opens the one the person picks by starting the app's program with its address
// (which hands it to a running browser, or starts one). It reads the index afresh for each search,
// answers on a thread of its own, and only for pages the index holds.
class ShellSearchProvider {
public:
    static constexpr const char* kInterface = "org.gnome.Shell.SearchProvider2";

    struct Options {
        std::filesystem::path indexFile;
        // The app's program and its first arguments, started with one more: the address of a
        // page, or of the app's search command for LaunchSearch.
        std::vector<std::string> appCommand;
        std::string busName;
        std::string objectPath;
    };

    explicit ShellSearchProvider(Options);
    ~ShellSearchProvider();
    ShellSearchProvider(const ShellSearchProvider&) = delete;
    ShellSearchProvider& operator=(const ShellSearchProvider&) = delete;

    // Connects to the session bus, serves the object and takes the bus name; an error when there
    // is no session bus or the name is someone else's.
    Expected<void> start();
    // Returns once no call came for the time given (the shell starts the provider for a search).
    void waitUntilIdle(std::chrono::milliseconds);

    // The identifiers (addresses) of the items whose title or address holds every term, ignoring
    // case, in the order of the index; among `within` only, when given.
    static std::vector<std::string> matchingIdentifiers(const std::vector<SearchableItem>&,
        const std::vector<std::string>& terms, const std::vector<std::string>* within = nullptr);
    // The address the app's search command opens for the terms.
    static std::string searchAddress(const std::vector<std::string>& terms);

private:
    struct State;
    std::shared_ptr<State> m_state;
};

} // namespace platform

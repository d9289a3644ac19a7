#pragma once

#include "platform/foundation/Value.h"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace platform {

// Small settings kept per suite in a binary property list,
// <data root>/Library/Preferences/<suite>.plist. The file is read when first needed and
// again whenever another process (an extension sharing the app group) has replaced it;
// every change is written at once, atomically. A file that cannot be read is moved aside
// with the suffix ".unreadable" and the suite starts empty. Safe to use from any thread.
class UserDefaults {
public:
    // The app's own suite, named after Bundle::bundleIdentifier().
    static UserDefaults& standard();
    // A named suite such as the app group's (Bundle::appGroupIdentifier()); the same object
    // for the same name. Nothing for a name that cannot be a file name.
    static UserDefaults* suite(std::string_view name);

    ~UserDefaults();
    UserDefaults(const UserDefaults&) = delete;
    UserDefaults& operator=(const UserDefaults&) = delete;

    const std::string& suiteName() const { return m_suiteName; }
    // Where the suite is stored under the current data root.
    std::filesystem::path filePath() const;

    // The stored value; null when there is none.
    Value objectForKey(std::string_view key) const;
    std::optional<std::string> stringForKey(std::string_view key) const;
    // Numbers and booleans convert as Value's readers do; a missing key reads as false or 0.
    bool boolForKey(std::string_view key) const;
    std::int64_t integerForKey(std::string_view key) const;
    double doubleForKey(std::string_view key) const;
    Dictionary dictionaryRepresentation() const;

    // Stores the value; a null value removes the key.
    void setObject(std::string_view key, Value);
    void removeObjectForKey(std::string_view key);
    // Removes and gives the dictionary under the key, in one step across processes; anything
    // else under the key stays. A reader of what another process hands over thus never removes
    // a newer hand-over than the one it read.
    std::optional<Dictionary> takeDictionaryForKey(std::string_view key);

private:
    explicit UserDefaults(std::string suiteName);
    // Runs the edit on the values as the file holds them now and writes them back when it
    // changed them, under the suite's lock across processes.
    void change(const std::function<bool(Dictionary&)>& edit);
    struct State;

    std::string m_suiteName;
    std::unique_ptr<State> m_state;
};

} // namespace platform

#pragma once

#include "users/collections/CollectionTestSupport.h"
#include "platform/foundation/URL.h"
#include "users/Settings.h"

namespace vu::test {

inline platform::URL url(std::string_view text)
{
    auto parsed = platform::URL::create(text);
    EXPECT_TRUE(parsed) << text;
    return parsed.value_or(*platform::URL::create("about:blank"));
}

// The list as it was last written to the user's folder.
inline platform::Array storedItems(const std::filesystem::path& file)
{
    auto value = readPlist(file);
    EXPECT_TRUE(value && value->array()) << file;
    return value && value->array() ? *value->array() : platform::Array {};
}

// A rule list of the user "u1" made as the user makes it, on the collection test's root.
class RulesTest : public CollectionTest {
protected:
    template <typename List, typename... Arguments> std::unique_ptr<List> makeList(Arguments&&... arguments)
    {
        return ItemsCollection::create<List>(m_user.get(), m_folder, std::forward<Arguments>(arguments)...);
    }

    Settings& settings() { return m_user->settings(); }
    // Runs the pending save timers.
    void saveNow() { m_clock.advance(std::chrono::seconds(3)); }
};

} // namespace vu::test

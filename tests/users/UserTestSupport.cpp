/*
 * Reads and writes a user's record file without going through User, so tests can prepare any
 * content and check what was really saved.
 */
#include "UserTestSupport.h"

#include "foundation/storage/PropertyList.h"
#include "platform/foundation/PropertyList.h"

namespace vu::test {

// A missing or unreadable record gives an empty dictionary, in which every key is absent.
platform::Dictionary UsersTest::record(const User& user) const
{
    auto value = PropertyList::read(*user.folderURL(User::kRecordFileName));
    return value && value->isDictionary() ? *value->dictionary() : platform::Dictionary {};
}

void UsersTest::writeRecord(std::string_view id, const platform::Dictionary& record)
{
    std::filesystem::create_directories(userFolder(id));
    ASSERT_TRUE(platform::writePropertyListFile(userFolder(id) / User::kRecordFileName, record));
}

} // namespace vu::test

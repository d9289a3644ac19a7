#pragma once

#include "extensions/fileprovider/FileProviderItem.h"
#include "platform/foundation/AppContainer.h"
#include "support/TemporaryFolder.h"

#include <filesystem>
#include <gtest/gtest.h>

namespace vu::test {

inline const std::string kRoot(platform::kFileProviderRootContainerItemIdentifier);

// A data root of its own with the storage folder made, as the app makes it when it first names it.
class FileProviderTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        platform::AppContainer::setRoot(m_root.path());
        std::filesystem::create_directories(storage());
    }

    void TearDown() override
    {
        FileProviderItem::setAppGroupIdentifier(std::nullopt);
        platform::AppContainer::setRoot({});
    }

    // The storage folder, without the "/" its folder URL ends with.
    static std::filesystem::path storage()
    {
        return std::filesystem::path(FileProviderItem::rootURL()->path()).parent_path();
    }
    const std::filesystem::path& dataRoot() const { return m_root.path(); }

private:
    TemporaryFolder m_root { "vu-fileprovider" };
};

} // namespace vu::test

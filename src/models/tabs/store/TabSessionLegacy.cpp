/*
 * Takes over the tab lists an older store left in separate files and enters them in m_sessions
 * under the legacy window id. migrateLegacySession handles the twin pane before the main one and
 * removes the twin folder in between. A missing list is skipped, an unreadable one is put aside,
 * and readable records go to insertLegacySession. The save timer is started at the end.
 */
#include "foundation/storage/PropertyList.h"
#include "platform/foundation/PropertyList.h"
#include "models/tabs/store/TabRecords.h"
#include "models/tabs/store/TabSession.h"
#include "users/Settings.h"
#include "users/User.h"

#include <system_error>

namespace vu {

namespace {

    enum class LegacyFile { missing, unreadable };

    // The tab records of a legacy list: an array of dictionaries in any property-list format.
    std::expected<platform::Array, LegacyFile> readLegacyRecords(const std::filesystem::path& file)
    {
        std::error_code error;
        // An error while looking counts as missing, since this overload returns false instead of
        // throwing.
        if (!std::filesystem::exists(file, error))
            return std::unexpected(LegacyFile::missing);
        auto value = platform::readPropertyListFile(file);
        if (!value || !isRecords(*value))
            return std::unexpected(LegacyFile::unreadable);
        return std::move(*value->array());
    }

    bool usedTwinPane(User* user)
    {
        if (!user)
            return false;
        auto twinMode = user->settings().valueForKey("twinMode2");
        return twinMode.isInteger() && twinMode.integerValue() != 0;
    }

} // namespace

void TabSession::migrateLegacySession()
{
    if (auto folder = sessionFolder()) {
        auto twinFolder = folder->parent_path() / kLegacyTwinFolderName;
        if (usedTwinPane(m_user)) {
            auto twinFile = twinFolder / kLegacySessionFileName;
            auto records = readLegacyRecords(twinFile);
            if (records) {
                for (const auto& record : *records) {
                    // The tab files must leave the twin folder before it is removed below. A
                    // record without an id has no files to move but is still inserted.
                    if (auto id = tabId(*record.dictionary()); !id.empty())
                        m_files.moveFrom(twinFolder, id);
                }
                insertLegacySession(kLegacySessionId, kTwinBrowserId, std::move(*records));
            } else if (records.error() == LegacyFile::unreadable) {
                // The twin folder goes; its list is kept beside the store's own files.
                std::error_code ignored;
                std::filesystem::rename(twinFile, *folder / kLegacyTwinFolderName, ignored);
                if (!ignored)
                    keepStoreFileAside(kLegacyTwinFolderName);
            }
        }
        std::error_code ignored;
        // Runs whether or not the twin pane was used; an absent folder is no error to remove_all.
        std::filesystem::remove_all(twinFolder, ignored);

        auto mainFile = *folder / kLegacySessionFileName;
        if (auto records = readLegacyRecords(mainFile)) {
            insertLegacySession(kLegacySessionId, kMainBrowserId, std::move(*records));
            // With the list gone, a later run finds it missing and inserts nothing.
            std::filesystem::remove(mainFile, ignored);
        } else if (records.error() == LegacyFile::unreadable) {
            keepStoreFileAside(kLegacySessionFileName);
        }
    }
    startSaveTimer();
}

void TabSession::insertLegacySession(
    std::string_view windowSessionId, std::string_view browserId, platform::Array records)
{
    forgetRecordedChanges();
    auto& window = makeDictionaryEntry(m_sessions, windowSessionId);
    // A pane already in the store wins: the legacy records are dropped rather than merged.
    if (dictionaryEntry(window, browserId))
        return;
    window.insert_or_assign(std::string(browserId),
        platform::Dictionary {
            { "group", std::string() },
            { "tabs", std::move(records) },
        });
}

} // namespace vu

/*
 * Keeps a session's download tasks on disk, so that they can be read again by a later process.
 * Each task has a property list and a data file named after its number, and one more list holds
 * the next number to hand out. The object itself remembers just the folder: records are read
 * afresh on each call, and nothing is cached between a save and the next read.
 */
#include "platform/net/BackgroundTaskStore.h"

#include "platform/foundation/FileSystem.h"
#include "platform/foundation/PropertyList.h"

#include <algorithm>
#include <string>

namespace platform {

namespace {

constexpr const char* kSessionFileName = "session.plist";

// An identifier is a reverse-domain name; anything that could leave the folder is replaced.
std::string folderName(const std::string& identifier)
{
    std::string name = identifier;
    std::ranges::replace_if(name, [](char c) { return c == '/' || c == '\\' || c == '\0'; }, '_');
    // These names would mean the parent folder or the folder itself. ".." becomes "_..", and an
    // empty identifier becomes "_".
    if (name.empty() || name == "." || name == "..")
        name = "_" + name;
    return name;
}

} // namespace

BackgroundTaskStore::BackgroundTaskStore(const std::filesystem::path& folder, const std::string& identifier)
    : m_folder(folder / folderName(identifier))
{
    std::error_code error;
    // The error is dropped, so a folder that cannot be created does not throw here.
    std::filesystem::create_directories(m_folder, error);
    // What saves killed in the middle left behind.
    removeStaleTemporaryFiles(m_folder);
}

std::filesystem::path BackgroundTaskStore::dataFile(std::uint64_t taskIdentifier) const
{
    return m_folder / (std::to_string(taskIdentifier) + ".download");
}

std::filesystem::path BackgroundTaskStore::recordFile(std::uint64_t taskIdentifier) const
{
    return m_folder / (std::to_string(taskIdentifier) + ".plist");
}

std::vector<Dictionary> BackgroundTaskStore::records() const
{
    std::vector<Dictionary> records;
    std::error_code error;
    // When the folder cannot be opened, the error code makes this the end iterator and the result
    // is empty.
    for (const auto& entry : std::filesystem::directory_iterator(m_folder, error)) {
        const auto& path = entry.path();
        if (path.extension() != ".plist" || path.filename() == kSessionFileName)
            continue;
        auto record = readPropertyListFile(path);
        // The sort below dereferences taskIdentifier without a check, so a record lacking an
        // integer there must not get in.
        if (record && record->dictionary() && (*record)["taskIdentifier"].isInteger())
            records.push_back(*record->dictionary());
    }
    // Directory order is unspecified. Comparing numbers rather than file names puts task 9 before
    // task 10.
    std::ranges::sort(records, [](const Dictionary& a, const Dictionary& b) {
        return find(a, "taskIdentifier")->integerValue() < find(b, "taskIdentifier")->integerValue();
    });
    return records;
}

Expected<void> BackgroundTaskStore::save(std::uint64_t taskIdentifier, const Dictionary& record)
{
    return writePropertyListFile(recordFile(taskIdentifier), Value(record));
}

void BackgroundTaskStore::remove(std::uint64_t taskIdentifier)
{
    std::error_code error;
    // The record goes first: if the process dies in between, a data file without a record is left,
    // not a record without its data.
    std::filesystem::remove(recordFile(taskIdentifier), error);
    std::filesystem::remove(dataFile(taskIdentifier), error);
}

std::uint64_t BackgroundTaskStore::nextTaskIdentifier() const
{
    auto session = readPropertyListFile(m_folder / kSessionFileName);
    std::int64_t next = session ? (*session)["nextTaskIdentifier"].integerValue(1) : 1;
    // A stored zero or negative number becomes 1; cast unchecked, -1 would turn into the largest
    // unsigned value.
    return static_cast<std::uint64_t>(std::max<std::int64_t>(next, 1));
}

void BackgroundTaskStore::setNextTaskIdentifier(std::uint64_t next)
{
    (void)writePropertyListFile(m_folder / kSessionFileName,
        Value(Dictionary { { "nextTaskIdentifier", Value(static_cast<long long>(next)) } }));
}

} // namespace platform

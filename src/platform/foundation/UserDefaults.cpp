#include "platform/foundation/UserDefaults.h"

#include "platform/foundation/AppContainer.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/FileSystem.h"
#include "platform/foundation/PropertyList.h"
#include "platform/foundation/TerminalText.h"

#include <cerrno>
#include <fcntl.h>
#include <fmt/core.h>
#include <map>
#include <mutex>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {

namespace {

    // Tells whether a file was replaced since it was read: an atomic write gives it a new inode.
    struct FileStamp {
        dev_t device { 0 };
        ino_t inode { 0 };
        off_t size { 0 };
        std::int64_t modified { 0 };

        bool operator==(const FileStamp&) const = default;
    };

    // Nothing when the file does not exist.
    std::optional<FileStamp> stampOfFile(const std::filesystem::path& path)
    {
        struct stat status;
        if (::stat(path.c_str(), &status) != 0)
            return std::nullopt;
        return FileStamp { status.st_dev, status.st_ino, status.st_size,
            static_cast<std::int64_t>(status.st_mtim.tv_sec) * 1'000'000'000 + status.st_mtim.tv_nsec };
    }

    // The lock that makes a change of a suite one step across processes: read the file, change
    // a key, write it back, with no other process's change in between (the app and an extension
    // both write the app group's suite). An exclusive flock on "<suite>.plist.lock" beside the
    // file, held for the object's life. Where the file system refuses locks the change goes on
    // unlocked, as it would have without this.
    class SuiteFileLock {
    public:
        explicit SuiteFileLock(const std::filesystem::path& suiteFile)
        {
            auto lockFile = suiteFile;
            lockFile += ".lock";
            m_descriptor = ::open(lockFile.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, S_IRUSR | S_IWUSR);
            if (m_descriptor < 0)
                return;
            while (::flock(m_descriptor, LOCK_EX) != 0 && errno == EINTR) { }
        }
        ~SuiteFileLock()
        {
            if (m_descriptor >= 0)
                ::close(m_descriptor);
        }
        SuiteFileLock(const SuiteFileLock&) = delete;
        SuiteFileLock& operator=(const SuiteFileLock&) = delete;

    private:
        int m_descriptor { -1 };
    };

    bool isValidSuiteName(std::string_view name)
    {
        return !name.empty() && name != "." && name != ".." && name.find('/') == std::string_view::npos
            && name.find('\0') == std::string_view::npos;
    }

} // namespace

struct UserDefaults::State {
    mutable std::mutex mutex;
    bool isLoaded { false };
    std::filesystem::path loadedPath;
    std::optional<FileStamp> stamp;
    Dictionary values;
    // Set when an unreadable file could not be moved aside: writing would destroy it.
    bool mayWrite { true };

    // Brings the values in line with the file: on first use, when the data root moved, or when
    // another process replaced the file. Called with the mutex held.
    void refresh(const std::filesystem::path& path)
    {
        // Leftovers of a save that was killed go before the first load from this folder.
        if (!isLoaded || loadedPath != path)
            removeStaleTemporaryFiles(path.parent_path());
        auto currentStamp = stampOfFile(path);
        if (isLoaded && loadedPath == path && stamp == currentStamp)
            return;
        isLoaded = true;
        loadedPath = path;
        stamp = currentStamp;
        values.clear();
        mayWrite = true;
        if (!currentStamp)
            return;

        auto contents = readPropertyListFile(path);
        if (contents && contents->isDictionary()) {
            values = std::move(*contents->dictionary());
            return;
        }
        auto reason = contents ? std::string("it does not hold a dictionary") : contents.error().message;
        if (keepUnreadableFileAside(path, "Defaults", reason)) {
            stamp = std::nullopt;
            return;
        }
        // Writing would destroy it: it is left untouched.
        mayWrite = false;
    }
};

UserDefaults::UserDefaults(std::string suiteName)
    : m_suiteName(std::move(suiteName))
    , m_state(std::make_unique<State>())
{
}

UserDefaults::~UserDefaults() = default;

UserDefaults& UserDefaults::standard() { return *suite(Bundle::bundleIdentifier()); }

UserDefaults* UserDefaults::suite(std::string_view name)
{
    if (!isValidSuiteName(name))
        return nullptr;
    static std::mutex mutex;
    static std::map<std::string, std::unique_ptr<UserDefaults>, std::less<>> suites;
    std::lock_guard lock(mutex);
    auto iterator = suites.find(name);
    if (iterator == suites.end()) {
        // The constructor is private so that each suite has one object; make_unique cannot reach it.
        iterator = suites.emplace(std::string(name), std::unique_ptr<UserDefaults>(new UserDefaults(std::string(name))))
                       .first;
    }
    return iterator->second.get();
}

std::filesystem::path UserDefaults::filePath() const
{
    return AppContainer::preferencesFolder() / (m_suiteName + ".plist");
}

Value UserDefaults::objectForKey(std::string_view key) const
{
    std::lock_guard lock(m_state->mutex);
    m_state->refresh(filePath());
    auto* value = find(m_state->values, key);
    return value ? *value : Value();
}

std::optional<std::string> UserDefaults::stringForKey(std::string_view key) const
{
    auto value = objectForKey(key);
    if (auto* string = value.string())
        return *string;
    return std::nullopt;
}

bool UserDefaults::boolForKey(std::string_view key) const { return objectForKey(key).boolValue(); }

std::int64_t UserDefaults::integerForKey(std::string_view key) const { return objectForKey(key).integerValue(); }

double UserDefaults::doubleForKey(std::string_view key) const { return objectForKey(key).realValue(); }

Dictionary UserDefaults::dictionaryRepresentation() const
{
    std::lock_guard lock(m_state->mutex);
    m_state->refresh(filePath());
    return m_state->values;
}

void UserDefaults::change(const std::function<bool(Dictionary&)>& edit)
{
    std::lock_guard lock(m_state->mutex);
    auto path = filePath();
    std::error_code error;
    std::filesystem::create_directories(path.parent_path(), error);
    // Read, changed and written under the lock, so that another process's change made meanwhile
    // is read first and kept.
    SuiteFileLock fileLock(path);
    m_state->refresh(path);
    if (!edit(m_state->values))
        return;

    if (!m_state->mayWrite) {
        fmt::print(stderr, "UserDefaults: {} is kept in memory only; {} could not be moved aside\n",
            terminalSafe(m_suiteName), terminalSafe(path.string()));
        return;
    }
    if (auto written = writePropertyListFile(path, Value(m_state->values)); !written) {
        fmt::print(stderr, "UserDefaults: cannot write {}: {}\n", terminalSafe(path.string()),
            terminalSafe(written.error().message));
        return;
    }
    m_state->stamp = stampOfFile(path);
}

void UserDefaults::setObject(std::string_view key, Value value)
{
    change([&](Dictionary& values) {
        auto iterator = values.find(key);
        if (!value.isNull()) {
            // A value stored again as it is leaves the file alone: launches set some every time.
            if (iterator != values.end() && iterator->second == value)
                return false;
            values.insert_or_assign(std::string(key), std::move(value));
            return true;
        }
        if (iterator == values.end())
            return false;
        values.erase(iterator);
        return true;
    });
}

std::optional<Dictionary> UserDefaults::takeDictionaryForKey(std::string_view key)
{
    std::optional<Dictionary> taken;
    change([&](Dictionary& values) {
        auto iterator = values.find(key);
        if (iterator == values.end() || !iterator->second.dictionary())
            return false;
        taken = std::move(*iterator->second.dictionary());
        values.erase(iterator);
        return true;
    });
    return taken;
}

void UserDefaults::removeObjectForKey(std::string_view key) { setObject(key, Value()); }

} // namespace platform

#pragma once

#include "platform/foundation/Error.h"

#include <filesystem>
#include <memory>

namespace platform {

class FileProviderExtension;

// Shows a file provider's items as a FUSE file system, as the desktop's counterpart of the
// system's Files app: a lookup asks for the item by identifier (the path inside the mount), a
// listing runs the container's enumerator, and writes, new folders, renames, moves and removals
// go to the provider's entry points. An item's identifier is its path inside the mount, without
// the leading "/"; the mount's root is the root container. Nothing is cached: entry and attribute
// time-outs are 0, so another program's changes show at the next look.
//
// Names beginning with "." are never looked up, listed or made: they are hidden, and the provider's
// owner keeps its bookkeeping under such names. A new file is written to a temporary file in the
// staging folder and handed to the provider (importDocumentAtURL) when it is closed; an import
// that fails leaves the file in the staging folder and fails the close. Existing files open for
// reading only.
class FileProviderMount {
public:
    // Mounts at `mountPoint` (an existing, empty folder). The staging folder is the mount's own;
    // it should be on the provider's file system, so that an import is a rename. From the moment
    // it is mounted, SIGTERM, SIGINT and SIGHUP end it (see run()).
    static Expected<std::unique_ptr<FileProviderMount>> create(
        FileProviderExtension&, const std::filesystem::path& mountPoint, const std::filesystem::path& stagingFolder);
    ~FileProviderMount();
    FileProviderMount(const FileProviderMount&) = delete;
    FileProviderMount& operator=(const FileProviderMount&) = delete;

    // Serves the mount on this thread until SIGTERM, SIGINT or SIGHUP arrives (also before the
    // call) or the mount is taken away (fusermount3 -u); the destructor then unmounts.
    Expected<void> run();

    // What create() made; nothing outside this file can make one.
    class Session;
    explicit FileProviderMount(std::unique_ptr<Session>);

private:
    std::unique_ptr<Session> m_session;
};

} // namespace platform

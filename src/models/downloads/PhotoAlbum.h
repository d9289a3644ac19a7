#pragma once

#include "platform/foundation/Value.h"

#include <expected>
#include <filesystem>
#include <span>
#include <string>
#include <string_view>

namespace vu {

// The desktop's photo album: the person's Pictures folder. Pictures and videos go into it as
// files under free names; there is no permission to ask, and a desktop without a Pictures
// folder has no album. The calls read and write files and touch nothing else, so that they can run
// off the main loop.
class PhotoAlbum {
public:
    struct Failure {
        enum class Reason {
            // There is no album to save into (where the original asks for a permission).
            noAlbum,
            // The file is neither a picture the album can show nor a video.
            notAPicture,
            // Reading or writing failed; the message says why.
            failed,
        };
        Reason reason { Reason::failed };
        std::string message;
    };
    using Result = std::expected<std::filesystem::path, Failure>;

    PhotoAlbum() = delete;

    // Encoded picture bytes, saved as "Picture.<extension>".
    static Result addImageData(std::span<const std::uint8_t>, std::string_view fileExtension);
    // A file under its own name: a video as it is, anything else only when it is a picture the
    // album can show (a PDF or a damaged picture is refused, as the original's library refuses it).
    static Result addFile(const std::filesystem::path&, bool isVideo);
};

} // namespace vu

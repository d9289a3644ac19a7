#pragma once

#include "platform/foundation/Value.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace vu {

// The boundary of a "multipart/form-data; boundary=..." value: what follows the first
// "boundary=", without quotes around it; nothing when there is none or it is empty.
std::optional<std::string> multipartBoundary(std::string_view contentType);

// The name under which an uploaded file is kept: the last path component of the name the client
// sent. A name that is empty, "." or "..", or holds control characters, becomes "file".
std::string safeUploadName(std::string_view clientName);

// Takes the part of a multipart form whose field is "file" out of a body that arrives in pieces,
// holding no more than a delimiter's length of it: the file's bytes go to the writer as they
// come. It reads nothing after the file part.
class MultipartFileReader {
public:
    // False from the writer stops the reading.
    using Writer = std::function<bool(std::span<const std::uint8_t>)>;

    MultipartFileReader(std::string_view boundary, Writer);

    // False when the writer failed or the body is malformed (a header block without end);
    // nothing more is read then.
    bool consume(std::span<const std::uint8_t>);
    // The file part came whole, up to the delimiter after it.
    bool hasCompleteFile() const { return m_phase == Phase::done && m_foundFile; }
    // The client's name of the file ("file" without one), made safe.
    const std::string& fileName() const { return m_fileName; }

private:
    enum class Phase { seeking, header, writing, done, failed };
    void seek();
    void readHeader();
    void write();
    bool emit(std::span<const std::uint8_t>);

    std::string m_delimiter;
    std::string m_contentEnd;
    Writer m_writer;
    std::string m_buffer;
    std::string m_fileName { "file" };
    Phase m_phase { Phase::seeking };
    bool m_foundFile { false };
    bool m_progress { false };
};

// The file part's content of a whole multipart body; nothing when it holds no complete one.
std::optional<platform::Data> multipartFileContent(std::span<const std::uint8_t> body, std::string_view boundary);

} // namespace vu

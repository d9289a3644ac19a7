#include "models/accounts/MultipartFileReader.h"

#include "platform/foundation/ASCIIText.h"

#include <algorithm>

namespace vu {

namespace {

constexpr std::string_view kLineBreak = "\r\n";
constexpr std::string_view kHeaderEnd = "\r\n\r\n";
constexpr std::string_view kClosingMark = "--";
// A part's header block longer than this is no form a browser sends.
constexpr std::size_t kMaximumHeaderBlock = 16 * 1024;

bool hasControlCharacter(std::string_view text)
{
    return std::ranges::any_of(text, [](unsigned char character) { return character < 0x20 || character == 0x7f; });
}

// The file name of a "Content-Disposition:" line: after "filename=", trimmed, up to the closing
// quotation mark when it is quoted.
std::string clientFileName(std::string_view line)
{
    auto start = line.find("filename=");
    if (start == std::string_view::npos)
        return "file";
    auto name = line.substr(start + 9);
    while (!name.empty() && (name.front() == ' ' || name.front() == '\t'))
        name.remove_prefix(1);
    while (!name.empty() && (name.back() == ' ' || name.back() == '\t'))
        name.remove_suffix(1);
    if (name.starts_with('"')) {
        name.remove_prefix(1);
        name = name.substr(0, name.find('"'));
    }
    return safeUploadName(name);
}

// The file name when the header block is that of the field "file"; nothing for another part.
std::optional<std::string> filePartName(std::string_view block)
{
    while (!block.empty()) {
        auto end = block.find(kLineBreak);
        auto line = block.substr(0, end);
        if (platform::asciiLowercased(line).starts_with("content-disposition:")
            && line.find("name=\"file\"") != std::string_view::npos) {
            return clientFileName(line);
        }
        if (end == std::string_view::npos)
            break;
        block.remove_prefix(end + kLineBreak.size());
    }
    return std::nullopt;
}

} // namespace

std::optional<std::string> multipartBoundary(std::string_view contentType)
{
    auto start = contentType.find("boundary=");
    if (start == std::string_view::npos)
        return std::nullopt;
    auto boundary = contentType.substr(start + 9);
    if (boundary.size() >= 2 && boundary.front() == '"' && boundary.back() == '"')
        boundary = boundary.substr(1, boundary.size() - 2);
    if (boundary.empty())
        return std::nullopt;
    return std::string(boundary);
}

std::string safeUploadName(std::string_view clientName)
{
    // Browsers of some systems send the whole path, with either separator.
    if (auto slash = clientName.find_last_of("/\\"); slash != std::string_view::npos)
        clientName.remove_prefix(slash + 1);
    if (clientName.empty() || clientName == "." || clientName == ".." || hasControlCharacter(clientName))
        return "file";
    return std::string(clientName);
}

MultipartFileReader::MultipartFileReader(std::string_view boundary, Writer writer)
    : m_delimiter(std::string(kClosingMark) + std::string(boundary))
    , m_contentEnd(std::string(kLineBreak) + m_delimiter)
    , m_writer(std::move(writer))
{
}

bool MultipartFileReader::consume(std::span<const std::uint8_t> bytes)
{
    if (m_phase == Phase::done)
        return true;
    if (m_phase == Phase::failed)
        return false;
    m_buffer.append(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    do {
        m_progress = false;
        switch (m_phase) {
        case Phase::seeking:
            seek();
            break;
        case Phase::header:
            readHeader();
            break;
        case Phase::writing:
            write();
            break;
        case Phase::done:
        case Phase::failed:
            break;
        }
    } while (m_progress);
    return m_phase != Phase::failed;
}

void MultipartFileReader::seek()
{
    auto found = m_buffer.find(m_delimiter);
    if (found == std::string::npos) {
        // Only the start of a delimiter can matter of what came so far.
        if (m_buffer.size() > m_delimiter.size())
            m_buffer.erase(0, m_buffer.size() - m_delimiter.size());
        return;
    }
    if (m_buffer.size() - found - m_delimiter.size() < 2)
        return;
    m_buffer.erase(0, found + m_delimiter.size());
    m_progress = true;
    if (m_buffer.starts_with(kLineBreak)) {
        m_buffer.erase(0, kLineBreak.size());
        m_phase = Phase::header;
    } else if (m_buffer.starts_with(kClosingMark)) {
        m_phase = Phase::done;
    }
}

void MultipartFileReader::readHeader()
{
    auto end = m_buffer.find(kHeaderEnd);
    if (end == std::string::npos) {
        if (m_buffer.size() > kMaximumHeaderBlock)
            m_phase = Phase::failed;
        return;
    }
    auto name = filePartName(std::string_view(m_buffer).substr(0, end));
    m_buffer.erase(0, end + kHeaderEnd.size());
    m_progress = true;
    if (!name) {
        // Its content is skipped up to the next delimiter.
        m_phase = Phase::seeking;
        return;
    }
    m_fileName = *name;
    m_foundFile = true;
    m_phase = Phase::writing;
}

void MultipartFileReader::write()
{
    auto found = m_buffer.find(m_contentEnd);
    // A delimiter is followed by a line break or the closing mark; the same bytes followed by
    // anything else are the file's.
    while (found != std::string::npos) {
        auto after = found + m_contentEnd.size();
        if (m_buffer.size() < after + 2)
            break;
        auto next = std::string_view(m_buffer).substr(after, 2);
        if (next == kLineBreak || next == kClosingMark)
            break;
        found = m_buffer.find(m_contentEnd, found + 1);
    }
    if (found != std::string::npos && m_buffer.size() < found + m_contentEnd.size() + 2) {
        // What follows the delimiter has not come yet: write what surely is content, keep the rest.
        if (found && !emit({ reinterpret_cast<const std::uint8_t*>(m_buffer.data()), found }))
            return;
        m_buffer.erase(0, found);
        return;
    }
    if (found == std::string::npos) {
        // The tail may be the start of the line break and delimiter that end the content.
        auto keep = std::min(m_buffer.size(), m_contentEnd.size() - 1);
        auto ready = m_buffer.size() - keep;
        if (ready && !emit({ reinterpret_cast<const std::uint8_t*>(m_buffer.data()), ready }))
            return;
        m_buffer.erase(0, ready);
        return;
    }
    if (!emit({ reinterpret_cast<const std::uint8_t*>(m_buffer.data()), found }))
        return;
    m_buffer.clear();
    m_phase = Phase::done;
}

bool MultipartFileReader::emit(std::span<const std::uint8_t> bytes)
{
    if (m_writer(bytes))
        return true;
    m_phase = Phase::failed;
    return false;
}

std::optional<platform::Data> multipartFileContent(std::span<const std::uint8_t> body, std::string_view boundary)
{
    platform::Data content;
    MultipartFileReader reader(boundary, [&](std::span<const std::uint8_t> bytes) {
        content.insert(content.end(), bytes.begin(), bytes.end());
        return true;
    });
    if (!reader.consume(body) || !reader.hasCompleteFile())
        return std::nullopt;
    return content;
}

} // namespace vu

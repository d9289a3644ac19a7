/*
 * Turns requests and answers into bytes and back. A request is a line of four decimal numbers
 * followed by raw bytes, and an answer is one line of text. takeRequest() works on a buffer that
 * its caller fills, and leaves an incomplete request there to be parsed afresh on the next call.
 * Both parsers read their numbers through number(), and no state is kept here between calls.
 */
#include "platform/web/webkitgtk/ContentFilterCompilerProtocol.h"

#include <array>
#include <charconv>
#include <vector>

namespace platform::filtercompiler {

namespace {

    // Four numbers of at most 20 digits, three spaces and the line break.
    constexpr std::size_t kMaximumHeaderBytes = 4 * 20 + 4;

    std::optional<std::uint64_t> number(std::string_view text)
    {
        std::uint64_t value = 0;
        auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
        // from_chars stops at the first non-digit without an error, so "12x" is caught only by
        // comparing the end; a value above 64 bits sets the error.
        if (text.empty() || error != std::errc() || end != text.data() + text.size())
            return std::nullopt;
        return value;
    }

    // The numbers of a line, separated by single spaces; nothing when one is no number.
    std::optional<std::vector<std::uint64_t>> numbers(std::string_view line)
    {
        std::vector<std::uint64_t> values;
        for (;;) {
            auto space = line.find(' ');
            // Without a space this takes the rest of the line. A doubled or trailing space leaves
            // an empty text, which is no number.
            auto value = number(line.substr(0, space));
            if (!value)
                return std::nullopt;
            values.push_back(*value);
            if (space == std::string_view::npos)
                return values;
            line.remove_prefix(space + 1);
        }
    }

} // namespace

std::string requestHeader(std::uint64_t number, std::string_view folder, std::string_view name, std::size_t jsonBytes)
{
    return std::to_string(number) + ' ' + std::to_string(folder.size()) + ' ' + std::to_string(name.size()) + ' '
        + std::to_string(jsonBytes) + '\n';
}

std::expected<std::optional<Request>, std::string> takeRequest(std::string& input)
{
    auto lineEnd = input.find('\n');
    // npos exceeds the bound too, so a long input without a line break fails here, while a short
    // one waits for more.
    if (lineEnd > kMaximumHeaderBytes && input.size() > kMaximumHeaderBytes)
        return std::unexpected("a request's line is too long");
    if (lineEnd == std::string::npos)
        return std::nullopt;
    auto values = numbers(std::string_view(input).substr(0, lineEnd));
    if (!values || values->size() != 4)
        return std::unexpected("a request's line is not four numbers");
    auto [requestNumber, folderBytes, nameBytes, jsonBytes] = std::array { (*values)[0], (*values)[1], (*values)[2], (*values)[3] };
    // Checked before the sizes are added up, so the sum below cannot wrap around.
    if (folderBytes == 0 || folderBytes > kMaximumFolderBytes || nameBytes == 0 || nameBytes > kMaximumNameBytes
        || jsonBytes == 0 || jsonBytes > kMaximumJSONBytes)
        return std::unexpected("a request's part is empty or larger than it may be");
    auto start = lineEnd + 1;
    if (input.size() - start < folderBytes + nameBytes + jsonBytes)
        return std::nullopt;
    // With "7 4 1 2\n/tmpa{}", start is 8: the folder is "/tmp", the name "a" and the JSON "{}".
    Request request { requestNumber, input.substr(start, folderBytes), input.substr(start + folderBytes, nameBytes),
        input.substr(start + folderBytes + nameBytes, jsonBytes) };
    input.erase(0, start + folderBytes + nameBytes + jsonBytes);
    // The name is a file's in the folder.
    if (request.folder.find('\0') != std::string::npos || request.name.find_first_of(std::string_view("/\0", 2)) != std::string::npos
        || request.name == "." || request.name == "..")
        return std::unexpected("a request's folder or name is no file's");
    return request;
}

std::string answerLine(const Answer& answer)
{
    if (!answer.refusal)
        return std::to_string(answer.number) + " compiled\n";
    auto reason = *answer.refusal;
    // A line break inside the reason would end the answer early.
    for (auto& character : reason) {
        if (character == '\n' || character == '\r')
            character = ' ';
    }
    return std::to_string(answer.number) + " refused " + reason + '\n';
}

std::optional<Answer> parseAnswer(std::string_view line)
{
    auto space = line.find(' ');
    auto value = number(line.substr(0, space));
    if (!value || space == std::string_view::npos)
        return std::nullopt;
    auto rest = line.substr(space + 1);
    if (rest == "compiled")
        return Answer { *value, std::nullopt };
    // "3 refused bad rule" gives the refusal "bad rule".
    constexpr std::string_view kRefused = "refused ";
    if (rest.starts_with(kRefused))
        return Answer { *value, std::string(rest.substr(kRefused.size())) };
    return std::nullopt;
}

} // namespace platform::filtercompiler

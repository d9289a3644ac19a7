#pragma once

#include <cstddef>
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>

namespace platform {

// What the browser and its filter compiler (filtercompiler/, a program of its own) say to each
// other over the compiler's standard input and output. The browser asks for pieces of content
// filters to be compiled into a folder, each under a number of its own; the compiler answers each
// number with one line once the engine has stored the piece's compiled form there, or refused it.
//
// A request: "<number> <folder bytes> <name bytes> <JSON bytes>\n", then the folder, the name and
// the JSON, without separators. An answer: "<number> compiled\n" or "<number> refused <reason>\n".
namespace filtercompiler {

    inline constexpr std::size_t kMaximumFolderBytes = 4096;
    inline constexpr std::size_t kMaximumNameBytes = 255;
    // A list the engine takes whole (150,000 rules) stays far below this.
    inline constexpr std::size_t kMaximumJSONBytes = std::size_t(1) << 30;

    struct Request {
        std::uint64_t number { 0 };
        std::string folder;
        std::string name;
        std::string json;
    };

    struct Answer {
        std::uint64_t number { 0 };
        // Nothing when the piece was compiled.
        std::optional<std::string> refusal;
    };

    // The line that goes before the request's folder, name and JSON.
    std::string requestHeader(std::uint64_t number, std::string_view folder, std::string_view name, std::size_t jsonBytes);

    // Takes the first whole request off the front of `input`: nothing while it is not whole yet; an
    // error for input that is no request, or a part larger than its bound.
    std::expected<std::optional<Request>, std::string> takeRequest(std::string& input);

    // The answer's line, its reason on one line.
    std::string answerLine(const Answer&);
    // The answer of a line without its line break; nothing for a line that is no answer.
    std::optional<Answer> parseAnswer(std::string_view line);

} // namespace filtercompiler

} // namespace platform

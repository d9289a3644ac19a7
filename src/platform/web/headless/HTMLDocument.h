#pragma once

#include "platform/web/ContentRule.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

// A subresource a document names in its markup, as written (relative or absolute).
struct HTMLSubresource {
    std::string address;
    ContentResourceType type { ContentResourceType::Other };

    bool operator==(const HTMLSubresource&) const = default;
};

// What the headless engine reads from a page without running it: the title, the
// subresources its tags name and its text. A tag scanner, not a parser: it knows comments,
// quoted attributes and the raw text of <title>, <script> and <style>, and that is all.
//   <img src>                        image
//   <script src>                     script
//   <link href rel="stylesheet">     style sheet
//   <link href rel="icon"...>        image
// Frames and resources that scripts or styles load are not seen.
class HTMLDocument {
public:
    static HTMLDocument parse(std::string_view html);

    // The text of the first <title>, entities decoded, white space collapsed and trimmed;
    // nothing without a <title>.
    const std::optional<std::string>& title() const { return m_title; }
    const std::vector<HTMLSubresource>& subresources() const { return m_subresources; }
    // The text outside tags (scripts and styles left out), entities decoded.
    const std::string& text() const { return m_text; }

private:
    std::optional<std::string> m_title;
    std::vector<HTMLSubresource> m_subresources;
    std::string m_text;
};

// Decodes the common named entities (amp, lt, gt, quot, apos, nbsp) and numeric ones
// ("&#233;", "&#xE9;") to UTF-8; anything else stays as written.
std::string decodeHTMLEntities(std::string_view);

} // namespace platform

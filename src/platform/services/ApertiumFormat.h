#pragma once

#include "platform/foundation/Error.h"

#include <cstddef>
#include <string>
#include <string_view>

namespace platform {

// The offline translator's stream format, for one text of a batch. Going in, a text gets a mark
// with its place in the batch, the characters the stream reserves are escaped, and what must come
// back unchanged (format placeholders such as "%@", "%1$@" or "%d", the app's "#c#", "%version%"
// and "{{URL}}" tokens, a document's "<3>" and "[0]" placeholders, line breaks) travels as blocks
// of format, which the translator leaves where they stand and never translates. Coming back, the
// answer is checked to be that text's and turned into plain text again.
class ApertiumFormat {
public:
    static std::string deformat(std::string_view text, std::size_t index);
    // The translated text, or why the answer is not a translation of the text at `index`: the
    // mark of another text or none, a block of format left open, bytes that are not UTF-8.
    static Expected<std::string> reformat(std::string_view answer, std::size_t index);
};

} // namespace platform

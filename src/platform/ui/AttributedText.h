#pragma once

#include "platform/ui/Color.h"

#include <cstddef>
#include <string>
#include <vector>

namespace platform {

// A stretch of text drawn in a foreground colour of its own; positions are bytes of the UTF-8 text.
struct ColorRun {
    std::size_t location { 0 };
    std::size_t length { 0 };
    Color color;

    bool operator==(const ColorRun&) const = default;
};

// Text with colour runs: where runs overlap, the later one wins; text outside every run takes
// the view's text colour.
struct AttributedText {
    std::string string;
    std::vector<ColorRun> runs;

    // Colours [location, location + length) of the text, over what earlier runs gave it.
    void setColor(std::size_t location, std::size_t length, Color color)
    {
        if (length > 0)
            runs.push_back({ location, length, std::move(color) });
    }
    // The colour of the byte at a position: the last run that covers it, else none.
    const Color* colorAt(std::size_t position) const
    {
        for (auto run = runs.rbegin(); run != runs.rend(); ++run) {
            if (position >= run->location && position < run->location + run->length)
                return &run->color;
        }
        return nullptr;
    }

    bool operator==(const AttributedText&) const = default;
};

} // namespace platform

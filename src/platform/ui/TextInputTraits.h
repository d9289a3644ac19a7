#pragma once

#include <cstddef>

namespace platform {

enum class KeyboardType { Default, ASCIICapable, NumbersAndPunctuation, URL, NumberPad, PhonePad, EmailAddress, DecimalPad, WebSearch };
enum class TextAutocapitalizationType { None, Words, Sentences, AllCharacters };
enum class TextAutocorrectionType { Default, No, Yes };
enum class TextSpellCheckingType { Default, No, Yes };
enum class ReturnKeyType { Default, Go, Google, Join, Next, Route, Search, Send, Done };

// How the keyboard behaves for a text field or text view.
struct TextInputTraits {
    KeyboardType keyboardType { KeyboardType::Default };
    TextAutocapitalizationType autocapitalizationType { TextAutocapitalizationType::Sentences };
    TextAutocorrectionType autocorrectionType { TextAutocorrectionType::Default };
    TextSpellCheckingType spellCheckingType { TextSpellCheckingType::Default };
    ReturnKeyType returnKeyType { ReturnKeyType::Default };
    bool isSecureTextEntry { false };
    bool enablesReturnKeyAutomatically { false };
};

// A range of the text, in bytes of its UTF-8 form.
struct TextRange {
    std::size_t location { 0 };
    std::size_t length { 0 };
    bool isEmpty() const { return length == 0; }
    bool operator==(const TextRange&) const = default;
};

} // namespace platform

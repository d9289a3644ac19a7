#include "platform/foundation/TextEncoding.h"

#include <unicode/ucnv.h>
#include <unicode/ucnv_err.h>
#include <unicode/ustring.h>

#include <algorithm>
#include <climits>
#include <memory>
#include <vector>

namespace platform {

namespace {

struct ConverterCloser {
    void operator()(UConverter* converter) const { ucnv_close(converter); }
};
using ConverterPointer = std::unique_ptr<UConverter, ConverterCloser>;

// ICU reads options after a comma and opens its default converter for the empty name;
// neither is something a page or a header may ask for.
bool isPlausibleCharsetName(std::string_view name)
{
    if (name.empty() || name.size() > 64)
        return false;
    return std::ranges::all_of(name, [](char c) { return c > ' ' && c < 0x7f && c != ','; });
}

ConverterPointer openConverter(const std::string& name)
{
    UErrorCode status = U_ZERO_ERROR;
    ConverterPointer converter(ucnv_open(name.c_str(), &status));
    if (U_FAILURE(status))
        return nullptr;
    return converter;
}

} // namespace

bool isValidUTF8(std::span<const std::uint8_t> bytes)
{
    std::size_t index = 0;
    while (index < bytes.size()) {
        auto lead = bytes[index];
        if (lead < 0x80) {
            ++index;
            continue;
        }
        std::size_t length;
        char32_t codePoint;
        if ((lead & 0xe0) == 0xc0) {
            length = 2;
            codePoint = lead & 0x1f;
        } else if ((lead & 0xf0) == 0xe0) {
            length = 3;
            codePoint = lead & 0x0f;
        } else if ((lead & 0xf8) == 0xf0) {
            length = 4;
            codePoint = lead & 0x07;
        } else {
            return false;
        }
        if (index + length > bytes.size())
            return false;
        for (std::size_t next = 1; next < length; ++next) {
            auto byte = bytes[index + next];
            if ((byte & 0xc0) != 0x80)
                return false;
            codePoint = (codePoint << 6) | (byte & 0x3f);
        }
        static constexpr char32_t kSmallest[] = { 0, 0, 0x80, 0x800, 0x10000 };
        if (codePoint < kSmallest[length] || codePoint > 0x10ffff || (codePoint >= 0xd800 && codePoint <= 0xdfff))
            return false;
        index += length;
    }
    return true;
}

std::optional<bool> isValidUTF8(std::span<const std::uint8_t> bytes, const std::function<bool()>& isGivenUp)
{
    constexpr std::size_t kPart = 1 << 20;
    std::size_t start = 0;
    while (start < bytes.size()) {
        if (isGivenUp && isGivenUp())
            return std::nullopt;
        auto end = std::min(bytes.size(), start + kPart);
        // A part ends before a character's first byte, never inside the character; a part of
        // continuation bytes only is checked whole, and fails.
        auto characterStart = end;
        while (characterStart < bytes.size() && characterStart > start && (bytes[characterStart] & 0xc0) == 0x80)
            --characterStart;
        if (characterStart > start)
            end = characterStart;
        if (!isValidUTF8(bytes.subspan(start, end - start)))
            return false;
        start = end;
    }
    return true;
}

TextEncoding TextEncoding::named(std::string_view name)
{
    if (!isPlausibleCharsetName(name))
        return TextEncoding(std::string(name), false);
    auto converter = openConverter(std::string(name));
    if (!converter)
        return TextEncoding(std::string(name), false);
    UErrorCode status = U_ZERO_ERROR;
    const char* canonical = ucnv_getName(converter.get(), &status);
    if (U_FAILURE(status) || !canonical)
        return TextEncoding(std::string(name), false);
    return TextEncoding(canonical, true);
}

TextEncoding TextEncoding::utf8() { return named("UTF-8"); }
TextEncoding TextEncoding::isoLatin1() { return named("ISO-8859-1"); }
TextEncoding TextEncoding::windowsLatin1() { return named("windows-1252"); }
TextEncoding TextEncoding::eucJP() { return named("EUC-JP"); }
TextEncoding TextEncoding::shiftJIS() { return named("Shift_JIS"); }
TextEncoding TextEncoding::iso2022JP() { return named("ISO-2022-JP"); }
TextEncoding TextEncoding::utf16() { return named("UTF-16"); }
TextEncoding TextEncoding::ascii() { return named("US-ASCII"); }

std::optional<std::string> TextEncoding::decode(std::string_view bytes) const
{
    return decode(std::span(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()));
}

std::optional<std::string> TextEncoding::decode(std::span<const std::uint8_t> bytes) const
{
    if (!m_isKnown || bytes.size() > INT32_MAX / 4)
        return std::nullopt;
    if (bytes.empty())
        return std::string();
    // Text that is UTF-8 already needs only to be checked, as strictly as the converter checks it:
    // through UTF-16 and back, a page of 100 MB took seconds.
    if (m_name == "UTF-8") {
        if (!isValidUTF8(bytes))
            return std::nullopt;
        return std::string(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    }
    auto converter = openConverter(m_name);
    if (!converter)
        return std::nullopt;

    // Stop at the first illegal or unmapped sequence instead of substituting, so that the
    // caller learns that the bytes are not in this encoding.
    UErrorCode status = U_ZERO_ERROR;
    ucnv_setToUCallBack(converter.get(), UCNV_TO_U_CALLBACK_STOP, nullptr, nullptr, nullptr, &status);
    if (U_FAILURE(status))
        return std::nullopt;

    auto source = reinterpret_cast<const char*>(bytes.data());
    auto sourceLength = static_cast<int32_t>(bytes.size());
    // Twice the byte count holds what almost every charset yields; the rare longer output is
    // measured and converted again.
    std::vector<UChar> utf16(bytes.size() * 2 + 1);
    int32_t utf16Length = ucnv_toUChars(
        converter.get(), utf16.data(), static_cast<int32_t>(utf16.size()), source, sourceLength, &status);
    if (status == U_BUFFER_OVERFLOW_ERROR) {
        utf16.resize(static_cast<std::size_t>(utf16Length) + 1);
        status = U_ZERO_ERROR;
        utf16Length = ucnv_toUChars(
            converter.get(), utf16.data(), static_cast<int32_t>(utf16.size()), source, sourceLength, &status);
    }
    if (U_FAILURE(status))
        return std::nullopt;

    int32_t utf8Length = 0;
    status = U_ZERO_ERROR;
    u_strToUTF8(nullptr, 0, &utf8Length, utf16.data(), utf16Length, &status);
    if (status != U_BUFFER_OVERFLOW_ERROR && U_FAILURE(status))
        return std::nullopt;
    std::string text(static_cast<std::size_t>(utf8Length), '\0');
    status = U_ZERO_ERROR;
    u_strToUTF8(text.data(), utf8Length, nullptr, utf16.data(), utf16Length, &status);
    if (U_FAILURE(status))
        return std::nullopt;
    return text;
}

} // namespace platform

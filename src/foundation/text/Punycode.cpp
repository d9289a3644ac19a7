/*
 * Encodes and decodes Punycode with two routines that step through the same sequence of states.
 * The basic code points are copied first, followed by a delimiter, and each remaining code point
 * becomes one variable-length number saying how many states to skip before it is inserted. Both
 * sides keep the next code point value, a running position and a bias, and must call threshold and
 * adapt with matching arguments, or the digits no longer line up. Arithmetic is 32-bit unsigned,
 * so each step that could wrap is checked beforehand or right after.
 */
#include "foundation/text/Punycode.h"

#include <algorithm>
#include <limits>

namespace vu {

namespace {

using PunycodeUInt = std::uint32_t;

// These parameters are part of the format: changing one makes the output unreadable for other
// Punycode software. The base is the number of digits, 26 letters and 10 numerals.
constexpr PunycodeUInt kBase = 36;
constexpr PunycodeUInt kTMin = 1;
constexpr PunycodeUInt kTMax = 26;
constexpr PunycodeUInt kSkew = 38;
constexpr PunycodeUInt kDamp = 700;
constexpr PunycodeUInt kInitialBias = 72;
constexpr PunycodeUInt kInitialN = 0x80;
constexpr char kDelimiter = '-';
constexpr PunycodeUInt kMaxInt = std::numeric_limits<PunycodeUInt>::max();

bool isBasic(PunycodeUInt codePoint) { return codePoint < 0x80; }

bool isFlagged(char byte) { return byte >= 'A' && byte <= 'Z'; }

// The digit value of a byte, or kBase when the byte is no digit.
PunycodeUInt decodeDigit(char byte)
{
    if (byte >= '0' && byte <= '9')
        return static_cast<PunycodeUInt>(byte - '0') + 26;
    // Both letter cases give the same value, which leaves the case of a digit free to carry a
    // flag.
    if (byte >= 'A' && byte <= 'Z')
        return static_cast<PunycodeUInt>(byte - 'A');
    if (byte >= 'a' && byte <= 'z')
        return static_cast<PunycodeUInt>(byte - 'a');
    return kBase;
}

// Digits 0..25 are "a".."z" (or "A".."Z" when flagged), 26..35 are "0".."9".
char encodeDigit(PunycodeUInt digit, bool isUpperCase)
{
    if (digit < 26)
        return static_cast<char>((isUpperCase ? 'A' : 'a') + digit);
    return static_cast<char>('0' + digit - 26);
}

char encodeBasic(PunycodeUInt codePoint, bool isUpperCase)
{
    if (isUpperCase && codePoint >= 'a' && codePoint <= 'z')
        return static_cast<char>(codePoint - 'a' + 'A');
    if (!isUpperCase && codePoint >= 'A' && codePoint <= 'Z')
        return static_cast<char>(codePoint - 'A' + 'a');
    return static_cast<char>(codePoint);
}

// Derives the bias for the next number from the size of the last one. The first delta is damped
// much more strongly, as it also covers the jump from 0x80 to the first non-basic code point. For
// delta 745 and 6 code points the first time: 745 / 700 is 1, 1 / 6 adds 0, the loop limit of 455
// is not reached, and 36 * 1 / 39 gives bias 0.
PunycodeUInt adapt(PunycodeUInt delta, PunycodeUInt pointCount, bool isFirstTime)
{
    delta = isFirstTime ? delta / kDamp : delta / 2;
    delta += delta / pointCount;
    PunycodeUInt k = 0;
    for (; delta > ((kBase - kTMin) * kTMax) / 2; k += kBase)
        delta /= kBase - kTMin;
    return k + (kBase - kTMin + 1) * delta / (delta + kSkew);
}

// Clamps k - bias to 1..26, comparing first because the unsigned subtraction would wrap for k
// below bias. A digit smaller than the threshold ends its number. With bias 72, k = 36 and k = 72
// give 1, and k = 108 gives 26.
PunycodeUInt threshold(PunycodeUInt k, PunycodeUInt bias)
{
    if (k <= bias)
        return kTMin;
    if (k >= bias + kTMax)
        return kTMax;
    return k - bias;
}

} // namespace

PunycodeStatus punycodeEncode(std::span<const char32_t> input, std::span<const std::uint8_t> caseFlags,
    std::span<char> output, std::size_t& outputLength)
{
    // Lengths and counts are narrowed to 32 bits below, which this check keeps lossless.
    if (input.size() > kMaxInt)
        return PunycodeStatus::overflow;
    const bool hasCaseFlags = !caseFlags.empty();
    if (hasCaseFlags && caseFlags.size() < input.size())
        return PunycodeStatus::badInput;
    const std::size_t capacity = output.size();
    std::size_t out = 0;

    for (std::size_t j = 0; j < input.size(); ++j) {
        if (!isBasic(input[j]))
            continue;
        // Room for this code point and for the delimiter that follows the basic ones.
        if (capacity - out < 2)
            return PunycodeStatus::bigOutput;
        output[out++] = hasCaseFlags ? encodeBasic(input[j], caseFlags[j] != 0) : static_cast<char>(input[j]);
    }

    const auto basicCount = static_cast<PunycodeUInt>(out);
    PunycodeUInt handled = basicCount;
    // Needs no capacity check, as the loop above kept one byte free. Input of basic code points
    // alone still ends in the delimiter ("abc" gives "abc-"), while input without basic ones gets
    // none.
    if (basicCount > 0)
        output[out++] = kDelimiter;

    PunycodeUInt n = kInitialN;
    PunycodeUInt delta = 0;
    PunycodeUInt bias = kInitialBias;
    const auto inputLength = static_cast<PunycodeUInt>(input.size());

    while (handled < inputLength) {
        // The smallest code point not yet handled that is at least n.
        PunycodeUInt m = kMaxInt;
        for (char32_t codePoint : input) {
            if (codePoint >= n && codePoint < m)
                m = codePoint;
        }
        // Makes sure that the product and its sum with delta fit in 32 bits before they are
        // computed.
        if (m - n > (kMaxInt - delta) / (handled + 1))
            return PunycodeStatus::overflow;
        // Each code point value that is passed over counts once for each of the handled + 1 places
        // where it could have been inserted.
        delta += (m - n) * (handled + 1);
        n = m;

        for (std::size_t j = 0; j < input.size(); ++j) {
            // Smaller code points are already in the decoder's output, so each one passed is one
            // more insertion place to skip.
            if (input[j] < n) {
                if (++delta == 0)
                    return PunycodeStatus::overflow;
            }
            if (input[j] != n)
                continue;
            // For "bücher", delta is (0xFC - 0x80) * 6 = 744, plus 1 for the "b" in front, so 745.
            // With bias 72 the digits are 10, 21 and 0, written "kva", and the whole output is
            // "bcher-kva".
            PunycodeUInt q = delta;
            for (PunycodeUInt k = kBase;; k += kBase) {
                if (out >= capacity)
                    return PunycodeStatus::bigOutput;
                PunycodeUInt t = threshold(k, bias);
                if (q < t)
                    break;
                output[out++] = encodeDigit(t + (q - t) % (kBase - t), false);
                q = (q - t) / (kBase - t);
            }
            output[out++] = encodeDigit(q, hasCaseFlags && caseFlags[j] != 0);
            bias = adapt(delta, handled + 1, handled == basicCount);
            delta = 0;
            ++handled;
        }
        // One more step leads from the last insertion place back to the first, now for the next
        // code point value.
        ++delta;
        ++n;
    }

    outputLength = out;
    return PunycodeStatus::success;
}

PunycodeStatus punycodeDecode(std::span<const char> input, std::span<char32_t> output, std::size_t& outputLength,
    std::span<std::uint8_t> caseFlags)
{
    if (input.size() > kMaxInt)
        return PunycodeStatus::overflow;
    const bool hasCaseFlags = !caseFlags.empty();
    // Both spans are written at the same index, so the shorter one sets the limit.
    const std::size_t capacity = hasCaseFlags ? std::min(output.size(), caseFlags.size()) : output.size();

    // The basic code points are the bytes before the last delimiter.
    std::size_t basicEnd = 0;
    // The last delimiter counts because basic text may contain "-" itself, whereas the digits
    // after it cannot.
    for (std::size_t j = 0; j < input.size(); ++j) {
        if (input[j] == kDelimiter)
            basicEnd = j;
    }
    if (basicEnd > capacity)
        return PunycodeStatus::bigOutput;

    std::size_t out = 0;
    for (; out < basicEnd; ++out) {
        auto byte = static_cast<unsigned char>(input[out]);
        if (byte >= 0x80)
            return PunycodeStatus::badInput;
        if (hasCaseFlags)
            caseFlags[out] = isFlagged(input[out]) ? 1 : 0;
        output[out] = byte;
    }

    PunycodeUInt n = kInitialN;
    PunycodeUInt i = 0;
    PunycodeUInt bias = kInitialBias;

    // basicEnd is 0 without a delimiter and also with one at the very start; the latter is then
    // read as a digit and ends in badInput.
    for (std::size_t in = basicEnd > 0 ? basicEnd + 1 : 0; in < input.size(); ++out) {
        // One variable-length integer adds to i; each digit weighs the product of the earlier
        // digits' remaining ranges.
        PunycodeUInt previousI = i;
        PunycodeUInt weight = 1;
        for (PunycodeUInt k = kBase;; k += kBase) {
            if (in >= input.size())
                return PunycodeStatus::badInput;
            PunycodeUInt digit = decodeDigit(input[in++]);
            if (digit >= kBase)
                return PunycodeStatus::badInput;
            if (digit > (kMaxInt - i) / weight)
                return PunycodeStatus::overflow;
            i += digit * weight;
            PunycodeUInt t = threshold(k, bias);
            if (digit < t)
                break;
            if (weight > kMaxInt / (kBase - t))
                return PunycodeStatus::overflow;
            weight *= kBase - t;
        }

        const auto count = static_cast<PunycodeUInt>(out + 1);
        // i is at least 1 after an insertion, so previousI is 0 for the first number alone,
        // matching the encoder's handled == basicCount.
        bias = adapt(i - previousI, count, previousI == 0);
        if (i / count > kMaxInt - n)
            return PunycodeStatus::overflow;
        // The quotient advances the code point and the remainder is the insertion index. For
        // "bcher-kva", i is 745 and count is 6: 745 / 6 = 124 gives 0xFC, and remainder 1 puts it
        // after the "b".
        n += i / count;
        i %= count;

        if (out >= capacity)
            return PunycodeStatus::bigOutput;
        if (hasCaseFlags) {
            // Flags shift along with the code points so that both stay aligned; the flag comes
            // from the number's last digit, where the encoder puts it.
            std::copy_backward(caseFlags.begin() + i, caseFlags.begin() + out, caseFlags.begin() + out + 1);
            caseFlags[i] = isFlagged(input[in - 1]) ? 1 : 0;
        }
        std::copy_backward(output.begin() + i, output.begin() + out, output.begin() + out + 1);
        // Moves i past the inserted code point, where the count for the next number begins.
        output[i++] = n;
    }

    outputLength = out;
    return PunycodeStatus::success;
}

} // namespace vu

/*
 * Turns DER certificates into titled sections of label and value rows for display. The overloads
 * for certificates and for a trust object reduce their input to raw DER and hand it to the first
 * one, which runs sectionsOfCertificate on one certificate after another. That function parses the
 * bytes, locates the fields by position and fills the sections in a fixed order. Its outcome is
 * either the sections, a certificate to skip, or the end of the whole walk. The parsed tree can
 * hold a single element unwrapped, which is why some helpers accept two shapes.
 */
#include "models/loading/CertificateSections.h"

#include "models/loading/ASN1Parser.h"
#include "platform/security/Certificate.h"
#include "platform/security/Digest.h"
#include "platform/security/Trust.h"

#include <fmt/format.h>
#include <optional>
#include <variant>

namespace vu {

namespace {

// Compared with texts from the parsed tree, so the spelling has to match the parser's exactly.
constexpr std::string_view kRSAEncryption = "RSA Encryption";
constexpr std::string_view kSubjectAlternativeName = "CertSubjectAlternativeName";
// The context-specific class (0x80) with tag number 7, which marks an IP address among general
// names.
constexpr std::uint8_t kIPAddressName = 0x87;

using List = ASN1Value::List;

// Where a certificate leaves the walk over a chain.
struct SkipCertificate { };
struct EndOfWalk { };
using CertificateOutcome = std::variant<CertificateSectionList, SkipCertificate, EndOfWalk>;

// The fields of a to-be-signed part, found by position and, for the optional ones, by their
// context tags: version [0], issuer and subject unique identifiers [1] and [2], extensions [3].
struct SignedFields {
    // The pointers borrow from the parsed list, which must outlive this struct. Once signedFields
    // succeeds, only version and extensions can still be null; the other six are set.
    const ASN1Value* version { nullptr };
    const ASN1Value* serialNumber { nullptr };
    const ASN1Value* signatureAlgorithm { nullptr };
    const ASN1Value* issuer { nullptr };
    const ASN1Value* validity { nullptr };
    const ASN1Value* subject { nullptr };
    const ASN1Value* publicKeyInfo { nullptr };
    const ASN1Value* extensions { nullptr };
};

std::optional<SignedFields> signedFields(const List& fields)
{
    SignedFields result;
    std::size_t index = 0;
    // A version field shifts the rest by one: with it the list needs at least seven fields,
    // without it six, and the first is then the serial number.
    if (!fields.empty() && fields[0].contextTag() == 0)
        result.version = &fields[index++];
    if (fields.size() < index + 6)
        return std::nullopt;
    result.serialNumber = &fields[index++];
    result.signatureAlgorithm = &fields[index++];
    result.issuer = &fields[index++];
    result.validity = &fields[index++];
    result.subject = &fields[index++];
    result.publicKeyInfo = &fields[index++];
    // Fields with other tags, such as the unique identifiers, are passed over. If several carry
    // tag 3, the last one is used.
    for (; index < fields.size(); ++index) {
        if (fields[index].contextTag() == 3)
            result.extensions = &fields[index];
    }
    return result;
}

// Null when the value is no list, is empty or does not begin with a text.
const std::string* firstText(const ASN1Value& value)
{
    auto* list = value.list();
    if (!list || list->empty())
        return nullptr;
    return (*list)[0].text();
}

// The attributes of a name, one row each. A name of a single attribute is held unwrapped,
// as the pair itself.
std::vector<CertificateRow> nameRows(const ASN1Value& name)
{
    std::vector<CertificateRow> rows;
    auto* values = name.list();
    if (!values)
        return rows;
    auto pairRow = [](const ASN1Value& value) -> std::optional<CertificateRow> {
        auto* pair = value.list();
        if (!pair || pair->size() < 2 || !(*pair)[0].text() || !(*pair)[1].text())
            return std::nullopt;
        return CertificateRow { *(*pair)[0].text(), *(*pair)[1].text() };
    };
    for (auto& value : *values) {
        if (auto row = pairRow(value)) {
            rows.push_back(std::move(*row));
            continue;
        }
        // This value is no pair, so the name itself may be one. For a name held as the two texts
        // "O" and "Example", the first value is a plain text, the whole name gives the row, and
        // the loop stops; going on would add the same row again for the second text.
        if (auto row = pairRow(name)) {
            rows.push_back(std::move(*row));
            break;
        }
    }
    return rows;
}

// Four bytes are written in dotted form, sixteen as IPv6; any other length gives an empty text,
// which alternativeNames leaves out.
std::string ipAddressText(std::span<const std::uint8_t> address)
{
    if (address.size() == 4)
        return fmt::format("{}.{}.{}.{}", address[0], address[1], address[2], address[3]);
    if (address.size() == 16) {
        std::string text;
        for (std::size_t index = 0; index < 16; index += 2) {
            if (index)
                text += ':';
            // Two bytes form a group, without leading zeros, and runs of zero groups are not
            // shortened: 20 01 0D B8, eleven zero bytes and 01 give "2001:db8:0:0:0:0:0:1".
            text += fmt::format("{:x}", (address[index] << 8) | address[index + 1]);
        }
        return text;
    }
    return {};
}

// The names of a subject-alternative-name extension's value (the DER of a sequence of general
// names): every name whose content is text, and IP addresses in their usual written form.
std::string alternativeNames(const platform::Data& value)
{
    ASN1Parser reader(value);
    // Starts behind the tag byte of the outer sequence; readLength then moves the cursor past the
    // length bytes.
    std::size_t cursor = 1;
    if (value.empty())
        return {};
    auto sequenceLength = reader.readLength(cursor);
    if (!sequenceLength)
        return {};
    // A sequence length that reaches beyond the data is cut to the data's end.
    auto end = std::min(value.size(), cursor + *sequenceLength);
    std::string names;
    auto append = [&names](std::string_view name) {
        if (!names.empty())
            names += ',';
        names += name;
    };
    while (cursor < end) {
        auto tag = value[cursor++];
        auto length = reader.readLength(cursor);
        // The cursor is compared with the end first, because the subtraction is unsigned and would
        // wrap. Comparing the length with what remains avoids adding a huge length to the cursor.
        // On a bad length the names read so far are kept.
        if (!length || cursor > end || *length > end - cursor)
            break;
        std::span<const std::uint8_t> content(value.data() + cursor, *length);
        if (tag == kIPAddressName) {
            if (auto text = ipAddressText(content); !text.empty())
                append(text);
        } else if (isValidUTF8(content)) {
            append(std::string_view(reinterpret_cast<const char*>(content.data()), content.size()));
        }
        cursor += *length;
    }
    return names;
}

const ASN1Value* subjectAlternativeNameExtension(const ASN1Value& extensions)
{
    auto* list = extensions.list();
    if (!list)
        return nullptr;
    // A single extension is held unwrapped, as the extension itself.
    if (!list->empty() && (*list)[0].text()) {
        auto* name = (*list)[0].text();
        return *name == kSubjectAlternativeName ? &extensions : nullptr;
    }
    for (auto& extension : *list) {
        if (auto* name = firstText(extension); name && *name == kSubjectAlternativeName)
            return &extension;
    }
    return nullptr;
}

// An RSA key shows its modulus without the sign byte; every other key shows all its bytes.
std::span<const std::uint8_t> displayedKey(const std::string* algorithm, const platform::Data& key, List& holder)
{
    // Each failure to read the key as an RSA sequence falls back to showing all its bytes.
    if (!algorithm || *algorithm != kRSAEncryption)
        return key;
    ASN1Parser reader(key);
    auto parsed = reader.parse();
    if (!parsed || parsed->size() != 1)
        return key;
    // The returned span can point into the parsed list, so the list moves into the caller's
    // holder, which must live as long as the span is used.
    holder = std::move(*parsed);
    auto* sequence = holder[0].list();
    if (!sequence || sequence->empty() || !(*sequence)[0].bytes())
        return key;
    std::span<const std::uint8_t> modulus(*(*sequence)[0].bytes());
    // DER integers are signed, so a modulus with its top bit set is stored with a zero byte in
    // front: 00 C1 5A is shown as C1 5A. The size test keeps a lone zero byte.
    if (modulus.size() > 1 && modulus[0] == 0)
        modulus = modulus.subspan(1);
    return modulus;
}

// Versions 1 to 3 as people count them; a version field that is no integer shows nothing,
// one past 3 shows 0. A certificate without the field is version 1.
std::optional<std::int64_t> displayedVersion(const ASN1Value* field)
{
    if (!field)
        return 1;
    auto* stored = field->integer();
    if (!stored)
        return std::nullopt;
    // A stored 2 is shown as 3; a stored 3 or a negative number is shown as 0.
    return *stored >= 0 && *stored <= 2 ? *stored + 1 : 0;
}

CertificateOutcome sectionsOfCertificate(std::span<const std::uint8_t> der)
{
    ASN1Parser parser(der);
    auto parsed = parser.parse();
    // Bytes that do not parse cost only this certificate. One that parses but lacks the expected
    // fields ends the walk further down, and the certificates behind it are then not shown either.
    if (!parsed || parsed->empty() || !(*parsed)[0].list())
        return SkipCertificate {};
    auto& certificate = *(*parsed)[0].list();
    const List* fieldList = nullptr;
    // Usually the first element is the signed part, followed by the signature algorithm and the
    // signature. When the first element is no list, an outer list of at least eight elements is
    // taken as the fields themselves.
    if (!certificate.empty() && certificate[0].list())
        fieldList = certificate[0].list();
    else if (certificate.size() > 7)
        fieldList = &certificate;
    if (!fieldList)
        return EndOfWalk {};
    auto fields = signedFields(*fieldList);
    if (!fields)
        return EndOfWalk {};

    CertificateSectionList sections;
    CertificateSection section;
    // Files the section being filled under its title and starts a new one. A section without rows
    // is dropped, so no title appears alone. The reset is needed on both paths: a moved-from
    // section has no dependable content, and a dropped one would leave its title behind.
    auto addSection = [&](std::string title) {
        section.title = std::move(title);
        if (!section.values.empty())
            sections.push_back(std::move(section));
        section = {};
    };

    if (auto version = displayedVersion(fields->version))
        section.values.push_back({ "CertVersion", std::to_string(*version) });
    // The tree can hold the serial number as bytes or as an integer; any other form adds no row.
    if (auto* bytes = fields->serialNumber->bytes())
        section.values.push_back({ "CertSerial", hexPairsText(*bytes) });
    else if (auto* integer = fields->serialNumber->integer())
        section.values.push_back({ "CertSerial", integerHexText(" ", *integer) });
    const std::string* signatureAlgorithm = firstText(*fields->signatureAlgorithm);
    if (signatureAlgorithm)
        section.values.push_back({ "CertAlgorithm", *signatureAlgorithm });
    addSection("CertInfo");

    section.values = nameRows(*fields->issuer);
    addSection("CertIssuedBy");

    section.values = nameRows(*fields->subject);
    // Alternative names go along with the subject's own rows; when there are none, the extension
    // is not looked up.
    if (!section.values.empty()) {
        if (auto* extension = fields->extensions ? subjectAlternativeNameExtension(*fields->extensions) : nullptr) {
            // The extension was recognised by its first text, so the list exists and is not empty.
            // Its value is the last element, because an optional critical flag can stand between
            // the name and the value.
            auto& values = *extension->list();
            if (auto* bytes = values.back().bytes())
                section.values.push_back({ std::string(kSubjectAlternativeName), alternativeNames(*bytes) });
        }
    }
    addSection("CertIssuedTo");

    if (auto* validity = fields->validity->list(); validity && validity->size() >= 2) {
        // Both dates are shown or neither.
        if ((*validity)[0].text() && (*validity)[1].text()) {
            section.values.push_back({ "CertValidNotBefore", *(*validity)[0].text() });
            section.values.push_back({ "CertValidNotAfter", *(*validity)[1].text() });
        }
    }
    addSection("CertValidity");

    if (auto* keyInfo = fields->publicKeyInfo->list()) {
        const std::string* keyAlgorithm = nullptr;
        if (!keyInfo->empty()) {
            keyAlgorithm = firstText((*keyInfo)[0]);
            if (keyAlgorithm)
                section.values.push_back({ "CertPubKeyAlgorithm", *keyAlgorithm });
        }
        if (keyInfo->size() > 1) {
            if (auto* key = (*keyInfo)[1].bitString()) {
                // Must stay alive until the hex text is built, since the displayed key can point
                // into it.
                List holder;
                section.values.push_back({ "CertPubKey", hexPairsText(displayedKey(keyAlgorithm, key->bytes, holder)) });
            }
        }
    }
    // In the usual layout the third element of the outer list is the signature. Its row is added
    // before the section is filed, so it appears together with the public key.
    if (certificate.size() > 2) {
        if (auto* signature = certificate[2].bitString())
            section.values.push_back({ "CertSignature", hexPairsText(signature->bytes) });
    }
    addSection("CertPubKey");

    // The digests cover the complete DER bytes and not just the signed part. These rows are
    // present for each certificate that gets this far, so its list of sections is not empty.
    section.values = { { "MD5", hexPairsText(platform::md5(der)) }, { "SHA1", hexPairsText(platform::sha1(der)) },
        { "SHA256", hexPairsText(platform::sha256(der)) } };
    addSection("CertHash");
    return sections;
}

} // namespace

std::string hexPairsText(std::span<const std::uint8_t> bytes, std::string_view separator)
{
    static constexpr char kDigits[] = "0123456789ABCDEF";
    std::string text;
    if (bytes.empty())
        return text;
    text.reserve(bytes.size() * (2 + separator.size()));
    for (std::size_t index = 0; index < bytes.size(); ++index) {
        // The separator stands only between pairs: 0A and FF with ":" give "0A:FF".
        if (index)
            text += separator;
        text += kDigits[bytes[index] >> 4];
        text += kDigits[bytes[index] & 0x0f];
    }
    return text;
}

std::string integerHexText(std::string_view separator, std::int64_t integer)
{
    // The text has seven pairs whatever the size of the number, filled from the last byte
    // forwards: 258 with a space gives "00 00 00 00 00 01 02". The unsigned copy makes the shifts
    // bring in zeros for negative numbers too.
    std::uint8_t bytes[7];
    auto value = static_cast<std::uint64_t>(integer);
    for (int index = 6; index >= 0; --index) {
        bytes[index] = value & 0xff;
        value >>= 8;
    }
    return hexPairsText(bytes, separator);
}

std::vector<CertificateSectionList> certificateSections(std::span<const platform::Data> derChain)
{
    std::vector<CertificateSectionList> result;
    for (auto& der : derChain) {
        // Ending the walk keeps the sections gathered so far, while a skipped certificate simply
        // adds nothing. The result can therefore be shorter than the chain, and positions in the
        // two need not match.
        auto outcome = sectionsOfCertificate(der);
        if (std::holds_alternative<EndOfWalk>(outcome))
            break;
        if (auto* sections = std::get_if<CertificateSectionList>(&outcome); sections && !sections->empty())
            result.push_back(std::move(*sections));
    }
    return result;
}

std::vector<CertificateSectionList> certificateSections(std::span<const platform::Certificate> chain)
{
    // These copies need to last only for the call below, as the sections hold their own strings.
    std::vector<platform::Data> derChain;
    derChain.reserve(chain.size());
    for (auto& certificate : chain)
        derChain.push_back(certificate.derData());
    return certificateSections(derChain);
}

std::vector<CertificateSectionList> certificateSections(const platform::Trust& trust)
{
    return certificateSections(trust.certificates());
}

} // namespace vu

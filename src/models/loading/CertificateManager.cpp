/*
 * Keeps a user's certificates as dictionaries in the inherited item list. Picked files and the
 * data given to importItems both end in importCertificate, which chooses the type by extension and
 * appends an item. The lookups read the list back, by host for a single item or by passphrase for
 * client archives. Lists under the two legacy keychain keys are turned into items by
 * convertStoredValue, which clears those keys in the same call.
 */
#include "models/loading/CertificateManager.h"

#include "ui/editors/LabelDescriptionCell.h"
#include "foundation/locale/LocalizedString.h"
#include "foundation/net/Keychain.h"
#include "foundation/text/FileTypes.h"
#include "models/loading/DocumentPicking.h"
#include "platform/foundation/ASCIIText.h"
#include "platform/foundation/FileSystem.h"
#include "platform/security/Certificate.h"
#include "platform/security/PKCS12.h"
#include "users/User.h"

#include <algorithm>

namespace vu {

namespace {

bool isClientExtension(std::string_view extension) { return extension == "p12" || extension == "pfx"; }

// An item whose "type" is missing or no integer matches neither type.
bool isType(const platform::Dictionary& item, CertificateType type)
{
    auto* value = platform::find(item, "type");
    return value && value->isInteger() && value->integerValue() == static_cast<int>(type);
}

// An archive opens when its first entry has an identity with its certificate, or at least a
// certificate in its chain.
bool opensWithPassphrase(const platform::Data& archive, std::string_view passphrase)
{
    auto imported = platform::importPKCS12(archive, passphrase);
    if (!imported || imported->empty())
        return false;
    auto& first = imported->front();
    return first.identity.has_value() || first.certificateChain.size() == 1;
}

} // namespace

CertificateManager::CertificateManager(User* user, std::optional<std::filesystem::path> userFolder)
    : ItemsCollection(user, std::move(userFolder))
    , m_weakSelf(std::make_shared<CertificateManager*>(this))
{
}

std::optional<platform::Dictionary> CertificateManager::certificateForDomain(std::string_view host) const
{
    auto index = indexOfItem(platform::Value(host), "domain");
    if (!index)
        return std::nullopt;
    return item(*index);
}

// An archive is opened only to test the passphrase, and what was read from it is dropped. The
// caller gets the stored items, with the archive still closed in "data", and has to open it again
// with the same passphrase.
std::optional<std::vector<platform::Dictionary>> CertificateManager::clientCertificates(std::string_view passphrase) const
{
    std::vector<platform::Dictionary> result;
    for (auto& value : items()) {
        auto* item = value.dictionary();
        if (!item || !isType(*item, CertificateType::client))
            continue;
        auto* data = platform::find(*item, "data");
        if (data && data->data() && opensWithPassphrase(*data->data(), passphrase))
            result.push_back(*item);
    }
    if (result.empty())
        return std::nullopt;
    return result;
}

bool CertificateManager::importCertificate(const std::optional<platform::Data>& bytes, const std::optional<std::string>& fileName)
{
    if (!bytes || !fileName)
        return false;
    // The last full stop counts here: "my.site.p12" gives the name "my.site" and the extension
    // "p12". A name without a full stop is refused.
    auto dot = fileName->rfind('.');
    if (dot == std::string::npos)
        return false;
    auto name = fileName->substr(0, dot);
    // Lowercasing lets "ID.P12" count as a client archive too. Such an archive is stored without
    // being opened, since no passphrase is at hand here; clientCertificates tries it later.
    auto type = isClientExtension(platform::asciiLowercased(fileName->substr(dot + 1))) ? CertificateType::client : CertificateType::server;
    // A server certificate becomes a trust anchor: bytes that are no certificate would only
    // fail every later evaluation.
    if (type == CertificateType::server && !platform::Certificate::fromData(*bytes))
        return false;
    // The id is made for this import and not taken from the file, unlike in convertStoredValue,
    // where the file name serves as the id.
    appendItem({ { "name", name }, { "id", User::makeIdentifier() }, { "data", *bytes },
        { "type", static_cast<int>(type) } });
    return true;
}

bool CertificateManager::isCertificateFile(const std::filesystem::path& file)
{
    auto extension = file.extension().string();
    // The extension comes with its leading full stop, which substr(1) drops. The test for an empty
    // one must stay first, because substr(1) on an empty view throws.
    return !extension.empty() && isCertificateFileExtension(std::string_view(extension).substr(1));
}

std::optional<platform::Value> CertificateManager::identityOf(const platform::Dictionary& item)
{
    auto* id = platform::find(item, "id");
    return id && id->isString() ? std::optional(*id) : std::nullopt;
}

// The stored value passed in is ignored; the legacy lists are read from the user's keychain
// dictionary instead. The result is nothing without a user, without that dictionary, or when no
// usable entry is found.
std::optional<platform::Array> CertificateManager::convertStoredValue(const platform::Value&) const
{
    if (!user())
        return std::nullopt;
    auto& keychain = Keychain::shared();
    auto stored = keychain.userData(user()->id());
    if (!stored)
        return std::nullopt;
    platform::Array converted;
    // Kept apart from whether anything was converted: a legacy list without a usable entry still
    // gets its key cleared, while with neither list present the keychain is not written at all.
    bool hasLegacyList = false;
    for (auto [key, type] : { std::pair { kLegacyServerKey, CertificateType::server },
             std::pair { kLegacyClientKey, CertificateType::client } }) {
        auto* list = platform::find(*stored, key);
        if (!list || !list->array())
            continue;
        hasLegacyList = true;
        for (auto& entry : *list->array()) {
            auto* record = entry.dictionary();
            auto* file = record ? platform::find(*record, "file") : nullptr;
            auto* data = record ? platform::find(*record, "data") : nullptr;
            // An entry needs both its file name and its data; one that lacks either is left out.
            if (!file || !data)
                continue;
            converted.emplace_back(platform::Dictionary {
                { "type", static_cast<int>(type) }, { "name", *file }, { "id", *file }, { "data", *data } });
        }
    }
    if (!hasLegacyList)
        return std::nullopt;
    // Both keys are overwritten, even when just one of them held a list. From here on the returned
    // array carries the certificates, so the caller has to store it.
    keychain.setUserDataValue(platform::Value(), kLegacyServerKey, user()->id());
    keychain.setUserDataValue(platform::Value(), kLegacyClientKey, user()->id());
    if (converted.empty())
        return std::nullopt;
    return converted;
}

std::optional<std::string> CertificateManager::itemsDescription() const
{
    return localizedString("CertificatesDescription");
}

std::shared_ptr<CollectionCell> CertificateManager::makeCell(const platform::Dictionary& item, int)
{
    auto* name = platform::find(item, "name");
    // Without a text name there is nothing to label, so the item gets a plain cell.
    if (!name || !name->isString())
        return std::make_shared<CollectionCell>();
    auto* type = platform::find(item, "type");
    // Any integer other than 0 is labelled as a server certificate; a missing type, or one that is
    // no integer, is labelled as a client one.
    bool isServer = type && type->isInteger() && type->integerValue() != 0;
    return LabelDescriptionCell::make(*name->string(), localizedString(isServer ? "Server" : "Client"), 1);
}

std::vector<platform::Dictionary> CertificateManager::addActions(std::optional<std::string_view>, std::optional<int>) const
{
    return { { { "title", platform::Value(localizedString("ImportCertificates")) } } };
}

void CertificateManager::performAddAction(std::optional<int>, const platform::Dictionary&, AddActionCompletion completion)
{
    // The completion is not called when there is no picker, nor when the picker answers without a
    // list of files.
    auto* picker = DocumentPicking::shared();
    if (!picker)
        return;
    // The answer can arrive after the manager is gone. The callback therefore captures this weak
    // pointer and not the manager itself, and imports nothing once it has expired.
    std::weak_ptr<CertificateManager*> weak = m_weakSelf;
    picker->pickDocuments({ "com.rsa.pkcs-12", "public.x509-certificate" }, true,
        [weak, completion = std::move(completion)](std::optional<std::vector<std::filesystem::path>> files) {
            if (!files)
                return;
            auto self = weak.lock();
            for (auto& file : *files) {
                if (!self || !*self)
                    break;
                // The extension is tested here because importCertificate would take any other one
                // for a server certificate.
                if (!isCertificateFile(file))
                    continue;
                auto bytes = platform::readFile(file);
                if (bytes)
                    (*self)->importCertificate(*bytes, file.filename().string());
            }
            // The completion gets the position of the last item: 4 for a list of five. The lower
            // bound turns the -1 of an empty list into 0, which is also the answer when the
            // manager is gone.
            if (completion)
                completion(self && *self ? std::max((*self)->count() - 1, 0) : 0);
        });
}

bool CertificateManager::importItems(const platform::Data* data, std::string_view name, bool)
{
    if (!data)
        return false;
    // The merge flag has no effect, as an import adds to the list either way.
    return importCertificate(*data, std::string(name));
}

} // namespace vu

/*
 * Installs modules from files after the user has agreed to each. A file is read and checked first,
 * then described in a message, and the installation itself happens in the callback of the alert.
 * Importing several files chains these steps: a shared object holds the picked files, and each
 * finished installation starts the next, so one prompt is answered before the next appears. The
 * callbacks hold the user weakly, because the user may be gone by the time an answer comes.
 */
#include "models/siterules/ModuleInstallation.h"

#include "foundation/locale/LocalizedString.h"
#include "models/loading/DocumentPicking.h"
#include "platform/ui/TypeIdentifier.h"
#include "platform/ui/ViewController.h"
#include "models/siterules/ModuleFile.h"
#include "models/siterules/ModuleScript.h"
#include "models/siterules/ModulesManager.h"
#include "ui/controls/AlertController.h"
#include "users/DictionaryReaders.h"
#include "users/User.h"

#include <memory>

namespace vu {

namespace {

    // The text in the interface language wins over the plain one; without either the result is
    // empty, and the message leaves the description out.
    std::string moduleDescription(const platform::Dictionary& record)
    {
        auto* localized = platform::find(record, "descriptionLocalized");
        auto* entry = localized && localized->dictionary() ? platform::find(*localized->dictionary(), interfaceLanguageCode())
                                                           : nullptr;
        if (entry && entry->isString())
            return *entry->string();
        auto* description = platform::find(record, "description");
        return description && description->isString() ? *description->string() : std::string();
    }

    std::string joinedModuleTexts(const std::vector<std::string>& texts, std::string_view separator)
    {
        std::string joined;
        for (auto& text : texts) {
            // The separator depends on the text joined so far, so empty texts at the start add
            // none: "" and "a" give "a".
            if (!joined.empty())
                joined += separator;
            joined += text;
        }
        return joined;
    }

    std::string moduleDomainsText(const platform::Dictionary& record)
    {
        std::vector<std::string> domains;
        if (auto* list = platform::find(record, "domains"); list && list->array()) {
            for (auto& domain : *list->array()) {
                // Entries that are not texts are passed over; if none remain, the module is
                // described as running everywhere.
                if (domain.isString())
                    domains.push_back(*domain.string());
            }
        }
        if (domains.empty())
            return localizedString("ModuleRunsEverywhere");
        return localizedFormat("ModuleRunsOn", joinedModuleTexts(domains, ", "));
    }

    // Installs the picked files one after another, asking for each.
    struct ModuleImport : std::enable_shared_from_this<ModuleImport> {
        std::weak_ptr<User*> user;
        // The screen that asked; a prompt after it has gone goes to the topmost screen.
        std::weak_ptr<platform::Responder> presenter;
        std::vector<std::filesystem::path> files;
        std::size_t next { 0 };
        std::optional<int> highest;
        std::function<void(std::optional<int>)> completion;

        void installNext()
        {
            // Ends the chain when the files are used up or the user is gone. The highest position
            // is empty if nothing was installed.
            auto anchor = user.lock();
            if (!anchor || next >= files.size()) {
                if (completion)
                    completion(highest);
                return;
            }
            // The position moves on before the call, because install may complete at once, as for
            // an unreadable file, and re-enter this method.
            auto file = files[next++];
            auto screen = std::dynamic_pointer_cast<platform::ViewController>(presenter.lock());
            // The empty host makes the message show the file name alone. The locked anchor and
            // screen keep both objects alive during the call.
            ModuleInstallation::install(**anchor, file, {}, file.filename().string(), screen.get(),
                [self = shared_from_this()](ModuleInstallOutcome, std::optional<int> index) {
                    if (index)
                        self->highest = std::max(self->highest.value_or(*index), *index);
                    self->installNext();
                });
        }
    };

} // namespace

std::string ModuleInstallation::moduleFileType() { return std::string(platform::kTypeModuleFile); }

std::string ModuleInstallation::confirmationMessage(
    User& user, const platform::Dictionary& record, const std::string& sourceHost, const std::string& fileName)
{
    auto id = stringValueForKey("id", record, "");
    std::vector<std::string> parts { localizedString("InstallModuleRequest") };
    parts.push_back(sourceHost.empty() ? fileName : sourceHost + "\n" + fileName);
    parts.push_back(ModulesManager::displayTitle(record) + "\n" + id);
    if (auto description = moduleDescription(record); !description.empty())
        parts.push_back(description);
    parts.push_back(moduleDomainsText(record));
    auto& modules = user.modules();
    // A module with the same id is named as the one to be replaced. The "file" key tells a
    // built-in module from one the user installed.
    if (auto index = modules.indexOfModule(id)) {
        auto installed = modules.item(*index);
        bool builtIn = installed && platform::find(*installed, "file");
        parts.push_back(localizedFormat(builtIn ? "ModuleReplacesBuiltIn" : "ModuleReplacesInstalled",
            installed ? ModulesManager::displayTitle(*installed) : id));
    }
    auto code = stringValueForKey("code", record, "");
    std::vector<std::string> uses;
    // Each use found in the code is a key for a localized text, so a new kind of use also needs
    // its text.
    for (auto& use : ModuleScript::pageAPIUses(code))
        uses.push_back(localizedString(use));
    if (!uses.empty())
        parts.push_back(localizedFormat("ModuleUsesPageAPI", joinedModuleTexts(uses, ", ")));
    return joinedModuleTexts(parts, "\n\n");
}

void ModuleInstallation::install(User& user, const std::filesystem::path& file, const std::string& sourceHost,
    const std::string& fileName, platform::ViewController* presenter, Completion completion)
{
    // No file name is passed for the record, so it gets no "file" key and doesn't count as
    // built-in. A record that may not be installed fails before the user is asked.
    auto record = ModuleFile::read(file);
    if (!record || !user.modules().mayInstall(*record)) {
        completion(ModuleInstallOutcome::failed, std::nullopt);
        return;
    }
    // The message must be built before the record is moved into the callback below.
    auto message = confirmationMessage(user, *record, sourceHost, fileName);
    AlertController::confirm(localizedString("Modules"), std::move(message), presenter,
        [weak = user.weakUser(), record = std::move(*record), completion = std::move(completion)](bool confirmed) {
            auto anchor = weak.lock();
            // A user who has gone counts as a cancellation, even if the answer was yes.
            if (!confirmed || !anchor) {
                completion(ModuleInstallOutcome::cancelled, std::nullopt);
                return;
            }
            // Installing can still fail after the user agreed; the missing index then becomes the
            // failed outcome.
            auto index = (*anchor)->modules().installModule(record);
            completion(index ? ModuleInstallOutcome::installed : ModuleInstallOutcome::failed, index);
        });
}

void ModuleInstallation::importFiles(
    User& user, platform::ViewController* presenter, std::function<void(std::optional<int>)> completion)
{
    auto* picker = DocumentPicking::shared();
    if (!picker)
        return;
    picker->pickDocuments({ moduleFileType() }, true,
        [weak = user.weakUser(), screen = presenter ? presenter->weak_from_this() : std::weak_ptr<platform::Responder>(),
            completion = std::move(completion)](
            std::optional<std::vector<std::filesystem::path>> files) {
            // Without picked files the completion is not called, just as when there is no picker
            // above.
            if (!files)
                return;
            // The import has to be owned by a shared pointer before installNext runs, since that
            // calls shared_from_this.
            auto import = std::make_shared<ModuleImport>();
            import->user = weak;
            import->presenter = screen;
            import->files = std::move(*files);
            import->completion = completion;
            import->installNext();
        });
}

} // namespace vu

// The user's certificates, site rules of browser identities and own identities in the
// collection editor, under the identifiers the app registers at start, with the app's panels.

#include "models/loading/LoadingCollections.h"

#include "ui/menus/PopupMenuController.h"
#include "models/downloads/DocumentPicker.h"
#include "ui/editors/CollectionEditorDriver.h"
#include "ui/editors/LabelDescriptionCell.h"
#include "ui/editors/TextFieldPopupCell.h"
#include "foundation/net/Keychain.h"
#include "models/loading/CustomBrowserId.h"
#include "models/loading/PerSiteBrowserId.h"
#include "models/loading/BrowserIdManager.h"
#include "models/loading/CertificateManager.h"
#include "models/loading/LoadingStores.h"
#include "LoadingTestSupport.h"
#include "platform/foundation/URL.h"
#include "platform/net/support/TestCertificates.h"
#include "platform/ui/Label.h"
#include "platform/ui/TextField.h"
#include "users/TestTexts.h"

namespace vu::test {

namespace {

using platform::Value;

// Drives the collection editor over the real stores of a test user. LoadingTest comes first among
// the bases, so the temporary data root, the clock and the user exist before the driver and
// outlive it.
class LoadingCollectionsEditor : public LoadingTest, protected CollectionEditorDriver {
protected:
    // The tests open their collections by identifier, so these have to be registered before the
    // first open.
    LoadingCollectionsEditor()
    {
        registerLoadingCollections();
        DocumentPicking::setShared(DocumentPicker::shared().get());
    }
    // The editor is closed before the stores are reset, because it works on their collections.
    // Both happen while the user still exists, as the user belongs to the base class and goes
    // later.
    ~LoadingCollectionsEditor() override
    {
        DocumentPicking::setShared(nullptr);
        close();
        LoadingStores::shared().reset();
    }

    BracketedTexts m_texts { m_root / "texts", {} };
};

TEST_F(LoadingCollectionsEditor, CertificatesAreImportedGivenTheirHostAndDeleted)
{
    TemporaryFolder files;
    TestCertificates kit { files.path() };
    ASSERT_TRUE(writeFile(files / "Work.p12", kit.clientPKCS12));
    // The root certificate is written as DER bytes and the client identity as PKCS#12, so one pick
    // covers both kinds of file.
    ASSERT_TRUE(writeFile(files / "root.cer", derFromPEM(kit.caPEM)));
    // This reference stays in use to the end of the test, and what the editor changes is visible
    // through it.
    auto& certificates = LoadingStores::shared().certificates(user());

    open(user(), "Certificates", std::nullopt, "CertificateEditSettings");
    EXPECT_TRUE(m_driver->visibleRowTexts().empty());
    tapAdd();
    auto* picker = dynamic_cast<platform::DocumentPickerViewController*>(m_driver->presented());
    ASSERT_TRUE(picker) << "the one add action opens the app's document picker";
    ASSERT_TRUE(picker->userPick({ files / "Work.p12", files / "root.cer" }));
    m_driver->settle();
    ASSERT_TRUE(detail()) << "the last imported certificate opens in the item editor";
    // The open item is the last one picked, the root certificate. The host typed here therefore
    // belongs to "root" and not to "Work", which the lookup by domain confirms.
    typeInto(1, "intranet.example");
    m_driver->goBack();

    EXPECT_EQ(m_driver->visibleRowTexts(), (std::vector<std::string> { "Work", "root" }));
    EXPECT_EQ(dynamic_cast<LabelDescriptionCell&>(listCell(0)).detail()->text(), "Client");
    EXPECT_EQ(dynamic_cast<LabelDescriptionCell&>(listCell(1)).detail()->text(), "Server");
    auto forHost = certificates.certificateForDomain("intranet.example");
    ASSERT_TRUE(forHost);
    EXPECT_EQ(forHost->at("name"), Value("root"));

    // Removing "Work" at index 0 leaves the root certificate as the one record, recognised below
    // by its domain.
    listCell(0).deleteHandler()();
    // Moving the manual clock on lets a delayed save run, so the keychain can be read without real
    // waiting.
    m_clock.advance(std::chrono::seconds(3));
    auto stored = Keychain::shared().userData(user().id());
    ASSERT_TRUE(stored);
    auto* list = platform::find(*stored, CertificateManager::kKeychainKey);
    ASSERT_TRUE(list && list->array());
    ASSERT_EQ(list->array()->size(), 1u) << "the keychain holds what the editor left";
    EXPECT_EQ((*list->array())[0]["domain"], Value("intranet.example"));

    // A record without a name text shows a plain row.
    EXPECT_EQ(typeid(*certificates.makeCell({ { "type", Value(1) } }, 0)), typeid(CollectionCell));
}

// Follows one identity through two collections: it is created in the first, chosen for a site rule
// in the second, and then used to answer for a page address.
TEST_F(LoadingCollectionsEditor, SiteRulesAndOwnIdentitiesAreEditedWithTheUsersIdentities)
{
    auto& identities = LoadingStores::shared().browserId(user());

    // An own identity, added and renamed in the item editor, joins the identities the site
    // rules choose from.
    open(user(), "CustomBrowserIds", std::nullopt, "CustomBrowserIdEditSettings");
    tapAdd();
    ASSERT_TRUE(detail());
    typeInto(0, "Kiosk Tablet");
    m_driver->goBack();
    EXPECT_EQ(m_driver->visibleRowTexts(), std::vector<std::string> { "Kiosk Tablet" });
    ASSERT_EQ(identities.custom().count(), 1);
    // The id is kept because the rule refers to the identity by id, not by its title, which the
    // user can change.
    std::string ownId(identities.custom().item(0)->at("id").stringValue());
    // Own identities come after the others in the list of titles.
    EXPECT_EQ(identities.browserIdTitles().back(), "Kiosk Tablet");

    open(user(), "BrowserId", "BrowserIdSettings", std::nullopt);
    tapAdd();
    ASSERT_EQ(identities.siteSpecific().count(), 1);
    // The cell is looked up anew on each call, since storing an edit rebuilds the rows and a
    // pointer kept from before could refer to a cell that is gone.
    auto rule = [&] { return &dynamic_cast<TextFieldPopupCell&>(*m_editor->sections()[0].cells.at(0)); };
    // A new rule starts out with the default identity.
    EXPECT_EQ(rule()->detailLabel()->text(), identities.userAgent(identities.defaultBrowserId()).title);
    rule()->textField()->setText("*://*.intranet.example/*");
    // Ending the edit is what stores the pattern; setting the field's text alone does not go
    // through the delegate call.
    rule()->textFieldDidEndEditing(*rule()->textField());
    // The stored edit rebuilt the rows.
    rule()->select(*m_editor, false);
    m_driver->settle();
    auto* menu = dynamic_cast<PopupMenuController*>(m_driver->presented());
    ASSERT_TRUE(menu);
    // The menu has its identities in one section, in the same order as the manager, so the
    // manager's index serves as the row.
    menu->tableView().userTapRow({ 0, identities.indexOfBrowserId(ownId) });
    m_driver->settle();
    auto page = *platform::URL::create("https://www.intranet.example/start");
    EXPECT_EQ(identities.browserIdForURL(page).title, "Kiosk Tablet");
    EXPECT_EQ(identities.browserIdForURL(*platform::URL::create("https://other.example/")).title,
        identities.userAgent(identities.defaultBrowserId()).title);

    // As with the certificates, the clock has to move on before the delayed save can be seen in
    // the user's file.
    m_clock.advance(std::chrono::seconds(3));
    auto stored = platform::readPropertyListFile(userFolder() / SiteSpecificBrowserId::kFileName);
    ASSERT_TRUE(stored && stored->array() && stored->array()->size() == 1u);
    EXPECT_EQ((*stored->array())[0]["uaId"], Value(ownId));

    m_editor->sections()[0].cells.at(0)->deleteHandler()();
    EXPECT_EQ(identities.siteSpecific().count(), 0);
}

} // namespace

} // namespace vu::test

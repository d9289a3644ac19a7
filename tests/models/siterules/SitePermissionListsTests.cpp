/*
 * Checks how the permission lists for motion sensors and for camera and microphone decide for an
 * origin. A decision comes from a stored record of that origin if one applies, else from the
 * user's default setting, else it is to ask. In the stored numbers 0 asks, 1 grants and 2 denies.
 * Changes update the matching record or add a new one, and the motion test follows them through
 * the delayed save into the keychain and back into a new list.
 */
#include "foundation/locale/LocalizedString.h"
#include "models/siterules/MediaCapturePermissionManager.h"
#include "models/siterules/MotionPermissionManager.h"
#include "RulesTestSupport.h"
#include "foundation/rules/SiteOrigin.h"
#include "foundation/rules/SitePermissionRecord.h"

namespace vu::test {

namespace {

using Decision = PermissionDecision;
using Capture = MediaCaptureType;

// The text has to be a valid origin, since the result is used without a check.
SiteOrigin origin(std::string_view text) { return *SiteOrigin::fromText(text); }

// The type and permission are taken as plain values, not enums, so that tests can also store
// texts, Bools, reals or nothing in their place.
platform::Dictionary mediaRecord(std::string_view domain, platform::Value type, platform::Value permission)
{
    return { { "domain", platform::Value(domain) }, { "type", std::move(type) },
        { "permission", std::move(permission) } };
}

class SitePermissionLists : public RulesTest { };

// Goes through the sources in order: nothing stored asks, then the setting answers, then a record
// of the origin overrides the setting.
TEST_F(SitePermissionLists, MotionDecisionComesFromTheOriginsRecordElseTheSetting)
{
    auto motion = makeList<MotionPermissionManager>();
    EXPECT_EQ(motion->permission(origin("https://a.example")), Decision::prompt);

    // With deny as the default, a grant that wrongly reached another origin would show in the
    // checks below.
    settings().setValue(platform::Value(2), "defaultMotionPermission");
    EXPECT_EQ(motion->permission(origin("https://a.example")), Decision::deny);

    motion->setPermission(Decision::grant, origin("https://a.example"));
    EXPECT_EQ(motion->permission(origin("https://a.example")), Decision::grant);
    // A grant is for its origin only: not the plain scheme, another port or a subdomain.
    EXPECT_EQ(motion->permission(origin("http://a.example")), Decision::deny);
    EXPECT_EQ(motion->permission(origin("https://a.example:8443")), Decision::deny);
    EXPECT_EQ(motion->permission(origin("https://www.a.example")), Decision::deny);

    // A found record answers even when its value is unreadable; it never falls back.
    motion->setItems(
        records({ { { "domain", platform::Value("a.example") }, { "permission", platform::Value("1") } } }));
    // The record has no scheme but still matches the https origin. Its permission is the text "1"
    // and not a number, so the answer is to ask, neither the grant it resembles nor the deny of
    // the setting.
    EXPECT_EQ(motion->permission(origin("https://a.example")), Decision::prompt);
}

// The extra note key is the probe: it survives only if the record is changed in place and not
// built anew.
TEST_F(SitePermissionLists, ChangingADecisionKeepsTheRecordsOtherKeysAndReachesTheKeychain)
{
    auto motion = makeList<MotionPermissionManager>();
    motion->setItems(records({ { { "domain", platform::Value("https://a.example") },
        { "permission", platform::Value(1) }, { "note", platform::Value("kept") } } }));

    // Upper case in the host and the default port 443 don't make another origin, so this finds the
    // stored record. The http origin in the next call does differ and gets a record of its own at
    // the end.
    motion->setPermission(Decision::deny, origin("https://A.example:443"));
    motion->setPermission(Decision::grant, origin("http://a.example"));

    EXPECT_EQ(motion->items(),
        records({ { { "domain", platform::Value("https://a.example") }, { "permission", platform::Value(2) },
                      { "note", platform::Value("kept") } },
            { { "domain", platform::Value("http://a.example") }, { "permission", platform::Value(1) } } }));
    // Saving waits for a timer, so the clock has to move on before the keychain is read.
    saveNow();
    auto stored = Keychain::shared().userData("u1");
    ASSERT_TRUE(stored);
    EXPECT_EQ((*stored)["motion"], platform::Value(motion->items().toArray()));
    // A second list knows only what was saved, so this deny proves that the stored form can be
    // read back.
    EXPECT_EQ(makeList<MotionPermissionManager>()->permission(origin("https://a.example")), Decision::deny);
}

// A record can be for the camera (0), the microphone (1) or both (2), and a request can be for
// each of these too. The cases cover every pairing rule and the fallback to the setting of the
// requested type.
TEST_F(SitePermissionLists, MediaCaptureDecisionCombinesCameraAndMicrophoneRecords)
{
    const auto site = "https://d.example";
    // The number at the end of the key is the capture type. The camera's default is to grant, the
    // one for both is to deny, and the microphone has none, so the answer tells which setting was
    // used.
    settings().setValue(platform::Value(1), "defaultMediaCapturePermission-0");
    settings().setValue(platform::Value(2), "defaultMediaCapturePermission-2");
    struct Case {
        const char* name;
        platform::Array records;
        Capture requested;
        Decision expected;
    };
    // A request for both needs two records that agree: 1 and 1 grant, while 1 and 2, or one record
    // alone, fall to the setting for both. Two unreadable permissions each mean ask, so they agree
    // on that. For a single device the exact record wins over the one for both, even when it is
    // listed later. The types "1", true and 1.7 are all read as 1, the microphone, and a missing
    // type as 0.
    const Case cases[] = {
        { "camera and microphone agree", records({ mediaRecord(site, 0, 1), mediaRecord(site, 1, 1) }),
            Capture::cameraAndMicrophone, Decision::grant },
        { "camera and microphone differ", records({ mediaRecord(site, 0, 1), mediaRecord(site, 1, 2) }),
            Capture::cameraAndMicrophone, Decision::deny /* the setting for both */ },
        { "both unreadable agree", records({ mediaRecord(site, 0, "x"), mediaRecord(site, 1, {}) }),
            Capture::cameraAndMicrophone, Decision::prompt },
        { "only the camera record", records({ mediaRecord(site, 0, 1) }), Capture::cameraAndMicrophone,
            Decision::deny },
        { "the record for both answers the camera", records({ mediaRecord(site, 2, 2) }), Capture::camera,
            Decision::deny },
        { "the record for both answers the microphone", records({ mediaRecord(site, 2, 2) }), Capture::microphone,
            Decision::deny },
        { "exact record first", records({ mediaRecord(site, 2, 2), mediaRecord(site, 0, 1) }), Capture::camera,
            Decision::grant },
        { "type as a decimal text", records({ mediaRecord(site, "1", 2) }), Capture::microphone, Decision::deny },
        { "type as a Bool", records({ mediaRecord(site, true, 2) }), Capture::microphone, Decision::deny },
        { "type as a real", records({ mediaRecord(site, 1.7, 2) }), Capture::microphone, Decision::deny },
        { "missing type is the camera", records({ { { "domain", platform::Value(site) }, { "permission", 2 } } }),
            Capture::camera, Decision::deny },
        { "other origin", records({ mediaRecord("http://d.example", 0, 2) }), Capture::camera,
            Decision::grant /* the camera setting */ },
        { "no setting for the microphone", {}, Capture::microphone, Decision::prompt },
    };
    auto capture = makeList<MediaCapturePermissionManager>();
    for (const auto& testCase : cases) {
        SCOPED_TRACE(testCase.name);
        // Replaces the whole list, so no record of an earlier case can affect the next one.
        capture->setItems(testCase.records);
        EXPECT_EQ(capture->permission(origin(site), testCase.requested), testCase.expected);
    }
}

// The camera record of the same origin has to stay as it is. The microphone record is found
// although its type is stored as text, and that text is kept. The other port is another origin, so
// it gets a new record.
TEST_F(SitePermissionLists, SettingAMediaDecisionChangesTheRecordOfThatTypeOnly)
{
    auto capture = makeList<MediaCapturePermissionManager>();
    capture->setItems(records({ mediaRecord("https://d.example", 0, 1), mediaRecord("https://d.example", "1", 1) }));

    capture->setPermission(Decision::deny, Capture::microphone, origin("https://d.example"));
    capture->setPermission(Decision::grant, Capture::cameraAndMicrophone, origin("https://d.example:8443"));

    EXPECT_EQ(capture->items(),
        records({ mediaRecord("https://d.example", 0, 1), mediaRecord("https://d.example", "1", 2),
            mediaRecord("https://d.example:8443", 2, 1) }));
}

// The new entry has a placeholder domain and permission 0, so it decides nothing until the user
// edits it. The callback gets the new entry's index, 0 in each empty list.
TEST_F(SitePermissionLists, AddActionsAppendAPlaceholderThatAsks)
{
    auto motion = makeList<MotionPermissionManager>();
    auto capture = makeList<MediaCapturePermissionManager>();
    std::optional<int> motionIndex;
    std::optional<int> captureIndex;

    motion->performAddAction(std::nullopt, {}, [&](std::optional<int> index) { motionIndex = index; });
    capture->performAddAction(std::nullopt, {}, [&](std::optional<int> index) { captureIndex = index; });

    EXPECT_EQ(motionIndex, 0);
    EXPECT_EQ(captureIndex, 0);
    const auto placeholder = platform::Value(SitePermissionRecord::kPlaceholderDomain);
    EXPECT_EQ(
        *motion->item(0), (platform::Dictionary { { "domain", placeholder }, { "permission", platform::Value(0) } }));
    EXPECT_EQ(*capture->item(0), mediaRecord(SitePermissionRecord::kPlaceholderDomain, 0, 0));
    EXPECT_EQ(capture->addActions(),
        (std::vector<platform::Dictionary> {
            { { "title", platform::Value(localizedString("AddMediaCapturePermission")) },
                { "key", platform::Value("addMediaPermission") } } }));
}

} // namespace

} // namespace vu::test

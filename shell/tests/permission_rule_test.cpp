/*
 * Checks which permission requests may be put to the user, which are granted, and how long an
 * answer about the microphone lasts. A table runs each request through mayAskUser() and through
 * grantPermission() with all three consents. The second test follows one MicrophoneConsent through
 * a series of answers, where order matters, and then passes its standing consent to
 * grantPermission() to show that the two work together.
 */
#include "permission_rule.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace korvel::shell {
namespace {

constexpr auto Media = PermissionKind::Media;
constexpr auto Other = PermissionKind::Other;

TEST(PermissionRule, OnlyTheAppsOwnMicrophoneRequestIsGrantedAndOnlyWithConsent) {
    struct Case {
        std::string what;
        PermissionRequest request;
        // Also the expected grant once the user has agreed: a request that may not be asked about
        // must not be granted even with Agreed.
        bool asks;  // the user is asked at all
    };
    const std::vector<Case> cases = {
        {"microphone from the app", {Media, true, false, false, "korvel://app"}, true},
        {"camera", {Media, false, true, false, "korvel://app"}, false},
        {"microphone and camera", {Media, true, true, false, "korvel://app"}, false},
        {"screen", {Media, false, false, true, "korvel://app"}, false},
        {"screen with its sound", {Media, true, false, true, "korvel://app"}, false},
        {"media without a device", {Media, false, false, false, "korvel://app"}, false},
        {"microphone from another korvel host", {Media, true, false, false, "korvel://evil"}, false},
        {"microphone from a web page", {Media, true, false, false, "https://example.com"}, false},
        {"microphone from a look-alike", {Media, true, false, false, "korvel://app.example.com"}, false},
        {"microphone with no origin", {Media, true, false, false, ""}, false},
        {"anything else from the app", {Other, true, false, false, "korvel://app"}, false},
        {"anything else", {Other, false, false, false, "korvel://app"}, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(mayAskUser(c.request), c.asks) << c.what;
        EXPECT_EQ(grantPermission(c.request, UserConsent::Agreed), c.asks) << c.what;
        // Expected for every row, the application's own microphone request included: without an
        // Allow nothing is granted.
        EXPECT_FALSE(grantPermission(c.request, UserConsent::Declined)) << c.what;
        EXPECT_FALSE(grantPermission(c.request, UserConsent::NotAsked)) << c.what;
    }
}

TEST(MicrophoneConsent, AnAllowHoldsForTheRunAndARefusalOnlyForItsQuestion) {
    MicrophoneConsent consent;
    EXPECT_TRUE(consent.needsQuestion());
    EXPECT_EQ(consent.standing(), UserConsent::NotAsked);
    // A refusal leaves the state as it was at the start, so standing() reports NotAsked and never
    // Declined.
    consent.answered(UserConsent::Declined);
    EXPECT_TRUE(consent.needsQuestion()) << "the next choice of a sound tool asks again";
    EXPECT_EQ(consent.standing(), UserConsent::NotAsked);
    consent.answered(UserConsent::Agreed);
    EXPECT_FALSE(consent.needsQuestion());
    EXPECT_EQ(consent.standing(), UserConsent::Agreed);
    consent.answered(UserConsent::Declined);  // no question is asked after an Allow; nothing takes it back
    EXPECT_EQ(consent.standing(), UserConsent::Agreed);
    // The standing consent grants only what the rule lets the user be asked for.
    EXPECT_TRUE(grantPermission({Media, true, false, false, "korvel://app"}, consent.standing()));
    // An earlier Allow for the microphone does not stretch to a request that adds the camera, nor
    // to another origin, because the request is judged again each time.
    EXPECT_FALSE(grantPermission({Media, true, true, false, "korvel://app"}, consent.standing()));
    EXPECT_FALSE(grantPermission({Media, true, false, false, "https://example.com"}, consent.standing()));
}

}  // namespace
}  // namespace korvel::shell

/*
 * Filters permission requests; grantPermission itself repeats the mayAskUser test, so Agreed never
 * carries one that includes the camera.
 */
#include "permission_rule.h"

#include "app_config.h"

namespace korvel::shell {

bool mayAskUser(const PermissionRequest& r) {
    return r.kind == PermissionKind::Media && r.audio && !r.video && !r.display && r.origin == kAppOrigin;
}

bool grantPermission(const PermissionRequest& r, UserConsent consent) {
    return mayAskUser(r) && consent == UserConsent::Agreed;
}

}  // namespace korvel::shell

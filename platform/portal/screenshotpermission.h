#pragma once

// Whether the desktop asks the user before its Screenshot portal answers. GNOME asks once
// ("Allow Applications to Take Screenshots?") and keeps the answer in the portals' permission
// store; until then a request waits for the user, however long that takes.
namespace ScreenshotPermission {

// True when the next Screenshot request will wait for the user's answer.
bool userWillBeAsked();

} // namespace ScreenshotPermission

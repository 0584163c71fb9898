#pragma once

class QString;

// An upload's link on both clipboards. Where the compositor takes the clipboard only from the
// client with the keyboard focus, the link, which comes after the overlay has gone, would be
// dropped: the clipboards are claimed ahead instead, while the overlay has the focus, with a
// stand-in that offers what they held before until put() fills in the link. Elsewhere put() sets
// the text.
namespace ClipboardLink {

// Claims both clipboards for a link to come, where the desktop needs it. Call it while a window
// of the program has the keyboard focus.
void promise();
// Puts the link on both clipboards: into the claim while the program still holds it.
void put(const QString &link);

} // namespace ClipboardLink

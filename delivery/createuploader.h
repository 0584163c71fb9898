#pragma once

#include <QString>

class IUploader;

// A new uploader, without parent, for a name as stored in "DefaultUploader": "Save to file",
// "Upload to Velmar" or "Upload to custom server"; any other text gives the file saver. Never null;
// the caller deletes it.
IUploader *createUploader(const QString &name);

// True when the uploader of that name leaves a link on the clipboard.
bool uploaderGivesLink(const QString &name);

#include "delivery/createuploader.h"

#include "delivery/customserveruploader.h"
#include "delivery/fileuploader.h"
#include "delivery/velmaruploader.h"

namespace {

// The settings' names of the two uploaders that leave a link; every other name saves a file.
const QLatin1String kVelmar("Upload to Velmar");
const QLatin1String kCustomServer("Upload to custom server");

} // namespace

IUploader *createUploader(const QString &name)
{
    if (name == kVelmar)
        return new VelmarUploader;
    if (name == kCustomServer)
        return new CustomServerUploader;
    return new FileUploader;
}

bool uploaderGivesLink(const QString &name) { return name == kVelmar || name == kCustomServer; }

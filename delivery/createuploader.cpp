#include "delivery/createuploader.h"

#include "delivery/customserveruploader.h"
#include "delivery/fileuploader.h"
#include "delivery/velmaruploader.h"

IUploader *createUploader(const QString &name)
{
    if (name == QLatin1String("Save to file"))
        return new FileUploader;
    if (name == QLatin1String("Upload to Velmar"))
        return new VelmarUploader;
    if (name == QLatin1String("Upload to custom server"))
        return new CustomServerUploader;
    return new FileUploader;
}

bool uploaderGivesLink(const QString &name)
{
    return name == QLatin1String("Upload to Velmar") ||
           name == QLatin1String("Upload to custom server");
}

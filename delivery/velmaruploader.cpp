#include "delivery/velmaruploader.h"

#include "app/serviceurl.h"
#include "delivery/imagesaver.h"
#include "delivery/notifier.h"

bool VelmarUploader::upload(const QPixmap &image)
{
    ImageSaver saver;
    saver.setQuality(85);
    if (!saver.save(image)) {
        showDeliveryMessage(QStringLiteral("Error: upload failed!"));
        return false;
    }
    const bool sent = uploadFile(endpoint(), saver.filePath());
    saver.remove();
    return sent;
}

QString VelmarUploader::endpoint() { return serviceBaseUrl() + QStringLiteral("/glimra/put.php"); }

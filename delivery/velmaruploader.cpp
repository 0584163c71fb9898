/*
 * Supplies only address and quality; the inherited uploadStaged does the rest.
 */
#include "delivery/velmaruploader.h"

#include "core/serviceurl.h"

bool VelmarUploader::upload(const QPixmap &image) { return uploadStaged(image, 85, endpoint()); }

QString VelmarUploader::endpoint() { return serviceBaseUrl() + QStringLiteral("/glimra/put.php"); }

#pragma once

#include "delivery/iuploader.h"

// Uploads to the image service at the built-in address, as a PNG or a JPEG of quality 85.
class VelmarUploader : public IUploader {
public:
    bool upload(const QPixmap &image) override;

    // The service's upload endpoint.
    static QString endpoint();
};

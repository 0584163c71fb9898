#pragma once

#include "delivery/iuploader.h"

// Keeps the image as the next numbered file in the directory chosen in the options.
class FileUploader : public IUploader {
public:
    bool upload(const QPixmap &image) override;
};

#pragma once

#include "delivery/iuploader.h"

// Uploads to the user's own server ("CustomServerUrl" + put.php) at the chosen JPEG quality, and
// can turn the returned short link into the direct address of the image file.
class CustomServerUploader : public IUploader {
    Q_OBJECT

public:
    bool upload(const QPixmap &image) override;

    // The direct address (serverUrl + upload/20YY_MM_DD/name.jpg or .png) of a link that ends in
    // /pp<kind><dd><mm><yy><name>; an empty text for any other link.
    static QString toDirectLink(const QString &link, const QString &serverUrl);

private:
    void applyDirectLink();
};

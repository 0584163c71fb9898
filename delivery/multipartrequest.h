#pragma once

#include <QByteArray>
#include <QString>

// The form that the upload servers accept: a field "action" with the value put.php and the image
// in the field "file", split by a fixed boundary that contains a space and is never quoted.
namespace MultipartRequest {

// The value of the Content-Type header.
QByteArray contentType();

// The whole body for a file called fileName (its suffix "jpg" announces image/jpeg, anything else
// image/png) holding content.
QByteArray body(const QString &fileName, const QByteArray &content);

} // namespace MultipartRequest

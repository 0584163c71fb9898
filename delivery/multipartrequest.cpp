/*
 * Builds the upload form in memory as one byte array. Header and body take the boundary from the
 * same constant, since a server splits the body by what the header announces.
 */
#include "delivery/multipartrequest.h"

#include <QFileInfo>

namespace MultipartRequest {

namespace {
constexpr char kBoundary[] = "---- asdfljkhaslkjghdjkb";
}

QByteArray contentType() { return QByteArray("multipart/form-data; boundary=") + kBoundary; }

QByteArray body(const QString &fileName, const QByteArray &content)
{
    const QByteArray delimiter = QByteArray("--") + kBoundary + "\r\n";
    // The comparison is case-sensitive: "1.jpg" is sent as JPEG, "1.JPG" as PNG.
    const bool jpeg = QFileInfo(fileName).suffix() == QLatin1String("jpg");
    QByteArray result;
    result.reserve(content.size() + 256 + fileName.size());
    result += delimiter;
    result += "Content-Disposition: form-data; name=\"action\"\r\n\r\n";
    result += "put.php\r\n";
    result += delimiter;
    result += "Content-Disposition: form-data; name=\"file\"; filename=\"" + fileName.toLatin1() +
              "\"\r\n";
    result += jpeg ? "Content-Type: image/jpeg\r\n\r\n" : "Content-Type: image/png\r\n\r\n";
    result += content;
    // This line break belongs to the closing delimiter, not to the image.
    result += "\r\n";
    result += QByteArray("--") + kBoundary + "--\r\n";
    return result;
}

} // namespace MultipartRequest

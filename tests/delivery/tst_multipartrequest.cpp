/*
 * Pins down the bytes of the upload form and its content type, without a server or an application
 * object. The first test compares one whole body; the table test needs just the length and the
 * type line, because the fixed text around the content has a known size.
 */
#include "delivery/multipartrequest.h"

#include <QtTest>

class TestMultipartRequest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void bodyIsExact()
    {
        // The explicit length 7 keeps the bytes after the NUL; taken as a plain C string, the
        // literal would end there with two bytes.
        const QByteArray content("\xff\xd8\x00\r\n\xff\xd9", 7); // a NUL and a line break inside
        const QByteArray expected = "------ asdfljkhaslkjghdjkb\r\n"
                                    "Content-Disposition: form-data; name=\"action\"\r\n\r\n"
                                    "put.php\r\n"
                                    "------ asdfljkhaslkjghdjkb\r\n"
                                    "Content-Disposition: form-data; name=\"file\"; "
                                    "filename=\"3.jpg\"\r\n"
                                    "Content-Type: image/jpeg\r\n\r\n" +
                                    content + "\r\n------ asdfljkhaslkjghdjkb--\r\n";
        QCOMPARE(MultipartRequest::body(QStringLiteral("3.jpg"), content), expected);
        QCOMPARE(MultipartRequest::contentType(),
                 QByteArray("multipart/form-data; boundary=---- asdfljkhaslkjghdjkb"));
    }

    void lengthAndTypeBySuffix_data()
    {
        QTest::addColumn<QString>("fileName");
        QTest::addColumn<int>("size");
        QTest::addColumn<int>("length");
        QTest::addColumn<QByteArray>("type");
        // With image/png the fixed text takes 231 bytes, and the file name and content are added
        // to it: 231 + 5 + 1000 = 1236. The type image/jpeg is one byte longer, so 12.jpg gives
        // 232 + 6 + 10 = 248.
        QTest::newRow("1.png of 1000 bytes") << "1.png" << 1000 << 1236 << QByteArray("image/png");
        QTest::newRow("jpg") << "12.jpg" << 10 << 248 << QByteArray("image/jpeg");
        // Here .JPG and .jpeg count as PNG, like a name without a suffix.
        QTest::newRow("upper-case JPG") << "2.JPG" << 0 << 236 << QByteArray("image/png");
        QTest::newRow("jpeg") << "2.jpeg" << 0 << 237 << QByteArray("image/png");
        QTest::newRow("no suffix") << "shot" << 1 << 236 << QByteArray("image/png");
    }

    void lengthAndTypeBySuffix()
    {
        QFETCH(QString, fileName);
        QFETCH(int, size);
        QFETCH(int, length);
        QFETCH(QByteArray, type);
        const QByteArray body = MultipartRequest::body(fileName, QByteArray(size, 'x'));
        QCOMPARE(body.size(), length);
        QVERIFY(body.contains("\r\nContent-Type: " + type + "\r\n\r\n"));
    }
};

QTEST_APPLESS_MAIN(TestMultipartRequest)
#include "tst_multipartrequest.moc"

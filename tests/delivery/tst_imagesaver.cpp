/*
 * Saves small generated images through ImageSaver and checks the file number, the format, the
 * permissions and the refusal of unusable targets. A saver given a directory writes numbered files
 * there; one without stages below TMPDIR, which initTestCase points at m_tmp for the whole run.
 * The expected format rests on the exact colour counts that imageWithColours produces.
 */
#include "delivery/imagesaver.h"
#include "support/testsupport.h"

#include <QDir>
#include <QFile>
#include <QImageReader>
#include <QPainter>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QtTest>

#include <sys/stat.h>
#include <unistd.h>

namespace {

// An opaque image of exactly `colours` distinct colours.
QImage imageWithColours(int colours)
{
    QImage image(64, 32, QImage::Format_RGB32);
    // With c = i % colours, red is 3c mod 256 and green is c / 3. Red wraps but green tells the
    // repeats apart: c = 85 gives (255, 28, 7) and c = 86 gives (2, 28, 7). This holds for 1 to
    // 768 colours, and the 2048 pixels are enough to show them all.
    for (int i = 0; i < image.width() * image.height(); ++i)
        image.setPixel(i % 64, i / 64, qRgb((i % colours) * 3 % 256, (i % colours) / 3, 7));
    return image;
}

QImage photoLike(int width = 320, int height = 200)
{
    QImage image(width, height, QImage::Format_RGB32);
    // The fixed seed gives the same image on each run. Red and green alone already make 256 * 200
    // distinct colours at the default size.
    QRandomGenerator random(42);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            image.setPixel(x, y, qRgb(x % 256, y % 256, int(random.bounded(256))));
    return image;
}

void touch(const QString &path)
{
    QFile file(path);
    // A failure here is recorded but returns only from this helper, so the calling test goes on.
    QVERIFY(file.open(QIODevice::WriteOnly));
}

mode_t modeOf(const QString &path)
{
    // Zeroed so that a failed lstat yields mode 0, which matches no expected mode. lstat describes
    // a link itself, not its target.
    struct stat info {};
    ::lstat(QFile::encodeName(path).constData(), &info);
    return info.st_mode & 07777;
}

} // namespace

class TestImageSaver : public QObject {
    Q_OBJECT

private:
    // Created before TMPDIR is changed, so it lies in the original temporary directory, while the
    // folders made inside the tests land below it.
    QTemporaryDir m_tmp;
    QByteArray m_savedTmpdir;

private Q_SLOTS:
    void initTestCase()
    {
        // Staging goes below the system temporary directory: keep it in the test's own.
        m_savedTmpdir = qgetenv("TMPDIR");
        qputenv("TMPDIR", QFile::encodeName(m_tmp.path()));
    }

    void cleanupTestCase() { qputenv("TMPDIR", m_savedTmpdir); }

    void numbering_data()
    {
        QTest::addColumn<QStringList>("files");
        QTest::addColumn<QStringList>("directories");
        QTest::addColumn<qint64>("next");
        QTest::newRow("empty") << QStringList() << QStringList() << qint64(1);
        // 12.backup.jpg counts as 12, while the text file and the directory 99 are ignored, so 13
        // follows.
        QTest::newRow("mixed") << QStringList{"7.png", "notes.txt", "12.backup.jpg"}
                               << QStringList{"99"} << qint64(13);
        QTest::newRow("negative") << QStringList{"-4.png"} << QStringList() << qint64(1);
        QTest::newRow("hidden") << QStringList{".50.png", "2.jpg"} << QStringList() << qint64(3);
        // The successor no longer fits a 32-bit int, hence the qint64 column.
        QTest::newRow("largest int")
            << QStringList{"2147483647.png"} << QStringList() << qint64(2147483648LL);
    }

    void numbering()
    {
        QFETCH(QStringList, files);
        QFETCH(QStringList, directories);
        QFETCH(qint64, next);
        QTemporaryDir dir;
        for (const QString &name : files)
            touch(dir.filePath(name));
        for (const QString &name : directories)
            QVERIFY(QDir(dir.path()).mkdir(name));
        QCOMPARE(ImageSaver::nextNumber(dir.path()), next);

        ImageSaver saver;
        // The trailing slash must not show up doubled in the resulting path.
        saver.setDirectory(dir.path() + QLatin1Char('/'));
        QVERIFY(saver.save(imageWithColours(2)));
        QCOMPARE(saver.filePath(), dir.path() + QStringLiteral("/%1.png").arg(next));
    }

    void formatFollowsColourCount_data()
    {
        QTest::addColumn<QImage>("image");
        QTest::addColumn<QString>("format");
        QTest::newRow("one colour") << imageWithColours(1) << "png";
        QTest::newRow("255 colours") << imageWithColours(255) << "png";
        // The limit lies here: 255 colours still make a PNG, 256 a JPEG.
        QTest::newRow("256 colours") << imageWithColours(256) << "jpg";
        QTest::newRow("photo") << photoLike() << "jpg";
        // A format with an alpha channel must not change the choice when each pixel is opaque.
        QImage premultiplied =
            imageWithColours(3).convertToFormat(QImage::Format_ARGB32_Premultiplied);
        QTest::newRow("opaque premultiplied") << premultiplied << "png";
    }

    // The PNG is a palette of the image's own colours with every pixel kept; the JPEG is the
    // plain encode of the image at the saver's quality.
    void formatFollowsColourCount()
    {
        QFETCH(QImage, image);
        QFETCH(QString, format);
        QTemporaryDir dir;
        ImageSaver saver;
        saver.setDirectory(dir.path());
        saver.setQuality(61);
        QVERIFY(saver.save(image));
        QCOMPARE(saver.format(), format);
        QCOMPARE(QFileInfo(saver.filePath()).suffix(), format);
        if (format == QLatin1String("jpg")) {
            QCOMPARE(TestSupport::readFile(saver.filePath()),
                     TestSupport::encoded(image, "jpg", 61));
            return;
        }
        QImage written(saver.filePath());
        QCOMPARE(written.format(), QImage::Format_Indexed8);
        QCOMPARE(written.convertToFormat(QImage::Format_RGB32),
                 image.convertToFormat(QImage::Format_RGB32));
        // Exactly the colours that occur, the same as the exact conversion the toolkit makes.
        const QImage reference =
            image.convertToFormat(QImage::Format_RGB32).convertToFormat(QImage::Format_Indexed8);
        // Equal pixels would not reveal unused palette entries; the count does.
        QCOMPARE(written.colorCount(), reference.colorCount());
    }

    void stagingIsPrivate()
    {
        ImageSaver saver;
        QVERIFY(saver.save(imageWithColours(4)));
        // Kept apart from the saver, so the check after remove() does not depend on what
        // filePath() then returns.
        const QString staged = saver.filePath();
        const QString folder = m_tmp.path() + QStringLiteral("/glimra-%1").arg(::geteuid());
        QCOMPARE(QFileInfo(staged).path(), folder);
        QCOMPARE(modeOf(folder), mode_t(0700));
        QCOMPARE(modeOf(staged), mode_t(0600));
        saver.remove();
        QVERIFY(!QFile::exists(staged));
        saver.remove(); // a second removal is harmless
    }

    void stagingRefusesAPlantedLink()
    {
        QTemporaryDir elsewhere;
        QTemporaryDir tmp;
        const QByteArray saved = qgetenv("TMPDIR");
        qputenv("TMPDIR", QFile::encodeName(tmp.path()));
        // The link leads to a usable directory, so a saver that followed it would succeed and
        // leave a file in there.
        QVERIFY(QFile::link(elsewhere.path(),
                            tmp.path() + QStringLiteral("/glimra-%1").arg(::geteuid())));
        ImageSaver saver;
        QVERIFY(!saver.save(imageWithColours(4)));
        qputenv("TMPDIR", saved);
        QVERIFY(saver.filePath().isEmpty());
        QVERIFY(QDir(elsewhere.path()).isEmpty());
    }

    // Whatever sits at the chosen number by the time of writing is stepped over, never replaced
    // or followed.
    void takenNumbersAreSkipped()
    {
        QTemporaryDir dir;
        QTemporaryDir elsewhere;
        touch(dir.filePath(QStringLiteral("1.png")));
        const QString target = elsewhere.filePath(QStringLiteral("victim"));
        // QFile::exists reports false for a dangling link, and opening it for writing could create
        // the target. The later check on target catches that.
        QVERIFY(QFile::link(target, dir.filePath(QStringLiteral("2.png")))); // dangling
        // Directories do not count in nextNumber, so this clash can only be noticed while writing.
        QVERIFY(QDir(dir.path()).mkdir(QStringLiteral("3.png")));
        ImageSaver saver;
        saver.setDirectory(dir.path());
        QVERIFY(saver.save(imageWithColours(2)));
        QCOMPARE(saver.filePath(), dir.filePath(QStringLiteral("4.png")));
        QVERIFY(!QFile::exists(target));
        QCOMPARE(TestSupport::readFile(dir.filePath(QStringLiteral("1.png"))), QByteArray());
    }

    void missingDirectoryIsCreatedAndUnusableOneFails()
    {
        QTemporaryDir dir;
        ImageSaver saver;
        saver.setDirectory(dir.filePath(QStringLiteral("a/b")));
        QVERIFY(saver.save(imageWithColours(2)));
        QCOMPARE(saver.filePath(), dir.filePath(QStringLiteral("a/b/1.png")));

        touch(dir.filePath(QStringLiteral("file")));
        ImageSaver blocked;
        // A regular file stands where a parent directory is needed, so creating the path fails
        // whatever the user's permissions.
        blocked.setDirectory(dir.filePath(QStringLiteral("file/sub")));
        QVERIFY(!blocked.save(imageWithColours(2)));
        QVERIFY(blocked.filePath().isEmpty());
    }
};

QTEST_MAIN(TestImageSaver)
#include "tst_imagesaver.moc"

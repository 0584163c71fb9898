#include "e2e/journeyhelpers.h"
#include "e2e/stage.h"
#include "support/testsupport.h"

#include <QDir>
#include <QGuiApplication>
#include <QScreen>
#include <QtTest>

#include <memory>

using Journey::Program;
using Journey::waitForPopup;

namespace {

// In the flat half of the backdrop, clear of the drawing menu at (50, 50) and of the popup.
const QRect kSelection(300, 150, 500, 350);

// Tool buttons of the drawing menu, which Tab shows at (50, 50).
const QPoint kPointerButton(80, 110);
const QPoint kArrowButton(130, 160);
const QPoint kTextButton(180, 110);

bool xdotool(const QString &command)
{
    return TestSupport::xdotool(command.split(QLatin1Char(' ')));
}

QString at(QPoint point) { return QStringLiteral("%1 %2").arg(point.x()).arg(point.y()); }

bool click(QPoint point)
{
    return xdotool(QStringLiteral("mousemove %1 sleep 0.1 click 1 sleep 0.3").arg(at(point)));
}

bool keys(const QString &names) { return Journey::pressKeys(names); }

// An arrow and a label "Hi" inside kSelection, drawn through the drawing menu; the pointer tool
// is current afterwards, so the label is no longer being edited.
bool drawArrowAndLabel()
{
    return keys(QStringLiteral("Tab")) && click(kArrowButton) &&
           xdotool(QStringLiteral("mousemove 350 200 sleep 0.05 mousedown 1 sleep 0.05 "
                                  "mousemove 450 300 sleep 0.05 mousemove 600 400 sleep 0.05 "
                                  "mouseup 1 sleep 0.2")) &&
           click(kTextButton) && click(QPoint(420, 320)) &&
           xdotool(QStringLiteral("type --delay 100 Hi")) && click(kPointerButton);
}

QImage saved(const QString &path) { return QImage(path).convertToFormat(QImage::Format_RGB32); }

using Journey::clipboardImage;

QRgb screenPixel(QPoint point)
{
    return QGuiApplication::primaryScreen()
        ->grabWindow(0, point.x(), point.y(), 1, 1)
        .toImage()
        .pixel(0, 0);
}

} // namespace

// The overlay's own keys, through the built program: undo and redo of the drawing, copying the
// image, and the selection's size shown beside the selection.
class TestOverlayJourneys : public QObject {
    Q_OBJECT

private:
    Journey::Stage m_stage;
    std::unique_ptr<QTemporaryDir> m_shots;

    QString shot(int number) const
    {
        return m_shots->filePath(QString::number(number) + QStringLiteral(".png"));
    }

    // One capture of kSelection with the arrow and the label, the keys pressed, then Return;
    // true once the file is saved.
    bool captureDrawn(Program &program, const QString &pressed, int number)
    {
        if (!program.startCapture() || !program.select(kSelection) || !drawArrowAndLabel())
            return false;
        if (!pressed.isEmpty() && !keys(pressed))
            return false;
        return keys(QStringLiteral("Return")) && program.waitForOverlayGone() &&
               waitForPopup(QStringLiteral("Saved to ") + shot(number));
    }

private Q_SLOTS:
    void initTestCase() { QVERIFY(m_stage.isReady()); }

    void init()
    {
        m_stage.reset();
        m_shots = std::make_unique<QTemporaryDir>();
        Journey::writeSettings(
            "DefaultUploader=Save to file\nSaveToFilePath=" + m_shots->path().toUtf8() + "\n");
    }

    void cleanup() { m_shots.reset(); }

    // Each capture starts with an empty history: the keys act on this capture's drawing only.
    void undoAndRedoChangeWhatIsSent()
    {
        Program glimra;
        QVERIFY(glimra.isReady());
        const QImage untouched = m_stage.picture().copy(kSelection);
        QVERIFY(captureDrawn(glimra, {}, 1));
        const QImage drawn = saved(shot(1));
        QCOMPARE(drawn.size(), kSelection.size());
        QVERIFY(drawn != untouched);

        QVERIFY(captureDrawn(glimra, QStringLiteral("ctrl+z ctrl+z"), 2));
        QCOMPARE(saved(shot(2)), untouched);
        QVERIFY(captureDrawn(glimra, QStringLiteral("ctrl+z ctrl+z ctrl+shift+z ctrl+y"), 3));
        QCOMPARE(saved(shot(3)), drawn);
        // Delete takes the label, which is still selected; undo brings it back.
        QVERIFY(captureDrawn(glimra, QStringLiteral("Delete ctrl+z"), 4));
        QCOMPARE(saved(shot(4)), drawn);
        QVERIFY(captureDrawn(glimra, QStringLiteral("Delete"), 5));
        QVERIFY(saved(shot(5)) != drawn);
    }

    // Ctrl+C hands over what Return would have saved, without saving, and the image stays on
    // the clipboard after the overlay and the popup are gone.
    void copyPutsTheImageOnTheClipboard()
    {
        Program glimra;
        QVERIFY(glimra.isReady());
        QVERIFY(captureDrawn(glimra, {}, 1));
        QTRY_VERIFY_WITH_TIMEOUT(!glimra.popupVisible(), 5000);

        QVERIFY(glimra.startCapture());
        QVERIFY(glimra.select(kSelection));
        QVERIFY(drawArrowAndLabel());
        QVERIFY(keys(QStringLiteral("ctrl+c")));
        QVERIFY(glimra.waitForOverlayGone());
        QVERIFY(waitForPopup(QStringLiteral("Image copied to the clipboard")));
        QCOMPARE(clipboardImage(), saved(shot(1)));
        QTRY_VERIFY_WITH_TIMEOUT(!glimra.popupVisible(), 5000);
        QTest::qWait(500);
        QCOMPARE(clipboardImage(), saved(shot(1)));
        QCOMPARE(QDir(m_shots->path()).entryList(QDir::Files), QStringList{"1.png"});

        // With no selection Ctrl+C does nothing: the overlay stays. The pointer stays where the
        // overlay opened, so no window under it is selected; a click there keeps that.
        QVERIFY(xdotool(QStringLiteral("mousemove 500 500 sleep 0.2")));
        QVERIFY(glimra.startCapture());
        QVERIFY(xdotool(QStringLiteral("click 1 sleep 0.2")));
        QVERIFY(keys(QStringLiteral("ctrl+c")));
        QVERIFY(!glimra.waitForOverlayGone(1000));
        QVERIFY(glimra.cancel());
        QCOMPARE(clipboardImage(), saved(shot(1)));
    }

    // The size is shown on the dimmed part beside the selection, or inside it when the selection
    // leaves no room, and never reaches the image.
    void sizeLabelStaysOutOfTheImage_data()
    {
        QTest::addColumn<QRect>("selection");
        QTest::addColumn<bool>("roomAbove");
        QTest::newRow("room above") << kSelection << true;
        QTest::newRow("whole height") << QRect(0, 0, 900, 1080) << false;
    }

    void sizeLabelStaysOutOfTheImage()
    {
        QFETCH(QRect, selection);
        QFETCH(bool, roomAbove);
        Program glimra;
        QVERIFY(glimra.isReady());
        QVERIFY(glimra.startCapture());
        QVERIFY(glimra.select(selection));
        // The label's box ends a few pixels above the selection's green frame.
        const QPoint inBox =
            roomAbove ? selection.topLeft() + QPoint(2, -5) : selection.topLeft() + QPoint(4, 4);
        QTRY_COMPARE(screenPixel(inBox), qRgb(0x00, 0x66, 0x99));
        QVERIFY(keys(QStringLiteral("Return")));
        QVERIFY(glimra.waitForOverlayGone());
        QVERIFY(waitForPopup(QStringLiteral("Saved to ") + shot(1)));
        QCOMPARE(saved(shot(1)), m_stage.picture().copy(selection));
    }
};

QTEST_MAIN(TestOverlayJourneys)
#include "tst_overlayjourneys.moc"

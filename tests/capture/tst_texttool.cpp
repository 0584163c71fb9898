/*
 * Runs the real capture overlay over a known screen pattern and works its text labels with mouse
 * and keyboard. Before each test init() sets up private settings, the pattern and a fresh form;
 * the tests then pick a tool by number, click or drag on the viewport and look at the items in the
 * scene, or at the image that is sent. Input takes two routes: QTest events go straight to a
 * widget, while xdotool events pass through the X server and arrive later, which is why the checks
 * after them retry.
 */
#include "capture/items/arrow.h"
#include "capture/items/textitem.h"
#include "capture/menu/drawingmenu.h"
#include "capture/overlay/captureform.h"
#include "capture/overlay/myqgraphicsview.h"
#include "core/settings.h"
#include "support/scopedsettings.h"
#include "support/testsupport.h"

#include <QClipboard>
#include <QGraphicsScene>
#include <QGraphicsTextItem>
#include <QTextCursor>
#include <QtTest>

namespace {

// The labels in stacking order, lowest first, so last() is the topmost one. Among siblings of
// equal z value the later added comes later.
QList<TextItem *> texts(QGraphicsScene *scene)
{
    QList<TextItem *> result;
    for (QGraphicsItem *item : scene->items(Qt::AscendingOrder)) {
        if (auto *text = dynamic_cast<TextItem *>(item))
            result.append(text);
    }
    return result;
}

// Compares type() and does not cast, so an item of a derived class counts only if it reports the
// plain line item's type.
int lines(QGraphicsScene *scene)
{
    int count = 0;
    for (QGraphicsItem *item : scene->items())
        count += item->type() == QGraphicsLineItem::Type;
    return count;
}

// Splits at spaces, so several names in one string become one xdotool call that presses them in
// order: "End ctrl+y" is End, then Ctrl+Y.
void keys(const QString &names)
{
    QVERIFY(TestSupport::xdotool(QStringLiteral("key --delay 50 %1").arg(names).split(' ')));
}

} // namespace

class TestTextTool : public QObject {
    Q_OBJECT

private:
    // Declared in the order init() fills them, so that even without cleanup() the form would be
    // destroyed before the pattern and the settings.
    std::unique_ptr<TestSupport::ScopedSettings> m_settings;
    std::unique_ptr<QWidget> m_pattern;
    std::unique_ptr<CaptureForm> m_form;
    // Borrowed from m_form, like the viewport: both dangle once the form is reset, until
    // openForm() looks them up again.
    QGraphicsScene *m_scene = nullptr;
    QWidget *m_viewport = nullptr;

    // Replaces the form. The old one has to go first, because it covers the pattern, and the new
    // one is made only once the pattern is seen on the screen again. Items and pointers taken from
    // the earlier scene are invalid afterwards.
    void openForm()
    {
        m_form.reset();
        QVERIFY(
            QTest::qWaitFor([] { return TestSupport::patternOnScreen(QRect(0, 0, 640, 480)); }));
        m_form = std::make_unique<CaptureForm>(nullptr);
        m_form->show();
        QVERIFY(QTest::qWaitForWindowActive(m_form.get()));
        m_scene = m_form->findChild<QGraphicsScene *>();
        m_viewport = m_form->findChild<MyQGraphicsView *>()->viewport();
    }

    void click(QPoint position, Qt::MouseButton button = Qt::LeftButton)
    {
        QTest::mouseClick(m_viewport, button, {}, position);
    }

    void drag(QPoint from, QPoint to) { TestSupport::drag(m_viewport, from, to); }

private Q_SLOTS:
    void init()
    {
        m_settings = std::make_unique<TestSupport::ScopedSettings>();
        TestSupport::clearActiveWindow();
        m_pattern = TestSupport::showPattern(QRect(0, 0, 640, 480));
        TestSupport::clearActiveWindow();
        openForm();
    }

    void cleanup()
    {
        m_form.reset();
        m_pattern.reset();
        m_settings.reset();
    }

    // A left press makes a label anywhere but on another label; other buttons make nothing.
    void pressCreatesLabel_data()
    {
        QTest::addColumn<QPoint>("position");
        QTest::addColumn<Qt::MouseButton>("button");
        QTest::addColumn<bool>("created");
        QTest::newRow("background") << QPoint(500, 400) << Qt::LeftButton << true;
        QTest::newRow("highlighted area") << QPoint(150, 150) << Qt::LeftButton << true;
        QTest::newRow("line") << QPoint(300, 300) << Qt::LeftButton << true;
        QTest::newRow("arrow") << QPoint(300, 350) << Qt::LeftButton << true;
        // Five pixels right of and below the position where the test puts its existing label.
        QTest::newRow("label") << QPoint(405, 205) << Qt::LeftButton << false;
        QTest::newRow("right button") << QPoint(500, 400) << Qt::RightButton << false;
        QTest::newRow("middle button") << QPoint(500, 400) << Qt::MiddleButton << false;
    }

    void pressCreatesLabel()
    {
        QFETCH(QPoint, position);
        QFETCH(Qt::MouseButton, button);
        QFETCH(bool, created);
        // Done with the tool the form starts with, before the text tool is set: it highlights the
        // area that the row at 150, 150 presses into.
        drag(QPoint(100, 100), QPoint(200, 200));
        m_scene->addLine(250, 300, 350, 300, QPen(Qt::blue, 5));
        auto *arrow = new Arrow(nullptr);
        arrow->setPen(QPen(Qt::blue, 5));
        arrow->setLine(250, 350, 350, 350);
        m_scene->addItem(arrow);
        auto *existing = new TextItem(nullptr);
        existing->setPlainText(QStringLiteral("label"));
        existing->setPos(400, 200);
        m_scene->addItem(existing);

        m_form->setTool(5);
        click(position, button);
        const QList<TextItem *> labels = texts(m_scene);
        // The label added by hand is in the count too, hence 2 or 1 and not 1 or 0.
        QCOMPARE(labels.size(), created ? 2 : 1);
        if (!created)
            return;
        // The new label is the topmost, so it comes last in ascending order.
        TextItem *label = labels.last();
        QCOMPARE(label->pos(), QPointF(position));
        QCOMPARE(label->font().family(), QStringLiteral("Arial"));
        QCOMPARE(label->font().pointSize(), 12);
        QCOMPARE(label->defaultTextColor(), QColor(255, 0, 0));
        QCOMPARE(label->zValue(), 1000.0);
        QCOMPARE(m_scene->selectedItems(), QList<QGraphicsItem *>{label});
        QCOMPARE(label->textInteractionFlags(), Qt::TextEditorInteraction);
        QVERIFY(label->isSelected());
        QVERIFY(label->hasFocus());
        // Sent to the view, not the viewport: the view hands keys to the scene, which gives them
        // to its focus item. The text arrives only if the new label really has the focus.
        QTest::keyClicks(m_form->findChild<MyQGraphicsView *>(), QStringLiteral("Hi"));
        QCOMPARE(label->toPlainText(), QStringLiteral("Hi"));
    }

    // Editing ends when the label loses the focus; a double click opens it again whatever tool is
    // current.
    void doubleClickReopensEditing_data()
    {
        QTest::addColumn<int>("tool");
        // These numbers are the ones setTool() takes throughout these tests.
        QTest::newRow("pointer") << 0;
        QTest::newRow("selection") << 1;
        QTest::newRow("line") << 3;
        QTest::newRow("arrow") << 4;
        QTest::newRow("text") << 5;
    }

    void doubleClickReopensEditing()
    {
        QFETCH(int, tool);
        m_form->setTool(5);
        click(QPoint(300, 300));
        TextItem *label = texts(m_scene).first();
        QTest::keyClicks(m_form->findChild<MyQGraphicsView *>(), QStringLiteral("Hi"));
        // The tool is changed before the click outside, since with the text tool that press would
        // make a second label.
        m_form->setTool(0);
        click(QPoint(600, 450));
        QCOMPARE(label->textInteractionFlags(), Qt::NoTextInteraction);
        QVERIFY(!label->hasFocus());

        m_form->setTool(tool);
        const QPoint onLabel = label->sceneBoundingRect().center().toPoint();
        QTest::mouseDClick(m_viewport, Qt::LeftButton, {}, onLabel);
        QCOMPARE(label->textInteractionFlags(), Qt::TextEditorInteraction);
        // A double click can select the word under it or leave the cursor inside the text. End
        // clears that up, so that the next character is appended and does not replace anything.
        QTest::keyClick(m_form->findChild<MyQGraphicsView *>(), Qt::Key_End);
        QTest::keyClicks(m_form->findChild<MyQGraphicsView *>(), QStringLiteral("!"));
        QCOMPARE(label->toPlainText(), QStringLiteral("Hi!"));
    }

    // While a label is being edited, undo, redo and copy are its own text editing keys, also
    // those that its editing does not know; once editing ends they act on the drawing again.
    void labelBeingEditedKeepsItsKeys()
    {
        // A known earlier text, so that finding "Hello" later proves that the copy key worked.
        QGuiApplication::clipboard()->setText(QStringLiteral("before"));
        drag(QPoint(100, 100), QPoint(500, 400));
        m_form->setTool(5);
        click(QPoint(300, 300));
        TextItem *label = texts(m_scene).first();
        QVERIFY(TestSupport::xdotool({"type", "Hello"}));
        QTRY_COMPARE(label->toPlainText(), QStringLiteral("Hello"));
        m_form->setTool(0);
        click(QPoint(600, 450));
        // Draws a line and takes it back, which leaves one step to redo in the drawing. Should the
        // label let a redo key through, the line would reappear and the count of 0 below would
        // fail.
        m_form->setTool(3);
        drag(QPoint(100, 450), QPoint(300, 450));
        keys(QStringLiteral("ctrl+z"));
        QTRY_COMPARE(lines(m_scene), 0); // a line to redo

        // A real double click, press and release included, with the pointer tool: the line tool
        // would start a line with the first press, a new step that drops the redo.
        m_form->setTool(0);
        const QPoint onLabel = label->sceneBoundingRect().center().toPoint();
        QVERIFY(TestSupport::xdotool({"mousemove", QString::number(onLabel.x()),
                                      QString::number(onLabel.y()), "click", "--repeat", "2",
                                      "--delay", "80", "1"}));
        QTRY_COMPARE(label->textInteractionFlags(), Qt::TextEditorInteraction);
        // The label has nothing to redo, so Ctrl+Y must do nothing at all, and Ctrl+Z then takes
        // back the typed text and leaves the label empty.
        keys(QStringLiteral("End ctrl+y ctrl+z"));
        QTRY_COMPARE(label->toPlainText(), QString());
        // Redo brings "Hello" back, Shift+Home selects it from the end to the start, and Ctrl+C
        // copies the selection.
        keys(QStringLiteral("ctrl+shift+z shift+Home ctrl+c"));
        QTRY_COMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("Hello"));
        QCOMPARE(label->toPlainText(), QStringLiteral("Hello"));
        QCOMPARE(lines(m_scene), 0);
        // Had the copy key reached the form, it would have accepted the capture.
        QVERIFY(m_form->isVisible());
        QVERIFY(!m_form->copyAccepted);

        m_form->setTool(0);
        click(QPoint(600, 450));
        keys(QStringLiteral("ctrl+y"));
        QTRY_COMPARE(lines(m_scene), 1);
        // The first undo takes back the line just redone, the second the label itself.
        keys(QStringLiteral("ctrl+z ctrl+z"));
        QTRY_VERIFY(texts(m_scene).isEmpty());
    }

    // With nothing selected Delete takes labels first (they lie on top), then the newest shape.
    void deleteOrder()
    {
        m_form->setTool(3);
        drag(QPoint(100, 100), QPoint(200, 100));
        m_form->setTool(4);
        drag(QPoint(100, 150), QPoint(200, 150));
        m_form->setTool(5);
        click(QPoint(150, 120)); // an empty label over both
        // Delete() has to find neither a selected item nor a label being edited, or it would not
        // choose by its own order.
        m_scene->clearSelection();
        m_scene->setFocusItem(nullptr);

        // Besides the drawn items: the desktop, the highlighted area and its size.
        QCOMPARE(m_scene->items().size(), 6);
        // Six items are three fixed ones plus line, arrow and label. The calls remove the label,
        // then the arrow, then the line, going 5, 4, 3; a fourth call leaves the fixed three
        // alone.
        m_form->Delete();

        QVERIFY(texts(m_scene).isEmpty());
        m_form->Delete();
        QCOMPARE(m_scene->items().size(), 4);
        for (QGraphicsItem *item : m_scene->items())
            QVERIFY(!dynamic_cast<Arrow *>(item));
        m_form->Delete();
        QCOMPARE(m_scene->items().size(), 3);
        m_form->Delete();
        QCOMPARE(m_scene->items().size(), 3);
    }

    // What is drawn is sent as it is shown: a red 5-pixel arrow and a label, without outlines.
    void sentImageCarriesTheDrawing()
    {
        Settings::instance()->setFavLineSize(5);
        Settings::instance()->setFavTextSize(40);
        // init() has already opened a form, so it is replaced by one that starts with the sizes
        // just set.
        openForm();
        // Both end pixels belong to the selection: 20 to 419 is 400 wide and 20 to 319 is 300
        // high.
        drag(QPoint(20, 20), QPoint(419, 319));
        m_form->setTool(4);
        drag(QPoint(50, 250), QPoint(300, 250));
        m_form->setTool(5);
        click(QPoint(100, 60));
        QTest::keyClicks(m_form->findChild<MyQGraphicsView *>(), QStringLiteral("HI"));
        TextItem *label = texts(m_scene).first();
        QGraphicsItem *arrow = m_scene->items(QPointF(200, 250)).first();
        // A selected arrow and a label still being edited are the states in which outlines could
        // show up in the image.
        arrow->setSelected(true);
        const QRect arrowRect = arrow->sceneBoundingRect().toAlignedRect();
        const QRect labelRect = label->sceneBoundingRect().toAlignedRect();

        m_form->Send();
        QVERIFY(m_form->sendAccepted);
        const QImage image = m_form->resultPixmap.toImage();
        QCOMPARE(image.size(), QSize(400, 300));
        const QRgb red = qRgb(255, 0, 0);
        // The shaft and the tip, in image coordinates (the selection starts at 20, 20).
        for (int x = 40; x < 260; x += 10) {
            // The arrow lies at y = 250, which is row 230 of the image; five pixels of width are
            // rows 228 to 232.
            for (int dy = -2; dy <= 2; ++dy)
                QCOMPARE(image.pixel(x, 230 + dy), red);
        }
        // The arrow ends at x = 300, which is 280 in the image, so this is the last pixel before
        // its end.
        QCOMPARE(image.pixel(279, 230), red);
        QCOMPARE(image.pixel(255, 237), red); // the head is wider than the shaft
        int labelPixels = 0;
        for (int y = 0; y < image.height(); ++y) {
            for (int x = 0; x < image.width(); ++x) {
                const QPoint screen(x + 20, y + 20);
                const QRgb pixel = image.pixel(x, y);
                // Every pixel is accounted for: it is the untouched pattern, lies within the
                // label's rectangle, or is pure red within the arrow's. Only pure red counts for
                // the label, as smoothed glyph edges have mixed colours.
                if (pixel == TestSupport::patternColor(screen.x(), screen.y()))
                    continue;
                if (labelRect.contains(screen))
                    labelPixels += pixel == red;
                else
                    QVERIFY2(arrowRect.contains(screen) && pixel == red,
                             qPrintable(QStringLiteral("stray pixel at %1,%2").arg(x).arg(y)));
            }
        }
        QVERIFY(labelPixels > 50);
    }
};

QTEST_MAIN(TestTextTool)
#include "tst_texttool.moc"

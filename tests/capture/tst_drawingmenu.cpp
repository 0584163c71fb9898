/*
 * Drives a real, shown DrawingMenu with simulated clicks and reads the outcome from its child
 * widgets, found by object name, from its toolChosen signal and from Settings. Each test starts
 * from fresh scoped settings and a newly opened menu; a test of what outlives a capture stores
 * something, then opens a second menu on the same settings. The icon test also reads the image
 * files, and the drag test moves the window with the X server's own pointer.
 */
#include "capture/menu/drawingmenu.h"
#include "capture/tools/tooltable.h"
#include "core/settings.h"
#include "support/scopedsettings.h"
#include "support/testsupport.h"

#include <QApplication>
#include <QColorDialog>
#include <QImageReader>
#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QSlider>
#include <QTimer>
#include <QtTest>

#include <algorithm>

class TestDrawingMenu : public QObject {
    Q_OBJECT

private:
    std::unique_ptr<TestSupport::ScopedSettings> m_settings;
    std::unique_ptr<DrawingMenu> m_menu;

    // As the overlay shows it at the start of a capture.
    void openMenu()
    {
        // Called a second time within a test, this replaces the menu but leaves m_settings alone,
        // so the new menu starts from whatever has been stored by then.
        m_menu = std::make_unique<DrawingMenu>(nullptr);
        m_menu->reset();
        m_menu->move(50, 50);
        m_menu->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_menu.get()));
    }

    void choose(const char *tool)
    {
        QTest::mouseClick(m_menu->findChild<QPushButton *>(QLatin1String(tool)), Qt::LeftButton);
    }

    QSlider *slider() const { return m_menu->findChild<QSlider *>(QStringLiteral("sizeSlider")); }
    QPushButton *colorButton() const
    {
        return m_menu->findChild<QPushButton *>(QStringLiteral("colorButton"));
    }
    QString sizeText() const
    {
        return m_menu->findChild<QLabel *>(QStringLiteral("sizeLabel"))->text();
    }

    void answerColorDialog(const QColor &color)
    {
        // The answer is arranged first, since the click is what opens the dialog. An invalid
        // colour stands for cancelling.
        TestSupport::answerNextColorDialog(color);
        QTest::mouseClick(colorButton(), Qt::LeftButton);
    }

private Q_SLOTS:
    // A resource collection linked in from a static library isn't registered by itself; this
    // registers it before the first menu is built.
    void initTestCase() { Q_INIT_RESOURCE(glimra2); }

    void init()
    {
        m_settings = std::make_unique<TestSupport::ScopedSettings>();
        openMenu();
    }

    void cleanup()
    {
        // The menu goes first, while the settings it uses are still there.
        m_menu.reset();
        m_settings.reset();
    }

    void buttonsChooseTools_data()
    {
        QTest::addColumn<QString>("button");
        QTest::addColumn<ToolMode>("mode");
        QTest::addColumn<bool>("sizeControls");
        QTest::addColumn<int>("minimum");
        QTest::addColumn<int>("maximum");
        QTest::addColumn<int>("value");
        // Without size controls the last three columns are never read, so their zeros are fillers.
        QTest::newRow("pointer") << "pointer" << ToolMode::Pointer << false << 0 << 0 << 0;
        QTest::newRow("selection") << "selection" << ToolMode::Selection << false << 0 << 0 << 0;
        QTest::newRow("text") << "text" << ToolMode::Text << true << 9 << 72 << 12;
        QTest::newRow("line") << "line" << ToolMode::Line << true << 1 << 5 << 2;
        QTest::newRow("arrow") << "arrow" << ToolMode::Arrow << true << 1 << 5 << 2;
        QTest::newRow("rectangle") << "rectangle" << ToolMode::Rectangle << true << 1 << 5 << 2;
        QTest::newRow("ellipse") << "ellipse" << ToolMode::Ellipse << true << 1 << 5 << 2;
        QTest::newRow("pen") << "pen" << ToolMode::Pen << true << 1 << 5 << 2;
        QTest::newRow("highlighter")
            << "highlighter" << ToolMode::Highlighter << true << 1 << 5 << 2;
        QTest::newRow("pixelate") << "pixelate" << ToolMode::Pixelate << true << 1 << 5 << 2;
        QTest::newRow("marker") << "marker" << ToolMode::Marker << true << 1 << 5 << 2;
    }

    // Each button is tried after another tool, so that switching away also takes effect. The
    // menu tells the choice once, and what the overlay does with it is the overlay's test.
    void buttonsChooseTools()
    {
        QFETCH(QString, button);
        QFETCH(ToolMode, mode);
        QFETCH(bool, sizeControls);
        // Text serves as the other tool except in its own row. The selection row depends on this
        // step: reset() has already checked that button, and a click on a chosen tool sends no
        // signal, so the count below would be 0 instead of 1.
        choose(button == QLatin1String("text") ? "pointer" : "text");
        QSignalSpy chosen(m_menu.get(), &DrawingMenu::toolChosen);
        choose(qPrintable(button));
        QCOMPARE(chosen.size(), 1);
        QCOMPARE(chosen.first().first().value<ToolMode>(), mode);
        QCOMPARE(slider()->isVisible(), sizeControls);
        QCOMPARE(colorButton()->isVisible(), sizeControls);
        if (sizeControls) {
            QFETCH(int, minimum);
            QFETCH(int, maximum);
            QFETCH(int, value);
            QCOMPARE(slider()->minimum(), minimum);
            QCOMPARE(slider()->maximum(), maximum);
            QCOMPARE(slider()->value(), value);
            QCOMPARE(sizeText(), QStringLiteral("Size = %1").arg(value));
            QCOMPARE(colorButton()->text(), QStringLiteral("#ff0000"));
        }
        choose(qPrintable(button)); // chosen already
        QCOMPARE(chosen.size(), 1);
    }

    // A key chooses as its button does; a reset for the next capture is no choice of the user's
    // and tells nobody, whatever tool the last capture ended with.
    void keysChooseAndResetIsQuiet()
    {
        QSignalSpy chosen(m_menu.get(), &DrawingMenu::toolChosen);
        m_menu->chooseTool(ToolMode::Arrow);
        QCOMPARE(chosen.size(), 1);
        QCOMPARE(chosen.first().first().value<ToolMode>(), ToolMode::Arrow);
        QVERIFY(slider()->isVisible());
        m_menu->reset();
        QCOMPARE(chosen.size(), 1);
        QVERIFY(m_menu->findChild<QPushButton *>(QStringLiteral("selection"))->isChecked());
        QVERIFY(!slider()->isVisible());
    }

    // Line and arrow share one width; text has its own size; each survives the other's range.
    void sizesAreRememberedPerKind()
    {
        choose("text");
        slider()->setValue(20);
        // This narrows the range from 9-72 to 1-5, and QSlider pulls its value into a new range,
        // which would turn the 20 into 5. That forced change must not be taken for a new text
        // size, or the 20 expected at the end would be lost.
        choose("arrow");
        slider()->setValue(4);
        QCOMPARE(Settings::instance()->favLineSize(), 4);
        choose("line");
        QCOMPARE(slider()->value(), 4);
        slider()->setValue(2);
        // The way back is the same trap from the other side: 2 lies below the text minimum of 9,
        // and the 9 must not end up as the line size.
        choose("text");
        QCOMPARE(slider()->value(), 20);
        QCOMPARE(m_menu->textSize(), 20);
        QCOMPARE(m_menu->lineSize(), 2);
        QCOMPARE(Settings::instance()->favTextSize(), 20);
        QCOMPARE(Settings::instance()->favLineSize(), 2);
    }

    // Sizes from a hand-edited file outside the slider's range would make painting crawl.
    void storedSizesStayInRange_data()
    {
        QTest::addColumn<int>("stored");
        QTest::addColumn<int>("line");
        QTest::addColumn<int>("text");
        QTest::newRow("huge") << 2147483647 << 5 << 72;
        QTest::newRow("negative") << -99999 << 1 << 9;
        QTest::newRow("zero") << 0 << 1 << 9;
        // 5 is the top of the line range but below the text minimum, so the line size stays and
        // the text size rises to 9.
        QTest::newRow("within both") << 5 << 5 << 9;
    }

    void storedSizesStayInRange()
    {
        QFETCH(int, stored);
        QFETCH(int, line);
        QFETCH(int, text);
        // Stored through Settings rather than the menu, and before openMenu(): the menu made by
        // init() had already started with the defaults.
        Settings::instance()->setFavLineSize(stored);
        Settings::instance()->setFavTextSize(stored);
        openMenu();
        QCOMPARE(m_menu->lineSize(), line);
        QCOMPARE(m_menu->textSize(), text);
        choose("line");
        QCOMPARE(slider()->value(), line);
    }

    void colorDialog()
    {
        // The colour button is hidden for the selection tool that reset() chooses, so a drawing
        // tool has to come first.
        choose("line");
        answerColorDialog(QColor()); // cancelled
        QCOMPARE(m_menu->color(), QColor(255, 0, 0));
        QCOMPARE(colorButton()->text(), QStringLiteral("#ff0000"));
        QCOMPARE(Settings::instance()->favColor(), QColor(255, 0, 0));

        answerColorDialog(QColor(0, 0x80, 0xff));
        QCOMPARE(m_menu->color(), QColor(0, 0x80, 0xff));
        QCOMPARE(colorButton()->text(), QStringLiteral("#0080ff"));
        QVERIFY(colorButton()->styleSheet().contains(QStringLiteral("#0080ff")));
        QCOMPARE(Settings::instance()->favColor(), QColor(0, 0x80, 0xff));

        // The next capture starts with it.
        openMenu();
        QCOMPARE(m_menu->color(), QColor(0, 0x80, 0xff));
    }

    void iconsAreCompiledIn_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QList<int>>("sizes");
        // Sizes stand in the order in which the file holds its images, since the test compares
        // them by index.
        QTest::newRow("main") << ":/glimra2/main_icon"
                              << QList<int>{256, 128, 96, 72, 64, 48, 32, 24, 16};
        QTest::newRow("selection") << ":/glimra2/Resources/screenshot2.ico" << QList<int>{128};
        QTest::newRow("pointer") << ":/glimra2/Resources/cursor_arrow.ico" << QList<int>{48};
        // Sharp on screens scaled by 1.5 and 2 too.
        const QList<int> toolSizes{64, 48, 36, 32, 24};
        // 24 and 32 are covered at both scales: 24 needs 36 and 48, 32 needs 48 and 64.
        QTest::newRow("line") << ":/glimra2/Resources/stock_draw_line.ico" << toolSizes;
        QTest::newRow("arrow") << ":/glimra2/Resources/stock_draw_line_ends_with_arrow.ico"
                               << toolSizes;
        QTest::newRow("text") << ":/glimra2/Resources/text_letter_t.ico" << QList<int>{48};
        for (const char *name :
             {"rectangle", "ellipse", "pen", "highlighter", "pixelate", "marker"})
            QTest::newRow(name)
                << QStringLiteral(":/glimra2/Resources/%1.ico").arg(QLatin1String(name))
                << toolSizes;
    }

    void iconsAreCompiledIn()
    {
        QFETCH(QString, path);
        QFETCH(QList<int>, sizes);
        QImageReader reader(path);
        QCOMPARE(reader.imageCount(), sizes.size());
        for (int i = 0; i < sizes.size(); ++i) {
            QVERIFY(reader.jumpToImage(i));
            const QImage image = reader.read();
            QCOMPARE(image.size(), QSize(sizes[i], sizes[i]));
            QVERIFY(image.hasAlphaChannel());
            QCOMPARE(qAlpha(image.pixel(sizes[i] / 2, sizes[i] / 2)) > 0, true); // not blank
        }
        // From here on the row's file plays no part: the buttons of the shown menu are held
        // against the tool table.
        for (const ToolEntry &tool : toolTable()) {
            const auto *button = m_menu->findChild<QPushButton *>(QLatin1String(tool.name));
            QVERIFY(!button->icon().isNull());
            // At 200 % the button draws an image of twice the size, never one scaled up.
            const QList<QSize> available = button->icon().availableSizes();
            QVERIFY(std::any_of(available.cbegin(), available.cend(), [&](const QSize &size) {
                return size.width() >= 2 * tool.iconSize;
            }));
            QVERIFY(button->toolTip().contains(
                QStringLiteral("(%1)").arg(QChar::fromLatin1(tool.key))));
        }
    }

    // Real pointer: the point that was pressed stays under the pointer.
    void dragsByAnyPoint_data()
    {
        QTest::addColumn<QPoint>("grip");
        QTest::newRow("title") << QPoint(5, 5);
        QTest::newRow("between buttons") << QPoint(105, 110);
    }

    void dragsByAnyPoint()
    {
        QFETCH(QPoint, grip);
        QCOMPARE(m_menu->pos(), QPoint(50, 50));
        // Screen positions: the title grip goes from 55, 55 to 305, 205, the other from 155, 160
        // to 405, 310. As both ends carry the same grip offset, the window must land on 300, 200
        // in either row.
        const QPoint from = QPoint(50, 50) + grip;
        const QPoint to = QPoint(300, 200) + grip;
        // The stop at 200, 150 splits the drag into two moves, so errors that add up from move to
        // move would show in the final position.
        QVERIFY(TestSupport::xdotool({"mousemove", QString::number(from.x()),
                                      QString::number(from.y()), "mousedown", "1", "mousemove",
                                      "200", "150", "mousemove", QString::number(to.x()),
                                      QString::number(to.y()), "mouseup", "1"}));
        // The events come through the X server, so the window may move some time after xdotool
        // returns.
        QTRY_COMPARE(m_menu->pos(), QPoint(300, 200));
        QCOMPARE(m_menu->size(), QSize(161, 400));
    }
};

QTEST_MAIN(TestDrawingMenu)
#include "tst_drawingmenu.moc"

#include "platform/atspi/atspiwindowparts.h"
#include "support/accessibilitybus.h"

#include <QDBusConnection>
#include <QSignalSpy>
#include <QtTest>

#include <memory>

namespace {

const QPoint kAccessibleAt(100, 100);
const QPoint kSilentAt(800, 100);

// The answers to the questions asked so far, waited for until count have come.
QList<QRect> answers(QSignalSpy &spy, int count)
{
    while (spy.size() < count && spy.wait(5000)) {
    }
    QList<QRect> parts;
    for (const QList<QVariant> &answer : spy)
        parts.append(answer.at(2).toRect());
    return parts;
}

QPoint middle(const QRect &rect) { return rect.center(); }

} // namespace

class TestWindowParts : public QObject {
    Q_OBJECT

private:
    AccessibilityBus m_bus;
    QMap<QString, QRect> m_widgets;
    QMap<QString, QRect> m_silent;

    std::unique_ptr<AtSpiWindowParts> newParts()
    {
        return std::make_unique<AtSpiWindowParts>(
            QDBusConnection::connectToBus(m_bus.address(), m_bus.address()));
    }

    QRect partAt(const QPoint &point, const QRect &window)
    {
        auto parts = newParts();
        QSignalSpy spy(parts.get(), &WindowParts::answered);
        parts->ask(point, window);
        return answers(spy, 1).value(0);
    }

private Q_SLOTS:
    // A window on the bus, and one beside it that keeps its parts to itself. The registry may
    // learn of the first a little after it is shown.
    void initTestCase()
    {
        QVERIFY(m_bus.start());
        m_widgets = m_bus.showWindow(kAccessibleAt, true);
        m_silent = m_bus.showWindow(kSilentAt, false);
        QVERIFY(!m_widgets.isEmpty() && !m_silent.isEmpty());
        const QRect window = m_widgets.value(QStringLiteral("window"));
        QTRY_COMPARE_WITH_TIMEOUT(partAt(middle(m_widgets.value(QStringLiteral("open"))), window),
                                  m_widgets.value(QStringLiteral("open")), 10000);
    }

    void partUnderThePoint_data()
    {
        QTest::addColumn<QString>("under");
        QTest::addColumn<QString>("part");
        QTest::newRow("button") << "open"
                                << "open";
        QTest::newRow("another button") << "save"
                                        << "save";
        QTest::newRow("too small: its row") << "tiny"
                                            << "row";
        QTest::newRow("list") << "list"
                              << "list";
        QTest::newRow("text area") << "textarea"
                                   << "textarea";
    }

    // Away from the list's items, whose rows are parts of their own.
    void partUnderThePoint()
    {
        QFETCH(QString, under);
        QFETCH(QString, part);
        const QRect widget = m_widgets.value(under);
        const QPoint point =
            under == QLatin1String("list") ? widget.bottomLeft() + QPoint(50, -20) : middle(widget);
        QCOMPARE(partAt(point, m_widgets.value(QStringLiteral("window"))), m_widgets.value(part));
    }

    // The window manager's frame around the window (title bar and border) holds the same parts;
    // a frame narrower than the application's window clips them.
    void partsInsideTheFrame()
    {
        const QRect window = m_widgets.value(QStringLiteral("window"));
        const QRect save = m_widgets.value(QStringLiteral("save"));
        QCOMPARE(partAt(middle(save), window.adjusted(-4, -24, 4, 4)), save);
        const QRect narrow = window.adjusted(0, 0, -window.width() / 3, 0);
        const QRect text = m_widgets.value(QStringLiteral("textarea"));
        const QPoint inText(narrow.right() - 10, text.center().y());
        QCOMPARE(partAt(inText, narrow), text & narrow);
    }

    // The window itself where the application tells nothing, where no application's window is
    // the one asked about, and where there is no bus to ask.
    void theWindowWithoutParts()
    {
        const QRect silent = m_silent.value(QStringLiteral("window"));
        QCOMPARE(partAt(middle(m_silent.value(QStringLiteral("save"))), silent), silent);
        const QRect elsewhere(10, 600, 300, 200);
        QCOMPARE(partAt(elsewhere.center(), elsewhere), elsewhere);

        const QRect window = m_widgets.value(QStringLiteral("window"));
        AtSpiWindowParts parts(QDBusConnection::connectToBus(
            QStringLiteral("unix:path=/nonexistent"), QStringLiteral("no bus")));
        QSignalSpy spy(&parts, &WindowParts::answered);
        parts.ask(middle(m_widgets.value(QStringLiteral("open"))), window);
        QCOMPARE(answers(spy, 1), QList<QRect>{window});
    }

    // One question at a time: of those asked meanwhile, the newest is answered next.
    void newestQuestionNext()
    {
        const QRect window = m_widgets.value(QStringLiteral("window"));
        auto parts = newParts();
        QSignalSpy spy(parts.get(), &WindowParts::answered);
        for (const char *name : {"open", "save", "list"})
            parts->ask(middle(m_widgets.value(QLatin1String(name))), window);
        QCOMPARE(answers(spy, 3), (QList<QRect>{m_widgets.value(QStringLiteral("open")),
                                                m_widgets.value(QStringLiteral("list"))}));
        QCOMPARE(spy.at(1).at(0).toPoint(), middle(m_widgets.value(QStringLiteral("list"))));
    }
};

QTEST_MAIN(TestWindowParts)
#include "tst_windowparts.moc"

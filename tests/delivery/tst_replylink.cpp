/*
 * Feeds raw reply bodies to ReplyLink::fromBody and compares the text that comes out. Accepted
 * bodies are valid UTF-8 up to the first NUL and hold at most one line break, at the very end.
 * Control characters, line separators and characters that steer the text direction make the result
 * null. An empty body is accepted, so null and empty must be kept apart.
 */
#include "delivery/replylink.h"

#include <QtTest>

// The step from an upload server's answer to the link on the clipboard: a null result is the
// popup's "Error: upload failed!".
class TestReplyLink : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void fromBody_data()
    {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("link"); // null: refused
        // A default QString is null, while the empty literal used for the empty body is not.
        const QString refused;
        QTest::newRow("link") << QByteArray("http://x/pp0a") << QStringLiteral("http://x/pp0a");
        QTest::newRow("whole characters")
            << QByteArray("http://x/caf\xc3\xa9") << QStringLiteral("http://x/café");
        QTest::newRow("empty") << QByteArray() << QStringLiteral("");
        QTest::newRow("one line break at the end")
            << QByteArray("http://x/a\n") << QStringLiteral("http://x/a\n");
        QTest::newRow("CR LF at the end")
            << QByteArray("http://x/a\r\n") << QStringLiteral("http://x/a\r\n");
        // The length 15 is 10 bytes of link, the NUL and 4 bytes of tail; without it the array
        // would end at the NUL and the row would not test the cut.
        QTest::newRow("cut at NUL")
            << QByteArray("http://x/a\0tail", 15) << QStringLiteral("http://x/a");
        // An unfinished character is no character: the link would lose its end.
        QTest::newRow("ends inside a character") << QByteArray("http://x/caf\xe9") << refused;
        QTest::newRow("ends inside a character of three")
            << QByteArray("http://x/\xe2\x82") << refused;
        // The bytes c3 a9 would form é, but the text ends at the NUL between them and leaves c3 as
        // an unfinished character.
        QTest::newRow("NUL cuts a character")
            << QByteArray("http://x/caf\xc3\0\xa9", 15) << refused;
        QTest::newRow("not UTF-8") << QByteArray("http://x/\xff\xfe") << refused;
        // A second line would run as a command when pasted into a terminal.
        QTest::newRow("line break inside") << QByteArray("http://good/\nrm -rf ~/x") << refused;
        QTest::newRow("two line breaks at the end") << QByteArray("http://x/a\n\n") << refused;
        QTest::newRow("CR inside") << QByteArray("http://x/\rb") << refused;
        QTest::newRow("tab") << QByteArray("http://x/\tb") << refused;
        QTest::newRow("escape") << QByteArray("http://x/\x1b[2Jb") << refused;
        QTest::newRow("DEL") << QByteArray("http://x/\x7f") << refused;
        // The literal is split because a hex escape takes in every hex digit that follows it, so
        // the 2 would become part of the number.
        QTest::newRow("C1 CSI") << QByteArray("http://x/\xc2\x9b"
                                              "2J")
                                << refused;
        QTest::newRow("next line (C1)") << QByteArray("http://x/\xc2\x85") << refused;
        QTest::newRow("line separator") << QByteArray("http://x/\xe2\x80\xa8x") << refused;
        QTest::newRow("paragraph separator") << QByteArray("http://x/\xe2\x80\xa9x") << refused;
        QTest::newRow("right-to-left override")
            << QByteArray("http://x/\xe2\x80\xaegnp.exe") << refused;
        QTest::newRow("left-to-right embedding") << QByteArray("http://x/\xe2\x80\xaax") << refused;
        QTest::newRow("first strong isolate") << QByteArray("http://x/\xe2\x81\xa8x") << refused;
        QTest::newRow("pop directional isolate") << QByteArray("http://x/\xe2\x81\xa9x") << refused;
        // The line break allowed at the end does not excuse the control character before it.
        QTest::newRow("control before the final line break")
            << QByteArray("http://x/\x1b\n") << refused;
    }

    void fromBody()
    {
        QFETCH(QByteArray, body);
        QFETCH(QString, link);
        const QString text = ReplyLink::fromBody(body);
        // QCOMPARE takes a null and an empty QString as equal, so refusal is compared separately
        // first.
        QCOMPARE(text.isNull(), link.isNull());
        QCOMPARE(text, link);
    }
};

QTEST_GUILESS_MAIN(TestReplyLink)
#include "tst_replylink.moc"

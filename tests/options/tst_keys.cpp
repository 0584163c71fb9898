/*
 * Checks two translations made by Keys: a virtual key code into a name, and Qt modifier flags into
 * a text and a number. Each pair of slots is table driven, the _data slot filling rows and the
 * slot of the same name running once per row. No window is needed, so the program runs without a
 * GUI application.
 */
#include "options/keys.h"

#include <QtTest>

class TestKeys : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void keyName_data()
    {
        QTest::addColumn<int>("code");
        QTest::addColumn<QString>("name");
        // Code 0 yields an empty name, not the decimal number that other codes without a name get.
        QTest::newRow("nothing") << 0 << QString();
        QTest::newRow("print screen") << 0x2C << QStringLiteral("print screen");
        QTest::newRow("digit 0") << 0x30 << QStringLiteral("0");
        QTest::newRow("digit 9") << 0x39 << QStringLiteral("9");
        QTest::newRow("letter A") << 0x41 << QStringLiteral("A");
        QTest::newRow("letter Z") << 0x5A << QStringLiteral("Z");
        QTest::newRow("numpad 0") << 0x60 << QStringLiteral("numpad0");
        // Numpad codes are 0x60 plus the digit, which puts 1 to 9 on the character codes of
        // lowercase letters: 0x61 is also the letter a.
        QTest::newRow("numpad 1, not a letter") << 0x61 << QStringLiteral("numpad1");
        QTest::newRow("numpad 9") << 0x69 << QStringLiteral("numpad9");
        QTest::newRow("f1") << 0x70 << QStringLiteral("f1");
        QTest::newRow("f12") << 0x7B << QStringLiteral("f12");
        // Function key names stop at f12, which is 0x70 + 11 = 0x7B. The next code falls back to
        // its decimal number, 0x7C = 124.
        QTest::newRow("f13 has no name") << 0x7C << QStringLiteral("124");
        QTest::newRow("left windows") << 0x5B << QStringLiteral("91");
        QTest::newRow("right windows") << 0x5C << QStringLiteral("92");
        QTest::newRow("comma") << 0xBC << QStringLiteral("188");
        QTest::newRow("semicolon") << 0xBA << QStringLiteral("186");
        QTest::newRow("caps lock") << 0x14 << QStringLiteral("20");
        QTest::newRow("break") << 0x03 << QStringLiteral("break");
        QTest::newRow("page down") << 0x22 << QStringLiteral("page down");
        QTest::newRow("volume up") << 0xAF << QStringLiteral("volume_up");
        QTest::newRow("volume down") << 0xAE << QStringLiteral("volume_down");
        QTest::newRow("play/pause") << 0xB3 << QStringLiteral("play/pause");
        QTest::newRow("browser favorites") << 0xAB << QStringLiteral("browser favorites");
        QTest::newRow("separator") << 0x6C << QStringLiteral("separator");
        QTest::newRow("sleep") << 0x5F << QStringLiteral("sleep");
    }

    void keyName()
    {
        QFETCH(int, code);
        QFETCH(QString, name);
        QCOMPARE(Keys().keyName(code), name);
    }

    void modifiers_data()
    {
        QTest::addColumn<Qt::KeyboardModifiers>("modifiers");
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("mask");
        QTest::newRow("none") << Qt::KeyboardModifiers() << QString() << 0;
        QTest::newRow("ctrl") << Qt::KeyboardModifiers(Qt::ControlModifier)
                              << QStringLiteral("Ctrl") << 2;
        QTest::newRow("alt") << Qt::KeyboardModifiers(Qt::AltModifier) << QStringLiteral("Alt")
                             << 1;
        // The text order is fixed as Ctrl, Alt, Shift however the flags are combined. The mask
        // adds Alt 1, Ctrl 2 and Shift 4, here 2 + 4 = 6.
        QTest::newRow("shift and ctrl")
            << (Qt::ShiftModifier | Qt::ControlModifier) << QStringLiteral("Ctrl + Shift") << 6;
        QTest::newRow("ctrl and alt")
            << (Qt::ControlModifier | Qt::AltModifier) << QStringLiteral("Ctrl + Alt") << 3;
        QTest::newRow("shift and alt")
            << (Qt::ShiftModifier | Qt::AltModifier) << QStringLiteral("Alt + Shift") << 5;
        QTest::newRow("all three") << (Qt::ShiftModifier | Qt::AltModifier | Qt::ControlModifier)
                                   << QStringLiteral("Ctrl + Alt + Shift") << 7;
        // The Windows key and the keypad flag count as no modifier: they give no text, no bit and,
        // beside Ctrl, no stray separator.
        QTest::newRow("windows key alone")
            << Qt::KeyboardModifiers(Qt::MetaModifier) << QString() << 0;
        QTest::newRow("keypad alone")
            << Qt::KeyboardModifiers(Qt::KeypadModifier) << QString() << 0;
        QTest::newRow("windows key with ctrl")
            << (Qt::MetaModifier | Qt::ControlModifier) << QStringLiteral("Ctrl") << 2;
    }

    void modifiers()
    {
        QFETCH(Qt::KeyboardModifiers, modifiers);
        QFETCH(QString, text);
        QFETCH(int, mask);
        Keys keys;
        // Both results come from the same flags, so a row fails if text and mask disagree about a
        // modifier.
        QCOMPARE(keys.modifiersText(modifiers), text);
        QCOMPARE(keys.windowsModifiers(modifiers), mask);
    }
};

QTEST_GUILESS_MAIN(TestKeys)
#include "tst_keys.moc"

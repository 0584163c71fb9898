/*
 * Checks the translation between Windows virtual-key codes and X11 keysyms. Pairs that map one to
 * one are tested in both directions; keysyms that share a code with another key are tested only
 * towards the code. In both directions 0 means that there is no translation.
 */
#include "platform/virtualkeys.h"

#include <QtTest>

#include <X11/keysym.h>
#include <X11/XF86keysym.h>

class TestVirtualKeys : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // A row belongs here only if its keysym is the one chosen for the code, since bothWays() also
    // translates back. Further keysyms for the same code go into aliasesTranslateBack_data().
    void bothWays_data()
    {
        QTest::addColumn<int>("virtualKey");
        QTest::addColumn<quint32>("keysym");
        QTest::newRow("print screen") << 0x2C << quint32(XK_Print);
        QTest::newRow("digit") << 0x37 << quint32(XK_7);
        QTest::newRow("letter") << 0x41 << quint32(XK_A);
        QTest::newRow("numpad 1") << 0x61 << quint32(XK_KP_1);
        QTest::newRow("f1") << 0x70 << quint32(XK_F1);
        // Function keys are numbered without a gap from F1 at 0x70: F13 is 0x70 + 12 = 0x7C and
        // F24 is 0x70 + 23 = 0x87.
        QTest::newRow("f13") << 0x7C << quint32(XK_F13);
        QTest::newRow("f24") << 0x87 << quint32(XK_F24);
        QTest::newRow("left windows") << 0x5B << quint32(XK_Super_L);
        QTest::newRow("right windows") << 0x5C << quint32(XK_Super_R);
        QTest::newRow("menu") << 0x5D << quint32(XK_Menu);
        QTest::newRow("caps lock") << 0x14 << quint32(XK_Caps_Lock);
        QTest::newRow("semicolon") << 0xBA << quint32(XK_semicolon);
        // The keysym is the key's unshifted symbol on a US layout, where plus is typed with Shift
        // on the equals key.
        QTest::newRow("plus") << 0xBB << quint32(XK_equal);
        QTest::newRow("comma") << 0xBC << quint32(XK_comma);
        QTest::newRow("minus") << 0xBD << quint32(XK_minus);
        QTest::newRow("period") << 0xBE << quint32(XK_period);
        QTest::newRow("slash") << 0xBF << quint32(XK_slash);
        QTest::newRow("grave") << 0xC0 << quint32(XK_grave);
        QTest::newRow("bracket left") << 0xDB << quint32(XK_bracketleft);
        QTest::newRow("backslash") << 0xDC << quint32(XK_backslash);
        QTest::newRow("bracket right") << 0xDD << quint32(XK_bracketright);
        QTest::newRow("apostrophe") << 0xDE << quint32(XK_apostrophe);
        QTest::newRow("break") << 0x03 << quint32(XK_Break);
        QTest::newRow("page up") << 0x21 << quint32(XK_Prior);
        QTest::newRow("mute") << 0xAD << quint32(XF86XK_AudioMute);
        QTest::newRow("browser home") << 0xAC << quint32(XF86XK_HomePage);
        QTest::newRow("divide") << 0x6F << quint32(XK_KP_Divide);
    }

    void bothWays()
    {
        QFETCH(int, virtualKey);
        QFETCH(quint32, keysym);
        QCOMPARE(VirtualKeys::nativeKeyForVirtualKey(virtualKey), keysym);
        QCOMPARE(VirtualKeys::virtualKeyForNativeKey(keysym), virtualKey);
    }

    // Asks only that each code has some keysym, not which one; a failure prints the code in
    // hexadecimal.
    void namedKeysOfTheKeyTableAllTranslate()
    {
        const int named[] = {0x20, 0x1B, 0x2C, 0x13, 0x03, 0x91, 0x08, 0x09, 0x0D, 0x2D, 0x2E, 0x24,
                             0x23, 0x21, 0x22, 0x25, 0x27, 0x26, 0x28, 0x90, 0x6A, 0x6F, 0x6B, 0x6D,
                             0x6C, 0x6E, 0x5F, 0xAD, 0xAF, 0xAE, 0xB0, 0xB1, 0xB2, 0xB3, 0xB4, 0xB5,
                             0xB6, 0xB7, 0xA6, 0xA7, 0xA8, 0xA9, 0xAA, 0xAB, 0xAC};
        for (int code : named)
            QVERIFY2(VirtualKeys::nativeKeyForVirtualKey(code) != 0,
                     qPrintable(QString::number(code, 16)));
    }

    // Several keysyms may lead to one code, so these cannot make the round trip: XK_Sys_Req gives
    // 0x2C, but 0x2C gives XK_Print.
    void aliasesTranslateBack_data()
    {
        QTest::addColumn<quint32>("keysym");
        QTest::addColumn<int>("virtualKey");
        // XK_q and XK_Q are different keysyms for one key; both cases must reach the code of the
        // capital, 0x51.
        QTest::newRow("lower-case letter") << quint32(XK_q) << 0x51;
        QTest::newRow("keypad end") << quint32(XK_KP_End) << 0x23;
        QTest::newRow("sys req") << quint32(XK_Sys_Req) << 0x2C;
        // Left and right modifiers fold into the code that names no side, here 0x10 for Shift.
        QTest::newRow("right shift") << quint32(XK_Shift_R) << 0x10;
        QTest::newRow("left control") << quint32(XK_Control_L) << 0x11;
        QTest::newRow("alt") << quint32(XK_Alt_L) << 0x12;
        QTest::newRow("unknown") << quint32(XK_exclam) << 0;
    }

    void aliasesTranslateBack()
    {
        QFETCH(quint32, keysym);
        QFETCH(int, virtualKey);
        QCOMPARE(VirtualKeys::virtualKeyForNativeKey(keysym), virtualKey);
    }

    // Callers can tell a missing key by the result 0, at both ends of the one-byte code range.
    void unknownCodesHaveNoKeysym()
    {
        QCOMPARE(VirtualKeys::nativeKeyForVirtualKey(0), 0u);
        QCOMPARE(VirtualKeys::nativeKeyForVirtualKey(0xFF), 0u);
    }
};

QTEST_GUILESS_MAIN(TestVirtualKeys)
#include "tst_virtualkeys.moc"

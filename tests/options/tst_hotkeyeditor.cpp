/*
 * Opens an options dialog for each test, sends key input to its hotkey box and checks the text,
 * virtualKey and modifierMask that result. init() builds the settings scope, then the dialog,
 * waits until the box has the focus and overwrites its contents with marker values, so a test sees
 * only what its own input wrote. Other tests send toolkit events, paste, compete for the Print
 * Screen hotkeys from a second window, or hand a hotkey message straight to the dialog.
 */
#include "options/hotkeyeditor.h"
#include "options/optionsform.h"
#include "support/scopedsettings.h"
#include "support/testsupport.h"

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QtTest>

#include <memory>

// Real key presses through XTest into the focused hotkey box of an open options dialog, so that
// Print Screen takes the dialog's own global hotkeys just as it does for the user.
class TestHotkeyEditor : public QObject {
    Q_OBJECT

private:
    std::unique_ptr<TestSupport::ScopedSettings> m_settings;
    std::unique_ptr<OptionsForm> m_dialog;
    // Borrowed from the dialog's children, so it dangles as soon as m_dialog is reset.
    HotkeyEditor *m_editor = nullptr;

    void focusEditor()
    {
        m_editor->setFocus();
        QTRY_VERIFY(m_editor->hasFocus());
    }

    // Puts in values that no press is expected to leave. Zero would not do for the numbers,
    // because an invalid press stores 0 and could not be told from no press at all.
    void forget()
    {
        m_editor->setPlainText(QStringLiteral("-"));
        m_editor->virtualKey = -1;
        m_editor->modifierMask = -1;
    }

private Q_SLOTS:
    void init()
    {
        m_settings = std::make_unique<TestSupport::ScopedSettings>();
        m_dialog = std::make_unique<OptionsForm>();
        m_editor = m_dialog->findChild<HotkeyEditor *>();
        QVERIFY(m_editor);
        m_dialog->show();
        m_dialog->activateWindow();
        // xdotool presses go to the window that has the input focus, so the dialog must be active
        // before a test sends a key.
        QVERIFY(QTest::qWaitForWindowActive(m_dialog.get()));
        focusEditor();
        forget();
    }

    void cleanup()
    {
        m_dialog.reset();
        m_settings.reset();
    }

    void realPressesRecord_data()
    {
        QTest::addColumn<QStringList>("presses");
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("virtualKey");
        QTest::addColumn<int>("modifierMask");
        const auto keys = [](const char *k) {
            return QStringList{QStringLiteral("key"), QLatin1String(k)};
        };
        // The mask adds Alt 1, Ctrl 2 and Shift 4, so Ctrl + Shift is 6 and all three make 7.
        QTest::newRow("ctrl+shift+a") << keys("ctrl+shift+a") << "Ctrl + Shift + A" << 0x41 << 6;
        QTest::newRow("f9 alone") << keys("F9") << "f9" << 0x78 << 0;
        // A modifier alone shows in the text but stores 0 for both numbers, even though Ctrl
        // counts as 2 beside a real key.
        QTest::newRow("ctrl alone") << keys("ctrl") << "Ctrl + none (invalid)" << 0 << 0;
        // Releasing the keys must not alter the record: the text still names both modifiers after
        // both keyup steps.
        QTest::newRow("ctrl, then shift")
            << QStringList{"keydown", "ctrl", "keydown", "shift", "keyup", "shift", "keyup", "ctrl"}
            << "Ctrl + Shift + none (invalid)" << 0 << 0;
        QTest::newRow("print screen alone") << keys("Print") << "print screen" << 0x2C << 0;
        QTest::newRow("ctrl+shift+print screen")
            << keys("ctrl+shift+Print") << "Ctrl + Shift + print screen" << 0x2C << 6;
        QTest::newRow("ctrl+alt+print screen")
            << keys("ctrl+alt+Print") << "Ctrl + Alt + print screen" << 0x2C << 3;
        QTest::newRow("alt+shift+print screen")
            << keys("alt+shift+Print") << "Alt + Shift + print screen" << 0x2C << 5;
        QTest::newRow("ctrl+alt+shift+print screen")
            << keys("ctrl+alt+shift+Print") << "Ctrl + Alt + Shift + print screen" << 0x2C << 7;
        // Keys without a name show their code in decimal: 0xBA is 186.
        QTest::newRow("semicolon") << keys("semicolon") << "186" << 0xBA << 0;
        QTest::newRow("shift+semicolon is the same key")
            << keys("shift+semicolon") << "Shift + 186" << 0xBA << 4;
        // The character code of a comma is 0x2C, the same number as the Print Screen key above, so
        // this row catches a mix-up of characters and key codes.
        QTest::newRow("comma is a comma") << keys("comma") << "188" << 0xBC << 0;
        QTest::newRow("shift+1 is the digit key") << keys("shift+1") << "Shift + 1" << 0x31 << 4;
        QTest::newRow("left windows alone") << keys("super") << "91" << 0x5B << 0;
        QTest::newRow("windows+a") << keys("super+a") << "A" << 0x41 << 0;
        QTest::newRow("keypad digit") << keys("KP_1") << "numpad1" << 0x61 << 0;
        QTest::newRow("alt+f4") << keys("alt+F4") << "Alt + f4" << 0x73 << 1;
    }

    void realPressesRecord()
    {
        QFETCH(QStringList, presses);
        QFETCH(QString, text);
        QFETCH(int, virtualKey);
        QFETCH(int, modifierMask);
        QVERIFY(TestSupport::xdotool(presses));
        // The press arrives through the X server some time later, and a chord may pass through
        // texts such as "Ctrl + none (invalid)" first. Polling for the final text shows that the
        // last press was handled, so the numbers need only one look.
        QTRY_COMPARE(m_editor->toPlainText(), text);
        QCOMPARE(m_editor->virtualKey, virtualKey);
        QCOMPARE(m_editor->modifierMask, modifierMask);
    }

    // Keys that act on a dialog anywhere else are only recorded in the box.
    void dialogKeysAreRecordedWithoutActing_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("virtualKey");
        QTest::newRow("tab") << "Tab"
                             << "tab" << 0x09;
        QTest::newRow("shift+tab") << "shift+Tab"
                                   << "Shift + tab" << 0x09;
        QTest::newRow("return") << "Return"
                                << "return" << 0x0D;
        QTest::newRow("escape") << "Escape"
                                << "escape" << 0x1B;
    }

    void dialogKeysAreRecordedWithoutActing()
    {
        QFETCH(QString, key);
        QFETCH(QString, text);
        QFETCH(int, virtualKey);
        QVERIFY(TestSupport::xdotool({QStringLiteral("key"), key}));
        QTRY_COMPARE(m_editor->toPlainText(), text);
        QCOMPARE(m_editor->virtualKey, virtualKey);
        // Gives a late reaction time to show. Rejected is also 0, so the result alone could reveal
        // a Return that accepted the dialog but not an Escape; the visibility check covers that.
        QTest::qWait(100);
        QVERIFY(m_dialog->isVisible());
        QVERIFY(m_editor->hasFocus());
        QCOMPARE(m_dialog->result(), 0);
    }

    // Events without a native key (synthesized by the toolkit) name no key; a comma among them
    // is no Print Screen either.
    void pressesWithoutNativeKeyAreInvalid()
    {
        QTest::keyClick(m_editor, Qt::Key_Comma);
        QCOMPARE(m_editor->toPlainText(), QStringLiteral(" + none (invalid)"));
        QCOMPARE(m_editor->virtualKey, 0);
        QTest::keyClick(m_editor, Qt::Key_B, Qt::ControlModifier);
        QCOMPARE(m_editor->toPlainText(), QStringLiteral("Ctrl + none (invalid)"));
        QCOMPARE(m_editor->modifierMask, 0);
    }

    // Only key presses change the box: pasted text would show a hotkey other than the recorded one.
    void pastingChangesNothing()
    {
        QApplication::clipboard()->setText(QStringLiteral("Ctrl + Q"));
        m_editor->paste();
        QCOMPARE(m_editor->toPlainText(), QStringLiteral("-"));
    }

    // The dialog holds its Print Screen combinations exactly while the box has the focus.
    void printScreenIsHeldOnlyWhileTheBoxHasFocus()
    {
        QWidget other;
        // Tries the combination from a second window: registration fails while another window
        // holds it. Unregistering at once keeps the probe from holding the key itself and spoiling
        // the next check.
        const auto free = [&other](unsigned int mask) {
            const bool ok = RegisterHotKey(other.winId(), 9, mask, 0x2C);
            UnregisterHotKey(other.winId(), 9);
            return ok;
        };
        const unsigned int held[] = {0, 6, 3, 5, 7};
        for (unsigned int mask : held)
            QVERIFY2(!free(mask), qPrintable(QString::number(mask)));
        QVERIFY(free(MOD_CONTROL)); // a single modifier is not among them

        m_dialog->findChild<QCheckBox *>(QStringLiteral("autorun"))->setFocus();
        QTRY_VERIFY(!m_editor->hasFocus());
        for (unsigned int mask : held)
            QVERIFY2(free(mask), qPrintable(QString::number(mask)));
        // No change is expected, so there is nothing to poll for; after a fixed wait the marker
        // from init() must still be there.
        QVERIFY(TestSupport::xdotool({QStringLiteral("key"), QStringLiteral("ctrl+shift+Print")}));
        QTest::qWait(200);
        QCOMPARE(m_editor->toPlainText(), QStringLiteral("-"));

        focusEditor();
        QVERIFY(!free(MOD_CONTROL | MOD_SHIFT));
        m_dialog.reset(); // the window takes its hotkeys with it
        QVERIFY(free(MOD_CONTROL | MOD_SHIFT));
    }

    void everyHotkeyMessageIsPrintScreen()
    {
        // Id 4 stands for the combination with all three modifiers, hence mask 7. A true return
        // marks the message as handled; a WM_KEYDOWN must come back false.
        MSG message;
        message.message = WM_HOTKEY;
        message.wParam = 4;
        long result = 0;
        QVERIFY(m_dialog->winEvent(&message, &result));
        QCOMPARE(m_editor->toPlainText(), QStringLiteral("Ctrl + Alt + Shift + print screen"));
        QCOMPARE(m_editor->virtualKey, 0x2C);
        QCOMPARE(m_editor->modifierMask, 7);
        message.message = 0x0100; // WM_KEYDOWN
        QVERIFY(!m_dialog->winEvent(&message, &result));
    }
};

QTEST_MAIN(TestHotkeyEditor)
#include "tst_hotkeyeditor.moc"

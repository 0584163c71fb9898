/*
 * Checks the options dialog against the settings file and the autostart entry: its layout, what it
 * shows on opening, what OK writes and what the other ways of closing leave untouched. A test
 * first writes the files it needs, then calls openDialog(), which opens the store and builds the
 * dialog on top of it. Where the file on disk matters, closeStore() has to run before it is read.
 * The last test adds a main form to follow a recorded hotkey from the dialog to the next
 * registration.
 */
#include "app/mainform.h"
#include "core/serviceurl.h"
#include "core/settings.h"
#include "options/hotkeyeditor.h"
#include "options/optionsform.h"
#include "support/countingmainform.h"
#include "support/scopedsettings.h"
#include "support/testsupport.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFileDialog>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSettings>
#include <QSpinBox>
#include <QTabWidget>
#include <QTimer>
#include <QtTest>

#include <functional>
#include <memory>

namespace {

// Runs action on the next modal file dialog as soon as it is up.
void onFileDialog(const std::function<void(QFileDialog *)> &action)
{
    // Call this before the click that opens the dialog. The click returns only once the dialog has
    // closed, so the action has to run from the dialog's own event loop, and a timer polling every
    // 20 ms gets it there.
    auto *timer = new QTimer;
    QObject::connect(timer, &QTimer::timeout, timer, [timer, action] {
        if (auto *dialog = qobject_cast<QFileDialog *>(QApplication::activeModalWidget())) {
            // Stopping before the action keeps it from running twice should it process events
            // itself. The timer is still emitting its timeout here, so it is deleted later and not
            // on the spot.
            timer->deleteLater();
            timer->stop();
            action(dialog);
        }
    });
    timer->start(20);
}

// Reports only whether the command went through. The key itself arrives later, at the widget that
// has the focus, so callers poll for its effect.
bool press(const QString &keys) { return TestSupport::xdotool({QStringLiteral("key"), keys}); }

} // namespace

class TestOptionsForm : public QObject {
    Q_OBJECT

private:
    std::unique_ptr<TestSupport::ScopedSettings> m_settings;
    std::unique_ptr<OptionsForm> m_dialog;

    // The file itself is the autorun state: the tests tick the box by creating it and look for it
    // after OK.
    QString autorunEntry() const
    {
        return m_settings->home().path() + QStringLiteral("/.config/autostart/glimra-2.desktop");
    }

    // Creates the parent directories, since the test home may lack them. The file is closed on
    // return, so a store opened afterwards reads the full contents.
    void writeFile(const QString &path, const QByteArray &contents)
    {
        QVERIFY(QDir().mkpath(QFileInfo(path).path()));
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(contents);
    }

    // The "(missing)" marker keeps a deleted file apart from an empty one in comparisons.
    static QByteArray readFile(const QString &path)
    {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("(missing)");
    }

    // The store opens before the dialog is built, because the dialog shows the stored values.
    // Files written after this call come too late to be seen on opening.
    void openDialog()
    {
        m_settings->open();
        m_dialog = std::make_unique<OptionsForm>();
        m_dialog->show();
        m_dialog->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(m_dialog.get()));
    }

    // Destroys the dialog and the settings store, which writes the file.
    void closeStore()
    {
        // The dialog goes first, while the store it works with is still open. cleanup() calls this
        // again after tests that have already closed, so a second call must do no harm.
        m_dialog.reset();
        m_settings->close();
    }

    // Ends the program when the name is unknown, so callers can use the result without a null
    // check.
    template <typename T> T *child(const char *name) const
    {
        T *widget = m_dialog->findChild<T *>(QLatin1String(name));
        if (!widget)
            qFatal("no widget %s", name);
        return widget;
    }

    // Finds the box by its type and looks it up afresh on each call, so no pointer outlives a
    // closed dialog.
    HotkeyEditor *editor() const { return m_dialog->findChild<HotkeyEditor *>(); }

    // The focus must have arrived before the press, or the key would go to another field. The
    // closing text comparison waits until the whole chord has been handled, so calls can follow
    // one another directly.
    void record(const QString &keys, const QString &text)
    {
        editor()->setFocus();
        QTRY_VERIFY(editor()->hasFocus());
        QVERIFY(press(keys));
        QTRY_COMPARE(editor()->toPlainText(), text);
    }

    // Leaves each field different from the factory values. Check boxes are flipped instead of set,
    // so they also differ from whatever a test stored beforehand: an autorun box that starts
    // ticked ends unticked.
    void editEveryField()
    {
        child<QCheckBox>("autorun")->setChecked(!child<QCheckBox>("autorun")->isChecked());
        for (const char *name : {"checkUpdates", "askBeforeSend", "showDrawingMenu",
                                 "doubleClickDrawing", "customServerDirectLink"}) {
            QCheckBox *box = child<QCheckBox>(name);
            box->setChecked(!box->isChecked());
        }
        child<QComboBox>("defaultUploader")
            ->setCurrentText(QStringLiteral("Upload to custom server"));
        // The button's caption is the stored directory, so setting it replaces a trip through the
        // file dialog.
        child<QPushButton>("chooseSaveToFilePath")->setText(QStringLiteral("/srv/shots"));
        child<QSpinBox>("saveToFileQuality")->setValue(30);
        child<QLineEdit>("customServerUrl")->setText(QStringLiteral("http://127.0.0.1:1/up/"));
        child<QSpinBox>("customServerQuality")->setValue(70);
        // F8 is code 119 (0x77) and Shift alone is mask 4, the numbers that okWritesEveryKey()
        // expects. The box keeps the focus afterwards.
        record(QStringLiteral("shift+F8"), QStringLiteral("Shift + f8"));
    }

private Q_SLOTS:
    // The store opens with the dialog, so that a test can write the file first.
    void init()
    {
        m_settings = std::make_unique<TestSupport::ScopedSettings>(
            TestSupport::ScopedSettings::Opening::Later);
    }

    void cleanup()
    {
        closeStore();
        m_settings.reset();
    }

    void widgetTree()
    {
        openDialog();
        QCOMPARE(m_dialog->objectName(), QStringLiteral("OptionsForm"));
        QCOMPARE(m_dialog->windowTitle(), QStringLiteral("Options"));
        QCOMPARE(m_dialog->windowModality(), Qt::ApplicationModal);
        QCOMPARE(m_dialog->size(), QSize(413, 270));
        // Minimum and maximum equal to the size make the dialog fixed, which the absolute
        // geometries below rely on.
        QCOMPARE(m_dialog->minimumSize(), QSize(413, 270));
        QCOMPARE(m_dialog->maximumSize(), QSize(413, 270));
        QCOMPARE(child<QWidget>("layoutWidget")->geometry(), QRect(10, 230, 391, 33));
        QCOMPARE(child<QWidget>("tabWidget")->geometry(), QRect(10, 10, 391, 211));
        QCOMPARE(child<QWidget>("formLayoutWidget")->geometry(), QRect(10, 10, 361, 171));
        QCOMPARE(child<QWidget>("formLayoutWidget_2")->geometry(), QRect(10, 10, 361, 111));
        QCOMPARE(child<QWidget>("formLayoutWidget_3")->geometry(), QRect(10, 10, 361, 161));
        // OK and Cancel sit at the right.
        QVERIFY(child<QPushButton>("okButton")->x() > 150);
        QVERIFY(child<QPushButton>("cancelButton")->x() > child<QPushButton>("okButton")->x());
        QCOMPARE(child<QPushButton>("okButton")->text(), QStringLiteral("OK"));
        QCOMPARE(child<QPushButton>("cancelButton")->text(), QStringLiteral("Cancel"));

        auto *tabs = child<QTabWidget>("tabWidget");
        QCOMPARE(tabs->count(), 3);
        QCOMPARE(tabs->currentIndex(), 0);
        // Object name and title of each page, in tab order.
        const char *pages[][2] = {
            {"tab", "General"}, {"tab_2", "Save to file"}, {"customServerTab", "Custom server"}};
        for (int i = 0; i < 3; ++i) {
            QCOMPARE(tabs->widget(i)->objectName(), QLatin1String(pages[i][0]));
            QCOMPARE(tabs->tabText(i), QLatin1String(pages[i][1]));
        }

        // Each label beside its field, row by row.
        const char *rows[][3] = {
            {"formLayout", "label", "Autorun"},
            {"formLayout", "label_6", "Check updates"},
            {"formLayout", "label_3", "Ask before send"},
            {"formLayout", "label_10", "Show drawing menu"},
            {"formLayout", "label_11", "Double click drawing"},
            {"formLayout", "label_7", "Hotkey"},
            {"formLayout", "label_4", "Default uploader"},
            {"formLayout_2", "label_2", "Save to dir:"},
            {"formLayout_2", "label_5", "Quality, %:"},
            {"formLayout_3", "label_8", "Base url:"},
            {"formLayout_3", "label_9", "Quality, %:"},
            {"formLayout_3", "label_17", "Copy direct link"},
        };
        // Entry i belongs to rows[i], so both tables must change together. The Hotkey row names a
        // layout because its box sits inside one.
        const char *fields[] = {
            "autorun",         "checkUpdates",         "askBeforeSend",
            "showDrawingMenu", "doubleClickDrawing",   "horizontalLayout",
            "defaultUploader", "chooseSaveToFilePath", "saveToFileQuality",
            "customServerUrl", "customServerQuality",  "customServerDirectLink"};
        // Counts the rows already seen in each form layout, as the table runs through three of
        // them. A new name starts at 0: entry 7 is the first of formLayout_2 and so is looked up
        // there as row 0, not 7.
        QMap<QString, int> rowInLayout;
        for (int i = 0; i < 12; ++i) {
            auto *layout = child<QFormLayout>(rows[i][0]);
            QCOMPARE(layout->fieldGrowthPolicy(), QFormLayout::AllNonFixedFieldsGrow);
            QCOMPARE(layout->horizontalSpacing(), 20);
            QCOMPARE(layout->verticalSpacing(), 6);
            const int row = rowInLayout[QLatin1String(rows[i][0])]++;
            auto *label =
                qobject_cast<QLabel *>(layout->itemAt(row, QFormLayout::LabelRole)->widget());
            QVERIFY(label);
            QCOMPARE(label->objectName(), QLatin1String(rows[i][1]));
            QCOMPARE(label->text(), QLatin1String(rows[i][2]));
            // The item holds either a widget or a nested layout, and widget() is null for the
            // latter. The cast gives both branches a common type, so the object name can be read
            // either way.
            QLayoutItem *field = layout->itemAt(row, QFormLayout::FieldRole);
            QObject *fieldObject =
                field->widget() ? static_cast<QObject *>(field->widget()) : field->layout();
            QCOMPARE(fieldObject->objectName(), QLatin1String(fields[i]));
        }
        QCOMPARE(child<QLayout>("horizontalLayout")->itemAt(0)->widget(), editor());
        for (const char *name : {"saveToFileQuality", "customServerQuality"}) {
            QCOMPARE(child<QSpinBox>(name)->minimum(), 0);
            QCOMPARE(child<QSpinBox>(name)->maximum(), 100);
            QCOMPARE(child<QSpinBox>(name)->singleStep(), 10);
        }
        QCOMPARE(editor()->maximumHeight(), 24);
    }

    void tabOrderFollowsTheTree()
    {
        openDialog();
        // The buttons come first although they sit at the bottom, because the order follows the
        // widget tree and not the position on screen.
        const QStringList expected = {"okButton",
                                      "cancelButton",
                                      "autorun",
                                      "checkUpdates",
                                      "askBeforeSend",
                                      "showDrawingMenu",
                                      "doubleClickDrawing",
                                      "hotkeyEditor",
                                      "defaultUploader",
                                      "chooseSaveToFilePath",
                                      "saveToFileQuality",
                                      "customServerUrl",
                                      "customServerQuality",
                                      "customServerDirectLink"};
        QStringList chain;
        QWidget *widget = child<QWidget>("okButton");
        // The focus chain is a ring, so the walk ends when it is back at the OK button. It also
        // passes inner widgets, such as the line edits of the spin boxes, which the name filter
        // drops.
        do {
            const QString name =
                widget == editor() ? QStringLiteral("hotkeyEditor") : widget->objectName();
            if (expected.contains(name) && !chain.contains(name))
                chain << name;
            widget = widget->nextInFocusChain();
        } while (widget != child<QWidget>("okButton"));
        QCOMPARE(chain, expected);

        // And a real Tab press walks from the last check box into the hotkey box.
        child<QWidget>("doubleClickDrawing")->setFocus();
        QTRY_VERIFY(child<QWidget>("doubleClickDrawing")->hasFocus());
        QVERIFY(press(QStringLiteral("Tab")));
        QTRY_VERIFY(editor()->hasFocus());
    }

    void factorySettingsShow()
    {
        openDialog();
        QCOMPARE(child<QTabWidget>("tabWidget")->currentIndex(), 0);
        QVERIFY(child<QCheckBox>("checkUpdates")->isChecked());
        QVERIFY(child<QCheckBox>("showDrawingMenu")->isChecked());
        QVERIFY(!child<QCheckBox>("askBeforeSend")->isChecked());
        QVERIFY(!child<QCheckBox>("doubleClickDrawing")->isChecked());
        QVERIFY(!child<QCheckBox>("customServerDirectLink")->isChecked());
        QVERIFY(!child<QCheckBox>("autorun")->isChecked());
        QCOMPARE(child<QComboBox>("defaultUploader")->currentText(),
                 QStringLiteral("Upload to Velmar"));
        QCOMPARE(child<QComboBox>("defaultUploader")->count(), 3);
        QCOMPARE(child<QComboBox>("defaultUploader")->itemText(0), QStringLiteral("Save to file"));
        QCOMPARE(child<QComboBox>("defaultUploader")->itemText(2),
                 QStringLiteral("Upload to custom server"));
        QCOMPARE(child<QPushButton>("chooseSaveToFilePath")->text(), QStringLiteral("choose"));
        QCOMPARE(child<QSpinBox>("saveToFileQuality")->value(), 100);
        QCOMPARE(child<QSpinBox>("customServerQuality")->value(), 90);
        QCOMPARE(child<QLineEdit>("customServerUrl")->text(), serviceBaseUrl() + "/glimra/");
        // The factory text is shown as stored, in lower case, while a recorded press gives "Ctrl +
        // Shift + print screen". Code 44 is 0x2C and mask 6 is Ctrl 2 + Shift 4.
        QCOMPARE(editor()->toPlainText(), QStringLiteral("ctrl + shift + print screen"));
        QCOMPARE(editor()->virtualKey, 44);
        QCOMPARE(editor()->modifierMask, 6);
    }

    void storedValuesShow()
    {
        // "True" with a capital letter is there on purpose: the check below expects it to read as
        // off, although "true" reads as on and the factory value is on. Hotkey 120 is 0x78, f9,
        // and mask 3 is Alt 1 + Ctrl 2.
        writeFile(m_settings->home().settingsFile(),
                  "[General]\nAskBeforeSend=true\nCheckUpdates=True\nDefaultUploader=Save to file\n"
                  "SaveToFilePath=/home/me/shots\nCustomServerUrl=http://example.org/g/\n"
                  "Hotkey=120\nHotkeyMod=3\nHotkeyTxt=Ctrl + Alt + f9\n");
        // The entry starts a program elsewhere and still ticks the box, so its presence counts,
        // not the command in it.
        writeFile(autorunEntry(),
                  "[Desktop Entry]\nType=Application\nExec=\"/elsewhere/glimra\"\n");
        openDialog();
        QVERIFY(child<QCheckBox>("askBeforeSend")->isChecked());
        QVERIFY(!child<QCheckBox>("checkUpdates")->isChecked());
        QVERIFY(child<QCheckBox>("autorun")->isChecked());
        QCOMPARE(child<QComboBox>("defaultUploader")->currentText(),
                 QStringLiteral("Save to file"));
        QCOMPARE(child<QPushButton>("chooseSaveToFilePath")->text(),
                 QStringLiteral("/home/me/shots"));
        QCOMPARE(child<QLineEdit>("customServerUrl")->text(),
                 QStringLiteral("http://example.org/g/"));
        QCOMPARE(editor()->toPlainText(), QStringLiteral("Ctrl + Alt + f9"));
        QCOMPARE(editor()->virtualKey, 120);
        QCOMPARE(editor()->modifierMask, 3);
    }

    void okWritesEveryKey_data()
    {
        QTest::addColumn<bool>("edit");
        QTest::addColumn<QStringList>("expected"); // key=value, the 13 keys the dialog owns
        QTest::addColumn<bool>("autorun");
        const QString url = serviceBaseUrl() + "/glimra/";
        // With no directory picked, the caption "choose" itself is written as SaveToFilePath.
        QTest::newRow("factory values") << false
                                        << QStringList{"AskBeforeSend=false",
                                                       "CheckUpdates=true",
                                                       "CustomServerDirectLink=false",
                                                       "CustomServerQuality=90",
                                                       "CustomServerUrl=" + url,
                                                       "DefaultUploader=Upload to Velmar",
                                                       "DoubleClickDrawing=false",
                                                       "Hotkey=44",
                                                       "HotkeyMod=6",
                                                       "HotkeyTxt=ctrl + shift + print screen",
                                                       "SaveToFilePath=choose",
                                                       "SaveToFileQuality=100",
                                                       "ShowMenuByDefault=true"}
                                        << false;
        QTest::newRow("every field edited")
            << true
            << QStringList{"AskBeforeSend=true",
                           "CheckUpdates=false",
                           "CustomServerDirectLink=true",
                           "CustomServerQuality=70",
                           "CustomServerUrl=http://127.0.0.1:1/up/",
                           "DefaultUploader=Upload to custom server",
                           "DoubleClickDrawing=true",
                           "Hotkey=119",
                           "HotkeyMod=4",
                           "HotkeyTxt=Shift + f8",
                           "SaveToFilePath=/srv/shots",
                           "SaveToFileQuality=30",
                           "ShowMenuByDefault=false"}
            << true;
    }

    void okWritesEveryKey()
    {
        QFETCH(bool, edit);
        QFETCH(QStringList, expected);
        QFETCH(bool, autorun);
        // A key that the dialog does not own is put in first, to show that OK leaves it in place.
        writeFile(m_settings->home().settingsFile(), "[General]\nFavLineSize=7\n");
        openDialog();
        if (edit)
            editEveryField();
        QTest::mouseClick(child<QPushButton>("okButton"), Qt::LeftButton);
        // These checks come before closeStore(), which destroys the dialog.
        QVERIFY(!m_dialog->isVisible());
        QCOMPARE(m_dialog->result(), int(QDialog::Accepted));
        closeStore();

        QSettings file(m_settings->home().settingsFile(), QSettings::IniFormat);
        QStringList written;
        // The whole list is compared, so a missing or additional key fails as well as a wrong
        // value. The expected rows are sorted by name to match the order of allKeys().
        for (const QString &key : file.allKeys()) {
            if (key != QLatin1String("FavLineSize"))
                written << key + '=' + file.value(key).toString();
        }
        QCOMPARE(written, expected);
        QCOMPARE(file.value("FavLineSize").toInt(), 7);
        QCOMPARE(QFile::exists(autorunEntry()), autorun);
    }

    void closingWithoutOkWritesNothing_data()
    {
        QTest::addColumn<QString>("route");
        QTest::newRow("cancel button") << "cancel";
        QTest::newRow("escape outside the hotkey box") << "escape";
        QTest::newRow("close button") << "close";
    }

    void closingWithoutOkWritesNothing()
    {
        QFETCH(QString, route);
        // Compared byte for byte at the end, so even rewriting the same values in another form
        // would fail.
        const QByteArray settings = "[General]\nAskBeforeSend=false\nSaveToFilePath=/old\n";
        const QByteArray entry = "[Desktop Entry]\nType=Application\nExec=\"/old/place/glimra\"\n";
        writeFile(m_settings->home().settingsFile(), settings);
        writeFile(autorunEntry(), entry);
        openDialog();
        QVERIFY(child<QCheckBox>("autorun")->isChecked());
        // Each field now differs from the files, so a stray write would show. The autorun box goes
        // from ticked to unticked, which on OK would affect the entry.
        editEveryField();

        if (route == "cancel") {
            QTest::mouseClick(child<QPushButton>("cancelButton"), Qt::LeftButton);
        } else if (route == "escape") {
            // editEveryField() leaves the focus in the hotkey box, which would record Escape
            // instead of closing the dialog.
            child<QWidget>("askBeforeSend")->setFocus();
            QTRY_VERIFY(child<QWidget>("askBeforeSend")->hasFocus());
            QVERIFY(press(QStringLiteral("Escape")));
        } else {
            QCloseEvent close; // what the window manager's close button delivers
            QCoreApplication::sendEvent(m_dialog->windowHandle(), &close);
        }
        // Only the Escape route needs the polling, since its key comes through the X server; the
        // other two act before their call returns.
        QTRY_VERIFY(!m_dialog->isVisible());
        QCOMPARE(m_dialog->result(), int(QDialog::Rejected));
        // Has to come before the files are read, as pending changes would reach the disk only now.
        closeStore();
        QCOMPARE(readFile(m_settings->home().settingsFile()), settings);
        QCOMPARE(readFile(autorunEntry()), entry);
    }

    // The uploader is matched exactly: a name differing in case selects nothing.
    void uploaderDifferingInCaseBecomesSaveToFile()
    {
        // A name without a match does not bring back the factory uploader. The list shows its
        // first entry, and OK then stores that one over the old name.
        writeFile(m_settings->home().settingsFile(),
                  "[General]\nDefaultUploader=upload to velmar\n");
        openDialog();
        QCOMPARE(child<QComboBox>("defaultUploader")->currentText(),
                 QStringLiteral("Save to file"));
        m_dialog->accept();
        QCOMPARE(Settings::instance()->defaultUploader(), QStringLiteral("Save to file"));
    }

    void qualitiesAreClampedAndStepByTen()
    {
        // Values outside 0 to 100 are pulled to the nearer end: -20 shows as 0 and 250 as 100.
        // From there steps of 10 stop at the ends, so two Ups from 0 give 20, while Up at 100
        // changes nothing.
        writeFile(m_settings->home().settingsFile(),
                  "[General]\nSaveToFileQuality=-20\nCustomServerQuality=250\n");
        openDialog();
        auto *save = child<QSpinBox>("saveToFileQuality");
        auto *custom = child<QSpinBox>("customServerQuality");
        QCOMPARE(save->value(), 0);
        QCOMPARE(custom->value(), 100);

        QTest::keyClick(save, Qt::Key_Down);
        QCOMPARE(save->value(), 0);
        QTest::keyClick(save, Qt::Key_Up);
        QTest::keyClick(save, Qt::Key_Up);
        QCOMPARE(save->value(), 20);
        QTest::keyClick(custom, Qt::Key_Up);
        QCOMPARE(custom->value(), 100);
        QTest::keyClick(custom, Qt::Key_Down);
        QCOMPARE(custom->value(), 90);

        // Both ends of the range must be stored as they are; 0 in particular may not be taken for
        // a missing value.
        custom->setValue(100);
        save->setValue(0);
        m_dialog->accept();
        QCOMPARE(Settings::instance()->saveToFileQuality(), 0);
        // QCOMPARE wants the same type on both sides, and this getter is unsigned, hence 100u.
        QCOMPARE(Settings::instance()->customServerQuality(), 100u);
    }

    void directoryChooser()
    {
        QTemporaryDir target;
        openDialog();
        auto *button = child<QPushButton>("chooseSaveToFilePath");
        child<QTabWidget>("tabWidget")->setCurrentIndex(1);

        // The first round cancels the file dialog, which must leave the caption alone.
        onFileDialog([](QFileDialog *dialog) {
            QCOMPARE(dialog->fileMode(), QFileDialog::Directory);
            QVERIFY(dialog->testOption(QFileDialog::ShowDirsOnly));
            dialog->reject();
        });
        QTest::mouseClick(button, Qt::LeftButton);
        QCOMPARE(button->text(), QStringLiteral("choose"));

        onFileDialog([&target](QFileDialog *dialog) {
            dialog->setDirectory(target.path());
            // accept() is protected in QFileDialog but public in QDialog. The call is virtual, so
            // the file dialog's own version still runs.
            static_cast<QDialog *>(dialog)->accept();
        });
        QTest::mouseClick(button, Qt::LeftButton);
        // Canonical paths are compared because the temporary directory may be reached through a
        // symbolic link.
        QCOMPARE(QFileInfo(button->text()).canonicalFilePath(),
                 QFileInfo(target.path()).canonicalFilePath());
        // Picking a directory changes only the caption; the setting follows when the dialog is
        // accepted.
        QCOMPARE(Settings::instance()->saveToFilePath(), QStringLiteral("choose"));

        m_dialog->accept();
        QCOMPARE(Settings::instance()->saveToFilePath(), button->text());
    }

    // The tray releases the capture hotkey around the dialog; what was recorded and confirmed is
    // what the next registration grabs, and a cancelled dialog leaves the old one working.
    void recordedHotkeyTakesEffectAfterTheDialog_data()
    {
        QTest::addColumn<bool>("confirm");
        QTest::addColumn<QString>("starts");
        QTest::addColumn<QString>("ignored");
        QTest::newRow("ok") << true << "ctrl+alt+F9"
                            << "ctrl+shift+Print";
        QTest::newRow("cancel") << false << "ctrl+shift+Print"
                                << "ctrl+alt+F9";
    }

    void recordedHotkeyTakesEffectAfterTheDialog()
    {
        QFETCH(bool, confirm);
        QFETCH(QString, starts);
        QFETCH(QString, ignored);
        // No hotkey is stored, so the factory Ctrl + Shift + Print Screen is in force, the one
        // that the cancel row expects to keep working.
        writeFile(m_settings->home().settingsFile(), "[General]\nCheckUpdates=false\n");
        QWidget hiddenParent;
        auto *mainForm = new TestSupport::CountingMainForm(&hiddenParent);

        // Must come before the dialog opens: while its hotkey box has the focus, the dialog claims
        // Ctrl + Shift + Print Screen for itself.
        mainForm->UnregisterHotkey(); // OptionFormStart()
        openDialog();
        record(QStringLiteral("ctrl+alt+F9"), QStringLiteral("Ctrl + Alt + f9"));
        // The combination in the middle is the capture hotkey itself. It must be recorded without
        // starting a capture, hence the count of 0 below. Recording F9 again makes that the value
        // OK would store.
        record(QStringLiteral("ctrl+shift+Print"), QStringLiteral("Ctrl + Shift + print screen"));
        record(QStringLiteral("ctrl+alt+F9"), QStringLiteral("Ctrl + Alt + f9"));
        QCOMPARE(mainForm->cycles, 0);
        QTest::mouseClick(child<QPushButton>(confirm ? "okButton" : "cancelButton"),
                          Qt::LeftButton);
        // Destroying the dialog gives up the Print Screen combinations it may still hold, so the
        // main form can register its own.
        m_dialog.reset();
        mainForm->RegisterHotkey(); // OptionFormEnd()

        QVERIFY(press(starts));
        QTRY_COMPARE(mainForm->cycles, 1);
        QVERIFY(press(ignored));
        // The count must stay at 1, and a change that should not happen cannot be polled for, so
        // the test waits a fixed time.
        QTest::qWait(300);
        QCOMPARE(mainForm->cycles, 1);
    }
};

QTEST_MAIN(TestOptionsForm)
#include "tst_optionsform.moc"

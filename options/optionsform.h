#pragma once

#include "platform/hotkeyservice.h"

#include <QDialog>

class HotkeyEditor;
class QCheckBox;
class QComboBox;
class QFormLayout;
class QHBoxLayout;
class QLabel;
class QLineEdit;
class QPushButton;
class QSpinBox;
class QTabWidget;

// The tabbed options dialog. It loads every option when it is created and writes them all, as
// they stand, on OK; Cancel and the close button write nothing. While the hotkey box has the
// focus the dialog holds the Print Screen combinations as global hotkeys of its own window, since
// Print Screen never reaches a widget as a key press.
class OptionsForm : public QDialog, public NativeMessageReceiver {
    Q_OBJECT

public:
    explicit OptionsForm(QWidget *parent = nullptr);
    ~OptionsForm() override;

    bool winEvent(MSG *message, long *result) override;

public Q_SLOTS:
    void accept() override;
    void reject() override;
    void chooseSaveToFilePath();
    void hotkeyFocusIn();
    void hotkeyFocusOut();

private:
    // The designer-style widget tree, each pointer under its widget's object name.
    struct Ui {
        QWidget *layoutWidget;
        QHBoxLayout *hboxLayout;
        QPushButton *okButton;
        QPushButton *cancelButton;
        QTabWidget *tabWidget;
        QWidget *tab;
        QWidget *formLayoutWidget;
        QFormLayout *formLayout;
        QLabel *label;
        QCheckBox *autorun;
        QLabel *label_6;
        QCheckBox *checkUpdates;
        QLabel *label_3;
        QCheckBox *askBeforeSend;
        QLabel *label_10;
        QCheckBox *showDrawingMenu;
        QLabel *label_11;
        QCheckBox *doubleClickDrawing;
        QLabel *label_7;
        QHBoxLayout *horizontalLayout;
        QLabel *label_4;
        QComboBox *defaultUploader;
        QWidget *tab_2;
        QWidget *formLayoutWidget_2;
        QFormLayout *formLayout_2;
        QLabel *label_2;
        QPushButton *chooseSaveToFilePath;
        QLabel *label_5;
        QSpinBox *saveToFileQuality;
        QWidget *customServerTab;
        QWidget *formLayoutWidget_3;
        QFormLayout *formLayout_3;
        QLabel *label_8;
        QLineEdit *customServerUrl;
        QLabel *label_9;
        QSpinBox *customServerQuality;
        QLabel *label_17;
        QCheckBox *customServerDirectLink;
    };

    void setupUi();
    void setupButtons();
    void setupGeneralTab();
    void setupSaveToFileTab();
    void setupCustomServerTab();
    void retranslateUi();
    void createHotkeyEditor();
    void releasePrintScreenKeys();

    Ui ui{};
    HotkeyEditor *hotkeyEditor = nullptr;
};

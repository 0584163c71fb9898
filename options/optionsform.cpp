/*
 * Builds the options dialog in code, fills it from Settings and writes it back on OK. The
 * constructor creates the widgets first and loads the values second; from then on the widgets hold
 * the pending edits until accept() reads them. The hotkey box goes into a row the General tab
 * leaves open for it, and its focus signals register and release global Print Screen hotkeys on
 * the dialog's own window. Windows reports those as WM_HOTKEY, which winEvent() turns back into
 * modifiers for the box. Registration, release and decoding share one table, whose index is the
 * hotkey id.
 */
#include "options/optionsform.h"

#include "core/settings.h"
#include "options/hotkeyeditor.h"
#include "platform/virtualkeys.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFileDialog>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpacerItem>
#include <QSpinBox>
#include <QTabWidget>

#include <iterator>

namespace {

// The Print Screen combinations the dialog holds while the hotkey box has the focus, by hotkey id.
// Print Screen with a single modifier is not among them.
constexpr unsigned int kPrintScreenMasks[] = {
    0,
    MOD_CONTROL | MOD_SHIFT,
    MOD_CONTROL | MOD_ALT,
    MOD_SHIFT | MOD_ALT,
    MOD_CONTROL | MOD_SHIFT | MOD_ALT,
};
// The ids run from 0 to 4, one for each mask, so a combination added to the table is registered,
// released and decoded without further changes.
constexpr int kPrintScreenIds = int(std::size(kPrintScreenMasks));

// Each bit is tested on its own: 0 gives no modifiers, and MOD_CONTROL | MOD_SHIFT (2 | 4 = 6)
// gives Ctrl and Shift. Any other bit is dropped.
Qt::KeyboardModifiers qtModifiers(unsigned int mask)
{
    Qt::KeyboardModifiers modifiers;
    if (mask & MOD_CONTROL)
        modifiers |= Qt::ControlModifier;
    if (mask & MOD_ALT)
        modifiers |= Qt::AltModifier;
    if (mask & MOD_SHIFT)
        modifiers |= Qt::ShiftModifier;
    return modifiers;
}

// Constructing the layout with the container installs it there, so widgets added in rows are owned
// by the container.
QFormLayout *createFormLayout(QWidget *container, const char *objectName)
{
    auto *layout = new QFormLayout(container);
    layout->setObjectName(QLatin1String(objectName));
    layout->setFieldGrowthPolicy(QFormLayout::AllNonFixedFieldsGrow);
    layout->setHorizontalSpacing(20);
    layout->setVerticalSpacing(6);
    layout->setContentsMargins(0, 0, 0, 0);
    return layout;
}

// The tab pages have no layout of their own, so the container keeps this fixed place. The height
// is chosen by each tab to suit its rows.
QWidget *createFormContainer(QWidget *page, const char *objectName, int height)
{
    auto *container = new QWidget(page);
    container->setObjectName(QLatin1String(objectName));
    container->setGeometry(10, 10, 361, height);
    return container;
}

// The parent may be null, as for the tab pages, which addTab() later hands to the tab widget.
template <typename Widget> Widget *createNamed(QWidget *parent, const char *objectName)
{
    auto *widget = new Widget(parent);
    widget->setObjectName(QLatin1String(objectName));
    return widget;
}

// The range also guards loading: setValue() clamps, so a stored 150 shows as 100 and is saved as
// 100 on OK. The arrows step by 10, but any whole number in the range can be typed.
QSpinBox *createQualityBox(QWidget *parent, const char *objectName)
{
    auto *box = createNamed<QSpinBox>(parent, objectName);
    box->setRange(0, 100);
    box->setSingleStep(10);
    return box;
}

} // namespace

OptionsForm::OptionsForm(QWidget *parent)
    : QDialog(parent)
{
    Settings *settings = Settings::instance();
    // Creates every widget used below except the hotkey box, so nothing in ui may be touched
    // before it.
    setupUi();

    ui.customServerUrl->setText(settings->customServerUrl());
    // The limit is applied while the value is still unsigned. Converted first, 4294967295 would
    // become -1 and the box would show 0 instead of 100.
    ui.customServerQuality->setValue(int(qMin(settings->customServerQuality(), 100u)));
    ui.customServerDirectLink->setChecked(settings->customServerDirectLink());

    // Needs the empty hotkey row from setupUi(). The text, key code and mask loaded next describe
    // one hotkey and belong together.
    createHotkeyEditor();
    hotkeyEditor->setPlainText(settings->hotkeyTxt());
    hotkeyEditor->virtualKey = settings->hotkey();
    hotkeyEditor->modifierMask = settings->hotkeyMod();
    connect(hotkeyEditor, &HotkeyEditor::focusIn, this, &OptionsForm::hotkeyFocusIn);
    connect(hotkeyEditor, &HotkeyEditor::focusOut, this, &OptionsForm::hotkeyFocusOut);

    // Freezes the dialog at the 413 x 270 set in setupUi(), which the fixed geometries inside rely
    // on.
    setFixedSize(width(), height());

    ui.autorun->setChecked(settings->autorun());
    ui.askBeforeSend->setChecked(settings->askBeforeSend());

    // These entries are not translated, because the text itself is what accept() stores and what
    // the search below compares.
    ui.defaultUploader->addItem(QStringLiteral("Save to file"));
    ui.defaultUploader->addItem(QStringLiteral("Upload to Velmar"));
    ui.defaultUploader->addItem(QStringLiteral("Upload to custom server"));
    const int uploader =
        ui.defaultUploader->findText(settings->defaultUploader(), Qt::MatchCaseSensitive);
    // A stored name that matches no entry gives -1. The first entry then stays selected, and OK
    // saves that one.
    if (uploader >= 0)
        ui.defaultUploader->setCurrentIndex(uploader);

    // The button's caption is the only place the dialog keeps the folder: this replaces the
    // caption from retranslateUi(), and accept() reads it back.
    ui.chooseSaveToFilePath->setText(settings->saveToFilePath());
    ui.saveToFileQuality->setValue(settings->saveToFileQuality());

    ui.checkUpdates->setChecked(settings->checkUpdates());
    ui.showDrawingMenu->setChecked(settings->showMenuByDefault());
    ui.doubleClickDrawing->setChecked(settings->doubleClickDrawing());

    connect(ui.chooseSaveToFilePath, &QPushButton::clicked, this,
            &OptionsForm::chooseSaveToFilePath);
}

OptionsForm::~OptionsForm()
{
    // A dialog deleted while shown takes the focus from the box only in ~QWidget, when this part
    // of the object is gone: release the combinations now and hear no more from the box.
    disconnect(hotkeyEditor, nullptr, this, nullptr);
    // internalWinId() only looks, while winId() would create a native window just to release
    // hotkeys it never held. Without a native window nothing was registered.
    if (internalWinId())
        releasePrintScreenKeys();
}

// Order matters: the tab widget must exist before the three tabs are added to it, and all widgets
// before retranslateUi() sets their texts.
void OptionsForm::setupUi()
{
    setObjectName(QStringLiteral("OptionsForm"));
    setWindowModality(Qt::ApplicationModal);
    setModal(true);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    resize(413, 270);

    setupButtons();
    ui.tabWidget = createNamed<QTabWidget>(this, "tabWidget");
    ui.tabWidget->setGeometry(10, 10, 391, 211);
    setupGeneralTab();
    setupSaveToFileTab();
    setupCustomServerTab();

    retranslateUi();
    connect(ui.okButton, &QPushButton::clicked, this, &OptionsForm::accept);
    connect(ui.cancelButton, &QPushButton::clicked, this, &OptionsForm::reject);
    ui.tabWidget->setCurrentIndex(0);
}

// Places the button row below the tabs, which end at y = 221; the row covers 230 to 263 of the 270
// pixels.
void OptionsForm::setupButtons()
{
    ui.layoutWidget = createNamed<QWidget>(this, "layoutWidget");
    ui.layoutWidget->setGeometry(10, 230, 391, 33);
    ui.hboxLayout = new QHBoxLayout(ui.layoutWidget);
    ui.hboxLayout->setObjectName(QStringLiteral("hboxLayout"));
    ui.hboxLayout->setSpacing(6);
    ui.hboxLayout->setContentsMargins(0, 0, 0, 0);
    // The expanding spacer takes up the spare width and so keeps both buttons at the right edge.
    // The layout owns it.
    ui.hboxLayout->addItem(new QSpacerItem(131, 31, QSizePolicy::Expanding, QSizePolicy::Minimum));
    ui.okButton = createNamed<QPushButton>(ui.layoutWidget, "okButton");
    ui.hboxLayout->addWidget(ui.okButton);
    ui.cancelButton = createNamed<QPushButton>(ui.layoutWidget, "cancelButton");
    ui.hboxLayout->addWidget(ui.cancelButton);
}

void OptionsForm::setupGeneralTab()
{
    ui.tab = createNamed<QWidget>(nullptr, "tab");
    ui.formLayoutWidget = createFormContainer(ui.tab, "formLayoutWidget", 171);
    ui.formLayout = createFormLayout(ui.formLayoutWidget, "formLayout");
    QWidget *box = ui.formLayoutWidget;

    // The pointers are taken by reference so that each call fills in the ui members for its row.
    // Rows appear in the order of the calls.
    const auto addCheckRow = [this, box](QLabel *&label, const char *labelName, QCheckBox *&field,
                                         const char *fieldName) {
        label = createNamed<QLabel>(box, labelName);
        field = createNamed<QCheckBox>(box, fieldName);
        ui.formLayout->addRow(label, field);
    };
    addCheckRow(ui.label, "label", ui.autorun, "autorun");
    addCheckRow(ui.label_6, "label_6", ui.checkUpdates, "checkUpdates");
    addCheckRow(ui.label_3, "label_3", ui.askBeforeSend, "askBeforeSend");
    addCheckRow(ui.label_10, "label_10", ui.showDrawingMenu, "showDrawingMenu");
    addCheckRow(ui.label_11, "label_11", ui.doubleClickDrawing, "doubleClickDrawing");

    ui.label_7 = createNamed<QLabel>(box, "label_7");
    // Left empty here: createHotkeyEditor() puts the hotkey box into it. Adding the row gives the
    // layout its parent.
    ui.horizontalLayout = new QHBoxLayout;
    ui.horizontalLayout->setObjectName(QStringLiteral("horizontalLayout"));
    ui.formLayout->addRow(ui.label_7, ui.horizontalLayout);

    ui.label_4 = createNamed<QLabel>(box, "label_4");
    ui.defaultUploader = createNamed<QComboBox>(box, "defaultUploader");
    ui.formLayout->addRow(ui.label_4, ui.defaultUploader);

    ui.tabWidget->addTab(ui.tab, QString());
}

// Follows the pattern of the General tab: page, container, form rows, and the page joins the tab
// widget at the end.
void OptionsForm::setupSaveToFileTab()
{
    ui.tab_2 = createNamed<QWidget>(nullptr, "tab_2");
    ui.formLayoutWidget_2 = createFormContainer(ui.tab_2, "formLayoutWidget_2", 111);
    ui.formLayout_2 = createFormLayout(ui.formLayoutWidget_2, "formLayout_2");
    QWidget *box = ui.formLayoutWidget_2;

    ui.label_2 = createNamed<QLabel>(box, "label_2");
    ui.chooseSaveToFilePath = createNamed<QPushButton>(box, "chooseSaveToFilePath");
    ui.formLayout_2->addRow(ui.label_2, ui.chooseSaveToFilePath);
    ui.label_5 = createNamed<QLabel>(box, "label_5");
    ui.saveToFileQuality = createQualityBox(box, "saveToFileQuality");
    ui.formLayout_2->addRow(ui.label_5, ui.saveToFileQuality);

    ui.tabWidget->addTab(ui.tab_2, QString());
}

// The last tab added, so it stands third. Its quality box is separate from the one for saved
// files, and each has its own setting.
void OptionsForm::setupCustomServerTab()
{
    ui.customServerTab = createNamed<QWidget>(nullptr, "customServerTab");
    ui.formLayoutWidget_3 = createFormContainer(ui.customServerTab, "formLayoutWidget_3", 161);
    ui.formLayout_3 = createFormLayout(ui.formLayoutWidget_3, "formLayout_3");
    QWidget *box = ui.formLayoutWidget_3;

    ui.label_8 = createNamed<QLabel>(box, "label_8");
    ui.customServerUrl = createNamed<QLineEdit>(box, "customServerUrl");
    ui.formLayout_3->addRow(ui.label_8, ui.customServerUrl);
    ui.label_9 = createNamed<QLabel>(box, "label_9");
    ui.customServerQuality = createQualityBox(box, "customServerQuality");
    ui.formLayout_3->addRow(ui.label_9, ui.customServerQuality);
    ui.label_17 = createNamed<QLabel>(box, "label_17");
    ui.customServerDirectLink = createNamed<QCheckBox>(box, "customServerDirectLink");
    ui.formLayout_3->addRow(ui.label_17, ui.customServerDirectLink);

    ui.tabWidget->addTab(ui.customServerTab, QString());
}

// Must run before the settings are loaded: a later call would put "choose" over the folder on the
// button, and OK would save that as the path. Tabs are found by page rather than by number, so
// their order can change.
void OptionsForm::retranslateUi()
{
    setWindowTitle(tr("Options"));
    ui.okButton->setText(tr("OK"));
    ui.cancelButton->setText(tr("Cancel"));
    ui.label->setText(tr("Autorun"));
    ui.label_6->setText(tr("Check updates"));
    ui.label_3->setText(tr("Ask before send"));
    ui.label_10->setText(tr("Show drawing menu"));
    ui.label_11->setText(tr("Double click drawing"));
    ui.label_7->setText(tr("Hotkey"));
    ui.label_4->setText(tr("Default uploader"));
    ui.tabWidget->setTabText(ui.tabWidget->indexOf(ui.tab), tr("General"));
    ui.label_2->setText(tr("Save to dir:"));
    ui.chooseSaveToFilePath->setText(tr("choose"));
    ui.label_5->setText(tr("Quality, %:"));
    ui.tabWidget->setTabText(ui.tabWidget->indexOf(ui.tab_2), tr("Save to file"));
    ui.label_8->setText(tr("Base url:"));
    ui.label_9->setText(tr("Quality, %:"));
    ui.label_17->setText(tr("Copy direct link"));
    ui.tabWidget->setTabText(ui.tabWidget->indexOf(ui.customServerTab), tr("Custom server"));
}

void OptionsForm::createHotkeyEditor()
{
    // The dialog is only the first parent; adding the box to the row's layout moves it into the
    // form container.
    hotkeyEditor = new HotkeyEditor(this);
    ui.horizontalLayout->addWidget(hotkeyEditor, 0);
    // Tab through the General tab row by row, the hotkey box in its own row.
    setTabOrder(ui.doubleClickDrawing, hotkeyEditor);
    // Both calls need the box to be in the same window as its neighbours, so they come after it
    // has been added to the layout.
    setTabOrder(hotkeyEditor, ui.defaultUploader);
}

// Handles WM_HOTKEY alone and returns true for it, false for all other messages. The result
// argument is left untouched.
bool OptionsForm::winEvent(MSG *message, long *)
{
    if (message->message != WM_HOTKEY)
        return false;
    // Every combination the dialog holds is Print Screen; its id says which modifiers were down
    // when it was pressed. By the time the message arrives the keys may well be up again.
    const bool known = message->wParam < quintptr(kPrintScreenIds);
    // The range check comes before the table is indexed. Id 3, for example, gives Shift and Alt;
    // an id outside 0 to 4 falls back to the modifiers Qt reports now.
    hotkeyEditor->printScreenPressed(known ? qtModifiers(kPrintScreenMasks[message->wParam])
                                           : QApplication::keyboardModifiers());
    return true;
}

// The table index becomes the id that comes back in wParam. Windows refuses a combination that is
// already registered elsewhere; the loop then goes on with the others.
void OptionsForm::hotkeyFocusIn()
{
    for (int id = 0; id < kPrintScreenIds; ++id)
        RegisterHotKey(winId(), id, kPrintScreenMasks[id], VK_SNAPSHOT);
}

void OptionsForm::hotkeyFocusOut() { releasePrintScreenKeys(); }

// May run more than once, for instance from accept() and again when the focus leaves the box:
// unregistering an id that is not held merely fails.
void OptionsForm::releasePrintScreenKeys()
{
    for (int id = 0; id < kPrintScreenIds; ++id)
        UnregisterHotKey(winId(), id);
}

// Lets go of the Print Screen combinations before anything is written, so this window no longer
// holds them while the new hotkey is stored.
void OptionsForm::accept()
{
    releasePrintScreenKeys();
    Settings *settings = Settings::instance();
    settings->setAutorun(ui.autorun->isChecked());
    settings->setAskBeforeSend(ui.askBeforeSend->isChecked());
    settings->setDefaultUploader(ui.defaultUploader->currentText());
    settings->setSaveToFilePath(ui.chooseSaveToFilePath->text());
    settings->setSaveToFileQuality(ui.saveToFileQuality->value());
    settings->setCheckUpdates(ui.checkUpdates->isChecked());
    settings->setShowMenuByDefault(ui.showDrawingMenu->isChecked());
    settings->setDoubleClickDrawing(ui.doubleClickDrawing->isChecked());
    // Text, key code and mask are written together, as they were loaded, so that the text shown
    // keeps matching the key.
    settings->setHotkeyTxt(hotkeyEditor->toPlainText());
    settings->setHotkey(hotkeyEditor->virtualKey);
    settings->setHotkeyMod(hotkeyEditor->modifierMask);
    settings->setCustomServerUrl(ui.customServerUrl->text());
    // The box never goes below 0, so the conversion to unsigned cannot wrap.
    settings->setCustomServerQuality(unsigned(ui.customServerQuality->value()));
    settings->setCustomServerDirectLink(ui.customServerDirectLink->isChecked());
    QDialog::done(QDialog::Accepted);
}

// Writes no setting. The Print Screen combinations are not released here but by the box's focus
// signal or the destructor.
void OptionsForm::reject() { QDialog::reject(); }

// Changes only the button's caption; the folder reaches the settings with OK. Cancelling the
// picker keeps the former caption.
void OptionsForm::chooseSaveToFilePath()
{
    QFileDialog dialog(nullptr, QString(), QString(), QString());
    // This option takes effect only together with the Directory mode set next.
    dialog.setOption(QFileDialog::ShowDirsOnly, true);
    dialog.setFileMode(QFileDialog::Directory);
    if (dialog.exec() == QDialog::Accepted && !dialog.selectedFiles().isEmpty())
        ui.chooseSaveToFilePath->setText(dialog.selectedFiles().constFirst());
}

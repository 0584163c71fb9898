/*
 * Builds a floating tool palette and turns clicks on it into a chosen tool, a colour and sizes.
 * The checked button is the record of the current tool: its toggling announces the choice and then
 * sets the slider up for that tool's kind of size. Slider and colour dialog write back to the
 * members and to the settings at once. Line and text tools share one slider, so which size a
 * slider report changes depends on the button checked at that time.
 */
#include "capture/menu/drawingmenu.h"

#include "capture/tools/tooltable.h"
#include "core/settings.h"

#include <QColorDialog>
#include <QCoreApplication>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QSignalBlocker>
#include <QSlider>
#include <QVBoxLayout>

// A tool window of its own: window managers keep it above the overlay it belongs to, even when
// they treat the frameless full-screen overlay as a full-screen window.
DrawingMenu::DrawingMenu(QWidget *parent)
    : QWidget(parent, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint)
{
    // Creates the buttons and the layout that the rest of the constructor uses. The selection
    // button is checked in there, before the signals are connected, so a new menu announces no
    // choice.
    setupUi();
    for (const ToolButton &tool : std::as_const(m_toolButtons))
        connect(tool.button, &QPushButton::toggled, this, &DrawingMenu::ModeChanged);

    readFavourites();

    m_layout->setAlignment(Qt::AlignTop);
    m_colorLabel = new QLabel(QStringLiteral("Color:"), this);
    m_colorLabel->setObjectName(QStringLiteral("colorLabel"));
    m_colorButton = new QPushButton(this);
    m_colorButton->setObjectName(QStringLiteral("colorButton"));
    connect(m_colorButton, &QPushButton::clicked, this, &DrawingMenu::ColorButton);
    m_sizeLabel = new QLabel(this);
    m_sizeLabel->setObjectName(QStringLiteral("sizeLabel"));
    m_sizeSlider = new QSlider(Qt::Horizontal, this);
    m_sizeSlider->setObjectName(QStringLiteral("sizeSlider"));
    connect(m_sizeSlider, &QSlider::valueChanged, this, &DrawingMenu::SizeChanged);
    for (QWidget *widget : sizeControls())
        m_layout->addWidget(widget);

    setAttribute(Qt::WA_MouseTracking);
    setFixedSize(size());
    hideSizeControls();
    updateControls();
}

// A hand-edited file may hold any number: a pen millions of pixels wide or a font of a million
// points would stall painting, so the sizes stay within the slider's ranges.
void DrawingMenu::readFavourites()
{
    Settings *settings = Settings::instance();
    m_color = settings->favColor();
    // A stored 500 becomes 72 and a stored 0 becomes 9. The bounded values stay in the menu;
    // nothing is written back to the settings here.
    m_textSize = qBound(kMinTextSize, settings->favTextSize(), kMaxTextSize);
    m_lineSize = qBound(kMinLineSize, settings->favLineSize(), kMaxLineSize);
}

void DrawingMenu::reset()
{
    readFavourites();
    // This silences the menu's own signals, not those of its buttons: ModeChanged() still runs
    // when the checked button changes, but its toolChosen reaches nobody.
    const QSignalBlocker quiet(this);
    // Relies on the tool table having an entry for Selection.
    toolButton(ToolMode::Selection)->setChecked(true);
    hideSizeControls();
    updateControls();
}

// In the order they stand in the layout, from top to bottom. Usable only once the constructor has
// made all four.
QList<QWidget *> DrawingMenu::sizeControls() const
{
    return {m_colorLabel, m_colorButton, m_sizeLabel, m_sizeSlider};
}

void DrawingMenu::setupUi()
{
    setObjectName(QStringLiteral("DrawingMenu"));
    resize(161, 400);
    QSizePolicy policy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    policy.setHeightForWidth(sizePolicy().hasHeightForWidth());
    setSizePolicy(policy);
    setContextMenuPolicy(Qt::NoContextMenu);

    m_title = new QLabel(this);
    m_title->setObjectName(QStringLiteral("label"));
    m_title->setGeometry(0, 0, 211, 31);
    m_title->setStyleSheet(QStringLiteral("background-color : #006699; color : #ffffff; "
                                          "padding-left: 10px; font-weight: bold;"));

    addToolButtons();

    m_layoutWidget = new QWidget(this);
    m_layoutWidget->setObjectName(QStringLiteral("verticalLayoutWidget"));
    // Starts right below four rows of buttons, the last of which ends at 40 + 3 * 50 + 40 = 230. A
    // thirteenth tool would open a fifth row at 240 and lie over the size controls.
    m_layoutWidget->setGeometry(10, 240, 141, 151);
    m_layout = new QVBoxLayout(m_layoutWidget);
    m_layout->setObjectName(QStringLiteral("verticalLayout"));
    m_layout->setSpacing(6);
    m_layout->setContentsMargins(0, 0, 0, 0);

    setWindowTitle(QCoreApplication::translate("DrawingMenu", "DrawingMenu"));
    m_title->setText(QCoreApplication::translate("DrawingMenu", "Glimra"));
}

// Three buttons to a row, 50 pixels apart, below the title.
void DrawingMenu::addToolButtons()
{
    const QList<ToolEntry> &tools = toolTable();
    for (qsizetype i = 0; i < tools.size(); ++i) {
        const ToolEntry &tool = tools[i];
        auto *button = new QPushButton(this);
        button->setObjectName(QLatin1String(tool.name));
        // The fifth tool, i = 4, falls in column 1 of row 1 and so stands at (60, 90).
        button->setGeometry(
            QRect(QPoint(10 + 50 * int(i % 3), 40 + 50 * int(i / 3)), QSize(40, 40)));
        button->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
        button->setMaximumSize(40, 40);
        QIcon buttonIcon;
        buttonIcon.addFile(QStringLiteral(":/glimra2/Resources/") + QLatin1String(tool.icon),
                           QSize(), QIcon::Normal, QIcon::Off);
        button->setIcon(buttonIcon);
        button->setIconSize(QSize(tool.iconSize, tool.iconSize));
        button->setToolTip(tool.tooltip());
        button->setCheckable(true);
        button->setChecked(tool.mode == ToolMode::Selection);
        // The buttons share this menu as their parent, which makes them one exclusive group:
        // checking one releases the other.
        button->setAutoExclusive(true);
        button->setFlat(false);
        m_toolButtons.append({button, tool.mode});
    }
}

// Takes the same way as a click, through the button's toggled signal. A mode without a button
// changes nothing.
void DrawingMenu::chooseTool(ToolMode mode)
{
    if (QPushButton *button = toolButton(mode))
        button->setChecked(true);
}

QPushButton *DrawingMenu::toolButton(ToolMode mode) const
{
    for (const ToolButton &tool : m_toolButtons) {
        if (tool.mode == mode)
            return tool.button;
    }
    return nullptr;
}

ToolMode DrawingMenu::checkedMode() const
{
    for (const ToolButton &tool : m_toolButtons) {
        if (tool.button->isChecked())
            return tool.mode;
    }
    return ToolMode::Selection;
}

// Both the button that was released and the one that was pressed report here; the one pressed
// tells the choice, once.
void DrawingMenu::ModeChanged(bool checked)
{
    if (!checked)
        return;
    const ToolMode mode = checkedMode();
    // Slots connected directly run before the size controls are switched to the new tool.
    Q_EMIT toolChosen(mode);
    // Hidden first, so that a tool without a size ends up with none of the controls showing.
    hideSizeControls();
    showSizeControlsFor(mode);
}

void DrawingMenu::showSizeControlsFor(ToolMode mode)
{
    switch (toolEntry(mode).size) {
    case SizeKind::Line:
        showSizeControls(kMinLineSize, kMaxLineSize, m_lineSize);
        break;
    case SizeKind::Text:
        showSizeControls(kMinTextSize, kMaxTextSize, m_textSize);
        break;
    case SizeKind::None:
        break;
    }
}

// The value is taken before the range changes: narrowing the range may clamp the slider, whose
// report would overwrite the stored size; the final setValue() puts the stored size back.
void DrawingMenu::showSizeControls(int minimum, int maximum, int value)
{
    for (QWidget *widget : sizeControls())
        widget->show();
    // The new tool's button is checked by now, so a clamped value lands in the size of the new
    // tool, not of the one just left. Going from text at 30 to a line of 3, the maximum of 5
    // reports 5 as the line size, and setValue() then reports 3.
    m_sizeSlider->setMinimum(minimum);
    m_sizeSlider->setMaximum(maximum);
    m_sizeSlider->setValue(value);
    // setValue() reports nothing when the slider already stands at the value, so the label is
    // refreshed here in any case.
    updateControls();
}

void DrawingMenu::hideSizeControls()
{
    for (QWidget *widget : sizeControls())
        widget->hide();
}

void DrawingMenu::SizeChanged(int value)
{
    Settings *settings = Settings::instance();
    switch (toolEntry(checkedMode()).size) {
    case SizeKind::Line:
        m_lineSize = value;
        settings->setFavLineSize(value);
        break;
    case SizeKind::Text:
        m_textSize = value;
        settings->setFavTextSize(value);
        break;
    case SizeKind::None:
        break;
    }
    updateControls();
}

void DrawingMenu::ColorButton()
{
    // Blocks until the dialog is closed; cancelling it returns an invalid colour, and the old one
    // stays.
    const QColor chosen = QColorDialog::getColor(m_color, this, QStringLiteral("Select Color"),
                                                 QColorDialog::DontUseNativeDialog);
    if (!chosen.isValid())
        return;
    m_color = chosen;
    Settings::instance()->setFavColor(chosen);
    updateControls();
}

void DrawingMenu::updateControls()
{
    m_colorButton->setText(m_color.name());
    m_colorButton->setPalette(QPalette(m_color));
    m_colorButton->setStyleSheet(QStringLiteral("* { background-color: ") + m_color.name() +
                                 QStringLiteral("; }"));
    // Shows where the slider stands, not a stored size, so the slider has to be set before this is
    // called.
    m_sizeLabel->setText(QStringLiteral("Size = ") + QString::number(m_sizeSlider->value()));
}

void DrawingMenu::mousePressEvent(QMouseEvent *event)
{
    // Where in the menu the drag took hold; mouseMoveEvent() keeps that point under the pointer.
    m_pressOffset = event->position().toPoint();
}

void DrawingMenu::mouseMoveEvent(QMouseEvent *event)
{
    // Mouse tracking also delivers moves with no button held, which must not drag the menu. Taken
    // hold of at (20, 10) with the pointer now at (500, 300) on the screen, its corner goes to
    // (480, 290).
    if (event->buttons() & Qt::LeftButton)
        setGeometry(QRect(event->globalPosition().toPoint() - m_pressOffset, size()));
}

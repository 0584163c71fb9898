#pragma once

#include <QPlainTextEdit>

class Keys;

// The box that records the capture hotkey: every key press that reaches it replaces the recorded
// Windows virtual-key code, RegisterHotKey modifier mask and hotkey text; nothing is typed into it.
// Print Screen never arrives as a key event: the options dialog grabs it globally while the box
// has the focus and hands each press to printScreenPressed().
class HotkeyEditor : public QPlainTextEdit {
    Q_OBJECT

public:
    explicit HotkeyEditor(QWidget *parent = nullptr);
    ~HotkeyEditor() override;

    // Records Print Screen with the modifiers held.
    void printScreenPressed(Qt::KeyboardModifiers modifiers);

    int virtualKey = 0;   // 0: no valid key
    int modifierMask = 0; // Alt 1, Ctrl 2, Shift 4

Q_SIGNALS:
    void focusIn();
    void focusOut();

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void focusInEvent(QFocusEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;
    bool canInsertFromMimeData(const QMimeData *source) const override;
    void insertFromMimeData(const QMimeData *source) override;

private:
    void record(int code, Qt::KeyboardModifiers modifiers);

    Keys *keys;
};

#pragma once

#include "platform/hotkeyservice.h"

#include <QTimer>
#include <QWidget>

#include <memory>

class CaptureForm;
class InstanceChannel;
class QPixmap;

// The hidden window at the heart of the program: it owns the process-wide objects, holds the
// global capture hotkey (id 0) and turns each press of it into one capture cycle.
class MainForm : public QWidget, public NativeMessageReceiver {
    Q_OBJECT

public:
    explicit MainForm(QWidget *parent);
    ~MainForm() override;

    bool winEvent(MSG *message, long *result) override;

    // One whole capture: overlay, optional confirmation, delivery, hotkey armed again.
    virtual void runCaptureCycle();
    // True when the capture may go out: always, unless "AskBeforeSend" asks the user first.
    bool confirmSend();
    // Hands the image to the uploader named in the settings, with the popup showing how it goes.
    void deliver(const QPixmap &image);
    // A capture asked for by `glimra --capture`, run as the hotkey runs it: nothing happens while
    // the hotkey is released (a capture or the options dialog is open).
    void captureOnRequest();
    // The popup's word that the overlay put the image on the clipboard.
    void reportCopied();

public Q_SLOTS:
    void Exit();
    void UnregisterHotkey();
    void RegisterHotkey();

private:
    CaptureForm *overlay();
    void createOverlay();
    void reportGrabFailure(const QString &reason);
    void tellHotkeyHint(HotkeyHint hint);

    std::unique_ptr<CaptureForm> m_overlay;
    QTimer m_overlayRelease;
    InstanceChannel *m_commands = nullptr;
    bool m_hotkeyArmed = false; // between RegisterHotkey() and UnregisterHotkey(), whatever the
                                // hotkey service answered
};

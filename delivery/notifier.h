#pragma once

#include "delivery/notifierhandle.h"

#include <QDialog>

#include <memory>

class DesktopNotice;
class QLabel;
class QTimer;

// The small popup in a corner of the screen that tells how a delivery goes. One instance, built for
// the first delivery, lives as long as the program (globalNotifier); a click on it hides it. Where
// a window of ours would take the keyboard from the user as it shows (KWin, Mutter), the popup
// stays hidden and the desktop's own notification says its text, shown and hidden with it.
class Notifier : public QDialog {
    Q_OBJECT

public:
    explicit Notifier(QWidget *parent);
    ~Notifier() override;

    // Shows text as the status line and lets pending events run so the popup paints at once.
    void setMessage(const QString &text);
    // Shows text as the status line; the event loop that is running paints it.
    void setText(const QString &text);
    QString message() const;

    // Hides the popup after the delay; a later message or call replaces a close still pending.
    void closeDelayed();

    void setVisible(bool visible) override;

protected:
    void mousePressEvent(QMouseEvent *event) override;

private Q_SLOTS:
    void exit();

private:
    void buildWindow();

    // The window's parts, where the window is used.
    QLabel *titleLabel = nullptr;
    QLabel *messageLabel = nullptr;
    QLabel *bottomBand = nullptr;
    QString m_message;
    int delay = 2000;
    QTimer *m_closeTimer;
    std::unique_ptr<DesktopNotice> m_notice; // in place of the window, where there is one
    bool m_noticeShown = false;
};

// The process-wide popup, owned by the main window and built on first use; null before the main
// window names itself the owner and after the popup is gone.
extern NotifierHandle globalNotifier;

// setMessage on globalNotifier when there is one.
void showDeliveryMessage(const QString &text);
// setText on globalNotifier when there is one.
void showDeliveryProgress(const QString &text);

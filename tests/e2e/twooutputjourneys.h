#pragma once

#include "e2e/desktopjourney.h"
#include "support/testsupport.h"

#include <QImage>
#include <QObject>
#include <QProcess>

#include <memory>

// The program in a session of the desktop with two outputs side by side, run by a copy of the
// test executable that shows no window of its own there (its noise comes from another copy,
// showBackdrops()): the last journey kills the compositor under the overlay, which takes every
// client of the session with it.
class TwoOutputJourneys : public QObject {
    Q_OBJECT

public:
    // The size of each output.
    static QSize outputSize();

private Q_SLOTS:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();
    void overlayCoversBothOutputs();
    void compositorGoneUnderTheOverlay();

private:
    void saveToFile() const;
    bool dragOnTheOverlay(DesktopJourney::Program &glimra);

    QProcess m_backdrop;
    std::unique_ptr<DesktopJourney::Input> m_input;
    std::unique_ptr<TestSupport::ScopedHome> m_home;
    std::unique_ptr<QTemporaryDir> m_shots;
    QImage m_desktop;
};

// Shows noise full screen on every output until ended, and says "shown" on standard output once
// it is on screen; the main function of the backdrop's copy.
int showBackdrops(int argc, char **argv);

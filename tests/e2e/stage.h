#pragma once

#include "support/testsupport.h"

#include <QImage>
#include <QList>
#include <QPair>
#include <QString>

#include <memory>

class QWidget;

namespace Journey {

// What every run of the built program needs around it: the reference upload server, a backdrop
// of known pixels on the screen, and a private home. A journey calls reset() before each test.
class Stage {
public:
    Stage();
    ~Stage();

    // True once the server runs and the backdrop is on the screen.
    bool isReady() const;
    // A fresh private home, the server back to normal service with no requests recorded, and
    // both clipboards holding text.
    void reset(const QString &clipboards);

    TestSupport::PhpServer &server() { return m_server; }
    const TestSupport::ScopedHome &home() const { return *m_home; }
    // What the backdrop shows, pixel for pixel.
    const QImage &picture() const { return m_picture; }
    // The program's environment for the image service at the server, with the extra variables.
    QList<QPair<QString, QString>>
    serviceEnvironment(const QList<QPair<QString, QString>> &extra = {}) const;

private:
    TestSupport::PhpServer m_server;
    std::unique_ptr<TestSupport::ScopedHome> m_home;
    QImage m_picture;
    std::unique_ptr<QWidget> m_backdrop;
};

} // namespace Journey

#pragma once

#include "core/settings.h"
#include "support/testsupport.h"

#include <QObject>

#include <memory>

namespace TestSupport {

// The settings store on a private home for the lifetime of the object, owned by owner(): what a
// test of anything that reads the settings starts from. The store goes first, writing its file
// into the home, and then the home. Defined here, so that only tests that link core/ need core/.
class ScopedSettings {
public:
    enum class Opening { Now, Later };

    // Later leaves the store to open(), so that a test can write the file first.
    explicit ScopedSettings(Opening opening = Opening::Now)
    {
        if (opening == Opening::Now)
            open();
    }
    ~ScopedSettings() { close(); }

    // Opens the store on the file as it is now; nothing when it is open.
    void open()
    {
        if (m_owner)
            return;
        m_owner = std::make_unique<QObject>();
        Settings::create(m_owner.get());
    }
    // Destroys the store, which writes its file, and what else owner() holds; the home stays.
    void close() { m_owner.reset(); }

    const ScopedHome &home() const { return m_home; }
    // The store's parent while it is open: also a parent for what should go with the store.
    QObject *owner() const { return m_owner.get(); }

private:
    ScopedHome m_home;
    std::unique_ptr<QObject> m_owner;
};

} // namespace TestSupport

/*
 * Holds an owner object that is passed to Settings::create() on opening and deleted on closing;
 * opening twice keeps the first owner.
 */
#include "support/scopedsettings.h"

#include "app/settings.h"

namespace TestSupport {

ScopedSettings::ScopedSettings(Opening opening)
{
    if (opening == Opening::Now)
        open();
}

ScopedSettings::~ScopedSettings() { close(); }

void ScopedSettings::open()
{
    if (m_owner)
        return;
    m_owner = std::make_unique<QObject>();
    Settings::create(m_owner.get());
}

void ScopedSettings::close() { m_owner.reset(); }

} // namespace TestSupport

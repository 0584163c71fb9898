#pragma once

#include <QString>

// Scheme and host of the image service, without a trailing slash: the build's value, or the
// environment variable GLIMRA_SERVICE_URL when it is set.
QString serviceBaseUrl();

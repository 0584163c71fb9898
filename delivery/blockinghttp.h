#pragma once

#include <QByteArray>

#include <optional>

class QNetworkAccessManager;
class QNetworkReply;
class QNetworkRequest;

// The program's HTTP requests: one at a time, waited for in a local event loop so the GUI keeps
// running. Every request follows the same rules: a redirect is not followed (it would turn an
// upload into a GET of another page) and fails as a 3xx; a request that sends no byte for the
// stall limit is aborted, so once its body is out (for a GET, from the start) the whole answer
// must arrive within the limit, or a server dripping a byte now and then would hold it for ever;
// and a reply longer than kMaxReplyBytes is aborted: the program only ever reads a short text.
namespace BlockingHttp {

constexpr qint64 kMaxReplyBytes = 64 * 1024;

// Start the request on manager, which owns the reply.
QNetworkReply *get(QNetworkAccessManager *manager, QNetworkRequest request, int stallTimeoutMs);
QNetworkReply *post(QNetworkAccessManager *manager, QNetworkRequest request, const QByteArray &body,
                    int stallTimeoutMs);

// Runs a local event loop (all events) until reply has finished.
void wait(QNetworkReply *reply);

// The body of a finished reply when the server took the request: no error, a 2xx status, and the
// whole body, no longer than kMaxReplyBytes. Nothing otherwise; a body cut short by a connection
// reset, which Qt 6.4 may report as a complete reply, counts as a failure too.
std::optional<QByteArray> acceptedBody(QNetworkReply *reply);

} // namespace BlockingHttp

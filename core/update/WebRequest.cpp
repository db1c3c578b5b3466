/*
 * Runs one bounded HTTPS GET and gathers its result in a WebResponse that completed() delivers.
 * The constructor defers start() to the event loop. start() connects the reply's header, data and
 * finished signals to the size check, take() and finish(). fail() and finish() both set done, so
 * whichever runs first emits completed() and the other then returns at once. The time limits are
 * one process-wide WebTimeLimits that tests can change and reset.
 */
#include "update/WebRequest.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QTimer>

namespace {
WebTimeLimits limits;
}

WebTimeLimits& webTimeLimits() { return limits; }
void ResetWebTimeLimits() { limits = WebTimeLimits{}; }

QString WebResponse::problem() const
{
    // A transfer failure takes precedence over the status, since a failed transfer may still carry
    // a status code.
    if (!failure.isEmpty())
        return failure;
    // For example 404 with "Not Found" gives "the server answered 404 Not Found"; trimmed() drops
    // the trailing space when the reason phrase is empty.
    if (statusCode != 200)
        return QStringLiteral("the server answered %1 %2").arg(statusCode).arg(statusText).trimmed();
    return {};
}

WebGet::WebGet(QNetworkAccessManager* client, QNetworkRequest request, int timeLimitMs, qint64 maxBytes,
               QObject* parent)
    : QObject(parent), limitMs(timeLimitMs), maxBytes(maxBytes)
{
    // Started from the event loop, so that completed() never comes before the
    // caller has connected to it.
    QTimer::singleShot(0, this, [this, client, request] { start(client, request); });
}

WebGet::~WebGet()
{
    // Disconnecting before abort() keeps the reply's finished signal from reaching finish() on an
    // object being destroyed.
    if (reply) {
        reply->disconnect(this);
        reply->abort();
        reply->deleteLater();
    }
}

void WebGet::start(QNetworkAccessManager* client, QNetworkRequest request)
{
    const QUrl url = request.url();
    // A bad or non-https address fails without any request; completed() still comes from the event
    // loop, because start() runs from the zero timer.
    if (!url.isValid() || url.scheme() != QLatin1String("https")) {
        fail(QStringLiteral("the update server's address is not an https:// address"));
        return;
    }
    // The transfer is aborted after limitMs without data; finish() turns that cancellation or
    // timeout into the "no answer" message.
    request.setTransferTimeout(limitMs);
    reply = client->get(request);
    // An announced Content-Length above maxBytes fails the request before any of the body is read.
    connect(reply, &QNetworkReply::metaDataChanged, this, [this] {
        const QVariant length = reply->header(QNetworkRequest::ContentLengthHeader);
        if (length.isValid() && length.toLongLong() > maxBytes)
            fail(QStringLiteral("the reply is larger than %1 bytes").arg(maxBytes));
    });
    connect(reply, &QNetworkReply::readyRead, this, &WebGet::take);
    connect(reply, &QNetworkReply::finished, this, &WebGet::finish);
}

void WebGet::take()
{
    if (done || !reply || !reply->isOpen())
        return;
    response.body += reply->readAll();
    // The body may already exceed maxBytes by the last chunk read; for example, at 1024 a body
    // reaching 1100 bytes fails and is discarded.
    if (response.body.size() > maxBytes)
        fail(QStringLiteral("the reply is larger than %1 bytes").arg(maxBytes));
}

void WebGet::fail(const QString& reason)
{
    if (done)
        return;
    done = true;
    response.failure = reason;
    // A failed response never carries partial data.
    response.body.clear();
    if (reply) {
        reply->disconnect(this);
        reply->abort();
        reply->deleteLater();
        reply = nullptr;
    }
    emit completed(response);
}

void WebGet::finish()
{
    if (done || !reply)
        return;
    // Reads the bytes still queued. This can fail on the size limit, which is why done is checked
    // again.
    take();
    if (done)
        return;
    done = true;
    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    // 0 when the reply has no HTTP status, for example when the connection was refused.
    response.statusCode = status.isValid() ? status.toInt() : 0;
    response.statusText = reply->attribute(QNetworkRequest::HttpReasonPhraseAttribute).toString();
    const QNetworkReply::NetworkError error = reply->error();
    // Errors from 200 on name an HTTP status the reply carries; below that the
    // transfer itself broke down.  Protocol errors (300 to 399) are failures too.
    const bool transferBroken = (error != QNetworkReply::NoError && error < QNetworkReply::ContentAccessDenied) ||
                                (error >= QNetworkReply::ProtocolUnknownError && error <= QNetworkReply::ProtocolFailure);
    // For example a limit of 10000 ms reads "within 10 s".
    if (error == QNetworkReply::OperationCanceledError || error == QNetworkReply::TimeoutError)
        response.failure = QStringLiteral("no answer from the server within %1 s").arg(limitMs / 1000.0);
    else if (transferBroken || response.statusCode == 0)
        response.failure = reply->errorString();
    else {
        const QVariant length = reply->header(QNetworkRequest::ContentLengthHeader);
        // A body shorter or longer than the announced length counts as cut short, even with status
        // 200.
        if (length.isValid() && length.toLongLong() != response.body.size())
            response.failure = QStringLiteral("the transfer was cut short (%1 of %2 bytes)")
                                   .arg(response.body.size())
                                   .arg(length.toLongLong());
    }
    if (!response.failure.isEmpty())
        response.body.clear();
    // deleteLater, not delete, because this runs inside the reply's own finished signal.
    reply->deleteLater();
    reply = nullptr;
    emit completed(response);
}

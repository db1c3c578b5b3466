#pragma once
#include <QByteArray>
#include <QNetworkRequest>
#include <QObject>
#include <QPointer>
#include <QString>

class QNetworkAccessManager;
class QNetworkReply;

// What came back from a web request.
struct WebResponse {
    // Why the transfer did not complete (no network, host not found,
    // certificate refused, no answer in time, cut short, too large); empty
    // when a whole reply arrived.
    QString failure;
    int statusCode = 0;  // 0 when no status line arrived
    QString statusText;
    QByteArray body;

    bool ok() const { return failure.isEmpty() && statusCode == 200; }
    // One line for the user or the console: the failure, or the status.
    QString problem() const;
};

// Time limits of the web requests: how long the server may stay silent.
struct WebTimeLimits {
    int checkMs = 10'000;     // version queries
    int downloadMs = 60'000;  // the updater download
};
WebTimeLimits& webTimeLimits();

// The largest reply to a version query: a version text is a few characters,
// anything longer is not one.
constexpr qint64 MaxVersionReply = 1024;
// Back to 10 s and 60 s (tests shorten them).
void ResetWebTimeLimits();

// One HTTPS GET, asynchronous: the window keeps handling its events while it
// runs, and completed() comes once, from the event loop, even when the
// request cannot even start.  A body larger than `maxBytes`, or one shorter
// than the length the server announced, counts as a failed transfer.
class WebGet : public QObject {
    Q_OBJECT
public:
    WebGet(QNetworkAccessManager* client, QNetworkRequest request, int timeLimitMs, qint64 maxBytes,
           QObject* parent = nullptr);
    ~WebGet() override;

signals:
    void completed(const WebResponse& response);

private:
    void start(QNetworkAccessManager* client, QNetworkRequest request);
    void take();
    void fail(const QString& reason);
    void finish();

    QPointer<QNetworkReply> reply;
    int limitMs;
    qint64 maxBytes;
    WebResponse response;
    bool done = false;
};

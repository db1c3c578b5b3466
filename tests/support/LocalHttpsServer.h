#pragma once
#include <QHash>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QSslCertificate>
#include <QSslKey>
#include <QSslServer>
#include <QStringList>

class QSslSocket;

// A self-signed certificate for 127.0.0.1, made with openssl once per test
// program.  The trusted one is added to Qt's default TLS configuration of the
// process, as a user's system would trust the real server; the other one is
// trusted by nobody.
struct TestCertificate {
    QSslCertificate certificate;
    QSslKey key;
};
const TestCertificate& TrustedTestCertificate();
const TestCertificate& UntrustedTestCertificate();
// Why the certificates could not be made; empty when they are there.
QString TestCertificateProblem();

// What the server answers on one path.
struct ServedReply {
    enum class Mode {
        Whole,        // status line, headers and the whole body
        CutShort,     // announces the whole length, sends half the body, closes
        NeverAnswer,  // reads the request and stays silent
        Held,         // answers when the test calls release()
    };
    int status = 200;
    QByteArray reason = "OK";
    QByteArray body;
    Mode mode = Mode::Whole;
};

// An HTTPS server on the loopback address, in the test's own process, that
// answers GET requests from a table of paths (404 for the others) and records
// the paths asked for.
class LocalHttpsServer : public QObject {
    Q_OBJECT
public:
    explicit LocalHttpsServer(const TestCertificate& certificate = TrustedTestCertificate());
    ~LocalHttpsServer() override;

    bool listening() const { return server.isListening(); }
    // "https://127.0.0.1:PORT"
    QString baseUrl() const;
    void serve(const QString& path, const ServedReply& reply) { replies.insert(path, reply); }
    // Sends the answers held back so far.
    void release();

    QStringList requests;  // request paths, in order
    int held() const { return int(waiting.size()); }

private:
    void accept();
    void readFrom(QSslSocket* socket);
    void answer(QSslSocket* socket, const ServedReply& reply);

    QSslServer server;
    QHash<QString, ServedReply> replies;
    QHash<QSslSocket*, QByteArray> received;
    QList<QPair<QPointer<QSslSocket>, ServedReply>> waiting;
};

// A stand-in for the updater program: a file whose version resource says
// `version` ("1.5"), the way the editor reads a Windows program's version.
QByteArray StandInUpdater(quint16 major, quint16 minor, const QByteArray& filler = "stand-in updater");

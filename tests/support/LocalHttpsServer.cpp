/*
 * Serves scripted HTTPS replies on a local port and makes the certificates it needs. Two
 * self-signed certificates are made once per process with the openssl command-line tool. Only the
 * first is added to Qt's default TLS configuration as a CA, so clients trust a server using it and
 * reject one using the other. Each server listens on a loopback port, buffers a connection's bytes
 * until the request head ends, records the path, and answers from the replies map or holds the
 * reply until release(). The last function builds a byte image with a version block carrying a
 * given major and minor version.
 */
#include "LocalHttpsServer.h"

#include <QFile>
#include <QProcess>
#include <QSslConfiguration>
#include <QSslSocket>
#include <QTemporaryDir>
#include <QtEndian>

namespace {

// problem holds the first failure; empty means both certificates were made.
struct Certificates {
    TestCertificate trusted;
    TestCertificate untrusted;
    QString problem;
};

TestCertificate makeCertificate(const QString& folder, const QString& name, QString& problem)
{
    const QString keyPath = folder + "/" + name + ".key";
    const QString certPath = folder + "/" + name + ".pem";
    QProcess openssl;
    openssl.start("openssl", {"req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes",
                              "-keyout", keyPath, "-out", certPath, "-days", "2", "-subj", "/CN=127.0.0.1",
                              "-addext", "subjectAltName=IP:127.0.0.1"});
    // A failure to start, a timeout after 60 s, a crash or a nonzero exit each give a null pair
    // and a message that includes openssl's stderr.
    if (!openssl.waitForFinished(60'000) || openssl.exitStatus() != QProcess::NormalExit || openssl.exitCode() != 0) {
        problem = "openssl could not make a test certificate: " + openssl.errorString() + " " +
                  QString::fromLocal8Bit(openssl.readAllStandardError());
        return TestCertificate{QSslCertificate(), QSslKey()};
    }
    QFile keyFile(keyPath);
    QFile certFile(certPath);
    if (!keyFile.open(QIODevice::ReadOnly) || !certFile.open(QIODevice::ReadOnly)) {
        problem = "the test certificate files cannot be read";
        return TestCertificate{QSslCertificate(), QSslKey()};
    }
    TestCertificate made{QSslCertificate(certFile.readAll(), QSsl::Pem),
                         QSslKey(keyFile.readAll(), QSsl::Ec, QSsl::Pem, QSsl::PrivateKey)};
    // On a parse failure the pair is still returned, with its null parts.
    if (made.certificate.isNull() || made.key.isNull())
        problem = "Qt cannot read the test certificate";
    return made;
}

const Certificates& certificates()
{
    // A function-local static runs its initializer once, thread-safely. The temporary folder and
    // key files are deleted when the lambda returns, after being read into memory.
    static const Certificates made = [] {
        Certificates c;
        QTemporaryDir folder;
        c.trusted = makeCertificate(folder.path(), "trusted", c.problem);
        // The untrusted certificate is tried only if the trusted one succeeded, so problem keeps
        // the first failure.
        if (c.problem.isEmpty())
            c.untrusted = makeCertificate(folder.path(), "untrusted", c.problem);
        if (c.problem.isEmpty()) {
            // The default configuration changes for the whole process. Only configurations copied
            // from it afterwards trust the new CA.
            QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
            tls.addCaCertificate(c.trusted.certificate);
            QSslConfiguration::setDefaultConfiguration(tls);
        }
        return c;
    }();
    return made;
}

}  // namespace

// Whichever of these three is called first triggers the one-time creation.
const TestCertificate& TrustedTestCertificate() { return certificates().trusted; }
const TestCertificate& UntrustedTestCertificate() { return certificates().untrusted; }
QString TestCertificateProblem() { return certificates().problem; }

LocalHttpsServer::LocalHttpsServer(const TestCertificate& certificate)
{
    QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
    tls.setLocalCertificate(certificate.certificate);
    tls.setPrivateKey(certificate.key);
    // The server never asks the client for a certificate.
    tls.setPeerVerifyMode(QSslSocket::VerifyNone);
    server.setSslConfiguration(tls);
    connect(&server, &QTcpServer::pendingConnectionAvailable, this, &LocalHttpsServer::accept);
    // Port 0 lets the system choose a free port, and baseUrl reads it back.
    server.listen(QHostAddress::LocalHost, 0);
}

LocalHttpsServer::~LocalHttpsServer() { server.close(); }

QString LocalHttpsServer::baseUrl() const { return QStringLiteral("https://127.0.0.1:%1").arg(server.serverPort()); }

void LocalHttpsServer::accept()
{
    while (server.hasPendingConnections()) {
        auto* socket = qobject_cast<QSslSocket*>(server.nextPendingConnection());
        if (!socket)
            continue;
        // The socket is parented to the server object, so any socket still open is deleted with
        // it.
        socket->setParent(this);
        connect(socket, &QSslSocket::readyRead, this, [this, socket] { readFrom(socket); });
        connect(socket, &QSslSocket::disconnected, socket, &QObject::deleteLater);
        connect(socket, &QObject::destroyed, this, [this, socket] { received.remove(socket); });
        // Bytes may already be buffered before readyRead is connected, so they are read at once.
        readFrom(socket);
    }
}

void LocalHttpsServer::readFrom(QSslSocket* socket)
{
    // Only the head is parsed. The buffer is cleared after each complete head, and bytes after the
    // blank line are dropped.
    QByteArray& data = received[socket];
    data += socket->readAll();
    const qsizetype end = data.indexOf("\r\n\r\n");
    if (end < 0)
        return;
    // Splitting "GET /latest.txt HTTP/1.1" on spaces gives "/latest.txt", query included.
    const QList<QByteArray> requestLine = data.left(data.indexOf("\r\n")).split(' ');
    data.clear();
    const QString path = requestLine.size() >= 2 ? QString::fromLatin1(requestLine[1]) : QString();
    requests << path;
    // An unknown path gets a 404 with a small HTML body.
    const ServedReply reply = replies.value(path, ServedReply{404, "Not Found", "<html>Not Found</html>"});
    switch (reply.mode) {
    case ServedReply::Mode::NeverAnswer:
        // The connection stays open with no reply, so the client waits until its own timeout.
        break;
    case ServedReply::Mode::Held:
        waiting.append({socket, reply});
        break;
    default:
        answer(socket, reply);
    }
}

void LocalHttpsServer::answer(QSslSocket* socket, const ServedReply& reply)
{
    // Content-Length is always the full body size. With CutShort a 10-byte body advertises 10 but
    // sends 5 and then closes, so the client sees a truncated reply.
    QByteArray head = "HTTP/1.1 " + QByteArray::number(reply.status) + " " + reply.reason + "\r\n";
    head += "Content-Type: application/octet-stream\r\n";
    head += "Content-Length: " + QByteArray::number(reply.body.size()) + "\r\n";
    head += "Connection: close\r\n\r\n";
    socket->write(head);
    socket->write(reply.mode == ServedReply::Mode::CutShort ? reply.body.left(reply.body.size() / 2) : reply.body);
    socket->disconnectFromHost();
}

void LocalHttpsServer::release()
{
    // waiting is emptied before answering, and each held reply is sent as Whole so answer() writes
    // the full body.
    const auto answers = std::exchange(waiting, {});
    for (const auto& [socket, reply] : answers)
        if (socket)
            answer(socket, ServedReply{reply.status, reply.reason, reply.body, ServedReply::Mode::Whole});
}

QByteArray StandInUpdater(quint16 major, quint16 minor, const QByteArray& filler)
{
    // MZ header, some filler, then a VS_VERSIONINFO block as a Windows
    // resource compiler lays it out.
    QByteArray file("MZ");
    file += filler;
    // The block starts on a 4-byte boundary.
    while (file.size() % 4)
        file += '\0';
    QByteArray block(6, '\0');  // length, value length, type
    // The loop also takes the string's terminating NUL, so the key is 16 UTF-16 units (32 bytes).
    // The block reaches 38 bytes, padded to 40.
    for (char c : "VS_VERSION_INFO") {
        block += c;
        block += '\0';
    }
    while (block.size() % 4)
        block += '\0';
    auto dword = [&block](quint32 value) {
        char bytes[4];
        qToLittleEndian(value, bytes);
        block.append(bytes, 4);
    };
    dword(0xFEEF04BD);                            // signature
    dword(0x00010000);                            // structure version
    // Major 2 and minor 5 give 0x00020005.
    dword((quint32(major) << 16) | minor);        // file version, high
    dword(0);                                     // file version, low
    // Nine more zero DWORDs make 13 in all, 52 bytes.
    for (int i = 0; i < 9; ++i)
        dword(0);
    file += block;
    // The filler is repeated after the block, so the block does not end the file.
    file += filler;
    return file;
}

// KestrovaII: the "execute a macro" service over a local socket.
#include "DdeServer.h"

#include "TextLines.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocalServer>
#include <QLocalSocket>
#include <QLockFile>
#include <QStandardPaths>
#include <QStringDecoder>
#include <QTimer>
#include <QUrl>

#include <sys/stat.h>
#include <unistd.h>

namespace {

const QLatin1String OpenMacroStart("[Open(\"");
const QLatin1String OpenMacroEnd("\")]");
const QLatin1String FileUrlStart("file://");

int hexDigit(QChar c)
{
    if (c >= u'0' && c <= u'9')
        return c.unicode() - u'0';
    if (c >= u'a' && c <= u'f')
        return c.unicode() - u'a' + 10;
    if (c >= u'A' && c <= u'F')
        return c.unicode() - u'A' + 10;
    return -1;
}

} // namespace

DdeServer::DdeServer(const QString &service, const QString &topic, QObject *parent)
    : QObject(parent)
    , m_path(socketPathFor(service, topic))
{
}

DdeServer::~DdeServer()
{
    // Peers still connected are dropped with the server; their timers are our children.
    for (auto it = m_peers.begin(); it != m_peers.end(); ++it) {
        it.key()->disconnect(this);
        it.key()->abort();
        delete it.key();
    }
    m_peers.clear();
    if (m_server)
        m_server->close();
}

QString DdeServer::socketPathFor(const QString &service, const QString &topic)
{
    QString dir = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    if (dir.isEmpty())
        dir = QDir::tempPath();
    return dir + QLatin1Char('/') + service + QLatin1Char('.') + topic;
}

QString DdeServer::ownServiceName()
{
    return QFileInfo(QCoreApplication::applicationFilePath()).completeBaseName();
}

bool DdeServer::isListening() const
{
    return m_server && m_server->isListening();
}

bool DdeServer::listen()
{
    if (isListening())
        return true;
    QDir().mkpath(QFileInfo(m_path).absolutePath());

    // Two programs starting at once must not both decide that the socket is stale.
    QLockFile lock(m_path + QStringLiteral(".lock"));
    if (!lock.tryLock(3000))
        return false;

    const QByteArray native = QFile::encodeName(m_path);
    struct stat st;
    if (::lstat(native.constData(), &st) == 0) {
        // Only a socket of our own is ever removed; anything else in its place stays and
        // the service stays off.
        if (!S_ISSOCK(st.st_mode) || st.st_uid != ::getuid())
            return false;
        QLocalSocket probe;
        probe.connectToServer(m_path);
        if (probe.waitForConnected(1000)) {
            probe.abort();
            return false; // a running program answers under this name
        }
        if (::unlink(native.constData()) != 0)
            return false;
    }

    if (!m_server) {
        m_server = new QLocalServer(this);
        m_server->setSocketOptions(QLocalServer::UserAccessOption);
        m_server->setMaxPendingConnections(MaxConnections);
        connect(m_server, &QLocalServer::newConnection, this, &DdeServer::acceptConnections);
    }
    return m_server->listen(m_path);
}

void DdeServer::acceptConnections()
{
    while (m_server->hasPendingConnections()) {
        QLocalSocket *socket = m_server->nextPendingConnection();
        if (!socket)
            break;
        if (m_peers.size() >= MaxConnections) {
            socket->abort();
            socket->deleteLater();
            continue;
        }
        Peer peer;
        peer.timer = new QTimer(this);
        peer.timer->setSingleShot(true);
        connect(peer.timer, &QTimer::timeout, this, [this, socket] { dropPeer(socket); });
        peer.timer->start(m_timeoutMs);
        m_peers.insert(socket, peer);
        connect(socket, &QLocalSocket::readyRead, this, [this, socket] { readPeer(socket); });
        // A peer that goes before its request is complete may have been cut off anywhere
        // in it: what it sent is not executed.
        connect(socket, &QLocalSocket::disconnected, this, [this, socket] {
            readPeer(socket);
            finishPeer(socket, false);
        });
        readPeer(socket);
    }
}

void DdeServer::readPeer(QLocalSocket *socket)
{
    auto it = m_peers.find(socket);
    if (it == m_peers.end())
        return;
    QByteArray &buffer = it->buffer;
    while (socket->bytesAvailable() > 0) {
        const qsizetype room = MaxRequestSize - buffer.size();
        if (room <= 0)
            break;
        const QByteArray chunk = socket->read(room);
        if (chunk.isEmpty())
            break;
        const qsizetype end = chunk.indexOf('\0');
        if (end >= 0) {
            buffer.append(chunk.left(end));
            finishPeer(socket, true);
            return;
        }
        buffer.append(chunk);
    }
    if (buffer.size() >= MaxRequestSize) {
        // Cut: what follows the last complete line may be a piece of a longer one, so it
        // is left out; without a complete line nothing of the request is used.
        const qsizetype lastEnd = std::max(buffer.lastIndexOf('\n'), buffer.lastIndexOf('\r'));
        if (lastEnd < 0) {
            dropPeer(socket);
            return;
        }
        buffer.truncate(lastEnd + 1);
        finishPeer(socket, true);
    }
}

void DdeServer::finishPeer(QLocalSocket *socket, bool complete)
{
    auto it = m_peers.find(socket);
    if (it == m_peers.end())
        return;
    const QByteArray request = it->buffer;
    delete it->timer;
    m_peers.erase(it);

    socket->disconnect(this);
    if (complete && socket->state() == QLocalSocket::ConnectedState) {
        socket->write(&Ack, 1);
        socket->flush();
        socket->disconnectFromServer();
    }
    socket->deleteLater();

    if (complete)
        execute(splitRequest(request));
}

void DdeServer::dropPeer(QLocalSocket *socket)
{
    auto it = m_peers.find(socket);
    if (it == m_peers.end())
        return;
    delete it->timer;
    m_peers.erase(it);
    socket->disconnect(this);
    socket->abort();
    socket->deleteLater();
}

void DdeServer::execute(const QStringList &lines)
{
    if (lines.isEmpty())
        return;
    // Delivered from the event loop: the receiver may show modal boxes, and the socket
    // that brought the request must be finished with before that.
    QMetaObject::invokeMethod(
        this, [this, lines] { emit executeMacro(lines); }, Qt::QueuedConnection);
}

QStringList DdeServer::splitRequest(const QByteArray &request)
{
    return SplitTextLines(QString::fromUtf8(request));
}

bool DdeServer::sendMacro(
    const QString &service, const QString &topic, const QString &macro, int timeoutMs)
{
    const QDeadlineTimer deadline(timeoutMs);
    QLocalSocket socket;
    socket.connectToServer(socketPathFor(service, topic));
    if (!socket.waitForConnected(int(deadline.remainingTime())))
        return false;
    QByteArray request = macro.toUtf8();
    request.append('\0');
    socket.write(request);
    while (socket.bytesToWrite() > 0) {
        if (deadline.hasExpired() || !socket.waitForBytesWritten(int(deadline.remainingTime())))
            return false;
    }
    while (!deadline.hasExpired()) {
        if (socket.bytesAvailable() > 0 || socket.waitForReadyRead(int(deadline.remainingTime())))
            return socket.read(1) == QByteArray(1, Ack);
        if (socket.state() != QLocalSocket::ConnectedState)
            return socket.read(1) == QByteArray(1, Ack);
    }
    return false;
}

QString DdeServer::openFileMacro(const QString &absolutePath)
{
    return OpenMacroStart + FileUrlStart
        + QString::fromLatin1(QUrl::toPercentEncoding(absolutePath, "/")) + OpenMacroEnd;
}

std::optional<QString> DdeServer::openFileMacroPath(const QString &line)
{
    if (line.size() < OpenMacroStart.size() + OpenMacroEnd.size()
        || !line.startsWith(OpenMacroStart, Qt::CaseInsensitive) || !line.endsWith(OpenMacroEnd))
        return std::nullopt;
    const QStringView url = QStringView(line).sliced(
        OpenMacroStart.size(), line.size() - OpenMacroStart.size() - OpenMacroEnd.size());
    if (!url.startsWith(FileUrlStart, Qt::CaseInsensitive))
        return std::nullopt;
    // Only a path of this machine: an empty host.
    const QStringView encoded = url.sliced(FileUrlStart.size());
    if (!encoded.startsWith(u'/'))
        return std::nullopt;

    QByteArray bytes;
    for (qsizetype i = 0; i < encoded.size();) {
        if (encoded[i] != u'%') {
            const qsizetype end = encoded.indexOf(u'%', i);
            const qsizetype stop = end < 0 ? encoded.size() : end;
            bytes += encoded.sliced(i, stop - i).toUtf8();
            i = stop;
            continue;
        }
        const int high = i + 2 < encoded.size() ? hexDigit(encoded[i + 1]) : -1;
        const int low = i + 2 < encoded.size() ? hexDigit(encoded[i + 2]) : -1;
        if (high < 0 || low < 0)
            return std::nullopt;
        bytes += char(high * 16 + low);
        i += 3;
    }
    // The bytes must be UTF-8 as sent, and a file name holds no zero byte: a path cut at one
    // would name another file.
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString path = utf8.decode(bytes);
    if (utf8.hasError() || path.contains(QChar(0)))
        return std::nullopt;
    return path;
}

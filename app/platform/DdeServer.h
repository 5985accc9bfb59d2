// KestrovaII: the "execute a macro" service that lets a second start of the program, or the
// desktop's open command, hand files to the running program.
#pragma once

#include <QHash>
#include <QObject>
#include <QString>
#include <QStringList>

#include <optional>

class QLocalServer;
class QLocalSocket;
class QTimer;

// A local socket server named after the program and a topic. A client connects, writes the
// macro text (lines separated by newlines) and ends it with a zero byte; the server answers
// with one acknowledging byte and closes. A peer that disconnects before the zero byte has
// its request dropped. Every request is read without
// blocking: a peer that stays silent is dropped after a time-out, a request larger than
// MaxRequestSize is cut there.
class DdeServer : public QObject
{
    Q_OBJECT
public:
    static constexpr qsizetype MaxRequestSize = 64 * 1024;
    static constexpr int MaxConnections = 16;
    static constexpr char Ack = '\x06';

    DdeServer(const QString &service, const QString &topic, QObject *parent = nullptr);
    ~DdeServer() override;

    // Starts answering. False when another running program answers under this name already,
    // or the socket cannot be created; a socket left behind by a program that died is
    // removed first.
    bool listen();
    bool isListening() const;
    QString socketPath() const { return m_path; }

    // Time a connected peer may take to deliver its request.
    void setRequestTimeout(int ms) { m_timeoutMs = ms; }

    // Hands a request to the service as if a client had sent it; it is delivered from the
    // event loop, like every request.
    void execute(const QStringList &lines);

    // <runtime folder>/<service>.<topic>
    static QString socketPathFor(const QString &service, const QString &topic);
    // The program's own service name: its executable's file name without folder and suffix.
    static QString ownServiceName();

    // Client side: sends one macro and waits (blocking, up to timeoutMs) for the
    // acknowledgement. For the client mode, which runs before any window exists.
    static bool sendMacro(
        const QString &service, const QString &topic, const QString &macro, int timeoutMs);

    // Splits a received request into its lines (CR LF, LF or CR ends a line).
    static QStringList splitRequest(const QByteArray &request);

    // The Open request for a file, as the program's own open command sends it. The path
    // travels as a file URL whose UTF-8 bytes are percent-encoded except letters, digits,
    // "-._~" and "/": no quote, bracket, parenthesis, comma or line break of the name stands
    // in the request, so none is taken for a part of the macro.
    static QString openFileMacro(const QString &absolutePath);
    // The path a request line of that form carries, every character as it was sent; nothing
    // for any other line. A line from another sender may leave characters unencoded, but a
    // percent sign always starts an escape.
    static std::optional<QString> openFileMacroPath(const QString &line);

signals:
    // The lines of one request, in order. Empty requests are not signalled.
    void executeMacro(const QStringList &lines);

private:
    struct Peer
    {
        QByteArray buffer;
        QTimer *timer = nullptr;
    };

    void acceptConnections();
    void readPeer(QLocalSocket *socket);
    void finishPeer(QLocalSocket *socket, bool complete);
    void dropPeer(QLocalSocket *socket);

    QString m_path;
    QLocalServer *m_server = nullptr;
    QHash<QLocalSocket *, Peer> m_peers;
    int m_timeoutMs = 5000;
};

// The simulator's end of the line: a pseudo-terminal (or a serial device) in raw mode, with
// an output queue that can hold back, split and pace what is sent.
#pragma once

#include <QByteArray>
#include <QElapsedTimer>
#include <QList>
#include <QObject>
#include <QString>

class QSocketNotifier;
class QTimer;

namespace vt31sim {

// Bytes to send after a pause (counted from the end of the previous segment).
struct SimSegment
{
    int delayMs = 0;
    QByteArray bytes;
};

class SimPort : public QObject
{
    Q_OBJECT

public:
    explicit SimPort(QObject *parent = nullptr);
    ~SimPort() override;

    // A new pseudo-terminal; path() is then the end that the program under test opens.
    bool openPty(QString *error);
    // A serial device, raw, at baud (0 keeps its speed), even parity when asked.
    bool openDevice(const QString &device, int baud, bool evenParity, QString *error);

    QString path() const { return m_path; }
    bool isOpen() const { return m_master >= 0; }

    // Pace the output as a line of baud bits per second with bitsPerChar bits a character
    // would; 0 sends as fast as the terminal takes it.
    void setPacing(int baud, int bitsPerChar);

    void send(const QList<SimSegment> &segments);
    void send(const QByteArray &bytes) { send({ SimSegment { 0, bytes } }); }
    bool isSending() const { return !m_queue.isEmpty(); }

    // Closes the terminal: the other end sees a hang-up.
    void hangUp();

signals:
    void received(const QByteArray &bytes);
    void outputDrained(); // the output queue has been written out completely
    void hungUp();

private:
    void onReadable();
    void pump();
    void closeAll();

    int m_master = -1;
    int m_slave = -1; // held open so the line stays up while the other end reopens it
    bool m_pace = false;
    qint64 m_nsPerChar = 0;
    QString m_path;
    QSocketNotifier *m_notifier = nullptr;
    QTimer *m_timer;
    QList<SimSegment> m_queue;
    qsizetype m_written = 0; // of the front segment
    bool m_delayDone = false; // the front segment's pause has passed
    QElapsedTimer m_clock; // since the front segment began to be written
};

} // namespace vt31sim

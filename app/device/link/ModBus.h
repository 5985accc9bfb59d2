// The bus data module: the serial port of the RS-485 bus to the docking station and one
// request/reply transaction on it at a time.
#pragma once

#include <QObject>
#include <QSerialPort>
#include <QString>

#include <functional>

class QEventLoop;
class QTimer;

class TMBModul : public QObject
{
    Q_OBJECT

public:
    explicit TMBModul(QObject *parent = nullptr);
    ~TMBModul() override;

    // Both buffers stay the caller's. The request buffer needs two bytes of room behind the
    // request for the CRC.
    void SetBuffers(quint8 *TxBuf, quint8 *RxBuf, qint32 RxCapacity);

    // Opens the bus port ("COMn" or a device path) at 19200 baud, 8 data bits, 1 stop bit,
    // even parity. On failure messageRequested carries "ERR: <code>, <text>".
    bool OpenBusPort(const QString &PortName);

    // Harmless on a closed port; always clears Busy, which ends a running wait.
    void CloseBusPort();

    // Sends Len request bytes plus their CRC and waits, processing events, for the reply.
    // Result: the reply length (CRC included) when its CRC is right, 0 for no reply, fewer
    // than 4 bytes, no request buffer, a closed port or a nested call, -1 for a wrong CRC.
    qint32 BusTransaction(qint32 Len);

    // The window's wait cursor: on when a transaction starts, off when it ends, also when it is
    // left early; every on has its off. Empty: the wait shows nowhere.
    void setBusyHook(std::function<void(bool on)> hook) { m_busyHook = std::move(hook); }

    void SetBusy(quint8 Value);
    quint8 GetBusy() const { return Busy; }

    void ApdComPort1PortOpen(QObject *Sender);
    void ApdComPort1TriggerAvail(QObject *Sender, quint16 Count);
    void ApdComPort1TriggerTimer(QObject *Sender, quint16 TriggerHandle);

    bool isPortOpen() const;
    QSerialPort *busPort() const { return ApdComPort1; }
    qint32 rxCount() const { return RxCount; }
    QString lastOpenError() const { return m_lastOpenError; }

signals:
    // A text to show in a plain message box (the widget layer connects it directly).
    void messageRequested(const QString &text);

private:
    quint16 createTimerTrigger();
    void armTimerTrigger(quint16 handle, int ticks, bool activate);
    void dropInput();
    void onPortError(QSerialPort::SerialPortError error);
    void closeLostPort();

    QSerialPort *ApdComPort1;
    quint16 TimerHandle = 0;
    quint8 Busy = 0;
    quint8 *TxBuf = nullptr;
    quint8 *RxBuf = nullptr;
    qint32 RxCapacity = 0;
    qint32 RxCount = 0;

    QTimer *m_trigger;
    quint16 m_armedHandle = 0;
    quint16 m_lastHandle = 0;
    QEventLoop *m_wait = nullptr;
    bool m_portLost = false;
    QString m_lastOpenError;
    std::function<void(bool on)> m_busyHook;
};

// The program's one bus module, created with the other global forms at start-up.
extern TMBModul *MBModul;

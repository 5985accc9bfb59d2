#include "ModBus.h"

#include "Chksum.h"
#include "SerialPorts.h"
#include "WaitLoop.h"

#include <QEventLoop>
#include <QTimer>

#include <algorithm>

TMBModul *MBModul = nullptr;

namespace {

constexpr int TickMs = 55;
constexpr int FirstByteTicks = 28;
constexpr int SilenceTicks = 2;

// Reports a transaction's wait to the busy hook for as long as it lives.
class BusyShown
{
public:
    explicit BusyShown(std::function<void(bool on)> hook)
        : m_hook(std::move(hook))
    {
        if (m_hook)
            m_hook(true);
    }
    ~BusyShown()
    {
        if (m_hook)
            m_hook(false);
    }
    BusyShown(const BusyShown &) = delete;
    BusyShown &operator=(const BusyShown &) = delete;

private:
    const std::function<void(bool on)> m_hook;
};

} // namespace

TMBModul::TMBModul(QObject *parent)
    : QObject(parent)
    , ApdComPort1(new QSerialPort(this))
    , m_trigger(new QTimer(this))
{
    m_trigger->setSingleShot(true);
    m_trigger->setTimerType(Qt::PreciseTimer);
    connect(m_trigger, &QTimer::timeout, this,
        [this] { ApdComPort1TriggerTimer(m_trigger, m_armedHandle); });
    connect(ApdComPort1, &QSerialPort::readyRead, this, [this] {
        const qint64 available = ApdComPort1->bytesAvailable();
        ApdComPort1TriggerAvail(
            ApdComPort1, static_cast<quint16>(std::min<qint64>(available, 0xFFFF)));
    });
    connect(ApdComPort1, &QSerialPort::errorOccurred, this, &TMBModul::onPortError);
}

TMBModul::~TMBModul()
{
    if (MBModul == this)
        MBModul = nullptr;
}

void TMBModul::SetBuffers(quint8 *TxBuf_, quint8 *RxBuf_, qint32 RxCapacity_)
{
    TxBuf = TxBuf_;
    RxBuf = RxBuf_;
    RxCapacity = std::max<qint32>(RxCapacity_, 0);
}

bool TMBModul::isPortOpen() const
{
    return ApdComPort1->isOpen();
}

bool TMBModul::OpenBusPort(const QString &PortName)
{
    if (ApdComPort1->isOpen())
        CloseBusPort();
    m_portLost = false;
    ApdComPort1->setPortName(portDevicePath(PortName));
    ApdComPort1->setBaudRate(QSerialPort::Baud19200);
    ApdComPort1->setDataBits(QSerialPort::Data8);
    ApdComPort1->setStopBits(QSerialPort::OneStop);
    ApdComPort1->setParity(QSerialPort::EvenParity);
    ApdComPort1->setFlowControl(QSerialPort::NoFlowControl);
    if (!ApdComPort1->open(QIODevice::ReadWrite)) {
        m_lastOpenError = QStringLiteral("ERR: %1, %2")
                              .arg(static_cast<int>(ApdComPort1->error()))
                              .arg(ApdComPort1->errorString());
        emit messageRequested(m_lastOpenError);
        return false;
    }
    m_lastOpenError.clear();
    ApdComPort1PortOpen(ApdComPort1);
    return true;
}

void TMBModul::CloseBusPort()
{
    m_portLost = false;
    if (ApdComPort1->isOpen()) {
        armTimerTrigger(TimerHandle, 1, false);
        ApdComPort1->clear(QSerialPort::AllDirections);
        ApdComPort1->close();
    }
    SetBusy(0);
}

qint32 TMBModul::BusTransaction(qint32 Len)
{
    // For the time of the transaction, also when it is left early.
    const BusyShown busy(m_busyHook);
    if (!TxBuf || Len < 0)
        return 0;
    // A handler that runs inside the wait must not start a second exchange on the same line:
    // its reply would be mixed into the running one.
    if (m_wait) {
        qWarning("TMBModul: bus transaction refused while another one waits");
        return 0;
    }
    // Sending on a closed port cannot go anywhere; it counts as no reply.
    if (!ApdComPort1->isOpen())
        return 0;

    SetBusy(1);
    const quint16 crc = BlockChecksum(TxBuf, Len);
    TxBuf[Len] = static_cast<quint8>(crc & 0xFF);
    TxBuf[Len + 1] = static_cast<quint8>(crc >> 8);
    if (RxBuf && RxCapacity > 0)
        RxBuf[0] = 0;
    RxCount = 0;

    // Whatever is still buffered (bytes a previous reply left beyond the capacity) belongs to
    // no transaction and must not open this reply.
    dropInput();

    const qint64 size = Len + 2;
    if (ApdComPort1->write(reinterpret_cast<const char *>(TxBuf), size) != size) {
        SetBusy(0);
        return 0;
    }
    armTimerTrigger(TimerHandle, FirstByteTicks, true);

    QEventLoop loop;
    m_wait = &loop;
    while (Busy == 1) {
        // Once the program quits, no timer or port event can end the wait any more.
        if (!runNestedWait(loop)) {
            Busy = 0;
            RxCount = 0;
            break;
        }
    }
    m_wait = nullptr;
    armTimerTrigger(TimerHandle, 1, false);
    if (m_portLost)
        closeLostPort();

    qint32 result = 0;
    if (RxBuf)
        result = RxCount < 4 ? 0 : (BlockChecksum(RxBuf, RxCount) != 0 ? -1 : RxCount);
    SetBusy(0);
    return result;
}

void TMBModul::SetBusy(quint8 Value)
{
    Busy = Value;
    if (Busy == 0 && m_wait)
        m_wait->quit();
}

void TMBModul::ApdComPort1PortOpen(QObject *Sender)
{
    Q_UNUSED(Sender);
    TimerHandle = createTimerTrigger();
}

void TMBModul::ApdComPort1TriggerAvail(QObject *Sender, quint16 Count)
{
    Q_UNUSED(Sender);
    if (Busy == 1 && RxBuf) {
        armTimerTrigger(TimerHandle, 1, false);
        while (Count > 0 && RxCount < RxCapacity) {
            char c = 0;
            if (!ApdComPort1->getChar(&c))
                break;
            RxBuf[RxCount] = static_cast<quint8>(c);
            ++RxCount;
            --Count;
        }
        // A full buffer ends the reply: noise on the line would otherwise re-arm the silence
        // timer for ever.
        if (RxCount >= RxCapacity) {
            SetBusy(0);
            return;
        }
        armTimerTrigger(TimerHandle, SilenceTicks, true);
    } else {
        dropInput();
    }
}

void TMBModul::ApdComPort1TriggerTimer(QObject *Sender, quint16 TriggerHandle)
{
    Q_UNUSED(Sender);
    if (TriggerHandle == TimerHandle)
        SetBusy(0);
}

quint16 TMBModul::createTimerTrigger()
{
    ++m_lastHandle;
    if (m_lastHandle == 0)
        ++m_lastHandle;
    return m_lastHandle;
}

void TMBModul::armTimerTrigger(quint16 handle, int ticks, bool activate)
{
    m_trigger->stop();
    if (!activate)
        return;
    m_armedHandle = handle;
    m_trigger->start(ticks * TickMs);
}

void TMBModul::dropInput()
{
    if (!ApdComPort1->isOpen())
        return;
    ApdComPort1->clear(QSerialPort::Input);
    ApdComPort1->readAll();
}

void TMBModul::onPortError(QSerialPort::SerialPortError error)
{
    if (error != QSerialPort::ReadError && error != QSerialPort::ResourceError)
        return;
    // A vanished peer keeps the descriptor readable and repeats the error on every pass of
    // the event loop: close once, and not from inside the port's own notification.
    if (m_portLost || !ApdComPort1->isOpen())
        return;
    m_portLost = true;
    armTimerTrigger(TimerHandle, 1, false);
    SetBusy(0);
    QMetaObject::invokeMethod(this, &TMBModul::closeLostPort, Qt::QueuedConnection);
}

void TMBModul::closeLostPort()
{
    if (m_portLost)
        CloseBusPort();
}

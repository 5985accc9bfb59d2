// KestrovaII: the signals that ask a program to end (SIGTERM from a shutdown or kill, SIGHUP
// from a logout without a session manager, SIGINT from Ctrl+C) as a request on the event loop,
// so that the program ends the way its Exit ends it.
#pragma once

#include <QObject>

class QSocketNotifier;

// While an object lives, the three signals do not end the process: the handler only writes
// the signal's number into a pipe, and the object emits received() from the event loop. A
// second signal, once one has come, ends the process at once as the signal would have. A
// signal that was ignored when the object was made (nohup) stays ignored. One object at a
// time; its end puts the earlier dispositions back.
class QuitSignals : public QObject
{
    Q_OBJECT
public:
    explicit QuitSignals(QObject *parent = nullptr);
    ~QuitSignals() override;
    QuitSignals(const QuitSignals &) = delete;
    QuitSignals &operator=(const QuitSignals &) = delete;

    // The pipe and the handlers are in place.
    bool isValid() const { return m_notifier != nullptr; }

signals:
    void received(int signal);

private:
    void readPipe();

    QSocketNotifier *m_notifier = nullptr;
};

// KestrovaII: a plain stand-in for the data-file window, so that opened data files have
// somewhere to go until that window is built. It shows what the main window hands it and
// nothing more; it is to be replaced as a whole.
#pragma once

#include "MainForm.h"

#include <QWidget>

#include <memory>

class QLabel;
class TDevice;

// Shows the caption and the three header texts of an opened data file and keeps its device
// (and with it the open, locked file) until the window closes.
class SimpleFileChild : public QWidget, public MdiChild
{
    Q_OBJECT
public:
    explicit SimpleFileChild(QWidget *parent = nullptr);
    ~SimpleFileChild() override;

    // The window owns the device from now on.
    void SetDevice(TDevice *Device);
    TDevice *Device() const { return m_device.get(); }
    // The data window re-applies its table and graph settings here.
    void OptionsChanged(int Mask) override;

    QLabel *Header = nullptr;
    QLabel *DevSerialNo = nullptr;
    QLabel *DevUser = nullptr;
    QString Filename;
    bool IsFileWin = true;
    int FileExt = 0;

private:
    std::unique_ptr<TDevice> m_device;
};

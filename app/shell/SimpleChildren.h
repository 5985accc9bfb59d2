// KestrovaII: plain stand-ins for the data-file window and the text window, so that opened
// files have somewhere to go until those windows are built. They show what the main window
// hands them and nothing more; both are to be replaced as a whole.
#pragma once

#include "MainForm.h"

#include <QWidget>

#include <memory>

class QLabel;
class QPlainTextEdit;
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
    void OptionsChanged(int Mask);

    QLabel *Header = nullptr;
    QLabel *DevSerialNo = nullptr;
    QLabel *DevUser = nullptr;
    QString Filename;
    bool IsFileWin = true;
    int FileExt = 0;

private:
    std::unique_ptr<TDevice> m_device;
};

// A read-only view of a text file.
class SimpleTextChild : public QWidget, public MdiChild
{
    Q_OBJECT
public:
    // Larger files are shown up to this size.
    static constexpr qint64 MaxShownSize = 8 * 1024 * 1024;

    explicit SimpleTextChild(QWidget *parent = nullptr);
    // False (after telling the user) when the file cannot be read.
    bool LoadFile(const QString &Name, const TMainForm::MessageBoxFn &errorBox);

    QPlainTextEdit *Memo = nullptr;
    QString Filename;
};

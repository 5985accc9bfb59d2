// The splash window: first window of the program, builds FileVer, closes itself after 2 s.
#pragma once

#include <QWidget>

class QLabel;
class QTimer;

class TStartScreen : public QWidget
{
    Q_OBJECT
public:
    explicit TStartScreen(QWidget *parent = nullptr);

protected:
    void closeEvent(QCloseEvent *event) override;

private:
    void FormCreate();
    void Timer1Timer();
    static void fitText(QLabel *label);

    // The widgets are the window's own; each has an object name, by which the tests find it.
    QLabel *PicDevice = nullptr;
    QLabel *ApplicationName = nullptr;
    QLabel *Copyright = nullptr;
    QLabel *FileVersion = nullptr;
    QTimer *Timer1 = nullptr;
};

// The progress box shown while printing: the program's name and a line that the printing code
// changes per page. It is not modal and the user cannot close it; its owner hides it.
#pragma once

#include <QDialog>

class QLabel;
class QPushButton;

class TInfoDlg : public QDialog
{
    Q_OBJECT
public:
    explicit TInfoDlg(QWidget *parent = nullptr);

    void setAppName(const QString &Text);
    QString appName() const;
    void setInfo(const QString &Text);
    QString info() const;

    // A Cancel button for a run that can be stopped between its steps; pressing it only
    // records the wish, the owner asks cancelled() when it can stop.
    void setCancelable(bool On);
    bool cancelled() const { return m_cancelled; }

signals:
    void infoChanged(const QString &Text);

public slots:
    // Esc does not close the box.
    void reject() override { }

protected:
    void closeEvent(QCloseEvent *event) override;

private:
    void FormCreate();

    QLabel *Logo1 = nullptr;
    QLabel *FAppName = nullptr;
    QLabel *FInfo = nullptr;
    QPushButton *CancelBtn = nullptr;
    bool m_cancelled = false;
};

extern TInfoDlg *InfoDlg;

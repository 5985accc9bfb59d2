// KestrovaII: plain stand-ins for the data-file window and the text window.
#include "SimpleChildren.h"

#include "Devdat.h"
#include "Tools.h"

#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QPlainTextEdit>
#include <QVBoxLayout>

SimpleFileChild::SimpleFileChild(QWidget *parent)
    : QWidget(parent)
{
    auto *layout = new QVBoxLayout(this);
    Header = new QLabel(this);
    QFont bold = Header->font();
    bold.setBold(true);
    Header->setFont(bold);
    DevSerialNo = new QLabel(this);
    DevUser = new QLabel(this);
    for (QLabel *label : { Header, DevSerialNo, DevUser }) {
        label->setTextFormat(Qt::PlainText);
        layout->addWidget(label);
    }
    layout->addStretch(1);
    resize(400, 300);
}

SimpleFileChild::~SimpleFileChild() = default;

void SimpleFileChild::SetDevice(TDevice *Device)
{
    m_device.reset(Device);
}

void SimpleFileChild::OptionsChanged(int)
{
}

SimpleTextChild::SimpleTextChild(QWidget *parent)
    : QWidget(parent)
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    Memo = new QPlainTextEdit(this);
    Memo->setReadOnly(true);
    Memo->setLineWrapMode(QPlainTextEdit::NoWrap);
    // Files dropped on it go to the main window like anywhere else.
    Memo->setAcceptDrops(false);
    Memo->viewport()->setAcceptDrops(false);
    layout->addWidget(Memo);
    resize(500, 350);
}

bool SimpleTextChild::LoadFile(const QString &Name, const TMainForm::MessageBoxFn &errorBox)
{
    QFile file(Name);
    if (!file.open(QIODevice::ReadOnly)) {
        errorBox(nullptr, file.errorString() + QLatin1Char('\n') + Name);
        return false;
    }
    Memo->setPlainText(fromCp1252(file.read(MaxShownSize)));
    Filename = Name;
    setWindowTitle(QFileInfo(Name).fileName());
    return true;
}

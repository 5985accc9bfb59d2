// KestrovaII: a plain stand-in for the data-file window.
#include "SimpleChildren.h"

#include "Devdat.h"

#include <QLabel>
#include <QVBoxLayout>

SimpleFileChild::SimpleFileChild(QWidget *parent)
    : QWidget(parent)
{
    // Parenting the labels to the window lets Qt delete them with it.
    auto *layout = new QVBoxLayout(this);
    Header = new QLabel(this);
    QFont bold = Header->font();
    bold.setBold(true);
    Header->setFont(bold);
    DevSerialNo = new QLabel(this);
    DevUser = new QLabel(this);
    for (QLabel *label : { Header, DevSerialNo, DevUser }) {
        // Plain text keeps characters such as < in a caption from being read as markup.
        label->setTextFormat(Qt::PlainText);
        layout->addWidget(label);
    }
    layout->addStretch(1);
    resize(400, 300);
}

SimpleFileChild::~SimpleFileChild() = default;

void SimpleFileChild::SetDevice(TDevice *Device)
{
    // A device held before is deleted here, so never pass the one already held.
    m_device.reset(Device);
}

void SimpleFileChild::OptionsChanged(int)
{
}

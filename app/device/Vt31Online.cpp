// The Online page: the instrument's current readings.
#include "Vt31.h"

#include "Vt31linkHead.h"

#include <QAction>
#include <QVBoxLayout>

void TVt52Form::createOnlinePage()
{
    new QVBoxLayout(SheetOnline);
}

void TVt52Form::ActionReadOnlineExecute()
{
    ActionReadOnline->setEnabled(false);
    QPointer<TVt52Form> self(this);
    TFrameRec rec {};
    ReadObject(&rec, 30);
    ExecuteCommand(rec);
    if (self)
        ActionReadOnline->setEnabled(true);
}

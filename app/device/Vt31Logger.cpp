// The Datalogger page: the recorder options and the read-out.
#include "Vt31.h"

#include "Vt31linkHead.h"

#include <QAction>
#include <QVBoxLayout>

void TVt52Form::createRecorderPage()
{
    new QVBoxLayout(RecorderSheet);
}

// Run by the poll timer and the login only, when the line is idle.
int TVt52Form::GetRecOptActionExecute()
{
    GetRecOptAction->setEnabled(false);
    QPointer<TVt52Form> self(this);
    TFrameRec rec {};
    ReadObject(&rec, 20);
    const int result = ExecuteCommand(rec);
    if (self)
        GetRecOptAction->setEnabled(true);
    return result;
}

void TVt52Form::ShowRecOpt()
{
}

void TVt52Form::GetRecDataActionExecute()
{
}

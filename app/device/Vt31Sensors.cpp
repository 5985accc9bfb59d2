// The Sensor page: the sensor records and the alarm limit sets.
#include "Vt31.h"

#include "Vt31linkHead.h"

#include <QAction>
#include <QVBoxLayout>

void TVt52Form::createSensorPage()
{
    new QVBoxLayout(SheetEC0);
}

int TVt52Form::ActionGetSenInfExecute()
{
    ActionGetSenInf->setEnabled(false);
    QPointer<TVt52Form> self(this);
    for (int obj = 10; obj <= 17; ++obj) {
        TFrameRec rec {};
        ReadObject(&rec, obj);
        if (ExecuteCommand(rec) == TCommandEngine::Cancelled || stopped(self))
            return TCommandEngine::Cancelled;
        gaugeStep();
    }
    ActionGetSenInf->setEnabled(true);
    return 0;
}

int TVt52Form::ActionGetAlarmInfExecute()
{
    ActionGetAlarmInf->setEnabled(false);
    QPointer<TVt52Form> self(this);
    // A reply may grow the store; the sets asked for are those it had at the start.
    const int count = LimitSets.size();
    for (int k = 0; k < count; ++k) {
        TFrameRec rec {};
        rec.Obj = 5;
        rec.ModeDlc[0] = 1;
        rec.Data[0] = quint8(k);
        ReadObjDat(&rec);
        if (ExecuteCommand(rec) == TCommandEngine::Cancelled || stopped(self))
            return TCommandEngine::Cancelled;
        gaugeStep();
    }
    ActionGetAlarmInf->setEnabled(true);
    return 0;
}

void TVt52Form::ShowSensorLine(const TFrameRec &reply)
{
    Q_UNUSED(reply);
}

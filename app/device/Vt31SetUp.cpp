// The SetUp and Keys pages.
#include "Vt31.h"

#include <QCheckBox>
#include <QFormLayout>
#include <QLineEdit>
#include <QVBoxLayout>

void TVt52Form::createSetUpPage()
{
    auto *form = new QFormLayout(SheetSetUp);
    DvLicence1 = new QLineEdit(SheetSetUp);
    DvLicence1->setObjectName(QStringLiteral("DvLicence1"));
    DvLicence1->setMaxLength(15);
    installUserKeyFilter(DvLicence1);
    CheckBoxVib = new QCheckBox(QStringLiteral("Vibrator"), SheetSetUp);
    CheckBoxVib->setObjectName(QStringLiteral("CheckBoxVib"));
    form->addRow(QStringLiteral("Licence:"), DvLicence1);
    form->addRow(QString(), CheckBoxVib);
}

void TVt52Form::createKeyPage()
{
    new QVBoxLayout(KeySheet);
}

void TVt52Form::ShowSetUp()
{
}

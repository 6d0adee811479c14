#include "applicationwindows.h"

ApplicationWindows::ApplicationWindows()
    : Form1()
    , FrmUpdate2(&Form1)
    , FrmSettings(&Form1, &FrmUpdate2)
{
    Form1.setCompanions(&FrmSettings, &FrmUpdate2);
    FrmUpdate2.setSettingsDialog(&FrmSettings);
}

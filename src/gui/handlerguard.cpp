#include "handlerguard.h"

#include "desktop.h"
#include "settings/settingsstore.h"

void ShowDefaultError(const QString &message)
{
    Desktop::instance().showMessage(QMessageBox::Critical, ApplicationTitle(), message);
}

void RunHandler(const std::function<void()> &handler)
{
    try {
        handler();
    } catch (const Quenara::SettingsError &error) {
        ShowDefaultError(error.message());
    }
}

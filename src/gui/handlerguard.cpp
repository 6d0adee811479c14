/*
 * Runs event handlers so that a settings error ends in a message box; exceptions of other types
 * pass on to the caller.
 */
#include "handlerguard.h"

#include "desktop.h"
#include "settings/settingsstore.h"

void showDefaultError(const QString &message)
{
    Desktop::instance().showMessage(QMessageBox::Critical, applicationTitle(), message);
}

void runHandler(const std::function<void()> &handler)
{
    try {
        handler();
    } catch (const Quenara::SettingsError &error) {
        showDefaultError(error.message());
    }
}

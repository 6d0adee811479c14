#pragma once

#include <functional>

class QString;

// The application's default error display: a message box titled with the application's name.
void showDefaultError(const QString &message);

// Runs an event handler. A settings error ends the handler where it was raised and is shown by the
// default error display; what the handler did before that stays done.
void runHandler(const std::function<void()> &handler);

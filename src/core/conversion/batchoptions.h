#pragma once

#include "automaticconversions.h"
#include "profilecatalogue.h"
#include "settings/settingsmodel.h"

#include <QString>

namespace Quenara {

// What happens when a finished output's name is already in use by an older file.
enum class ExistingOutput {
    Replace, // the older file is replaced, once the new one is complete
    KeepBoth, // the new one takes the next free numbered name, "name (2).ext"
};

// What a batch is told when it starts: one value, from the settings model (the window) or from the
// command line (quenara-cli). A front end may give a running batch new options
// (ConversionBatch::setOptions): the profile, the folder and the rule for an existing output count from
// the next row on, the end-of-batch options at its end.
struct BatchOptions
{
    int profile = DefaultProfileIndex;
    QString outputFolder;
    // 1 converts one file after the other; AutomaticConversions lets the batch choose from the profile and
    // the machine's cores (see automaticconversions.h). Read when the batch starts.
    int simultaneousConversions = 1;
    ExistingOutput existingOutput = ExistingOutput::Replace;
    // Whether a finished output gets its source's modification time.
    bool keepSourceDate = false;
    bool shutdownWhenDone = false;
    bool playSoundWhenDone = false;

    // The options the settings say.
    static BatchOptions fromSettings(const SettingsModel &settings)
    {
        BatchOptions options;
        options.profile = settings.value(Settings::ProfileIndex);
        options.outputFolder = settings.value(Settings::OutputFolder);
        options.simultaneousConversions = settings.value(Settings::SimultaneousConversions);
        options.existingOutput = settings.value(Settings::ExistingOutput) == 1 ? ExistingOutput::KeepBoth
                                                                               : ExistingOutput::Replace;
        options.keepSourceDate = settings.value(Settings::KeepSourceDate);
        options.shutdownWhenDone = settings.value(Settings::ShutdownWhenDone);
        options.playSoundWhenDone = settings.value(Settings::PlaySoundWhenDone);
        return options;
    }
};

} // namespace Quenara

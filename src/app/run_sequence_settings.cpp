/*
 * Gathers catalogue texts, compiled-in constants and the command line's globals into one settings
 * value for the run sequence.
 */
#include "app/run_sequence_settings.h"

#include "app/branding.h"
#include "app/command_line.h"
#include "app/texts.h"
#include "lorvane_config.h"

std::string UpdateRequestUrl() {
    // Nothing is put between host and path, so the branding's path must bring its own leading
    // slash.
    return std::string(LORVANE_UPDATE_SCHEME) + "://" + LORVANE_UPDATE_HOST + BuildBranding().updatePath;
}

RunSequenceSettings BuildRunSequenceSettings() {
    RunSequenceSettings settings;
    settings.startText = Text(TextKey::kStart);
    settings.endText = Text(TextKey::kEnd);
    settings.missingProgramText = Text(TextKey::kMissingProgram);
    settings.unstartableProgramText = Text(TextKey::kUnstartableProgram);
    settings.mainProgram = LORVANE_MAIN_PROGRAM;
    settings.launchArgument = g_strLaunchArg;
    settings.manifestUrl = UpdateRequestUrl();
    settings.update.repair = g_bRepair;
    return settings;
}

#include "app/run_sequence_settings.h"

#include "app/branding.h"
#include "app/command_line.h"
#include "lorvane_config.h"

std::string UpdateRequestUrl() {
    return std::string(LORVANE_UPDATE_SCHEME) + "://" + LORVANE_UPDATE_HOST + BuildBranding().updatePath;
}

RunSequenceSettings BuildRunSequenceSettings() {
    const Branding& branding = BuildBranding();
    RunSequenceSettings settings;
    settings.startText = branding.startText;
    settings.endText = branding.endText;
    settings.missingProgramText = branding.missingProgramText;
    settings.unstartableProgramText = branding.unstartableProgramText;
    settings.mainProgram = LORVANE_MAIN_PROGRAM;
    settings.launchArgument = g_strLaunchArg;
    settings.manifestUrl = UpdateRequestUrl();
    settings.update.repair = g_bRepair;
    return settings;
}

// What a maker brands at build time (cmake/branding.cmake, docs/publishing.md): the texts of the run
// and the About box, and the path of the manifest request. All UTF-8; line breaks are CR LF.
//
// The values live in branding.cpp alone, compiled against the build's generated header, so that a
// test build with other branding compiles that one file again and links it in front of the core.
#pragma once

struct Branding {
    const char* appName;
    const char* startText;               // the status line as the run starts
    const char* endText;                 // the status line before the main program starts
    const char* missingProgramText;      // the message when the main program is not there
    const char* unstartableProgramText;  // the message when it is there but cannot be started
    const char* aboutTitle;
    const char* aboutVersionText;
    const char* aboutCopyright;
    const char* aboutMenuText;  // "&" before the menu item's key
    const char* updatePath;     // path and query of the manifest request, from its "/"
};

const Branding& BuildBranding();

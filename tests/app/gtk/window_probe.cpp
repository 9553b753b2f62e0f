// The desktop front end with a worker the test drives: each line on standard input becomes one call
// on the window, and "ok <word>" on standard output says that the call has returned.
//
//     text <status text>     SetStatusText ("\r\n" written as the four characters \r\n)
//     range <high>           a download's progress report with this whole and the last position
//     pos <position>         a download's progress report at this position of the last whole
//     live                   answers "live 1" or "live 0" (IsStatusLive and IsProgressLive)
//     raise                  RaiseTopmost
//     message <text>         ShowMissingProgramMessage (returns when the user closed the box)
//     close                  RequestClose, after which the worker returns
//
// At the end of standard input the worker returns and leaves the window up. Exit status 2 means no
// display could be opened.
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <string>

#include "app/desktop_front_end.h"
#include "update/launcher_window.h"

namespace {

std::string Unescaped(std::string text) {
    for (size_t at = text.find("\\r\\n"); at != std::string::npos; at = text.find("\\r\\n", at + 2)) {
        text.replace(at, 4, "\r\n");
    }
    return text;
}

void Answer(const std::string& line) {
    std::cout << line << std::endl;  // flushed: the test waits for it
}

int ScriptedWorker(LauncherWindow& window) {
    TransferReport progress;
    progress.expected = 100;  // the bar's range before any report
    std::string line;
    while (std::getline(std::cin, line)) {
        std::string word = line.substr(0, line.find(' '));
        std::string rest = line.size() > word.size() ? line.substr(word.size() + 1) : std::string();
        if (word == "text") {
            window.SetStatusText(Unescaped(rest));
        } else if (word == "range") {
            progress.expected = std::atoi(rest.c_str());
            window.ReportTransfer(progress);
        } else if (word == "pos") {
            progress.received = std::atoi(rest.c_str());
            window.ReportTransfer(progress);
        } else if (word == "live") {
            bool live = window.IsStatusLive() && window.IsProgressLive();
            Answer(live ? "live 1" : "live 0");
        } else if (word == "raise") {
            window.RaiseTopmost();
        } else if (word == "message") {
            window.ShowMissingProgramMessage(Unescaped(rest));
        } else if (word == "close") {
            // The worker's last act, as in the launcher.
            window.RequestClose();
            Answer("ok close");
            return 0;
        } else {
            Answer("unknown " + word);
            continue;
        }
        Answer("ok " + word);
    }
    return 0;
}

}  // namespace

int main() {
    if (!RunDesktopFrontEnd(ScriptedWorker)) {
        std::fprintf(stderr, "no display\n");
        return 2;
    }
    return 0;
}

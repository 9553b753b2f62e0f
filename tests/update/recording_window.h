// A LauncherWindow that records every call, for the update-run tests.
#pragma once

#include <new>
#include <string>
#include <vector>

#include "update/launcher_window.h"
#include "update/run_outcome.h"

class RecordingWindow : public LauncherWindow {
  public:
    bool IsStatusLive() override { return !closed; }
    bool IsProgressLive() override { return !closed; }
    void SetStatusText(const std::string& text) override { Record("status " + text); }
    // "file downloading <path>", "file failed <path>", ...
    void ReportFile(const FileReport& report) override {
        static const char* const kSteps[] = {"checking",   "downloading", "unpacking",
                                             "installing", "done",        "failed"};
        Record(std::string("file ") + kSteps[static_cast<int>(report.step)] + " " + report.path);
    }
    // "opening 0/5", then "bytes 5/5": the bytes received of the whole.
    void ReportTransfer(const TransferReport& report) override {
        Record(std::string(report.opening ? "opening " : "bytes ") + std::to_string(report.received) + "/" +
               std::to_string(report.expected));
    }
    void RaiseTopmost() override { Record("raise"); }
    void ShowMissingProgramMessage(const std::string& text) override { Record("message " + text); }
    // Kept, not recorded as an event: the windows show nothing of it.
    void ShowRunOutcome(const RunOutcome& shown) override {
        outcome = shown;
        ++outcomes;
    }
    void RequestClose() override {
        Record("close");
        closed = true;
    }

    // The recorded status texts, in order.
    std::vector<std::string> StatusTexts() const { return EventsOf("status "); }
    // The recorded file reports ("downloading a/b.txt", ...), in order.
    std::vector<std::string> FileReports() const { return EventsOf("file "); }

    // The events that begin with `kind`, without it.
    std::vector<std::string> EventsOf(const std::string& kind) const {
        std::vector<std::string> found;
        for (const std::string& event : events) {
            if (event.rfind(kind, 0) == 0) {
                found.push_back(event.substr(kind.size()));
            }
        }
        return found;
    }

    std::vector<std::string> events;
    bool closed = false;
    RunOutcome outcome;  // the last one shown
    int outcomes = 0;
    // The first event that begins with this text, once recorded, throws std::bad_alloc: memory that
    // runs out in the middle of the worker's sequence. Empty: nothing throws.
    std::string throwAt;

  private:
    // Calls after the close are recorded too, so that a test can see that none came.
    void Record(const std::string& event) {
        events.push_back(event);
        if (!throwAt.empty() && event.rfind(throwAt, 0) == 0) {
            throwAt.clear();
            throw std::bad_alloc();
        }
    }
};
